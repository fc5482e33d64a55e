// The program through an outage of the service, as a person meets it: signed in with a sync folder, the
// cloud answers 500 to the probe, the sign-in server's test and the sync routes; the program notes the
// loss (the icon greys, sync pauses); a file is written meanwhile; the service comes back and the same
// program signs in again by itself, and the file reaches the cloud, with no restart.
//
// The sync folder's binding is what an earlier run leaves in the engine's databases: the sync host
// makes it in the same home before the program starts.
#include "support/NimbraProcess.h"
#include "synchost/HostCloud.h"

#include "Public/inc/Untils/UntilsConst.h"
#include "app/LoginDlg.h"
#include "platform/endpoint/EndpointClient.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

constexpr char kResumed[] = "Brindle恢复同步状态";

size_t Count(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++count;
    return count;
}

class NetRecoveryCloud : public synchosttest::HostCloudTest
{
protected:
    std::string Home() const { return m_dir.File("home"); }
    std::string MainLog() const { return testsupport::ReadFile(Home() + "/Documents/Tansy/log/Tansy.log"); }
    void Outage(bool on)
    {
        if (!on) {
            ASSERT_TRUE(m_cloud.ClearFaults());
            return;
        }
        // The tracker's probe, the sign-in server's connection test and the sync routes.
        for (const char* path : {"/health", "/varrow/usr/puc/kestrel/testConnect.do", "/devapp/ICatalog",
                                 "/devapp/IUploadAndDownload"})
            ASSERT_TRUE(m_cloud.Fault({.path = path, .action = "status", .status = 500, .count = 0}));
    }
};

} // namespace

TEST_F(NetRecoveryCloud, AfterAnOutageTheProgramSignsInAgainByItselfAndAFileWrittenMeanwhileArrives)
{
    ASSERT_NO_FATAL_FAILURE(StartHost());
    StopHost();
    // The tracker checks every second.
    ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_dir.Path(), {{"NetTrackTimer", "1"}}).empty());

    apptest::NimbraProcess program;
    const std::string home = Home();
    ASSERT_TRUE(program.Start({}, {"TANSY_SDK_CONFIG_DIR=" + m_dir.Path(),
                                   std::string(CLoginDlg::kSignInHook) + "=" + m_cloud.Account(),
                                   std::string(CLoginDlg::kSignInPasswordHook) + "=" + m_dir.File("pw"),
                                   "XDG_DOCUMENTS_DIR=" + home + "/Documents",
                                   "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/share",
                                   "XDG_CACHE_HOME=" + home + "/cache"}));
    ASSERT_TRUE(apptest::WaitUntil([] { return plat::EndpointClient::Exists(EXIT_REQUEST_CLASS); })) << MainLog();
    testsupport::WriteFile(Sync("before.txt"), "written while the service is up");
    ASSERT_TRUE(apptest::WaitUntil([&] { return Cloud().count("before.txt") == 1; })) << Paths(Cloud());

    ASSERT_NO_FATAL_FAILURE(Outage(true));
    ASSERT_TRUE(apptest::WaitUntil([&] { return MainLog().find("Brindle软件已经掉线") != std::string::npos; }))
        << "the program did not see the outage\n"
        << MainLog();
    testsupport::WriteFile(Sync("during.txt"), "written during the outage");
    // Sync resumes after a sign-in only.
    const size_t resumed = Count(MainLog(), kResumed);

    ASSERT_NO_FATAL_FAILURE(Outage(false));
    EXPECT_TRUE(apptest::WaitUntil([&] { return Count(MainLog(), kResumed) > resumed; }))
        << "no sign-in after the outage\n"
        << MainLog();
    EXPECT_NE(MainLog().find("ReLoginAuto"), std::string::npos) << "not the automatic sign-in";
    EXPECT_TRUE(apptest::WaitUntil([&] { return Cloud().count("during.txt") == 1; }))
        << Paths(Cloud()) << "\n"
        << MainLog();
    EXPECT_FALSE(program.WaitExit(0ms).has_value()) << "the program ended";

    EXPECT_EQ(plat::EndpointClient::SendToFirst(EXIT_REQUEST_CLASS, {}, nullptr, 20000), 0);
    EXPECT_EQ(program.WaitExit(60s), std::optional<int>(0));
}
