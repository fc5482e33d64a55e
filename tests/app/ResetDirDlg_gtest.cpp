// The lost sync folder's dialog: as a person sees it (named controls laid out top to bottom; with
// TANSY_SCREENSHOT set, also on the display: app_resetdir_screenshot runs it so under Xvfb and keeps
// the picture), and what OK accepts and refuses, its answers given by timer-driven clicks.
#include "skin/SkinObjRes.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"

#include "app/ResetDirDlg.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using apptest::ModalAnswer;
using apptest::OpenTestSkin;
using apptest::QtApp;

namespace {

size_t Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

QRect InWindow(const QWidget& window, const QWidget* control)
{
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

// Types the path into the dialog, clicks OK and gives what the message line shows then; the dialog is
// closed afterwards when it stayed open.
struct tagConfirm
{
    bool accepted = false;
    QString tip;
};

tagConfirm ConfirmWith(const std::string& lost, const std::string& typed)
{
    tagConfirm result;
    CResetDirDlg dialog(nullptr);
    dialog.SetLostSyncPath(lost);
    dialog.SetTipsKind(CResetDirDlg::kLostFolderTip);
    ModalAnswer answer("", [&](QDialog& shown) {
        shown.findChild<QLineEdit*>("DirEdit")->setText(QString::fromStdString(typed));
        shown.findChild<QAbstractButton*>("OKBtn")->click();
        QApplication::processEvents();
        result.tip = shown.findChild<QLabel*>("RemindLoseSyncFolderStatic")->text();
        if (shown.isVisible())
            shown.reject();
    });
    result.accepted = dialog.DoModal() == QDialog::Accepted;
    return result;
}

} // namespace

TEST(CResetDirDlg, ShowsTheLostFolderAndItsNamedControlsTopToBottom)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    const char* screenshot = std::getenv("TANSY_SCREENSHOT");
    bool looked = false;
    ModalAnswer answer(
        "CancelBtn",
        [&](QDialog& dialog) {
            looked = true;
            EXPECT_EQ(dialog.windowTitle(), "设置同步文件夹");
            EXPECT_GT(Colours(dialog.grab().toImage()), 4u) << "the rendered dialog is blank";
            const QRect window(QPoint(0, 0), dialog.size());
            const char* const names[] = {"CaptionStatic", "RemindLoseSyncFolderStatic",
                                         "DirEdit",       "BrowserBtn",
                                         "OKBtn",         "CancelBtn",
                                         "MinBtn",        "CloseBtn"};
            QRect at[8];
            for (int i = 0; i < 8; ++i) {
                const QWidget* control = dialog.findChild<QWidget*>(names[i]);
                ASSERT_NE(control, nullptr) << names[i];
                EXPECT_TRUE(control->isVisible()) << names[i];
                at[i] = InWindow(dialog, control);
                EXPECT_TRUE(window.contains(at[i])) << names[i];
            }
            EXPECT_GT(at[1].top(), at[0].bottom()) << "the message overlaps the caption";
            EXPECT_GT(at[2].top(), at[1].bottom()) << "the path overlaps the message";
            EXPECT_EQ(at[2].top(), at[3].top());
            EXPECT_LT(at[2].right(), at[3].left()) << "browse stands right of the path";
            EXPECT_GT(at[4].top(), at[2].bottom()) << "the buttons overlap the path";
            EXPECT_EQ(at[4].top(), at[5].top());
            EXPECT_LT(at[4].right(), at[5].left()) << "OK stands left of Cancel";
            EXPECT_LT(at[6].right(), at[7].left()) << "minimize stands left of close";
            EXPECT_EQ(
                dialog.findChild<QLabel*>("RemindLoseSyncFolderStatic")->text(),
                QStringLiteral("Brindle找不到同步文件夹：照片和视频备份文件夹2014, 可能是您移动或者删除了。"));
            EXPECT_EQ(dialog.findChild<QLineEdit*>("DirEdit")->text(), "/home/u/照片和视频备份文件夹2014.d");

            if (screenshot) {
                QApplication::processEvents();
                const QImage screen = dialog.screen()->grabWindow(0).toImage();
                EXPECT_GT(Colours(screen.copy(dialog.frameGeometry())), 4u)
                    << "the dialog is blank on the screen";
                QDir().mkpath(QFileInfo(QString::fromLocal8Bit(screenshot)).absolutePath());
                EXPECT_TRUE(screen.save(QString::fromLocal8Bit(screenshot)));
            }
        },
        screenshot != nullptr);
    CResetDirDlg dialog(nullptr);
    // The message's two lines have room for the whole name; the extension is not part of it.
    dialog.SetLostSyncPath("/home/u/照片和视频备份文件夹2014.d");
    dialog.SetTipsKind(CResetDirDlg::kLostFolderTip);
    EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(looked);
    FreeSkin();
}

TEST(CResetDirDlg, OkAcceptsAFolderItCanMakeAndRefusesTheRest)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    // OK also asks the engine's login records whether another account syncs the folder: without them
    // nothing is accepted.
    ASSERT_EQ(TANSYI_Initialize(&CTansyApp::OnTansyiNotify), 0);
    testsupport::TempDir dir;
    const std::string lost = dir.File("Sync");
    std::ofstream(dir.File("file")) << "x";
    const std::string lostTip = "Brindle找不到同步文件夹：Sync, 可能是您移动或者删除了。";
    struct
    {
        const char* name;
        std::string typed;
        bool accepted;
        std::string tip;
    } const cases[] = {
        {"the lost path is made again with its parents", lost + "/deep/er", true, lostTip},
        {"the root", "/", false, "请勿将同步文件夹设置为根目录！"},
        {"a relative path", "Sync", false, "非法路径，请重新指定！"},
        {"a file of that name", dir.File("file"), false, "目录创建失败，请重新指定同步目录！"},
        {"longer than 260 characters: the message stays", "/" + std::string(261, 'x'), false, lostTip},
        // 86 characters of three bytes: within 260 characters, but one name longer than the file system
        // holds.
        {"a name too long for the file system", dir.File(QString(86, QChar(0x540D)).toStdString()), false,
         "目录创建失败，指定的路径名太长！"},
    };
    for (const auto& c : cases) {
        const tagConfirm result = ConfirmWith(lost, c.typed);
        EXPECT_EQ(result.accepted, c.accepted) << c.name;
        EXPECT_EQ(result.tip.toStdString(), c.tip) << c.name;
    }
    EXPECT_TRUE(std::filesystem::is_directory(lost + "/deep/er"));
    FreeSkin();
}
