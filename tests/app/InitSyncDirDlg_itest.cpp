// The first-run sync folder dialog against the local cloud and the engine: the cloud's top folders
// listed with the phone folders ticked, OK making, marking and binding each ticked folder below the
// chosen root and starting the sync, after which the files of the bound cloud folders arrive locally;
// and OK with nothing ticked, which binds nothing.
#include "support/DialogCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"
#include "support/WindowShot.h"

#include "app/InitSyncDirDlg.h"
#include "platform/core/Folders.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UIDdatabase.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace {

// Seeds the local cloud with five top folders, three of them holding one file, and drives the
// dialog through its own widgets. OpenListed brings the dialog to a listed state, the tests change
// ticks through Records(), and ClickOK returns once the dialog is hidden. The outcome is then read
// from outside the dialog: the binding table, the stored configuration, the cloud's folder types
// and the disk. The choice of a root is also tested apart, as a static function fed with made-up
// drives. The limit here applies to the wait for synced files, which ends as soon as they arrive.
constexpr auto kSyncWait = std::chrono::seconds(120);

// A file that cannot be opened gives an empty string instead of an error, so a wait can poll a
// path before the file exists. Binary mode keeps the bytes unchanged for the comparison.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The folder members hold the ids that MakeFolder returned, which serve as parents for MakeFiles;
// m_root is a local path.
class InitSyncDirCloud : public apptest::DialogCloudTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside a called function only returns from that function, so this
        // wrapper is needed to stop here when the base set-up fails.
        ASSERT_NO_FATAL_FAILURE(DialogCloudTest::SetUp());
        // The three phone folders are made with fixed ids, the other two without. Pictures come
        // before videos here, yet the dialog is expected to list the videos first, so its order is
        // not simply that of creation.
        m_pictures = MakeFolder(servertest::kRootCatalog, "手机图片", "00019700101000000043");
        MakeFolder(servertest::kRootCatalog, "手机视频", "00019700101000000044");
        MakeFolder(servertest::kRootCatalog, "手机文档", "00019700101000000046");
        m_work = MakeFolder(servertest::kRootCatalog, "Work");
        m_dotted = MakeFolder(servertest::kRootCatalog, "Ends.");
        ASSERT_FALSE(m_pictures.empty());
        m_disk.MakeFiles(Account(), m_pictures, {"p1.jpg"}, "picture-bytes");
        m_disk.MakeFiles(Account(), m_dotted, {"d.txt"}, "dotted-bytes");
        m_disk.MakeFiles(Account(), m_work, {"w.txt"}, "work-bytes");
        m_root = m_dir.File("Brindle同步文件夹");
    }

    // Creates the dialog with the root typed in and waits until the cloud's folders are listed.
    void OpenListed(CInitSyncDirDlg& dialog)
    {
        ASSERT_TRUE(dialog.Create());
        // The listing arrives while events are processed, so the wait has to pump them. Requiring
        // a non-empty Records() as well lets callers use front() straight away.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return dialog.IsListed() && dialog.isVisible() && !dialog.Records().empty();
        }));
        // Replaces the proposed root, which would lie in the real home folder or on a real drive,
        // with a path in the test's temporary directory.
        dialog.findChild<QLineEdit*>("SyncDirEditCtrl")->setText(QString::fromStdString(m_root));
    }

    // Hiding is taken as the sign that OK has done its work, so callers read the result, the
    // message boxes and the database only after this returns.
    static void ClickOK(CInitSyncDirDlg& dialog)
    {
        dialog.findChild<QAbstractButton*>("OKBtn")->click();
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return !dialog.isVisible();
        }));
    }

    // Asks the cloud again instead of using the dialog's records, so it shows what the server
    // holds after OK. The "<missing>" marker keeps an absent folder apart from one with an empty
    // type.
    std::string CloudType(const std::string& name)
    {
        tagGetDiskRet ret;
        SyncLs(PageParam(servertest::kRootCatalog), ret);
        for (const tagCatalogInfo& folder : ret.catalogList)
            if (folder.catalogName == name)
                return folder.catalogType;
        return "<missing>";
    }

    testsupport::TempDir m_dir;
    std::string m_root;
    std::string m_pictures;
    std::string m_work;
    std::string m_dotted;
};

} // namespace

TEST_F(InitSyncDirCloud, OkBindsEachTickedFolderAndItsFilesArrive)
{
    ASSERT_NO_FATAL_FAILURE(StartEngine());
    // Only this test waits for synced files, so only this one also starts surveillance and the
    // task run.
    TANSYI_InitSurveillance();
    TANSYI_RunTask();

    CInitSyncDirDlg dialog(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenListed(dialog));
    std::map<std::string, bool> ticked;
    // The map sorts by name and loses the dialog's order, which is why the first record is checked
    // separately.
    for (const CInitSyncDirDlg::tagTreeRecord& record : dialog.Records())
        ticked[record.catalogName] = record.item->checkState(0) == Qt::Checked;
    EXPECT_EQ(
        ticked,
        (std::map<std::string, bool>{
            {"手机图片", true}, {"手机视频", true}, {"手机文档", true}, {"Work", false}, {"Ends.", false}}));
    EXPECT_EQ(dialog.Records().front().catalogName, "手机视频") << "the system folders stand first";
    // "Ends." is ticked by hand because its local folder gets a different name from its cloud
    // folder; "Work" stays unticked as the counterexample.
    for (const CInitSyncDirDlg::tagTreeRecord& record : dialog.Records())
        if (record.catalogName == "Ends.")
            record.item->setCheckState(0, Qt::Checked);
    AnswerNextBox(); // the already-bound or partial-failure boxes must not show: caught if they do

    ClickOK(dialog);
    // The streamed message is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(m_boxTexts.empty()) << m_boxTexts.front();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    std::vector<tagSyncDirRow> bindings;
    TANSYI_GetUIDB()->GetSyncDirMaps(bindings);
    std::set<std::string> bound;
    for (const tagSyncDirRow& row : bindings)
        bound.insert(row.LOCAL_PATH);
    // Compared as a set, so the order of the rows does not matter. The cloud's "Ends." is bound
    // locally as "(Ends.)", and "Work" must not appear.
    EXPECT_EQ(bound, (std::set<std::string>{m_root + "/手机图片", m_root + "/手机视频", m_root + "/手机文档",
                                            m_root + "/(Ends.)"}));
    // Binding is visible on the cloud as catalog type "7", which the unticked "Work" must not
    // have.
    EXPECT_EQ(CloudType("手机图片"), "7");
    EXPECT_EQ(CloudType("Ends."), "7") << "the cloud name is sent unchanged";
    EXPECT_NE(CloudType("Work"), "7");
    std::string stored;
    TANSYI_GetUIDB()->GetConfigValue(STR_DEFAULT_SYNC_FOLDER, stored);
    EXPECT_EQ(stored, m_root);

    // The engine syncs: the cloud's files arrive in the bound folders, and only there.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            QApplication::processEvents();
            return Read(m_root + "/手机图片/p1.jpg") == "picture-bytes" &&
                   Read(m_root + "/(Ends.)/d.txt") == "dotted-bytes";
        },
        kSyncWait));
    // Checked after the other files have arrived, when the sync has demonstrably been running.
    EXPECT_FALSE(std::filesystem::exists(m_root + "/Work"));
    for (const std::string& path : bound)
        theApp.CloseSyncFile(path);
}

TEST_F(InitSyncDirCloud, OkWithNothingTickedOnlyMakesTheRoot)
{
    ASSERT_NO_FATAL_FAILURE(StartEngine());
    CInitSyncDirDlg dialog(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenListed(dialog));
    // The phone folders start ticked, so leaving the list alone would bind three folders.
    for (const CInitSyncDirDlg::tagTreeRecord& record : dialog.Records())
        record.item->setCheckState(0, Qt::Unchecked);
    // Set up before the click, because the notice appears while OK is being handled.
    AnswerNextBox();
    ClickOK(dialog);
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{
                              "未建立任何同步的文件夹！您可以通过本地右键菜单或在管理同步文件夹中添加。"});
    // The root is created even though nothing is bound, but it is not stored as the default sync
    // folder, unlike in the test with ticked folders.
    EXPECT_TRUE(std::filesystem::is_directory(m_root));
    EXPECT_TRUE(std::filesystem::is_empty(m_root));
    std::vector<tagSyncDirRow> bindings;
    TANSYI_GetUIDB()->GetSyncDirMaps(bindings);
    EXPECT_TRUE(bindings.empty());
    std::string stored;
    TANSYI_GetUIDB()->GetConfigValue(STR_DEFAULT_SYNC_FOLDER, stored);
    EXPECT_EQ(stored, "");
}

TEST_F(InitSyncDirCloud, ShowsTheCloudFoldersTheRootAndTheButtons)
{
    CInitSyncDirDlg dialog(nullptr);
    ASSERT_NO_FATAL_FAILURE(OpenListed(dialog));
    ASSERT_TRUE(apptest::WaitShown(dialog));
    EXPECT_EQ(dialog.windowTitle(), "设置同步文件夹");
    EXPECT_GT(apptest::Colours(apptest::ShotOf(dialog)), 4u) << "the window is blank";
    const QRect window(QPoint(0, 0), dialog.size());
    for (const char* name : {"CaptionStatic", "MinBtn", "CloseBtn", "FileInfoTree", "SyncDirEditCtrl",
                             "SelectBtn", "GuideBtn", "OKBtn", "CancelBtn"}) {
        EXPECT_TRUE(window.contains(apptest::PlacedIn(dialog, name))) << name;
        EXPECT_TRUE(dialog.findChild<QWidget*>(name)->isVisible()) << name;
    }
    for (const char* name : {"LoadingStatic", "LoadingAnimate"})
        EXPECT_FALSE(dialog.findChild<QWidget*>(name)->isVisible()) << name << " stays after the listing";
    using apptest::PlacedIn;
    EXPECT_GT(PlacedIn(dialog, "FileInfoTree").top(), PlacedIn(dialog, "CaptionStatic").bottom());
    EXPECT_GT(PlacedIn(dialog, "SyncDirEditCtrl").top(), PlacedIn(dialog, "FileInfoTree").bottom());
    EXPECT_EQ(PlacedIn(dialog, "SyncDirEditCtrl").top(), PlacedIn(dialog, "SelectBtn").top());
    EXPECT_GT(PlacedIn(dialog, "OKBtn").top(), PlacedIn(dialog, "SyncDirEditCtrl").bottom());
    EXPECT_LT(PlacedIn(dialog, "OKBtn").right(), PlacedIn(dialog, "CancelBtn").left());
    // One item for each of the five folders made in SetUp.
    EXPECT_EQ(dialog.findChild<QTreeWidget*>("FileInfoTree")->topLevelItemCount(), 5);
    // Escape cancels: the notice, then the dialog is gone.
    AnswerNextBox();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers the key before it returns, so the dialog's state can be checked without a
    // wait.
    QApplication::sendEvent(&dialog, &escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(m_boxTexts, std::vector<std::string>{
                              "未建立任何同步的文件夹！您可以通过本地右键菜单或在管理同步文件夹中添加。"});
}

TEST(CInitSyncDirDlg, ProposesTheHomeFolderOrAUsersDataDriveWithMoreRoomNeverASystemFolder)
{
    using Room = CInitSyncDirDlg::tagRootRoom;
    const std::string home = "/home/ann";
    // Each room is a path, its free space and whether the user may write there. A drive must beat
    // the home's figure, and the roomiest allowed one wins: with home at 10, 20 on the usb drive
    // loses to 30 on /mnt/big. "/homework" has 90 but only shares leading letters with "/home", so
    // "/home/ann/extra" with 40 is chosen.
    const struct
    {
        std::vector<Room> rooms;
        std::string expected;
    } cases[] = {
        // "/" has more room and, for root, may be written: still the home folder.
        {{{home, 10, true}, {"/", 500, true}, {"/boot", 900, true}, {"/var", 800, true}}, home},
        {{{home, 10, true}, {"/media/ann/disk", 500, true}}, "/media/ann/disk"},
        {{{home, 10, true}, {"/mnt/data", 500, false}}, home}, // not the user's to write
        {{{home, 600, true}, {"/mnt/data", 500, true}}, home},  // less room than the home's
        {{{home, 10, true}, {"/run/media/ann/usb", 20, true}, {"/mnt/big", 30, true}}, "/mnt/big"},
        {{{home, 10, true}, {"/home/ann/extra", 40, true}, {"/homework", 90, true}}, "/home/ann/extra"},
        {{{"/", 500, true}}, home}, // the home folder's room unknown
    };
    for (const auto& c : cases)
        EXPECT_EQ(CInitSyncDirDlg::ChooseLocalRoot(home, c.rooms), c.expected) << c.expected;
}

// The proposal depends on the drives of the machine running the test, so only its location is
// checked, not an exact path.
TEST_F(InitSyncDirCloud, TheProposedRootIsNeverAtTheTopOfTheFileSystem)
{
    CInitSyncDirDlg dialog(nullptr);
    ASSERT_TRUE(dialog.Create());
    const std::string proposed = dialog.findChild<QLineEdit*>("SyncDirEditCtrl")->text().toStdString();
    EXPECT_NE(proposed, "/Brindle同步文件夹");
    // rfind with position 0 can match only at the start, making this a prefix test. The added
    // slash lets "/media" accept "/media/x" but not "/mediafiles".
    const auto below = [&](const std::string& folder) { return proposed.rfind(folder + "/", 0) == 0; };
    EXPECT_TRUE(below(plat::Folders::HomeDir()) || below("/media") || below("/mnt") || below("/run/media"))
        << proposed;
}
