// The lost sync folder's dialog with the engine's databases: a folder that another account signed in on
// this computer keeps as its sync folder is refused with the message line, the account's own passes;
// Enter with a path inside a sync folder shows the nesting box and keeps the dialog open. Driven by
// keyboard events on the real dialog; its boxes are answered as they show.
#include "support/BoxScript.h"
#include "support/DialogCloud.h"
#include "support/TempDir.h"

#include "app/GlobalConst.h"
#include "app/ResetDirDlg.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UIDdatabase.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using apptest::BoxScript;

namespace {

class ResetDirCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartEngine());
        ASSERT_TRUE(CTansyApp::SetRegValue(TANSY_REG_KEY, "CurUserNum", Account()));
        TANSYI_GetUIDB()->ClearSyncDirMap();
        CTansyApp::SetRegValue(TANSY_REG_KEY, "SyncDirPath", "");
    }

    void TearDown() override
    {
        for (const std::string& path : m_bound)
            theApp.CloseSyncFile(path);
        DialogCloudTest::TearDown();
    }

    // A login of the account recorded with that sync folder, as a sign-in on this computer leaves it.
    static void RecordLogin(const std::string& account, const std::string& syncDir)
    {
        CUIDdatabase* ui = TANSYI_GetUIDB();
        std::string own;
        ui->GetConfigValue(SYNC_DIR, own);
        ASSERT_TRUE(ui->SetConfigValue(SYNC_DIR, syncDir));
        ASSERT_TRUE(ui->SaveLoginAccount(account, "", true));
        ASSERT_TRUE(ui->SetConfigValue(SYNC_DIR, own));
    }

    // Types the path into the dialog and presses Enter.
    static void Confirm(QDialog& dialog, const std::string& path)
    {
        auto* edit = dialog.findChild<QLineEdit*>("DirEdit");
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(path));
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }

    static std::string Tip(QDialog& dialog)
    {
        return dialog.findChild<QLabel*>("RemindLoseSyncFolderStatic")->text().toStdString();
    }

    testsupport::TempDir m_dir;
    std::vector<std::string> m_bound;
};

} // namespace

TEST_F(ResetDirCloud, AnotherAccountsSyncFolderIsRefusedAndTheAccountsOwnPasses)
{
    const std::string others = m_dir.File("Others");
    const std::string own = m_dir.File("Own");
    ASSERT_NO_FATAL_FAILURE(RecordLogin("13900000077", others));
    ASSERT_NO_FATAL_FAILURE(RecordLogin(Account(), own));

    CResetDirDlg dialog(nullptr);
    dialog.SetLostSyncPath(own);
    dialog.SetTipsKind(CResetDirDlg::kLostFolderTip);
    std::string refused;
    bool stayed = false;
    BoxScript script;
    script.Add([&](QDialog& shown) {
        Confirm(shown, others);
        stayed = shown.isVisible();
        refused = Tip(shown);
        Confirm(shown, own);
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(refused, "目录\"" + others + "\"已被其他帐号绑定,请重新设置!");
    EXPECT_EQ(dialog.SyncPath(), own);
    EXPECT_TRUE(script.m_texts.empty());
}

TEST_F(ResetDirCloud, EnterWithAPathInsideASyncFolderShowsTheNestingBoxAndKeepsTheDialogOpen)
{
    const std::string sync = m_dir.File("Sync");
    std::filesystem::create_directories(sync);
    ASSERT_TRUE(theApp.SetLocalPath(sync, MakeFolder(servertest::kRootCatalog, "Sync"), "0", false, nullptr));
    m_bound.push_back(sync);
    const std::string lost = m_dir.File("Lost");

    CResetDirDlg dialog(nullptr);
    dialog.SetLostSyncPath(lost);
    dialog.SetTipsKind(CResetDirDlg::kLostFolderTip);
    bool stayed = false;
    std::string tip;
    std::vector<std::string> boxes;
    QPointer<QDialog> resetDialog;
    // Each step returns before the window it opens shows: the script answers one window at a time.
    BoxScript script;
    script.Add([&](QDialog& shown) {
        resetDialog = &shown;
        QTimer::singleShot(0, &shown, [&] { Confirm(*resetDialog, sync + "/inner"); });
    });
    script.Add([&](QDialog& box) {
        boxes.push_back(box.findChild<CDUIIconText*>("TipIconAndContentBtn")->text().toStdString());
        QTest::mouseClick(box.findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
        QTimer::singleShot(0, resetDialog, [&] {
            stayed = resetDialog->isVisible();
            tip = Tip(*resetDialog);
            Confirm(*resetDialog, lost);
        });
    });
    EXPECT_EQ(dialog.DoModal(), QDialog::Accepted);
    EXPECT_EQ(boxes, std::vector<std::string>{"该文件夹已经是同步文件夹或包含同步文件夹，请重新选择。"});
    EXPECT_TRUE(stayed);
    EXPECT_EQ(tip, "Brindle找不到同步文件夹：Lost, 可能是您移动或者删除了。")
        << "the message line is left as it was";
    EXPECT_FALSE(std::filesystem::exists(sync + "/inner")) << "nothing made inside the sync folder";
    EXPECT_EQ(dialog.SyncPath(), lost);
    EXPECT_TRUE(std::filesystem::is_directory(lost));
}
