// The upgrader's progress window as a person sees it, offscreen: the loading state until the first
// record, the sizes, speeds and bar by the window's rules, the first record of a resumed download
// giving no speed, and the window ending with 2 on its close button, its cancel button and Escape (real
// clicks and keys) and with 1 when the download is done. Under Xvfb a screenshot of it downloading.
#include "upgrade/support/UpgradeProgram.h"

#include "app/support/WindowShot.h"
#include "support/QtApp.h"

#include "skin/DUIHelper.h"
#include "skin/SkinObjRes.h"
#include "upgrade/UpgradeDlgDUI.h"

#include "support/TempDir.h"

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the real CUpgradeDlgDUI on the skin loaded from the upgrader's folder and reads its child
// widgets by object name. Progress reaches the window either by a direct call or as a posted
// CUpgradeMsgEvent, which needs a running event loop or processEvents to arrive. Tests that
// inspect widgets call Create first, while DoModal is used without it. The fixture owns the skin
// and lends it to dialogs that are locals of the test bodies, so the skin outlives them.
class UpgradeDlgDUITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before any widget or pixmap is made, so this comes ahead
        // of loading the skin.
        apptest::QtApp();
        const std::string dir = upgradetest::UpgradeDir() + "/UpgradeSkin/";
        m_skin = LoadSkin(dir + "UpgradeSkin.dui", dir + "UpgradeSkin.skn");
        ASSERT_NE(m_skin, nullptr);
    }

    template <typename T = QWidget>
    static T* Find(QWidget& dlg, const char* name)
    {
        // findChild gives nullptr when no child has both the name and the type, so Text and Bar
        // need names that the form really holds.
        return dlg.findChild<T*>(QString::fromLatin1(name));
    }
    static QString Text(QWidget& dlg, const char* name) { return Find<QLabel>(dlg, name)->text(); }
    static int Bar(QWidget& dlg) { return Find<QProgressBar>(dlg, "DownloadProgress")->value(); }

    std::unique_ptr<ISkinObjResBase> m_skin;
};

} // namespace

TEST_F(UpgradeDlgDUITest, SizesSpeedsAndTheBarFollowTheirRules)
{
    // Declared before the dialog so that it is still alive while the dialog is destroyed; a
    // QPointer then turns null by itself.
    QPointer<QWidget> current;
    CUpgradeDlgDUI dlg(m_skin.get(), &current);
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(current, &dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("正在下载"));
    const struct
    {
        int total;
        float fraction;
        const char* sizes;
        // The bar never shows less than 4 in these cases: a fraction of 0.03 would be 3 percent
        // but gives 4.
        int bar;
    } sizes[] = {
        {0, 0.0f, "0.00KB/0.00KB", 4},
        {5242880, 512.0f / 5242880.0f, "0.50KB/5.00MB", 4},
        {5242880, 0.5f, "2.50MB/5.00MB", 50},
        {5242880, 1.0f, "5.00MB/5.00MB", 100},
        {1024, 0.03f, "0.03KB/1.00KB", 4},
        {2000000000, 0.75f, "1.40GB/1.86GB", 75},
    };
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.sizes);
        dlg.SetFileInfo(c.total, QStringLiteral("setup"), QStringLiteral("9.0"));
        // The window gets only a fraction here, so the total must be set first. For example 0.75
        // of 2000000000 is 1500000000 bytes, shown as 1.40GB. Sizes start at KB even below 1024
        // bytes: 512 bytes show as 0.50KB.
        dlg.SetPercent(c.fraction);
        EXPECT_EQ(Text(dlg, "AlreadyloadStatic"), QString::fromLatin1(c.sizes));
        EXPECT_EQ(Bar(dlg), c.bar);
    }
    const struct
    {
        float bytes;
        const char* text;
    } speeds[] = {
        {0, "0.00B/S"},           {1030, "1030.00B/S"}, {1035, "1.01KB/S"},
        {2048, "2.00KB/S"},       {1048576, "1024.00KB/S"}, {3.0f * 1048576, "3.00MB/S"},
        {2.0f * 1073741824, "2.00GB/S"},
    };
    for (const auto& c : speeds) {
        // The unit changes slightly above 1024, not at it: 1030 stays in bytes, while 1035 / 1024
        // = 1.0107 shows as 1.01KB/S. In the same way exactly 1048576 still reads 1024.00KB/S.
        dlg.SetSpeed(c.bytes);
        EXPECT_EQ(Text(dlg, "SpeedStatic"), QString::fromLatin1(c.text)) << c.bytes;
    }
}

TEST_F(UpgradeDlgDUITest, TheFirstRecordShowsTheProgressAndOnlySetsTheSpeedBase)
{
    CUpgradeDlgDUI dlg(m_skin.get());
    ASSERT_TRUE(dlg.Create());
    // Children of a hidden window never count as visible, so the visibility checks below need the
    // window shown.
    dlg.show();
    QWidget* form = Find(dlg, "UPgradeForm");
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Find(dlg, "LoadingStatic")->isVisible());

    // A resumed download: 4 MiB were held before this run.
    QApplication::postEvent(&dlg, new CUpgradeMsgEvent(WM_UPGRADE_PROGRESS, {"setup.bin", "9.0.0.1", 8388608, 4194304}));
    // The record was only queued by postEvent; this delivers it. The queue owns the event and
    // deletes it afterwards.
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(Find(dlg, "LoadingStatic")->isVisible());
    EXPECT_FALSE(Find(dlg, "LoadingAnimate")->isVisible());
    EXPECT_EQ(Text(dlg, "FileNameStatic"), QStringLiteral("setup.bin"));
    EXPECT_EQ(Text(dlg, "VersionStatic"), QStringLiteral("9.0.0.1"));
    EXPECT_EQ(Text(dlg, "SpeedStatic"), QStringLiteral("0.00B/S")) << "what was held is no speed";
    EXPECT_EQ(Text(dlg, "AlreadyloadStatic"), QStringLiteral("4.00MB/8.00MB"));
    EXPECT_EQ(Bar(dlg), 50);
    // A running timer means that the current sampling interval is still open, so the next record
    // must not change the speed.
    EXPECT_TRUE(dlg.SampleTimerRunning());

    // Within the second the speed stays; the next record after it is sampled.
    dlg.OnUpgradeProgress({"setup.bin", "9.0.0.1", 8388608, 4195328});
    EXPECT_EQ(Text(dlg, "SpeedStatic"), QStringLiteral("0.00B/S"));
    // Called by hand to end the interval without waiting for the real timer.
    dlg.OnTimer();
    EXPECT_FALSE(dlg.SampleTimerRunning());
    // The difference is taken from the first record: 4196352 - 4194304 = 2048 bytes. Measured from
    // the record inside the interval it would be 1024 and show another text.
    dlg.OnUpgradeProgress({"setup.bin", "9.0.0.1", 8388608, 4194304 + 2048});
    EXPECT_EQ(Text(dlg, "SpeedStatic"), QStringLiteral("2.00KB/S"));
}

TEST_F(UpgradeDlgDUITest, CloseCancelAndEscapeCancelDoneEndsWithOk)
{
    const struct
    {
        const char* name;
        std::function<void(CUpgradeDlgDUI&)> act;
        int result;
    } cases[] = {
        {"close button", [](CUpgradeDlgDUI& d) { QTest::mouseClick(Find<QAbstractButton>(d, "CloseBtn"), Qt::LeftButton); },
         CUpgradeDlgDUI::kResultCancel},
        {"cancel button",
         [](CUpgradeDlgDUI& d) { QTest::mouseClick(Find<QAbstractButton>(d, "CancelDownload"), Qt::LeftButton); },
         CUpgradeDlgDUI::kResultCancel},
        {"escape", [](CUpgradeDlgDUI& d) { QTest::keyClick(&d, Qt::Key_Escape); }, CUpgradeDlgDUI::kResultCancel},
        {"done", [](CUpgradeDlgDUI& d) { QApplication::postEvent(&d, new CUpgradeMsgEvent(WM_UPGRADE_DONE)); },
         CUpgradeDlgDUI::kResultOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<QWidget> current;
        CUpgradeDlgDUI dlg(m_skin.get(), &current);
        // DoModal blocks, so the action is queued beforehand and runs inside its event loop. The
        // inner timer gives the loop a turn to deliver the progress record, which reveals the
        // form, before a button is clicked.
        QTimer::singleShot(0, &dlg, [&] {
            QApplication::postEvent(&dlg, new CUpgradeMsgEvent(WM_UPGRADE_PROGRESS, {"setup.bin", "9", 100, 10}));
            QTimer::singleShot(0, &dlg, [&] {
                ASSERT_TRUE(Find(dlg, "UPgradeForm")->isVisible());
                c.act(dlg);
            });
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(current, &dlg) << "current while it lives";
    }
}

TEST_F(UpgradeDlgDUITest, WithoutSkinOrFormTheWindowIsNotMade)
{
    QPointer<QWidget> current;
    CUpgradeDlgDUI noSkin(nullptr, &current);
    // A window that can't be built must return at once with the failure result and not enter a
    // modal loop.
    EXPECT_EQ(noSkin.DoModal(), CUpgradeDlgDUI::kResultFailed);
    // A package of the program's message box form alone: no "UpgradeDUI" in it.
    const std::string dir = std::string(TANSY_SOURCE_DIR) + "/app/Skin/";
    const testsupport::TempDir folder;
    std::filesystem::create_directory(folder.File("Other.dui"));
    std::filesystem::copy_file(dir + "Nimbra.dui/UIMessageBoxDUI.ui", folder.File("Other.dui/UIMessageBoxDUI.ui"));
    // The skin itself loads, so the failure below comes from the absent form and not from a null
    // skin.
    auto other = LoadSkin(folder.File("Other.dui"), dir + "Default.skn");
    ASSERT_NE(other, nullptr);
    CUpgradeDlgDUI noForm(other.get(), &current);
    EXPECT_EQ(noForm.DoModal(), CUpgradeDlgDUI::kResultFailed);
    // Both dialog objects are still alive here, so null means that neither was ever made current,
    // not that a destructor cleared the pointer.
    EXPECT_EQ(current, nullptr);
}

TEST_F(UpgradeDlgDUITest, ShowsTheProgressOfADownload)
{
    CUpgradeDlgDUI dlg(m_skin.get());
    ASSERT_TRUE(dlg.Create());
    // Sent before the window is shown; the state it sets must survive the later show.
    dlg.OnUpgradeProgress({"TansySetup.bin", "9.0.0.1", 5242880, 2097152});
    dlg.show();
    ASSERT_TRUE(apptest::WaitShown(dlg));
    const QImage shot = apptest::ShotOf(dlg);
    EXPECT_GT(apptest::Colours(shot), 4u) << "the window is blank";
    for (const char* name : {"FileNameStatic", "VersionStatic", "DownloadProgress", "AlreadyloadStatic",
                             "CancelDownload", "CloseBtn"}) {
        const QRect at = apptest::PlacedIn(dlg, name);
        // The whole rectangle must lie within the window, so a control that is partly cut off
        // fails too.
        EXPECT_TRUE(QRect(QPoint(0, 0), dlg.size()).contains(at)) << name;
    }
    // 2097152 of 5242880 bytes is 0.4, hence 40.
    EXPECT_EQ(Bar(dlg), 40);
    EXPECT_TRUE(Find(dlg, "UPgradeForm")->isVisible()) << "a record before the window showed was lost";
    EXPECT_FALSE(Find(dlg, "LoadingStatic")->isVisible());
    EXPECT_EQ(Text(dlg, "AlreadyloadStatic"), QStringLiteral("2.00MB/5.00MB"));
}
