// The reply parsers of CIUser, CIBrume_user and CNotify on replies the local cloud does not send:
// children in another order, missing elements, refusals that still carry data, replies without root.
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Notify.h"

#include <gtest/gtest.h>

namespace {

// A successful parse fills the whole struct from the reply, so an element that is absent ends up
// as an empty string and not as the value held before.
TEST(Parsers, LoginLogChildrenInAnyOrderAndMissingOnes)
{
    tagGetLoginLogRet log;
    // Set beforehand because the reply has no mac element; the empty value expected below shows
    // that the parser clears the field.
    log.mac = "stale";
    const std::string reply = "<result resultCode=\"0\"><loginLog><status>0</status><usr>138</usr>"
                              "<clientIP>10.0.0.1</clientIP><loginTime>20240101</loginTime></loginLog>"
                              "<loginLog><usr>second</usr></loginLog></result>";
    ASSERT_EQ(CIUser::ParseGetLoginLog(reply, log), 0);
    EXPECT_EQ(log.usr, "138"); // the first loginLog only
    EXPECT_EQ(log.status, "0");
    EXPECT_EQ(log.clientIP, "10.0.0.1");
    EXPECT_EQ(log.loginTime, "20240101");
    EXPECT_EQ(log.mac, "");
    EXPECT_EQ(log.userID, "");

    // With a nonzero resultCode the parser returns that code and leaves the struct alone, so the
    // usr in the refusal must not replace "kept".
    tagGetLoginLogRet refused;
    refused.usr = "kept";
    EXPECT_EQ(CIUser::ParseGetLoginLog(
                  "<result resultCode=\"9430\"><loginLog><usr>x</usr></loginLog></result>", refused),
              9430);
    EXPECT_EQ(refused.usr, "kept");
    EXPECT_EQ(CIUser::ParseGetLoginLog("<other/>", refused), -50);
}

// Unlike the login log, a size missing from a successful reply keeps its earlier value: with only
// diskSize 2 sent, freeDiskSize stays "old". A refusal such as code 5 changes neither size, and an
// empty reply gives -50.
TEST(Parsers, DiskInfoSizesInTheirPlaces)
{
    struct tagCase
    {
        const char* reply;
        int result;
        const char* free;
        const char* size;
    };
    const tagCase cases[] = {
        {"<result "
         "resultCode=\"0\"><diskInfo><freeDiskSize>1</freeDiskSize><diskSize>2</diskSize></diskInfo></"
         "result>",
         0, "1", "2"},
        {"<result resultCode=\"0\"><diskInfo><diskSize>2</diskSize></diskInfo></result>", 0, "old", "2"},
        {"<result resultCode=\"0\"/>", 0, "old", "old"},
        {"<result resultCode=\"5\"><diskInfo><diskSize>2</diskSize></diskInfo></result>", 5, "old", "old"},
        {"", -50, "old", "old"},
    };
    for (const tagCase& c : cases) {
        // The rows share the same checks, so the trace shows which reply failed.
        SCOPED_TRACE(c.reply);
        tagGetDiskInfoRet ret;
        // Both start from a marker found in no reply, which tells an untouched field from a
        // written one.
        ret.freeDiskSize = ret.diskSize = "old";
        EXPECT_EQ(CIUser::ParseGetDiskInfo(c.reply, ret), c.result);
        EXPECT_EQ(ret.freeDiskSize, c.free);
        EXPECT_EQ(ret.diskSize, c.size);
    }
}

TEST(Parsers, SettingsAndNoticesKeepTheDescription)
{
    tagGetSvcSettingRes got;
    EXPECT_EQ(CIBrume_user::ParseGetSvcSetting("<result resultCode=\"12\" desc=\"busy\"><getSvcSettingRes>"
                                               "<loginNotify>1</loginNotify></getSvcSettingRes></result>",
                                               got),
              12);
    EXPECT_EQ(got.loginNotify, "1"); // read whatever the code
    EXPECT_EQ(got.strHeadText, "busy");
    // Overwritten so that the empty string below can only come from the parser clearing it.
    got.loginNotify = "x";
    EXPECT_EQ(CIBrume_user::ParseGetSvcSetting("<result resultCode=\"0\"><getSvcSettingRes/></result>", got),
              0);
    EXPECT_EQ(got.loginNotify, "");
    // The payload element alone is not enough: without the result root around it the parse gives
    // -50.
    EXPECT_EQ(CIBrume_user::ParseGetSvcSetting(
                  "<getSvcSettingRes><loginNotify>1</loginNotify></getSvcSettingRes>", got),
              -50);

    tagSetSvcSettingRes set;
    EXPECT_EQ(CIBrume_user::ParseSetSvcSetting("<result resultCode=\"0\" desc=\"ok\"/>", set), 0);
    EXPECT_EQ(set.strHeadText, "ok");
    tagSendNotifySMSRet sms;
    EXPECT_EQ(CNotify::ParseNotifySMS("<result resultCode=\"200000400\" desc=\"no receiver\"/>", sms),
              200000400);
    EXPECT_EQ(sms.strHeadText, "no receiver");
    tagSendNotifyEmailRet mail;
    // Here the root is present but resultCode is not, and that also counts as -50, not as success.
    EXPECT_EQ(CNotify::ParseNotifyEmail("<result desc=\"no code\"/>", mail), -50);
}

} // namespace
