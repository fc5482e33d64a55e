// The client-identity lines of CAas (channel, user agent, added lines, the system facts from
// os-release) and the request header blocks the server-interface classes build from them at init:
// a table over the classes and the session values that change a block.
#include "FreshProcess.h"
#include "Probes.h"
#include "support/ServerTestEnv.h"

#include "inc/server/src/Aas.h"
#include "inc/server/src/IBrume_user.h"
#include "inc/server/src/IUser.h"
#include "inc/server/src/Notify.h"
#include "inc/server/src/ServerInits.h"
#include "support/Http.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using testsupport::Base64;

const char* const kGzip = "Accept-Encoding: gzip, deflate\r\n";

class HeaderBlock : public ::testing::Test
{
protected:
    // Identity lines from a configuration; channelKind 1 is the virtual drive's.
    static void InitIdentity(int compress, int channelKind)
    {
        // The three channel numbers differ so that a header line shows which setting was used.
        // InitAas has to follow the write, since the identity lines are drawn from this
        // configuration.
        servertest::WriteConfig("Channel=3100\nLumenfoldChannel=3200\nChannelSafeBox=3300\nVersion=4.6.0680\n"
                                "IsCompressHttp=" +
                                std::to_string(compress) + "\n");
        CAas::InitAas("", "https://aas.example", "http://third.example", "https://third.example",
                      channelKind);
    }
};

TEST_F(HeaderBlock, UserAgentAndChannelLinesFollowTheConfiguration)
{
    for (const int compress : {0, 1, 2}) {
        // The value 2 is in both loops to show that exactly 1 is what counts: compression 2 adds
        // no gzip line and kind 2 keeps channel 3100, the same as 0.
        for (const int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "IsCompressHttp " << compress << ", channelKind " << kind);
            InitIdentity(compress, kind);
            const std::string agent = CAas::GetUserAgent();
            // The system facts vary by machine, so they are taken from CAas itself; what is pinned
            // here is the layout, the separators and the version from the configuration.
            const std::string first = "x-UserAgent:PC|PC|" + CAas::getSystemName() + " " +
                                      CAas::getVersionMark() + " " + std::to_string(CAas::GetSystemBits()) +
                                      "|4.6.0680\r\n";
            EXPECT_EQ(agent, compress == 1 ? first + kGzip : first);
            EXPECT_EQ(CAas::GetChannelSrcHeader(),
                      kind == 1 ? "x-orvenna-channelSrc:3200\r\n" : "x-orvenna-channelSrc:3100\r\n");
            EXPECT_EQ(CAas::GetChannelSrcSafeBoxHeader(), "x-orvenna-channelSrc:3300\r\n");
        }
    }
}

TEST_F(HeaderBlock, AddedLinesAccumulateBehindTheUserAgent)
{
    InitIdentity(0, 0);
    const std::string agent = CAas::GetUserAgent();
    EXPECT_EQ(CAas::AddHttpHeader("x-Source: one\r\n"), 0);
    EXPECT_EQ(CAas::AddHttpHeader("x-Source: two\r\n"), 0);
    EXPECT_EQ(CAas::GetUserAgent(), agent + "x-Source: one\r\nx-Source: two\r\n");
    // Both lines reach the user agent in the order they were added, but GetXSource gives back just
    // the latest one.
    EXPECT_EQ(CAas::GetXSource(), "x-Source: two\r\n");
}

TEST_F(HeaderBlock, SystemFactsOfThisMachine)
{
    const int bits = CAas::GetSystemBits();
    EXPECT_TRUE(bits == 32 || bits == 64);
    EXPECT_FALSE(CAas::getSystemName().empty());
    EXPECT_FALSE(CAas::getVersionMark().empty());
    // The value 1 needs both conditions, a 32-bit build (4-byte pointers) and a 64-bit system; a
    // 64-bit build expects 0.
    EXPECT_EQ(CAas::IsWow64(), sizeof(void*) == 4 && bits == 64 ? 1 : 0);
    tagSystemInfo info;
    CAas::SaftGetSystemInfo(info);
    EXPECT_FALSE(info.strMachine.empty());
    EXPECT_GE(info.uProcessors, 1u);
    // The identity line must stay one header line.
    EXPECT_EQ(CAas::getSystemName().find_first_of("\r\n"), std::string::npos);
}

TEST(OsRelease, ValuesQuotedOrNot)
{
    const std::string text = "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\r\n"
                             "NAME=\"Debian GNU/Linux\"\n"
                             "VERSION_ID=12\n"
                             "ID='debian'\n"
                             "VARIANT=\"Say \\\"hi\\\"\"\n"
                             "EMPTY=\n";
    // A key has to match from the start of its line. NAME would otherwise hit the end of
    // PRETTY_NAME on the first line and yield "Debian GNU/Linux 12 (bookworm)". An empty value and
    // an absent key both give an empty string, so a caller cannot tell them apart.
    const std::pair<const char*, const char*> cases[] = {
        {"NAME", "Debian GNU/Linux"},
        {"VERSION_ID", "12"},
        {"ID", "debian"},
        {"VARIANT", "Say \"hi\""},
        {"EMPTY", ""},
        {"MISSING", ""},
        {"PRETTY", ""}, // a key is matched whole
    };
    for (const auto& [key, value] : cases)
        EXPECT_EQ(CAasProbe::OsReleaseValue(text, key), value) << key;
    // Blanks of an unknown system show as two blanks in a row, as on systems the table does not know.
    EXPECT_EQ(CAasProbe::FormatUserAgent("", "", 64, "1.0", 0), "x-UserAgent:PC|PC|  64|1.0\r\n");
}

// The blocks of the three classes for the session values that shape them.
TEST_F(HeaderBlock, BlocksOfTheServerClasses)
{
    // Of the three classes, session goes to CIBrume_user alone; compress decides whether there is
    // a gzip line for CNotify to cut.
    struct tagCase
    {
        const char* what;
        std::string user, token, device, session;
        int compress;
    };
    // Empty values are not treated alike: an empty token still gives an Authorization line, made
    // from "pc:13800138000:", and an empty device id still gives an x-deviceID line with nothing
    // after the blank, while an empty session id gives no line.
    const tagCase cases[] = {
        {"full session", "13800138000", "TOKEN-abcdef-123456", "dev-42", "", 1},
        {"empty token", "13800138000", "", "dev-42", "", 0},
        {"empty device id", "13800138000", "TOKEN-abcdef-123456", "", "", 1},
        {"session id", "13800138000", "TOKEN-abcdef-123456", "dev-42", "sess-9", 1},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before the three inits below, since they build their blocks from the identity lines
        // in force at that moment.
        InitIdentity(c.compress, 0);
        const std::string channel = CAas::GetChannelSrcHeader();
        const std::string agent = CAas::GetUserAgent();
        const std::string auth = "Authorization:Basic " + Base64("pc:" + c.user + ":" + c.token) + "\r\n";
        const std::string device = "x-deviceID: " + c.device + "\r\n";

        CIUser::InitIUser(c.user, "http://ose.example", c.token, c.device);
        EXPECT_EQ(CServerBlockProbe::IUser().m_strHttpHeader,
                  "Content-Type: text/xml\r\n" + auth + "pragma: no-cache\r\n" + device + channel + agent);

        // This block differs from CIUser's in three places: the charset in the content type, the
        // optional session line before the device line, and an Accept line after it.
        CIBrume_user::Init(c.user, "http://ose.example", c.token, c.device, c.session);
        const std::string sessionLine = c.session.empty() ? "" : "x-app-sessionid: " + c.session + "\r\n";
        EXPECT_EQ(CServerBlockProbe::Brume().m_strHttpHeader,
                  "Content-Type: text/xml;UTF-8\r\n" + auth + "pragma: no-cache\r\n" + sessionLine + device +
                      "Accept: text/xml\r\n" + channel + agent);

        CNotify::Init(c.user, "http://ose.example", c.token, c.device);
        std::string notify = agent;
        // With compression off there is no gzip line, and erasing at npos would throw
        // std::out_of_range, hence the guard. The blocks of the other two classes keep the line.
        if (const size_t at = notify.find(kGzip); at != std::string::npos)
            notify.erase(at, std::string(kGzip).size());
        EXPECT_EQ(CServerBlockProbe::Notify().m_strHttpHeader,
                  "Content-Type: text/xml\r\n" + auth + "pragma: no-cache\r\n" + device + channel + notify);
    }
}

TEST_F(HeaderBlock, NotifyCutsOnlyTheFirstCompressionLine)
{
    InitIdentity(1, 0);
    // InitIdentity(1, 0) has already supplied one gzip line, so this makes two; after the cut
    // exactly one has to remain.
    CAas::AddHttpHeader(kGzip); // now twice in the user-agent lines
    CNotify::Init("13800138000", "http://ose.example", "TOKEN-abcdef-123456", "dev");
    const std::string block = CServerBlockProbe::Notify().m_strHttpHeader;
    // Needed beside the comparison below: if both lines were cut, find and rfind would each return
    // npos and still be equal.
    EXPECT_NE(block.find(kGzip), std::string::npos);
    EXPECT_EQ(block.find(kGzip), block.rfind(kGzip));
}

TEST_F(HeaderBlock, ChannelLineOfTheVirtualDrive)
{
    // Kind 1 selects channel 3200; the check shows that the choice carries through to a class's
    // request headers and not just to GetChannelSrcHeader.
    InitIdentity(0, 1);
    CIUser::InitIUser("13800138000", "http://ose.example", "TOKEN-abcdef-123456", "dev");
    EXPECT_NE(CServerBlockProbe::IUser().m_strHttpHeader.find("x-orvenna-channelSrc:3200\r\n"),
              std::string::npos);
}

TEST(ServerInits, ClassesAreInitialisedInTheirOrder)
{
    const std::vector<std::string> names = CServerInits::Names();
    const std::vector<std::string> ours = {"CIUser", "CIBrume_user", "CNotify"};
    std::vector<std::string> seen;
    // Other registered names are skipped, so further classes may come before, between or after
    // these three; a missing, doubled or swapped one makes the lists differ.
    for (const std::string& name : names) {
        if (std::find(ours.begin(), ours.end(), name) != ours.end())
            seen.push_back(name);
    }
    EXPECT_EQ(seen, ours);
    // The slot is already held by CIUser, so a second registration for it is refused and returns
    // false.
    EXPECT_FALSE(CServerInits::Register(SERVER_INIT_IUSER, "Duplicate", [](const tagServerInitArgs&) {}));
}

} // namespace

namespace {

// Runs in a fresh process (a class stays initialised for the life of a process once its init ran).
void CheckBeforeInit(servertest::CChildChecks& expect)
{
    expect(!CServerBlockProbe::IUser().m_bIsInit && !CServerBlockProbe::Brume().m_bIsInit &&
               !CServerBlockProbe::Notify().m_bIsInit,
           "not initialised at start");
    tagGetDiskInfoRet disk;
    // The failure has to come back as the return value itself. CIUser and CIBrume_user report -1
    // but CNotify reports -2, so a caller cannot test for one shared value.
    expect(CIUser::GetDiskInfo({"13800138000"}, disk, false, nullptr) == -1, "GetDiskInfo -1");
    tagGetLoginLogRet log;
    expect(CIUser::GetLoginLog({"13800138000", "1"}, log, false) == -1, "GetLoginLog -1");
    tagGetSvcSettingRes get;
    expect(CIBrume_user::GetSvcSetting({"13800138000"}, get, nullptr, nullptr) == -1, "GetSvcSetting -1");
    tagSetSvcSettingRes set;
    expect(CIBrume_user::SetSvcSetting({"13800138000", "1"}, set, nullptr, nullptr) == -1,
           "SetSvcSetting -1");
    tagSendNotifySMSRet sms;
    expect(CNotify::sendNotifySMS({}, sms, nullptr, nullptr) == -2, "sendNotifySMS -2");
    tagSendNotifyEmailRet mail;
    expect(CNotify::sendNotifyEmail({}, mail, nullptr, nullptr) == -2, "sendNotifyEmail -2");
}

TEST(ServerClasses, RequestsBeforeTheFirstInitFailWithTheClassValue)
{
    servertest::ExpectInFreshProcess(&CheckBeforeInit);
}

} // namespace
