// The new cloud folder, new sync folder and first-run dialogs without a cloud: as a person sees them
// (named controls where the forms put them; app_newremotefolder_screenshot and
// app_newsyncfolder_screenshot keep the pictures), no skin no window, and the first-run dialog's
// path rules: which local roots it takes, which local folder a cloud name gets (never one outside the
// root) and how a long name shows.
#include "skin/DUIHelper.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/CreateNewSyncFolderDlg.h"
#include "app/InitSyncDirDlg.h"
#include "app/NewRemoteFolderDlg.h"
#include "app/Tansy.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using apptest::OpenTestSkin;
using apptest::PlacedIn;
using apptest::QtApp;

namespace {

// Shows the window, checks it is not blank and that every named control is visible inside it.
void ExpectShownWithControls(QDialog& dialog, const std::vector<const char*>& names)
{
    // The window gets its place before show(), so it is already centred in the work area when the
    // picture is taken.
    dialog.move(CenterRectInWorkArea(dialog.width(), dialog.height()).topLeft());
    dialog.show();
    // An ASSERT in a helper ends just the helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(apptest::WaitShown(dialog));
    // A window filled with one colour would count 1; more than 4 means that something was drawn on
    // it.
    EXPECT_GT(apptest::Colours(apptest::ShotOf(dialog)), 4u) << "the window is blank";
    // QRect::contains() wants the whole control inside the window's own rectangle, which starts at
    // 0,0; a control that sticks out by one pixel fails.
    const QRect window(QPoint(0, 0), dialog.size());
    for (const char* name : names) {
        EXPECT_TRUE(window.contains(PlacedIn(dialog, name))) << name;
        const QWidget* control = dialog.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(control->isVisible()) << name;
    }
}

} // namespace

TEST(SyncFolderDialogs, WithoutASkinNoneIsMade)
{
    // A QWidget cannot be made before the QApplication exists, so this call comes first although
    // no window is shown here.
    QtApp();
    theApp.m_pDUIRes = nullptr;
    CNewRemoteFolderDlg remote(nullptr);
    // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a caller can tell a dialog
    // that was not made from a cancelled one.
    EXPECT_EQ(remote.DoModal(), -1);
    CCreateNewSyncFolderDlg local(nullptr);
    EXPECT_FALSE(local.Create());
    CInitSyncDirDlg first(nullptr);
    EXPECT_FALSE(first.Create());
}

TEST(CNewRemoteFolderDlg, ShowsTheNameItsErrorLineAndTheButtons)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    {
        // The inner block destroys the dialog before FreeSkin() takes away the skin it was made
        // from.
        CNewRemoteFolderDlg dialog(nullptr);
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.windowTitle(), "新建文件夹");
        // The refused "#" fills the error line before the window is shown, so ErrorTipStatic has
        // its text when its place and visibility are checked.
        dialog.findChild<QLineEdit*>("NewSynFolderEdit")->setText(QStringLiteral("a#b"));
        dialog.OnBtnClickOK();
        EXPECT_EQ(dialog.ErrorText(), "命名含有非法字符或敏感词，请重新命名");
        ASSERT_NO_FATAL_FAILURE(
            ExpectShownWithControls(dialog, {"CaptionStatic", "CloseBtn", "NewSynFolderEdit",
                                             "ErrorTipStatic", "OKBtn", "CancelBtn"}));
        // QRect::bottom() is the last pixel row inside a control, so the strict comparison means
        // that two controls do not share a row.
        EXPECT_GT(PlacedIn(dialog, "NewSynFolderEdit").top(), PlacedIn(dialog, "CaptionStatic").bottom());
        EXPECT_GT(PlacedIn(dialog, "ErrorTipStatic").top(), PlacedIn(dialog, "NewSynFolderEdit").bottom());
        EXPECT_GT(PlacedIn(dialog, "OKBtn").top(), PlacedIn(dialog, "ErrorTipStatic").bottom());
        EXPECT_EQ(PlacedIn(dialog, "OKBtn").top(), PlacedIn(dialog, "CancelBtn").top());
        EXPECT_LT(PlacedIn(dialog, "OKBtn").right(), PlacedIn(dialog, "CancelBtn").left());
    }
    FreeSkin();
}

TEST(CCreateNewSyncFolderDlg, ShowsThePromptTheNameAndOK)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    {
        CCreateNewSyncFolderDlg dialog(nullptr);
        ASSERT_TRUE(dialog.Create());
        EXPECT_EQ(dialog.windowTitle(), "新建同步文件夹");
        // The path is stored with a "/" at its end: "/home/u/Documents" becomes
        // "/home/u/Documents/".
        dialog.GetData("/home/u/Documents");
        dialog.GetData("");
        EXPECT_EQ(dialog.ParentPath(), "/home/u/Documents/") << "an empty path keeps the one stored";
        dialog.findChild<QLineEdit*>("NewSynFolderEdit")->setText(QStringLiteral("项目资料"));
        ASSERT_NO_FATAL_FAILURE(ExpectShownWithControls(
            dialog, {"CaptionStatic", "CloseBtn", "PromptStatic", "NewSynFolderEdit", "OKBtn"}));
        EXPECT_GT(PlacedIn(dialog, "NewSynFolderEdit").top(), PlacedIn(dialog, "PromptStatic").bottom());
        EXPECT_GT(PlacedIn(dialog, "OKBtn").top(), PlacedIn(dialog, "NewSynFolderEdit").bottom());
    }
    FreeSkin();
}

TEST(CInitSyncDirDlg, LocalRootsItTakesAndRefuses)
{
    struct
    {
        const char* path;
        bool taken;
    } const cases[] = {
        {"/home/u/Brindle同步文件夹", true},
        {"/home/u/sync/", true},
        {"relative/path", false},
        {"//server/share", false},
        {"/home//u", false},
        {"/home/u/dir./x", false},
        {"/home/u/..", false},
        {"/home/u/a*b", false},
        {"/home/u/a?b", false},
        {"/home/u/a|b", false},
        {"/home/u/ends.", false},
    };
    // A refused path has an empty part ("//"), a part that ends in a dot ("dir.", ".."), one of
    // the characters * ? | or no "/" at its start. A single "/" at the end is accepted.
    for (const auto& c : cases)
        EXPECT_EQ(CInitSyncDirDlg::CheckFolderName(QString::fromUtf8(c.path)), c.taken) << c.path;
    // One name of 256 letters is one longer than the 255 bytes that common Linux file systems
    // allow.
    EXPECT_FALSE(CInitSyncDirDlg::CheckFolderName("/home/" + QString(256, QLatin1Char('x'))));
}

TEST(CInitSyncDirDlg, ACloudNameGetsOneFolderDirectlyBelowTheRootOrNone)
{
    struct
    {
        const char* root;
        const char* name;
        const char* local; // "" for none
    } const cases[] = {
        {"/r", "Docs", "/r/Docs"},
        {"/r/", "Docs", "/r/Docs"},
        {"/r", "Ends.", "/r/(Ends.)"},
        {"/r", "..", ""},
        {"/r", ".", ""},
        {"/r", "../../etc", ""},
        {"/r", "a/b", ""},
        {"/r", "a\\b", ""}, // the engine would never sync it
        {"/r", "a\nb", ""},
        {"/r", "", ""},
    };
    // "Ends." is put in brackets, which gives a name without the dot at its end that
    // CheckFolderName() refuses. A name that would leave the root or lie deeper than one level
    // gives an empty string.
    for (const auto& c : cases)
        EXPECT_EQ(CInitSyncDirDlg::LocalPathFor(c.root, c.name), c.local) << c.name;
    EXPECT_EQ(CInitSyncDirDlg::LocalPathFor("/r", std::string(256, 'n')), "");
}

TEST(CInitSyncDirDlg, LongNamesShowTheirEndsAndPhoneFoldersAreKnownByName)
{
    // 30 characters of 3 bytes each in UTF-8, 90 bytes in all. The shown form keeps the first 12
    // and the last 12 characters with "..." between them.
    const std::string thirty = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十";
    EXPECT_EQ(CInitSyncDirDlg::ShownName(thirty).toStdString(),
              "一二三四五六七八九十一二...九十一二三四五六七八九十");
    // substr() counts bytes, so 24 * 3 cuts after a whole character. 72 bytes are past the 49
    // named below, but 12 + 12 characters already cover all 24, so nothing is left out.
    const std::string twentyFour = thirty.substr(0, 24 * 3);
    EXPECT_EQ(CInitSyncDirDlg::ShownName(twentyFour).toStdString(), twentyFour);
    // 30 letters are fewer than 49 bytes: shown whole.
    EXPECT_EQ(CInitSyncDirDlg::ShownName(std::string(30, 'a')).toStdString(), std::string(30, 'a'));
    for (const char* name : {"手机图片", "手机文档", "手机视频"})
        EXPECT_TRUE(CInitSyncDirDlg::IsSystemFolder(name)) << name;
    // The trailing space makes it another name: nothing is trimmed before the comparison.
    EXPECT_FALSE(CInitSyncDirDlg::IsSystemFolder("手机图片 "));
}
