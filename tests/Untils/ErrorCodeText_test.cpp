// The result-code texts: the exact code, the same code by its last five digits, signs, the two maps
// kept apart, and a lookup before the maps are filled.
#include "Public/inc/Untils/ErrorCodeText.h"

#include <gtest/gtest.h>

namespace {

const std::string kDefault = "系统异常,请稍后重试";

} // namespace

TEST(ErrorCodeText, LookupBeforeInitGivesTheDefaultText)
{
    // Each test runs in a process of its own, so nothing has filled the maps here.
    EXPECT_EQ(GetErrorCodeText(0), kDefault);
    EXPECT_EQ(GetLoginErrorCodeText(200050401), kDefault);
}

TEST(ErrorCodeText, GeneralAndLoginMaps)
{
    InitErrorCodeText();
    InitErrorCodeText(); // a second fill changes nothing
    const struct
    {
        int code;
        std::string general, login;
    } cases[] = {
        // exact key, and a nine-digit code found by its last five digits
        {9404, "父目录不存在", kDefault},
        {204009404, "父目录不存在", kDefault},
        // only the digits below 100000 count once the exact code is unknown
        {999909404, "父目录不存在", kDefault},
        {204029404, kDefault, kDefault}, // key 29404: a row with the default text
        {204029400, "文件不存在", kDefault},
        // the common table completes both maps
        {0, "成功", "成功"},
        {-10, "网络不给力,请稍后再试", "网络不给力,请稍后再试"},
        {-1, kDefault, kDefault},
        // a negative code keeps its sign: -9404 is no key
        {-204009404, kDefault, kDefault},
        // login-only and general-only codes do not cross over
        {200059505, kDefault, "登录失败次数达上限，帐号被锁定，请24小时后再试"},
        {200050401, kDefault, "用户名或密码错误"},
        {9439, kDefault, "动态密码不正确,请重新输入"},
        {204009405, "文件名已存在,请重新输入", kDefault},
        {9541, "您的号码已停机,暂时无法使用Brindle业务", kDefault},
        // unknown anywhere
        {123456789, kDefault, kDefault},
        {-99999, kDefault, kDefault},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetErrorCodeText(c.code), c.general) << c.code;
        EXPECT_EQ(GetLoginErrorCodeText(c.code), c.login) << c.code;
    }
}
