// The update-check result, the switch-account dialog and the upgrade download's progress window as the
// user meets them: buttons clicked with the pointer, the upgrader a recording one, the account switch a
// recording action, and the progress reports sent to the window's endpoint by title as the upgrader
// sends them (from another thread, answered on the GUI thread). With TANSY_SCREENSHOT set (the
// app_softversion, app_unbind and app_upgradeprogress screenshots under Xvfb) each window is kept as
// the display shows it.
#include "support/FakeUpgrader.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "Public/inc/Untils/IniFile.h"
#include "app/SoftVersionDlg.h"
#include "app/UnbindDlg.h"
#include "app/UpgradeDlgDUI.h"
#include "platform/core/Folders.h"
#include "platform/endpoint/EndpointClient.h"
#include "upgrade/NetworkModule.h"
#include "upgrade/UpgradeFiles.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using apptest::QtApp;

namespace {

class UpgradeWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(apptest::OpenTestSkin());
    }

    static void Click(QWidget& window, const char* name)
    {
        auto* button = window.findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    static QString Text(QWidget& window, const char* name)
    {
        const auto* label = window.findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    static bool Shows(QWidget& window, const char* name)
    {
        const auto* control = window.findChild<QWidget*>(name);
        return control && control->isVisible();
    }
    // The window as the display shows it (kept under TANSY_SCREENSHOT) has more than a blank's colours.
    static void Look(QWidget& window)
    {
        ASSERT_TRUE(apptest::WaitShown(window));
        EXPECT_GT(apptest::Colours(apptest::ShotOf(window)), 8u);
    }

    apptest::FakeUpgrader m_upgrader;
};

// --- the update-check result

TEST_F(UpgradeWindowsTest, WithoutAnOfferOkOnlyCloses)
{
    CSoftVersionDlg dlg(m_upgrader);
    dlg.SetVersion("2.1.0", QString());
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "检查更新");
    EXPECT_EQ(Text(dlg, "VersionTitleStatic"), "当前已是最新版本。");
    EXPECT_EQ(Text(dlg, "CurVersionStatic"), "当前版本:2.1.0");
    EXPECT_FALSE(Shows(dlg, "ServiceVersionStatic"));
    EXPECT_FALSE(Shows(dlg, "CancelBtn"));
    Click(dlg, "OkBtn");
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(m_upgrader.starts, 0);
}

TEST_F(UpgradeWindowsTest, AnOfferShowsBothVersionsAndOkStartsTheUpgrader)
{
    CSoftVersionDlg dlg(m_upgrader);
    dlg.SetVersion("2.1.0", "2.2.0");
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    EXPECT_EQ(Text(dlg, "VersionTitleStatic"), "发现新版本,是否更新?");
    EXPECT_EQ(Text(dlg, "CurVersionStatic"), "当前版本:2.1.0");
    EXPECT_EQ(Text(dlg, "ServiceVersionStatic"), "最新版本:2.2.0");
    EXPECT_TRUE(Shows(dlg, "ServiceVersionStatic"));
    EXPECT_TRUE(Shows(dlg, "CancelBtn"));
    const QRect ok = apptest::PlacedIn(dlg, "OkBtn");
    const QRect cancel = apptest::PlacedIn(dlg, "CancelBtn");
    EXPECT_LT(ok.right(), cancel.left()) << "OK stands left of Cancel";
    EXPECT_LT(apptest::PlacedIn(dlg, "CurVersionStatic").bottom(), apptest::PlacedIn(dlg, "ServiceVersionStatic").top());
    Look(dlg);
    Click(dlg, "OkBtn");
    EXPECT_EQ(m_upgrader.starts, 1);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // Cancel and close start nothing.
    for (const char* name : {"CancelBtn", "CloseBtn"}) {
        CSoftVersionDlg again(m_upgrader);
        again.SetVersion("2.1.0", "2.2.0");
        ASSERT_TRUE(again.Create());
        again.show();
        Click(again, name);
        EXPECT_EQ(again.result(), QDialog::Rejected) << name;
    }
    EXPECT_EQ(m_upgrader.starts, 1);
}

// --- the switch-account dialog

TEST_F(UpgradeWindowsTest, SwitchingAccountsKeepsOrRemovesTheBindingsAsChosen)
{
    std::vector<bool> calls;
    bool succeed = true;
    const auto record = [&](bool clearData) {
        calls.push_back(clearData);
        return succeed;
    };
    {
        CUnbindDlg dlg(nullptr, record);
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "更换帐号");
        EXPECT_TRUE(dlg.findChild<QRadioButton*>("NotDeleteRadioBox")->isChecked());
        EXPECT_FALSE(dlg.findChild<QRadioButton*>("DeleteRadioBox")->isChecked());
        Look(dlg);
        Click(dlg, "OKBtn");
        EXPECT_EQ(calls, std::vector<bool>{false}) << "the bindings are kept";
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    {
        // A failed switch leaves the dialog open; removing the bindings is asked when chosen.
        succeed = false;
        CUnbindDlg dlg(nullptr, record);
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        Click(dlg, "DeleteRadioBox");
        EXPECT_FALSE(dlg.findChild<QRadioButton*>("NotDeleteRadioBox")->isChecked());
        Click(dlg, "OKBtn");
        EXPECT_TRUE(dlg.isVisible());
        succeed = true;
        Click(dlg, "OKBtn");
        EXPECT_EQ(calls, (std::vector<bool>{false, true, true}));
        EXPECT_FALSE(dlg.isVisible());
    }
    {
        CUnbindDlg dlg(nullptr, record);
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        Click(dlg, "CancelBtn");
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        EXPECT_EQ(calls.size(), 3u);
    }
}

// --- the upgrade download's progress window

class UpgradeProgressTest : public UpgradeWindowsTest
{
protected:
    // A report as the upgrader sends it: to the endpoint titled "正在下载", waiting for the answer.
    // The window's answer (0 shown, 1 ignored), or -1 when nothing answered.
    static int Send(const std::string& bytes)
    {
        std::atomic<bool> done{false};
        int reply = -1;
        int rc = -1;
        std::thread sender([&] {
            plat::CopyData message;
            message.bytes = bytes;
            rc = plat::EndpointClient::SendToTitle(DOWNLOAD_WINDOW_CLASS, DOWNLOAD_WINDOW_TITLE, message, &reply,
                                                   30000);
            done = true;
        });
        apptest::WaitUntil([&] {
            QApplication::processEvents();
            return done.load();
        });
        sender.join();
        QApplication::processEvents();
        return rc == 0 ? reply : -1;
    }
    static std::string Report(const std::string& text) { return text + std::string(1, '\0'); }
    static std::string Mark()
    {
        CIniFile ini;
        ini.SetFileName(plat::Folders::Join(UpgradeTempFolder(), DOWNLOAD_STATE_FILE));
        return ini.GetString(DOWNLOAD_SECTION, DOWN_COMPLETE_NOFORCE);
    }
    static int Bar(QWidget& dlg) { return dlg.findChild<QProgressBar*>("DownloadProgress")->value(); }
};

TEST_F(UpgradeProgressTest, ShowsTheReportsSizesAndBarUntilTheWholeIsIn)
{
    QPointer<CUpgradeDlgDUI> dlg = new CUpgradeDlgDUI();
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    ASSERT_TRUE(dlg->Create());
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), "正在下载");
    EXPECT_EQ(Mark(), "1");
    EXPECT_TRUE(Shows(*dlg, "LoadingStatic"));
    EXPECT_FALSE(Shows(*dlg, "UPgradeForm"));

    EXPECT_EQ(Send(Report("a.exe,1.2,1048576,10485760")), 0);
    EXPECT_FALSE(Shows(*dlg, "LoadingStatic"));
    EXPECT_TRUE(Shows(*dlg, "UPgradeForm"));
    EXPECT_EQ(Text(*dlg, "FileNameStatic"), "a.exe");
    EXPECT_EQ(Text(*dlg, "VersionStatic"), "1.2");
    EXPECT_EQ(Text(*dlg, "AlreadyloadStatic"), "1024.00KB/10.00MB");
    EXPECT_EQ(Text(*dlg, "SpeedStatic"), "1024.00KB/S");
    EXPECT_EQ(Bar(*dlg), 10);
    Look(*dlg);

    // Within the second the speed stays; the bar is never below 4.
    EXPECT_EQ(Send(Report("a.exe,1.2,3,100")), 0);
    EXPECT_EQ(Bar(*dlg), 4);
    EXPECT_EQ(Text(*dlg, "SpeedStatic"), "1024.00KB/S");
    EXPECT_EQ(Send(Report("a.exe,1.2,20,100")), 0);
    EXPECT_EQ(Bar(*dlg), 20);
    EXPECT_EQ(Text(*dlg, "AlreadyloadStatic"), "0.02KB/0.10KB");

    // The second is over: the next report samples the speed again, against the last sample.
    EXPECT_TRUE(dlg->SampleTimerRunning());
    dlg->OnTimer();
    EXPECT_EQ(Send(Report("a.exe,1.2,3145728,10485760")), 0);
    EXPECT_EQ(Text(*dlg, "SpeedStatic"), "2.00MB/S");

    // What is no report of four fields, or has no end within its bytes, is ignored.
    for (const std::string& bad : {Report("a,b"), Report(""), Report(",,,"), std::string("a.exe,1.2,5,10")})
        EXPECT_EQ(Send(bad), 1) << bad;
    EXPECT_EQ(Bar(*dlg), 30);
    EXPECT_TRUE(dlg->isVisible());

    // Counts beyond 32 bits are kept whole.
    EXPECT_EQ(Send(Report("big.pkg,3.0,3221225472,6442450944")), 0);
    EXPECT_EQ(Text(*dlg, "AlreadyloadStatic"), "3.00GB/6.00GB");
    EXPECT_EQ(Bar(*dlg), 50);

    // The whole total closes the window and its endpoint.
    EXPECT_EQ(Send(Report("big.pkg,3.0,6442450944,6442450944")), 0);
    EXPECT_TRUE(apptest::WaitUntil([&] {
        QApplication::processEvents();
        return dlg.isNull();
    }));
    EXPECT_FALSE(plat::EndpointClient::Exists(DOWNLOAD_WINDOW_CLASS, DOWNLOAD_WINDOW_TITLE));
    EXPECT_EQ(Mark(), "1") << "only the user's close marks the download unwatched";
}

TEST_F(UpgradeProgressTest, CloseAndCancelMarkTheDownloadUnwatched)
{
    for (const char* name : {"CloseBtn", "CancelDownload"}) {
        CUpgradeDlgDUI dlg;
        ASSERT_TRUE(dlg.Create());
        dlg.show();
        EXPECT_EQ(Mark(), "1");
        ASSERT_EQ(Send(Report("a.exe,1.2,1,10")), 0);
        Click(dlg, name);
        EXPECT_FALSE(dlg.isVisible()) << name;
        EXPECT_EQ(Mark(), "0") << name;
        EXPECT_EQ(Send(Report("a.exe,1.2,2,10")), -1) << "nobody listens any more";
    }
}

} // namespace
