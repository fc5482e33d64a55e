// The registration replies without a server: the PC registration reply in any element order, and the
// mobile-create JSON with its user id, its error code and replies of other shapes or depths.
#include "inc/server/src/Register.h"

#include <gtest/gtest.h>

namespace {

TEST(Register, PcRegistrationReplyInAnyOrder)
{
    PCRegisterRet ret;
    EXPECT_EQ(CIRegister::ParsePCRegisterRet("<manageAccountRet><retn>0</retn><msisdn>138</msisdn>"
                                             "<desc>ok</desc><formnum>F1</formnum></manageAccountRet>",
                                             ret),
              0);
    EXPECT_EQ(ret.formnum, "F1");
    EXPECT_EQ(ret.retn, "0");
    EXPECT_EQ(ret.desc, "ok");
    EXPECT_EQ(ret.msisdn, "138");

    PCRegisterRet refused;
    EXPECT_EQ(
        CIRegister::ParsePCRegisterRet(
            "<manageAccountRet><formnum>F2</formnum><retn>4002</retn><desc>token</desc></manageAccountRet>",
            refused),
        4002);
    EXPECT_EQ(refused.desc, "token");
    EXPECT_EQ(refused.msisdn, "");

    struct tagCase
    {
        const char* reply;
        const char* formnum;
    };
    const tagCase shapeless[] = {
        {"<manageAccountRet><formnum>F3</formnum><desc>d</desc></manageAccountRet>", "F3"},  // no retn
        {"<manageAccountRet><formnum>F4</formnum><retn>ok</retn></manageAccountRet>", "F4"}, // not a number
        {"<other><retn>0</retn></other>", ""},
        {"", ""},
    };
    for (const tagCase& c : shapeless) {
        PCRegisterRet partial;
        EXPECT_EQ(CIRegister::ParsePCRegisterRet(c.reply, partial), -50) << c.reply;
        EXPECT_EQ(partial.formnum, c.formnum);
    }
}

TEST(Register, MobileCreateReplies)
{
    struct tagCase
    {
        const char* reply;
        int result;
        int userId;
        const char* errorCode;
        const char* errorMsg;
    };
    const tagCase cases[] = {
        {"{\"user_id\": 5}", 0, 5, "", ""},
        {"/* the service's comment */ {\"user_id\": \"6\"}", 0, 6, "", ""},
        {"{\"user_id\": 5, \"error_code\": \"20003\", \"error_msg\": \"registered\"}", 20003, 5, "20003",
         "registered"},
        {"{\"error_code\": 10001, \"error_msg\": \"key\"}", 10001, 0, "10001", "key"},
        {"{\"error_code\": \"E1\"}", -50, 0, "E1", ""}, // an error code that is no number: no success
        {"{}", -50, 0, "", ""},
    };
    for (const tagCase& c : cases) {
        tagMobileCreateRet ret;
        EXPECT_EQ(CIRegister::ParseMobileCreateRet(c.reply, ret), c.result) << c.reply;
        EXPECT_EQ(ret.user_id, c.userId) << c.reply;
        EXPECT_EQ(ret.error_code, c.errorCode) << c.reply;
        EXPECT_EQ(ret.error_msg, c.errorMsg) << c.reply;
    }

    // Not JSON, JSON of another shape, or nested deeper than the JSON library goes (it throws there):
    // -50 and the record as it was.
    const std::string nested =
        "{\"user_id\": 5, \"x\": " + std::string(1001, '[') + std::string(1001, ']') + "}";
    for (const std::string& reply : {std::string("<html>busy</html>"), std::string("[1, 2]"), std::string(),
                                     std::string("{\"user_id\": "), nested}) {
        tagMobileCreateRet ret;
        ret.user_id = 77;
        ret.error_code = "kept";
        EXPECT_EQ(CIRegister::ParseMobileCreateRet(reply, ret), -50) << reply.substr(0, 40);
        EXPECT_EQ(ret.user_id, 77);
        EXPECT_EQ(ret.error_code, "kept");
    }
}

} // namespace
