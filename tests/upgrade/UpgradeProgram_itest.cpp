// The upgrader program against the local cloud's upgrade server, which serves the test installer
// program as the package: a run fetches, verifies and starts it ("/ISUPLOAD"; it writes the new
// AppVersion into the installation's Upgrade.ini) and ends with 0, its progress texts reach the GUI's
// download window with done never falling, and an upgrader started while another runs ends at once; a
// wrong digest starts nothing and says so in UpgradeLog.log; "/?" prints the help and starts nothing.
// In this process: a network loss during the download shows the message (answered by a click), ends
// the run with the package's header kept, and the next run resumes from it; a cancel of the forced
// upgrade's window ends the run the same way.
#include "upgrade/support/UpgradeProgram.h"
#include "upgrade/UpgradeCloud.h"

#include "support/ChildProcess.h"
#include "support/ModalAnswer.h"
#include "support/QtApp.h"
#include "support/Waiting.h"

#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/CopyData.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/ini/Profile.h"
#include "upgrade/UpgradeApp.h"
#include "upgrade/UpgradeDlgDUI.h"
#include "upgrade/UpgradeFiles.h"

#include "platform/core/Event.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The same name serves in the package URL, as the downloaded file in the temp folder and as the
// first field of each progress text, so the tests compare against this one constant.
constexpr char kPackage[] = "TansySetup.bin";
// Only bounds a hang; a run on an idle machine ends in about a second.
constexpr auto kDeadline = 60s;

// Two folders matter here. m_dir plays the installation: marker, Upgrade.ini and the bar's
// pictures. m_folder is the upgrader's own temp folder: offer, state file and package. Each test
// starts from a valid offer and may overwrite it before it starts a run.
class UpgradeProgramTest : public upgradetest::UpgradeCloudTest
{
protected:
    // The order counts: the package must be registered before its digest is known, and Offer needs
    // the installer's size, the digest and an existing m_folder.
    void SetUp() override
    {
        UpgradeCloudTest::SetUp();
        m_installer = testsupport::ReadFile(upgradetest::InstallerBinary());
        // An unreadable installer stops the test here. The size also keeps paced downloads long
        // enough to interrupt: at 10240 bytes every 100 ms, 100000 bytes take ten portions, about
        // a second.
        ASSERT_GT(m_installer.size(), 100000u);
        m_md5 = SetPackage(kPackage, m_installer);
        m_folder = UpgradeTempFolder();
        plat::Folders::MakeDirs(m_folder, 0700);
        Offer(m_md5, "0", "0");
        const std::string ini = plat::Folders::Join(m_folder, DOWNLOAD_STATE_FILE);
        plat::WriteProfileString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE, "1", ini);
        // The installer is a grandchild of this process and learns its paths only through the
        // inherited environment. The last argument replaces values an earlier test in the same
        // process has left.
        setenv("TANSY_TEST_INSTALLER_MARKER", Marker().c_str(), 1);
        setenv("TANSY_TEST_INSTALL_DIR", m_dir.Path().c_str(), 1);
    }
    // A partial package left in m_folder would be resumed by the next run, so a later test would
    // not start from nothing. Not every test creates all four files, hence the results of remove
    // are ignored.
    void TearDown() override
    {
        for (const std::string& name : {std::string(kPackage), std::string("TansySetup_TEMP.bin"),
                                        std::string(VERSION_INFO_FILE), std::string(DOWNLOAD_STATE_FILE)})
            std::remove(plat::Folders::Join(m_folder, name).c_str());
        UpgradeCloudTest::TearDown();
    }

    // A second call replaces the offer, which is how a test gets a wrong digest or the forced
    // upgrade. ASSERT_TRUE leaves only this helper: after a failed write the test is marked as
    // failed but goes on.
    void Offer(const std::string& md5, const char* result, const char* clientVersion)
    {
        ASSERT_TRUE(WriteVersionInfo(plat::Folders::Join(m_folder, VERSION_INFO_FILE),
                                     {upgradetest::kInstallerVersion, PackageUrl(kPackage),
                                      std::to_string(m_installer.size()), md5, result, clientVersion},
                                     true));
    }
    // The pace decides how long a run can be observed: 8192 bytes every 20 ms is about 400 KB a
    // second, 10240 every 100 ms about 100 KB.
    void Slow(int bytes, int ms)
    {
        ASSERT_TRUE(m_cloud.Fault({.path = std::string("/upgrade/package/") + kPackage,
                                   .action = "slow", .bytes = bytes, .ms = ms, .count = 0}));
    }

    // The installer writes this file last, after the .bar file and Upgrade.ini, and moves it into
    // place by a rename. Once it exists, it is whole and the other two can be read.
    std::string Marker() const { return m_dir.File("marker"); }
    std::string PackageFile() const { return plat::Folders::Join(m_folder, kPackage); }
    // Waits instead of looking once, so the installer need not have finished by the time the
    // upgrader's exit is seen. Tests that expect no installation check access() directly and do
    // not wait.
    bool Installed() const
    {
        return testsupport::WaitUntil([&] { return access(Marker().c_str(), F_OK) == 0; });
    }
    std::string UpgradeLog() const
    {
        return testsupport::ReadFile(
            plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy/log/UpgradeLog/UpgradeLog.log"));
    }

    // The whole installer in memory; its size is the total expected in the offer, the progress
    // texts and the package's header.
    std::string m_installer;
    std::string m_md5;
    std::string m_folder;
};

// The GUI program's download window, as far as the upgrader sees it: the texts it is sent.
class RecordingDownloadWindow
{
public:
    // A message with another dwData is recorded as visible text such as "<dwData 5>". It ends in
    // '>' and not in a NUL, so the test's check of the texts fails on it instead of missing it.
    RecordingDownloadWindow()
    {
        m_endpoint.Open(DOWNLOAD_WINDOW_CLASS, DOWNLOAD_WINDOW_TITLE, [this](const plat::CopyData& data) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_texts.push_back(data.dwData == 0 ? data.bytes : "<dwData " + std::to_string(data.dwData) + ">");
            return 0;
        });
    }
    // Returns a copy made under the lock, so the caller can walk through it while further messages
    // arrive.
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_texts;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_texts;
    // Declared last and so destroyed first, before the lock and the list that its handler uses.
    plat::LocalEndpoint m_endpoint;
};

// Empty fields are kept: "a,,b" gives three fields, "a," gives two with the last one empty, and ""
// gives a single empty field. The count therefore shows whether a text has the right shape.
std::vector<std::string> Fields(const std::string& text)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (size_t at; (at = text.find(',', from)) != std::string::npos; from = at + 1)
        fields.push_back(text.substr(from, at - from));
    fields.push_back(text.substr(from));
    return fields;
}

} // namespace

// The recording window has to be open before the upgrader starts, or the first progress texts
// would find no receiver.
TEST_F(UpgradeProgramTest, ARunInstallsAndReportsItsProgressToTheDownloadWindow)
{
    RecordingDownloadWindow window;
    // Paced by the server, so that the run is seen while it lasts.
    Slow(8192, 20);
    // The installer shows the progress control's bar when the control is there.
    const std::string gaugewell = upgradetest::GaugewellLibrary();
    // The installer passes these two pictures to the progress control from its installation
    // folder, so they must exist before the run. The real control is exercised only where its
    // library was built.
    for (const auto& [name, colour] : {std::pair{"fill.png", Qt::blue}, std::pair{"back.png", Qt::lightGray}}) {
        QImage picture(32, 16, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(QString::fromStdString(m_dir.File(name))));
    }
    testsupport::ChildProcess upgrader;
    // The offscreen platform lets the programs create their windows without a display. With no
    // control library the variable is set but empty, and the installer then skips its bar.
    ASSERT_TRUE(upgrader.Start(upgradetest::UpgradeBinary(), {},
                               {"QT_QPA_PLATFORM=offscreen", "TANSY_GAUGEWELL=" + gaugewell}));
    // Mutex and window are asked for in the same poll, so they must exist together at some moment.
    // This has to come before WaitExit, while the paced download still lasts.
    EXPECT_TRUE(testsupport::WaitUntil([] {
        return plat::NamedMutex::IsHeld(UPGRADER_RUNNING_MUTEX) &&
               plat::EndpointClient::Exists(plat::kTopLevelWindowClass, UPGRADE_WINDOW_TITLE);
    })) << "the program sees no running upgrader";

    EXPECT_EQ(upgrader.WaitExit(kDeadline), std::optional<int>(0)) << UpgradeLog();
    ASSERT_TRUE(Installed()) << UpgradeLog();
    // The installer writes its arguments one a line, so equality also proves that it got no second
    // argument.
    EXPECT_EQ(testsupport::ReadFile(Marker()), "/ISUPLOAD\n");
    if (!gaugewell.empty())
        EXPECT_EQ(testsupport::ReadFile(Marker() + ".bar"), "0\n25\n50\n75\n100\n") << "the bar was not shown";
    EXPECT_EQ(plat::GetProfileString("Upgrade", "AppVersion", "", m_dir.File("Upgrade.ini"), 64),
              upgradetest::kInstallerVersion);
    EXPECT_FALSE(plat::NamedMutex::IsHeld(UPGRADER_RUNNING_MUTEX));
    EXPECT_FALSE(plat::EndpointClient::Exists(plat::kTopLevelWindowClass, UPGRADE_WINDOW_TITLE));
    // A completed run removes the offer; a cancelled one leaves it, as the last test of the file
    // checks.
    EXPECT_NE(access(plat::Folders::Join(m_folder, VERSION_INFO_FILE).c_str(), F_OK), 0) << "the offer is used up";

    const std::vector<std::string> texts = window.Texts();
    // With fewer than two texts the comparison of neighbouring values below would prove nothing.
    ASSERT_GE(texts.size(), 2u);
    // Starts below zero, so a first report of 0 bytes is accepted.
    long long last = -1;
    const std::string total = std::to_string(m_installer.size());
    for (const std::string& text : texts) {
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\0') << "ended by its NUL";
        // Going through c_str() cuts the text at its NUL. Otherwise the last field would carry
        // that byte and never equal the total.
        const std::vector<std::string> fields = Fields(text.c_str());
        ASSERT_EQ(fields.size(), 4u) << text;
        EXPECT_EQ(fields[0], kPackage);
        EXPECT_EQ(fields[1], upgradetest::kInstallerVersion);
        EXPECT_EQ(fields[3], total);
        const long long done = std::stoll(fields[2]);
        EXPECT_GE(done, last) << "done fell";
        last = done;
    }
    // The last report has to reach the full size; a rising but unfinished series is not enough.
    EXPECT_EQ(std::to_string(last), total);
}

TEST_F(UpgradeProgramTest, AnUpgraderStartedWhileAnotherRunsEndsAtOnce)
{
    // The test itself holds the mutex in place of a first upgrader, so no second program and no
    // timing is involved.
    plat::NamedMutex running(UPGRADER_RUNNING_MUTEX);
    ASSERT_TRUE(running.TryLock());
    testsupport::ChildProcess second;
    ASSERT_TRUE(second.Start(upgradetest::UpgradeBinary(), {}, {"QT_QPA_PLATFORM=offscreen"}));
    EXPECT_EQ(second.WaitExit(kDeadline), std::optional<int>(0));
    // An empty list of ranges means that the server was not asked for any part of the package.
    EXPECT_TRUE(Ranges().empty()) << "nothing was fetched";
    EXPECT_NE(access(Marker().c_str(), F_OK), 0);
    EXPECT_NE(UpgradeLog().find("another upgrader runs"), std::string::npos) << UpgradeLog();
}

TEST_F(UpgradeProgramTest, AWrongDigestStartsNothingAndSaysSo)
{
    // It has the 32 characters of an MD5 text but does not match the package, so the download
    // completes and only the final comparison fails.
    Offer(std::string(32, 'A'), "0", "0");
    testsupport::ChildProcess upgrader;
    ASSERT_TRUE(upgrader.Start(upgradetest::UpgradeBinary(), {}, {"QT_QPA_PLATFORM=offscreen"}));
    // The exit code is 0 here as after a success, so the log and the absent marker have to show
    // the difference.
    EXPECT_EQ(upgrader.WaitExit(kDeadline), std::optional<int>(0));
    EXPECT_NE(UpgradeLog().find("MD5 check fail when download finish!"), std::string::npos) << UpgradeLog();
    EXPECT_NE(access(Marker().c_str(), F_OK), 0) << "the installer ran";
    // Holds both when the temporary file is gone and when it exists without the right to execute
    // it.
    EXPECT_NE(access(plat::Folders::Join(m_folder, "TansySetup_TEMP.bin").c_str(), X_OK), 0);
}

TEST_F(UpgradeProgramTest, HelpIsPrintedWhateverElseIsGivenAndNothingStarts)
{
    const std::string output = m_dir.File("help.txt");
    testsupport::ChildProcess upgrader;
    // "/?" stands between other options, so it must be found wherever it is and win over those
    // before and after it.
    ASSERT_TRUE(upgrader.Start(upgradetest::UpgradeBinary(), {"-proxy", "h", "/?", "/u", "me"},
                               {"QT_QPA_PLATFORM=offscreen"}, output));
    EXPECT_EQ(upgrader.WaitExit(kDeadline), std::optional<int>(0));
    EXPECT_NE(testsupport::ReadFile(output).find(UpgradeHelpText()), std::string::npos)
        << testsupport::ReadFile(output);
    EXPECT_TRUE(Ranges().empty()) << "nothing was fetched";
    EXPECT_NE(access(Marker().c_str(), F_OK), 0);
}

// In this process, so that the network's state and the windows are the test's to drive.
class UpgradeAppTest : public UpgradeProgramTest
{
protected:
    // The application object must exist before RunHere creates a timer or the upgrader creates its
    // windows.
    void SetUp() override
    {
        UpgradeProgramTest::SetUp();
        apptest::QtApp();
    }

    // Runs an upgrader here; during the run, act is called on the GUI thread until it returns true.
    CUpgradeApp::EEnd RunHere(std::function<bool(CUpgradeApp&)> act = {})
    {
        // Each call makes a new upgrader, so two calls in one test share only what is on disk,
        // which is what a resume must work from.
        CUpgradeApp app;
        // The running executable is the test, so the folder with Config.ini and the skin has to be
        // given explicitly.
        app.SetProgramDir(upgradetest::UpgradeDir());
        app.SetNetStateReader([this] { return m_netUp.load() ? 1 : 0; });
        app.SetRetry(3, 0);
        // Declared after app and so destroyed before it: the timer cannot call act with an
        // upgrader that is gone. It fires only while Run processes events.
        QTimer poll;
        if (act) {
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (act(app))
                    poll.stop();
            });
            poll.start(10);
        }
        // Run gives 0 for a completed, a cancelled and a network-lost run alike; End() tells them
        // apart.
        EXPECT_EQ(app.Run({"Upgrade"}), 0);
        return app.End();
    }
    // The bytes of the package the file's header says it holds.
    uint32_t Held() const { return upgradetest::HeaderOf(PackageFile()).done; }

    // Atomic, so the upgrader may read the state from another thread than the one on which the
    // test changes it.
    std::atomic<bool> m_netUp{true};
};

TEST_F(UpgradeAppTest, ANetworkLossEndsTheRunWithItsMessageAndTheNextRunResumes)
{
    Slow(10240, 100);
    // Must be in place before RunHere, because the message is modal and the run would otherwise
    // wait for a click that nobody makes.
    apptest::ModalAnswer box("OKBtn", [](QDialog& dlg) {
        EXPECT_NE(dlg.findChild<QWidget*>("TipIconAndContentBtn"), nullptr);
    });
    const CUpgradeApp::EEnd end = RunHere([this](CUpgradeApp& app) {
        // Cutting the network before the header counts any bytes would leave nothing to resume.
        if (Held() == 0)
            return false;
        // The state changes before the event is set, so whoever the event wakes already reads the
        // network as down.
        m_netUp = false;
        app.NetEvent()->Set();
        return true;
    });
    EXPECT_EQ(end, CUpgradeApp::EEnd::NetworkLost);
    EXPECT_TRUE(box.Answered());
    const uint32_t held = Held();
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, m_installer.size());
    EXPECT_EQ(upgradetest::HeaderOf(PackageFile()).total, m_installer.size()) << "the header is kept";
    EXPECT_NE(access(Marker().c_str(), F_OK), 0);

    // The second run goes unpaced and with the network back, so nothing but the kept header
    // distinguishes it from a first run.
    ASSERT_TRUE(m_cloud.ClearFaults());
    m_netUp = true;
    EXPECT_EQ(RunHere(), CUpgradeApp::EEnd::Completed);
    ASSERT_TRUE(Installed());
    const std::vector<std::string> ranges = Ranges();
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back().rfind("bytes=", 0), 0u);
    // The list covers both runs, and its last entry belongs to the second. For a package of 200000
    // bytes, a fresh start would ask for "bytes=0-200000"; a resume begins at a later offset.
    EXPECT_NE(ranges.back(), "bytes=0-" + std::to_string(m_installer.size())) << "the run started again";
}

TEST_F(UpgradeAppTest, CancellingTheForcedUpgradesWindowEndsTheRunAndKeepsThePackage)
{
    // Replaces the offer from SetUp with the one that brings up the forced upgrade's window.
    Offer(m_md5, "9434", "1");
    Slow(10240, 100);
    const CUpgradeApp::EEnd end = RunHere([this](CUpgradeApp& app) {
        QWidget* dlg = app.CurrentDialog();
        // The click waits for three things: a dialog, some bytes held, and the form visible.
        // Earlier, there would be no package to keep or no button to hit.
        if (!dlg || Held() == 0)
            return false;
        QWidget* form = dlg->findChild<QWidget*>("UPgradeForm");
        if (!form || !form->isVisible())
            return false;
        QTest::mouseClick(dlg->findChild<QAbstractButton*>("CancelDownload"), Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(end, CUpgradeApp::EEnd::Cancelled);
    EXPECT_GT(Held(), 0u);
    EXPECT_EQ(upgradetest::HeaderOf(PackageFile()).total, m_installer.size());
    EXPECT_NE(access(Marker().c_str(), F_OK), 0);
    EXPECT_EQ(access(plat::Folders::Join(m_folder, VERSION_INFO_FILE).c_str(), F_OK), 0)
        << "the offer stays for the next run";
}
