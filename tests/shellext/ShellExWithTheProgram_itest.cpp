// TansyShellEx between the shell host and the real program, each as a person runs them: the program
// (Nimbra, a process of its own) signed in against the local cloud with a bound folder whose file has
// reached the cloud; the shell host's window in this process with the module registered. The host draws
// the finished overlay on the synced file from the program's answer, and "设为同步文件夹" chosen in the
// host's menu on an outside folder reaches the program, which opens its sync settings window for it.
//
// The binding is what an earlier run leaves: the sync host makes it in the program's home and uploads the
// file, and "SyncDirPath" holds the folder as the program wrote it when it was bound.
// Built where the program and the sync host are (their paths come from the build).
#ifdef SYNCHOST_BINARY

#include "support/HostDriver.h"
#include "app/support/NimbraProcess.h"
#include "support/QtApp.h"
#include "support/ShellExStore.h"
#include "synchost/HostCloud.h"

#include "app/LoginDlg.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/com/ComModules.h"
#include "platform/endpoint/EndpointClient.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace std::chrono_literals;
using namespace shellextest;

namespace {

class ShellExWithTheProgram : public synchosttest::HostCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HostCloudTest::SetUp());
        apptest::QtApp();
        // One registry store for the program and this process (the child inherits the variables).
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("hives/user").c_str(), 1);
        setenv("TANSY_MACHINE_HIVE_DIR", m_dir.File("hives/machine").c_str(), 1);
        NameThisProgramTheHost();
        plat::RegKey setup;
        ASSERT_EQ(setup.Create(plat::RegHive::LocalMachine, shellex::kTansyKey), plat::kErrorSuccess);
        ASSERT_EQ(setup.SetString(shellex::kSetupValue,
                                  std::filesystem::path(TANSYSHELLEX_MODULE).parent_path().string()),
                  plat::kErrorSuccess);
        ASSERT_EQ(CComModules::RegisterServer(TANSYSHELLEX_MODULE), S_OK);
    }
    void TearDown() override
    {
        unsetenv("TANSY_USER_HIVE_DIR");
        unsetenv("TANSY_MACHINE_HIVE_DIR");
        HostCloudTest::TearDown();
    }

    std::string Home() const { return m_dir.File("home"); }
    std::string MainLog() const { return testsupport::ReadFile(Home() + "/Documents/Tansy/log/Tansy.log"); }
    std::string SyncRoot() const { return std::filesystem::path(Sync("")).parent_path().string(); }
};

} // namespace

TEST_F(ShellExWithTheProgram, TheHostShowsTheProgramsStateAndHandsItTheChosenVerb)
{
    testsupport::WriteFile(Sync("报告.txt"), "a synced report");
    std::filesystem::create_directories(m_dir.File("outside/Out"));
    ASSERT_NO_FATAL_FAILURE(StartHost());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Cloud().count("报告.txt") == 1; })) << Paths(Cloud());
    StopHost();
    plat::RegKey user;
    ASSERT_EQ(user.Create(plat::RegHive::CurrentUser, shellex::kTansyKey), plat::kErrorSuccess);
    ASSERT_EQ(user.SetString(shellex::kSyncDirPathValue, SyncRoot() + ";"), plat::kErrorSuccess);

    apptest::NimbraProcess program;
    const std::string home = Home();
    ASSERT_TRUE(program.Start({}, {"TANSY_SDK_CONFIG_DIR=" + m_dir.Path(),
                                   std::string(CLoginDlg::kSignInHook) + "=" + m_cloud.Account(),
                                   std::string(CLoginDlg::kSignInPasswordHook) + "=" + m_dir.File("pw"),
                                   "XDG_DOCUMENTS_DIR=" + home + "/Documents",
                                   "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/share",
                                   "XDG_CACHE_HOME=" + home + "/cache"}));
    ASSERT_TRUE(testsupport::WaitUntil([] { return plat::EndpointClient::Exists(EXIT_REQUEST_CLASS); }))
        << MainLog();

    CHostWindow window;
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    // The program answers once its engine has read the folder: the view is read again until then.
    EXPECT_TRUE(Settle([&] {
        window.OpenAddress(Q(SyncRoot()));
        return OverlayOf(window, *items, "报告.txt") == "TansySynOk";
    })) << "overlay \"" << OverlayOf(window, *items, "报告.txt") << "\"\n"
        << MainLog();

    ASSERT_EQ(window.OpenAddress(Q(m_dir.File("outside"))), 0);
    QMenu* menu = RightClick(window, *items, "Out");
    ASSERT_NE(menu, nullptr);
    QMenu* sub = HoverSubmenu(*menu, "Brindle");
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(Action(*sub, "设为同步文件夹"), nullptr) << Entries(*sub).join(",").toStdString();
    ClickItem(*sub, "设为同步文件夹");
    const std::string launched = "ShowSyncSetWindow: the window is shown for " + m_dir.File("outside/Out");
    EXPECT_TRUE(testsupport::WaitUntil([&] { return MainLog().find(launched) != std::string::npos; }))
        << MainLog();

    EXPECT_EQ(plat::EndpointClient::SendToFirst(EXIT_REQUEST_CLASS, {}, nullptr, 20000), 0);
    EXPECT_EQ(program.WaitExit(60s), std::optional<int>(0));
}

#endif // SYNCHOST_BINARY
