// Handing the program's open-platform token to the drive's SDK session: once per value, in its three
// parts.
#include "vdrive/Util.h"

#include "inc/server/src/LoginRecords.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"
#include "platform/misc/TextLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks what reaches the SDK's token call by putting RecordCall in its place, which copies each
// parameter set into g_calls; SetUp() empties the list because it outlives a test. The registry
// value and the log both lie in a temporary folder, so a test can write a token, call
// initNimbraAndOPToken() and then search the log for parts of it. A separate test gives
// ReplyShare() a selection in which nothing waits for an answer.
std::vector<tagSetTokenInfoExParam> g_calls;

int RecordCall(const tagSetTokenInfoExParam& param)
{
    g_calls.push_back(param);
    return 0;
}

class OPToken : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path());
        Util::SetTokenInfoExForTest(&RecordCall);
        g_calls.clear();
        // LOG_TRACE lets the detailed lines through as well, so the search for secrets covers them
        // too.
        ASSERT_EQ(misc::CLog::Instance().Init(m_hives.File("drive.log"), misc::LOG_TRACE, 10, 1, 1), 0);
    }
    void TearDown() override
    {
        Util::SetTokenInfoExForTest(nullptr);
        // The log is closed before the temporary folder that holds it goes.
        misc::CLog::Instance().Close();
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
    }
    static void Write(const std::string& value)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("Nimbra_OPToken", value), plat::kErrorSuccess);
    }

    testsupport::TempDir m_hives;
};

TEST_F(OPToken, AValueIsHandedToTheSdkOncePerChange)
{
    Write("portal:access:secret");
    EXPECT_TRUE(Util::initNimbraAndOPToken());
    EXPECT_TRUE(Util::initNimbraAndOPToken());
    // Two calls with the same value make one hand-over: both return true, the second without
    // calling the SDK.
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].strBrindleHao, "portal");
    EXPECT_EQ(g_calls[0].strAccessToken, "access");
    EXPECT_EQ(g_calls[0].strAccessSecret, "secret");
    EXPECT_TRUE(g_calls[0].strUser.empty() && g_calls[0].strToken.empty() && g_calls[0].strDeviceID.empty());

    // A renewed value is handed on; a value with one ":" still goes, with what it holds.
    Write("portal:access2:secret2");
    EXPECT_TRUE(Util::initNimbraAndOPToken());
    Write("only:one");
    EXPECT_TRUE(Util::initNimbraAndOPToken());
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1].strAccessToken, "access2");
    EXPECT_EQ(g_calls[2].strBrindleHao, "only");
    EXPECT_TRUE(g_calls[2].strAccessToken.empty());

    // The log is closed before it is read, so that its lines are in the file.
    misc::CLog::Instance().Close();
    std::ifstream in(m_hives.File("drive.log"));
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This has to hold first: in an empty log the searches below would pass without proving
    // anything.
    EXPECT_NE(log.find("SetTokenInfoEx"), std::string::npos) << "the log was not written";
    for (const char* secret : {"access2", "secret2", "portal:"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << " reached the log";
}

TEST(ReplyShare, ASelectionOfItemsAnsweredAlreadyAsksNothing)
{
    // Flags other than 4 (not answered yet) and special items count for nothing: no request is made
    // (the SDK is not even initialised here, so one would fail).
    const struct
    {
        int kind;
        // The entry that joins VDOVERLAY_NEW_FUNCTION with VDFLAG_SYNC_FOLDER asks nothing either:
        // the flags are compared as a whole value, not bit by bit.
        int flags;
    } cases[] = {{VDPIDL_CATALOG, VDOVERLAY_SHARED}, {VDPIDL_CONTENT, VDOVERLAY_NONE},
                 {VDPIDL_CONTENT, VDOVERLAY_NEW_FUNCTION | VDFLAG_SYNC_FOLDER}, {VDPIDL_SPECIAL, VDOVERLAY_NEW_FUNCTION}};
    PidlListNode* chain = nullptr;
    for (const auto& c : cases) {
        VDItemFields f;
        f.kind = c.kind;
        f.name = u"x";
        f.id = u"00019700101000000077";
        f.specialIndex = c.kind == VDPIDL_SPECIAL ? VDSPECIAL_RECEIVED_SHARES : 0;
        f.flags = c.flags;
        chain = new PidlListNode{chain, VDPidlMgr::Create(f)};
    }
    EXPECT_EQ(Util::ReplyShare(chain, nullptr), 0);
    EXPECT_EQ(Util::ReplyShare(chain, &Util::ReplyShareCallback), 0);
    EXPECT_EQ(Util::ReplyShareAndRefresh(nullptr), 0);
    // The calls above leave the chain whole, so it can be passed twice and is freed here by the
    // test.
    VDPidlMgr::DeleteList(chain);
}

} // namespace
