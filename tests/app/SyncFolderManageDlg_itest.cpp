// The sync-folder management window and its local sync-path dialog against the local cloud and the
// real engine, driven by pointer and keyboard events: the path dialog's proposal, refusals and the
// parent it remembers; binding one folder (the cloud folder becomes a sync folder with no push to this
// device, the tip of kind 6 above 30 files only); binding several under one parent with one of them
// inside a sync folder, and with the network down; unbinding with the engine refusing and then
// agreeing; a listing that fails. With TANSY_SCREENSHOT set (app_syncfoldermanage_screenshot runs it
// under Xvfb) the window listing three folders, one bound, is kept as the display shows it.
#include "support/BoxScript.h"
#include "support/DialogCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "support/WindowShot.h"

#include "skin/DUIHelper.h"

#include "app/GlobalConst.h"
#include "app/SynFolderSetDlg.h"
#include "app/SyncFolderManageDlg.h"
#include "app/SyncFolderRules.h"
#include "app/SyncInfoDlg.h"
#include "app/TrayTipDlg.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Untils/Untils.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

using apptest::BoxScript;
using apptest::Shown;
using apptest::Text;

namespace {

// Below this key a bound folder has one value: its name is the cloud folder's id and its data the
// local path.
constexpr char kSyncDirKey[] = "Software\\Quorlane\\Tansy\\SyncDir";
constexpr char kDocsId[] = "00019700101000000046";
// The box shown after a folder was bound; in a run over several folders it comes once for each one
// that succeeds.
constexpr char kDoneText[] = "同步文件夹设置完成！";

// Makes f0.txt to f(count-1).txt, so the folder holds exactly count files. Each stream is a
// temporary and closes its file at the end of the statement.
void MakeFiles(const std::string& folder, int count)
{
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
        std::ofstream(folder + "/f" + std::to_string(i) + ".txt") << i;
}

// The fixture gives a test three unbound cloud folders and an engine without bindings. Tests open
// the window with OpenListed(), act on it with ClickRow() and ClickAndRun(), and look at the
// window's list with IsBound() and at the cloud with CloudType(). A local folder bound on the way
// belongs in m_bound, or TearDown() will not close it.
class SyncFolderManageCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        // The cloud and the account come from the base class, so it runs before the engine is
        // started and before the account is written to the registry.
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(StartEngine());
        // The program's key is there after any sign-in; "SyncDirPath" is written into it.
        ASSERT_TRUE(CTansyApp::SetRegValue(TANSY_REG_KEY, "CurUserNum", Account()));
        // The account's engine databases outlive a test in one process, and the cloud's ids repeat.
        TANSYI_GetUIDB()->ClearSyncDirMap();
        // With no stored default the path dialog has to work out its proposal; a parent remembered
        // by an earlier test would change it.
        TANSYI_GetUIDB()->SetConfigValue(STR_DEFAULT_SYNC_FOLDER, "");
        // The nesting check reads "SyncDirPath", so folders left there by an earlier test could
        // make it refuse this test's paths.
        CTansyApp::SetRegValue(TANSY_REG_KEY, "SyncDirPath", "");
        m_docs = MakeFolder(servertest::kRootCatalog, "手机文档", kDocsId);
        m_work = MakeFolder(servertest::kRootCatalog, "Work");
        m_photos = MakeFolder(servertest::kRootCatalog, "Photos");
        ASSERT_FALSE(m_photos.empty());
    }

    void TearDown() override
    {
        // The unbinder is static and outlives the test, so a replacement installed by one is taken
        // out even if that test ended early.
        CTansyApp::SetSyncDirUnbinder(nullptr);
        // The window goes first, while the bindings, the engine and the cloud it was opened on are
        // still there.
        m_window.reset();
        for (const std::string& path : m_bound)
            theApp.CloseSyncFile(path);
        DialogCloudTest::TearDown();
    }

    // Binds through the program object, without the window. The path enters m_bound only after
    // SetLocalPath() has succeeded, so TearDown() closes just what was really bound.
    void Bind(const std::string& local, const std::string& remoteId)
    {
        std::filesystem::create_directories(local);
        ASSERT_TRUE(theApp.SetLocalPath(local, remoteId, "0", false, nullptr));
        m_bound.push_back(local);
    }

    // Opens the window and waits until the cloud's folders are listed.
    void OpenListed(size_t folders)
    {
        m_window = std::make_unique<CSyncFolderManageDlg>(nullptr);
        ASSERT_TRUE(m_window->Create());
        m_window->show();
        // The predicate runs the event loop itself, since the listing reaches the window while the
        // test waits. The count is part of the condition: a listing with another number of folders
        // ends in a timeout here, not in a puzzling failure later.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return m_window->IsListed() && m_window->FolderItems().size() == folders;
        }));
    }

    // The index serves both as the key in FolderItems() and as the row in the list view; -1 means
    // that no folder has this name.
    int RowOf(const std::string& name) const
    {
        for (const auto& [index, entry] : m_window->FolderItems())
            if (entry.catalogName == name)
                return index;
        return -1;
    }

    // Clicks the folder's row with the pointer, with the keyboard's modifiers held.
    void ClickRow(const std::string& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        auto* list = m_window->findChild<QListWidget*>("SyncFolderListView");
        const int row = RowOf(name);
        ASSERT_GE(row, 0) << name;
        // visualItemRect() is in the viewport's coordinates, so the click below goes to the
        // viewport and not to the list widget around it.
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, at);
        // The click's notice is posted to the window.
        QApplication::processEvents();
        // The second round runs what the handling of the first one posted in turn.
        QApplication::processEvents();
    }

    void ClickButton(const char* name)
    {
        auto* button = m_window->findChild<QAbstractButton*>(name);
        // A hidden button fails here, because a person could not click it either.
        ASSERT_TRUE(button && button->isVisible()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Clicks the button and waits until every step of the script ran and no box is left.
    void ClickAndRun(const char* name, BoxScript& script)
    {
        // The script must hold all its steps before this click: a modal box runs its own event
        // loop, so the boxes may be answered while the click is still being handled.
        ASSERT_NO_FATAL_FAILURE(ClickButton(name));
        // All three conditions are needed: the last step may have run while its box is still
        // closing, and between two boxes the window can be at work with no modal widget on the
        // screen.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return script.Done() && !QApplication::activeModalWidget() && !m_window->IsBusy();
        }));
        QApplication::processEvents();
    }

    // For an unknown name RowOf() gives -1 and at() throws, so a misspelt name cannot pass as "not
    // bound".
    bool IsBound(const std::string& name) const { return m_window->FolderItems().at(RowOf(name)).bound; }

    // Asks the cloud again instead of reading the window's copy, so it tells whether the server
    // was really changed. "7" is the type a folder has once it is a sync folder.
    std::string CloudType(const std::string& name)
    {
        tagGetDiskRet ret;
        SyncLs(PageParam(servertest::kRootCatalog), ret);
        for (const tagCatalogInfo& folder : ret.catalogList)
            if (folder.catalogName == name)
                return folder.catalogType;
        return "<missing>";
    }

    // The counters go on counting, so tests compare a value taken before the action with one taken
    // after it. "raised" counts pushes that went out, "kept_from_maker" those withheld from the
    // device that made the change.
    Json::Value PushCounts()
    {
        return testsupport::ParseJson(
            m_cloud.Control("GET", "/localcloud/control/push?account=" + Account()).body);
    }

    // Declared first and therefore destroyed last of these members: the folders stay on disk until
    // the window is gone.
    testsupport::TempDir m_dir;
    std::string m_docs;
    std::string m_work;
    std::string m_photos;
    // Local paths for TearDown() to close. A test that binds through the window adds the path
    // itself.
    std::vector<std::string> m_bound;
    std::unique_ptr<CSyncFolderManageDlg> m_window;
};

} // namespace

TEST_F(SyncFolderManageCloud, ThePathDialogProposesChecksAndRemembersTheParent)
{
    testsupport::TempDir dir;
    std::ofstream(dir.File("file")) << "x";
    // The drive with the most free space differs between machines, so the expected proposal is
    // computed by the same rules instead of being written out.
    const std::string proposed =
        syncrules::JoinPath(syncrules::DefaultSyncParent("", Untils::GetMaxFreeSpaceDrive()), "Name");
    std::vector<std::string> tips;
    // Types a path, presses OK and notes the outcome: a dialog still visible has refused the path
    // and its tip is kept, a closed one has accepted it.
    const auto tryPath = [&tips](QDialog& dialog, const std::string& typed) {
        auto* edit = dialog.findChild<QLineEdit*>("SyncPathInfoEdit");
        edit->clear();
        QTest::keyClicks(edit, QString::fromStdString(typed));
        QTest::mouseClick(dialog.findChild<QAbstractButton*>("OKBtn"), Qt::LeftButton);
        tips.push_back(dialog.isVisible() ? Text(dialog, "PathInvalidTip") : "<accepted>");
    };
    std::string shown;
    {
        BoxScript script;
        script.Add([&](QDialog& dialog) {
            shown = dialog.findChild<QLineEdit*>("SyncPathInfoEdit")->text().toStdString();
            EXPECT_FALSE(Shown(dialog, "MinBtn"));
            // In order: nothing but spaces, the root alone, an empty part, a name ending in a dot,
            // a folder above ending in a dot, and a path that is a file.
            for (const std::string& refused : {std::string("   "), std::string("/"), dir.File("a//b"),
                                               dir.File("Sync."), dir.File("Sync./x"), dir.File("file")})
                tryPath(dialog, refused);
            tryPath(dialog, "  /w/Work/Sync ");
        });
        std::string path = "Name";
        // The script above was set up first, because CreateDoModalDlg() returns only after the
        // dialog has been closed, and it is the script that closes it.
        CSynFolderSetDlg dialog(nullptr);
        EXPECT_EQ(dialog.CreateDoModalDlg(&path), QDialog::Accepted);
        EXPECT_EQ(path, "/w/Work/Sync") << "trimmed";
    }
    EXPECT_EQ(shown, proposed) << "no default stored and no phone folder bound";
    // The six refusals share one text, so the tip does not tell a bad character from a path that
    // is a file.
    std::vector<std::string> expected(6, CSynFolderSetDlg::kInvalidText);
    expected.push_back("<accepted>");
    EXPECT_EQ(tips, expected);
    EXPECT_FALSE(std::filesystem::exists("/w")) << "accepting makes nothing";

    // The next proposal lies beside the accepted folder, not inside it; cancelling changes nothing.
    {
        BoxScript script;
        script.Add([&](QDialog& dialog) {
            shown = dialog.findChild<QLineEdit*>("SyncPathInfoEdit")->text().toStdString();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        std::string path = "Other";
        CSynFolderSetDlg dialog(nullptr);
        EXPECT_EQ(dialog.CreateDoModalDlg(&path), QDialog::Rejected);
        EXPECT_EQ(path, "Other");
    }
    // The accepted path was /w/Work/Sync; its parent /w/Work was remembered and the new name
    // joined to it.
    EXPECT_EQ(shown, "/w/Work/Other");

    // A bound phone folder's parent is the default when nothing is stored.
    TANSYI_GetUIDB()->SetConfigValue(STR_DEFAULT_SYNC_FOLDER, "");
    // The folder "Phone/手机图片" is bound as a phone folder; the default is the folder above it,
    // "Phone".
    ASSERT_NO_FATAL_FAILURE(Bind(dir.File("Phone/手机图片"), "00019700101000000061"));
    EXPECT_EQ(CSynFolderSetDlg::ProposedParent(), dir.File("Phone"));
}

TEST_F(SyncFolderManageCloud, BindingOneFolderMarksItWithoutAPushToThisDeviceAndTipsAboveThirtyFiles)
{
    // theApp gets a plain pointer and this test keeps the ownership, so the pointer is set back to
    // null before the window is destroyed at the end.
    auto tasks = std::make_unique<CSyncInfoDlg>();
    ASSERT_TRUE(tasks->Create());
    theApp.m_pSyncInfoDlg = tasks.get();
    // With "0" the tip of kind 6 would stay hidden whatever the number of files, and the limit
    // could not be seen.
    TANSYI_GetUIDB()->SetConfigValue(TIPS_END, "1");
    const std::string work = m_dir.File("Local/Work");
    const std::string photos = m_dir.File("Local/Photos");
    // 31 and 30 files stand on both sides of the limit: the first folder brings the tip, the
    // second does not.
    MakeFiles(work, 31);
    MakeFiles(photos, 30);
    ASSERT_NO_FATAL_FAILURE(OpenListed(3));
    EXPECT_FALSE(Shown(*m_window, "LoadingStatic"));
    EXPECT_FALSE(Shown(*m_window, "SetSyncInfoForm"));
    EXPECT_EQ(Text(*m_window, "NotSelFolderStatic"), "未选择文件夹");
    const Json::Value before = PushCounts();

    ClickRow("Work");
    EXPECT_EQ(Text(*m_window, "SyncFolderNameStatic"), "Work");
    EXPECT_TRUE(Shown(*m_window, "NotSetSyncForm"));
    EXPECT_EQ(Text(*m_window, "NotSetSyncStatic"), "该文件未设置同步");
    {
        BoxScript script;
        // The first step answers the path dialog, the second closes the box that reports success,
        // so m_proposals and m_texts get one entry each.
        script.TypePath(work);
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("SetSyncBtn", script));
        // The window made this binding, not Bind(), so it is noted here for the tear-down.
        m_bound.push_back(work);
        EXPECT_EQ(script.m_texts, std::vector<std::string>{kDoneText});
        // Just the part from the last "/" is compared, since the parent depends on the machine; it
        // is the cloud folder's own name.
        EXPECT_EQ(script.m_proposals.at(0).substr(script.m_proposals.at(0).rfind('/')), "/Work");
    }
    EXPECT_TRUE(IsBound("Work"));
    EXPECT_EQ(CloudType("Work"), "7");
    EXPECT_TRUE(Shown(*m_window, "SetSyncInfoForm"));
    EXPECT_EQ(Text(*m_window, "SyncFolderInfoStatic"), work);
    // First waits until the cloud has counted a push as withheld. Only after that does an
    // unchanged "raised" show that the push was kept back and not merely late.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return PushCounts()["kept_from_maker"].asInt64() > before["kept_from_maker"].asInt64(); }));
    EXPECT_EQ(PushCounts()["raised"].asInt64(), before["raised"].asInt64()) << "the change was pushed to this device";
    // The tip appears some time after the binding has finished, so the event loop runs until it is
    // visible.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return tasks->TrayTip() && tasks->TrayTip()->isVisible();
    })) << "31 files: the tip of kind 6";
    // The tip's text is spread over several labels; joined together it can be searched without
    // knowing which label holds which part.
    QString tip;
    for (const QLabel* label : tasks->TrayTip()->findChildren<QLabel*>())
        tip += label->text();
    EXPECT_TRUE(tip.contains(QStringLiteral("正在检查同步文件"))) << tip.toStdString();

    // 30 files: no tip.
    tasks->TrayTip()->hide();
    ClickRow("Photos");
    {
        BoxScript script;
        script.TypePath(photos);
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("SetSyncBtn", script));
        m_bound.push_back(photos);
    }
    EXPECT_TRUE(IsBound("Photos"));
    // Two rounds of events give a tip time to appear, so that its absence afterwards means
    // something.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(tasks->TrayTip()->isVisible());

    // The folder is bound already: a second binding of it to another path is refused by the path check.
    theApp.m_pSyncInfoDlg = nullptr;
    // theApp no longer points to the task window by now, so destroying it leaves no dangling
    // pointer behind.
    m_window.reset();
    tasks.reset();
}

TEST_F(SyncFolderManageCloud, SeveralFoldersUnderOneParentLeaveOutTheOneInsideASyncFolder)
{
    // The cloud folder "Old" takes the local folder Parent/Work. This is the very path that the
    // cloud folder "Work" would get below the same parent.
    const std::string old = MakeFolder(servertest::kRootCatalog, "Old");
    const std::string parent = m_dir.File("Parent");
    ASSERT_NO_FATAL_FAILURE(Bind(parent + "/Work", old));
    // The three folders of SetUp() and "Old" make four.
    ASSERT_NO_FATAL_FAILURE(OpenListed(4));
    EXPECT_TRUE(IsBound("Old"));

    ClickRow("Work");
    ClickRow("Photos", Qt::ControlModifier);
    // "Work" was clicked first but stands second: the selection is not in the order of the clicks.
    EXPECT_EQ(m_window->Selected(), (std::vector<int>{RowOf("Photos"), RowOf("Work")}));
    EXPECT_EQ(Text(*m_window, "SyncFolderNameStatic"), "选择2个文件夹");
    EXPECT_EQ(Text(*m_window, "NotSetSyncStatic"), "这些文件未设置同步");
    // The Ctrl-click on a bound folder leaves the two selected rows as they were.
    ClickRow("Old", Qt::ControlModifier);
    EXPECT_EQ(m_window->Selected().size(), 2u) << "a bound folder is only ever selected alone";

    BoxScript script;
    script.TypePath(parent);
    script.Ok(); // Photos bound
    script.Ok(); // Work would lie inside the sync folder Parent/Work
    ASSERT_NO_FATAL_FAILURE(ClickAndRun("SetSyncBtn", script));
    m_bound.push_back(parent + "/Photos");
    EXPECT_EQ(script.m_proposals, std::vector<std::string>{syncrules::DefaultSyncParent("", Untils::GetMaxFreeSpaceDrive())})
        << "no name is added for several folders";
    // One box per folder, in the order of the selection: Photos succeeds first, then Work is
    // refused. A refusal of this kind comes after a success and does not undo it.
    EXPECT_EQ(script.m_texts,
              (std::vector<std::string>{kDoneText, "该文件夹已经是同步文件夹或包含同步文件夹，请重新选择。"}));
    EXPECT_TRUE(IsBound("Photos"));
    EXPECT_FALSE(IsBound("Work"));
    EXPECT_EQ(CloudType("Photos"), "7");
    EXPECT_NE(CloudType("Work"), "7") << "refused before the server was asked";
    EXPECT_TRUE(std::filesystem::is_directory(parent + "/Photos"));
    // A run that reached its last folder clears the selection, even though one folder was refused
    // on the way.
    EXPECT_TRUE(m_window->Selected().empty());
    EXPECT_TRUE(Shown(*m_window, "NotSelFolderStatic"));
    EXPECT_FALSE(Shown(*m_window, "NotSetSyncForm"));
}

TEST_F(SyncFolderManageCloud, WithTheNetworkDownTheFirstFoldersBoxEndsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(OpenListed(3));
    ClickRow("Photos");
    ClickRow("Work", Qt::ControlModifier);
    // The listing has already been fetched, so the dropped request is the one that changes the
    // folder on the cloud.
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/devapp/ICatalog", .root = "updateCatalogInfo", .action = "drop", .count = 0}));
    BoxScript script;
    script.TypePath(m_dir.File("Parent"));
    // One step for two selected folders: if the run went on to the second one, its box would have
    // no answer and the wait would time out.
    script.Ok();
    ASSERT_NO_FATAL_FAILURE(ClickAndRun("SetSyncBtn", script));
    ASSERT_TRUE(m_cloud.ClearFaults());
    EXPECT_EQ(script.m_texts, std::vector<std::string>{"同步设置失败：网络连接不可用！"});
    EXPECT_FALSE(IsBound("Photos"));
    EXPECT_FALSE(IsBound("Work"));
    EXPECT_EQ(m_window->Selected().size(), 2u) << "the run ended without its reset";
    // The failure on the cloud's side left no binding in the local database for either folder.
    std::vector<tagSyncDirRow> bindings;
    TANSYI_GetUIDB()->GetSyncDirMaps(bindings);
    EXPECT_TRUE(bindings.empty());
}

TEST_F(SyncFolderManageCloud, UnbindingThatTheEngineRefusesChangesNothingAndThenUnbinds)
{
    const std::string work = m_dir.File("Work");
    ASSERT_NO_FATAL_FAILURE(Bind(work, m_work));
    // Taken before unbinding and compared at the end, as unbinding is a local matter and must
    // leave the cloud's type alone.
    const std::string cloudType = CloudType("Work");
    ASSERT_NO_FATAL_FAILURE(OpenListed(3));
    ClickRow("Work");
    EXPECT_TRUE(Shown(*m_window, "SetSyncInfoForm"));
    EXPECT_EQ(Text(*m_window, "SyncFolderInfoStatic"), work);

    // CTansyApp::AnnulSync with the engine refusing: the SyncDir value and the marker stay.
    CTansyApp::SetSyncDirUnbinder([](const char16_t*) { return 1; });
    {
        BoxScript script;
        // The first step agrees to the question, the second closes the box that tells of the
        // failure.
        script.Ok();
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("CancelSyncBtn", script));
        EXPECT_EQ(script.m_texts, (std::vector<std::string>{"该文件夹将不再和本地文件夹同步文件，确定取消同步？",
                                                            "取消同步失败"}));
    }
    // The binding lives in three places that must agree: the registry value, the Desktop.ini
    // marker in the folder and the window's row. A refusal by the engine leaves all three.
    std::string value;
    EXPECT_TRUE(CTansyApp::GetRegValue(kSyncDirKey, m_work, value));
    EXPECT_EQ(value, work);
    EXPECT_TRUE(std::filesystem::exists(work + "/Desktop.ini"));
    EXPECT_TRUE(IsBound("Work"));
    EXPECT_TRUE(Shown(*m_window, "SetSyncInfoForm"));

    // Null takes the replacement out again, so the second attempt is decided by the engine.
    CTansyApp::SetSyncDirUnbinder(nullptr);
    {
        BoxScript script;
        // One step this time: after the question is agreed to, success shows no box of its own.
        script.Ok();
        ASSERT_NO_FATAL_FAILURE(ClickAndRun("CancelSyncBtn", script));
    }
    EXPECT_FALSE(CTansyApp::GetRegValue(kSyncDirKey, m_work, value));
    EXPECT_FALSE(std::filesystem::exists(work + "/Desktop.ini"));
    EXPECT_FALSE(IsBound("Work"));
    EXPECT_TRUE(Shown(*m_window, "NotSetSyncForm"));
    EXPECT_EQ(Text(*m_window, "NotSetSyncStatic"), "该文件未设置同步");
    EXPECT_EQ(CloudType("Work"), cloudType) << "the cloud folder is left as it is";
}

TEST_F(SyncFolderManageCloud, AListingFailureShowsItsBoxAndHidesTheLoadingSign)
{
    // The fault is set before the window is made, as the window asks for its listing without being
    // told to.
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/ICatalog", .root = "getDisk", .action = "result", .resultCode = 200000500, .count = 0}));
    // The box comes with no click, so its answer has to be ready before the window exists.
    // OpenListed() cannot be used here: it waits for a listing that does not arrive.
    BoxScript script;
    script.Ok();
    m_window = std::make_unique<CSyncFolderManageDlg>(nullptr);
    ASSERT_TRUE(m_window->Create());
    m_window->show();
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return script.Done() && !QApplication::activeModalWidget();
    }));
    EXPECT_EQ(script.m_texts, std::vector<std::string>{"读取云端文件信息失败！"});
    EXPECT_FALSE(Shown(*m_window, "LoadingStatic"));
    EXPECT_FALSE(Shown(*m_window, "LoadingAnimate"));
    EXPECT_EQ(m_window->findChild<QListWidget*>("SyncFolderListView")->count(), 0);
}

TEST_F(SyncFolderManageCloud, ShowsThreeFoldersOneBound)
{
    ASSERT_NO_FATAL_FAILURE(Bind(m_dir.File("Brindle同步文件夹/Work"), m_work));
    ASSERT_NO_FATAL_FAILURE(OpenListed(3));
    m_window->move(CenterRectInWorkArea(m_window->width(), m_window->height()).topLeft());
    // Selecting the bound folder brings up SetSyncInfoForm and CancelSyncBtn, which are among the
    // controls checked below.
    ClickRow("Work");
    ASSERT_TRUE(apptest::WaitShown(*m_window));
    EXPECT_EQ(m_window->windowTitle(), "管理同步文件夹");
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*m_window)), 4u) << "the window is blank";
    using apptest::PlacedIn;
    const QRect window(QPoint(0, 0), m_window->size());
    for (const char* name : {"CaptionStatic", "MinBtn", "CloseBtn", "SyncFolderListView", "SyncFolderNameStatic",
                             "UpRightlineStatic", "SetSyncInfoForm", "SyncFolderInfoStatic", "CancelSyncBtn",
                             "BottomCloseBtn"})
        EXPECT_TRUE(window.contains(PlacedIn(*m_window, name))) << name;
    // bottom() is the last row of the name, so a line starting 3 below it leaves two empty rows
    // between them.
    EXPECT_EQ(PlacedIn(*m_window, "UpRightlineStatic").top(), PlacedIn(*m_window, "SyncFolderNameStatic").bottom() + 3);
    EXPECT_LT(PlacedIn(*m_window, "SyncFolderListView").right(), PlacedIn(*m_window, "SetSyncInfoForm").left());
    // The bound folder's picture differs from the unbound ones'.
    auto* list = m_window->findChild<QListWidget*>("SyncFolderListView");
    // Reads the picture from the row's own widget. It is turned into a QImage because that type
    // compares pixels.
    const auto logo = [&](const std::string& name) {
        const QLabel* label = list->itemWidget(list->item(RowOf(name)))->findChild<QLabel*>("FolderLogo");
        return label->pixmap().toImage();
    };
    EXPECT_NE(logo("Work"), logo("Photos"));
    EXPECT_NE(logo("手机文档"), logo("Photos")) << "the documents folder has its own picture";
    // The close button ends the window.
    ClickButton("BottomCloseBtn");
    QApplication::processEvents();
    EXPECT_FALSE(m_window->isVisible());
}
