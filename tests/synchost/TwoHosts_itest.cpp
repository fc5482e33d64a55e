// Two hosts of one account, each with a folder of its own bound to the same cloud folder, as two
// computers of one person: a file saved on one reaches the other by push (long before the 600 s
// periodic scan; the wait is generous, the push line shows how it came), and the host that saved it is
// told nothing of its own upload (the service leaves out the device that marked the change). "Told
// nothing" is shown by a later change of a third device, whose push does come.
#include "HostCloud.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using synchosttest::HostCloudTest;
using testsupport::ReadFile;
using testsupport::WaitUntil;

constexpr char kPushLine[] = "push: the cloud changed";

int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class TwoHostsTest : public HostCloudTest
{
protected:
    void TearDown() override
    {
        if (m_second.Pid() > 0) {
            m_second.Signal(SIGTERM);
            const auto status = m_second.WaitExit(synchosttest::kHostExit);
            EXPECT_TRUE(status.has_value() && *status == 0) << SecondOutput();
        }
        HostCloudTest::TearDown();
    }

    void StartSecondHost()
    {
        const std::string home = m_dir.File("home2");
        std::filesystem::create_directories(m_dir.File("sync2"));
        ASSERT_TRUE(
            m_second.Start(SYNCHOST_BINARY,
                           {"--account", m_cloud.Account(), "--password-file", m_dir.File("pw"), "--sync",
                            m_dir.File("sync2"), "--config", m_dir.Path()},
                           {"XDG_DOCUMENTS_DIR=" + home + "/Documents", "XDG_CONFIG_HOME=" + home + "/config",
                            "XDG_DATA_HOME=" + home + "/share", "XDG_CACHE_HOME=" + home + "/cache"},
                           m_dir.File("second.out")));
        ASSERT_TRUE(WaitUntil([&] { return SecondOutput().find("running") != std::string::npos; }))
            << SecondOutput();
    }
    std::string SecondOutput() const { return ReadFile(m_dir.File("second.out")); }
    int LivePushSessions() const
    {
        const auto reply = m_cloud.Control("GET", "/localcloud/control/push?account=" + m_cloud.Account());
        return testsupport::ParseJson(reply.body)["xmpp"].asInt();
    }

    testsupport::ChildProcess m_second;
};

TEST_F(TwoHostsTest, AFileSavedOnOneHostReachesTheOtherByPushAndNotItsOwnHost)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_NO_FATAL_FAILURE(StartSecondHost());
    // Both hosts' two push clients (sync disk and virtual drive) signed in, both first scans done.
    ASSERT_TRUE(WaitUntil([&] { return LivePushSessions() >= 4; })) << LivePushSessions();
    ASSERT_TRUE(Says("cloud scan finished")) << Output();
    ASSERT_TRUE(WaitUntil([&] { return SecondOutput().find("cloud scan finished") != std::string::npos; }))
        << SecondOutput();

    testsupport::WriteFile(Sync("from-first.txt"), "saved on the first host");
    ASSERT_TRUE(WaitUntil([&] {
        return ReadFile(m_dir.File("sync2/from-first.txt")) == "saved on the first host";
    })) << SecondOutput();
    EXPECT_GE(Count(SecondOutput(), kPushLine), 1) << "it came by a scan, not by push:\n" << SecondOutput();

    // A third device's change: the first host hears of that one, and of nothing before it.
    Json::Value contents = Request();
    contents["catalog_id"] = m_folderId;
    contents["names"].append("from-elsewhere.txt");
    contents["data"] = "elsewhere";
    ASSERT_EQ(Control("/localcloud/control/contents", contents)["result"].asInt(), 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(Sync("from-elsewhere.txt")) == "elsewhere"; })) << Output();
    ASSERT_TRUE(WaitUntil([&] { return Count(Output(), kPushLine) >= 1; })) << Output();
    EXPECT_EQ(Count(Output(), kPushLine), 1) << "the first host was told of its own upload:\n" << Output();
}

} // namespace
