// Sync-folder binding on a real user database: binding refuses a cloud folder bound already and a
// local folder that overlaps a binding; unbinding removes that binding's rows of every sync table and
// its tasks, and nothing of a second binding (whose id even begins with the first one's); the registry
// list of sync roots loses exactly the unbound path; a folder the GUI deletes goes to the Trash.
#include "EngineUserDb.h"
#include "engine/TansyiApp.h"
#include "engine/tansyi.h"
#include "platform/registry/RegKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> g_unbound;

int OnNotify(int code, void* param, int*)
{
    if (code == TANSYI_NOTIFY_UNBIND_SYNCDIR) {
        char* text = static_cast<char*>(param);
        g_unbound.emplace_back(text);
        delete[] text; // the receiver's
    }
    return 0;
}

constexpr char kTansyKey[] = "SOFTWARE\\Quorlane\\Tansy";

void SetSyncDirPath(const std::string& value)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, kTansyKey), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString("SyncDirPath", value), plat::kErrorSuccess);
}

std::string SyncDirPath()
{
    plat::RegKey key;
    std::string value;
    EXPECT_EQ(key.Open(plat::RegHive::CurrentUser, kTansyKey), plat::kErrorSuccess);
    EXPECT_EQ(key.QueryString("SyncDirPath", value), plat::kErrorSuccess);
    return value;
}

class SyncDirBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheApp().SetNotifyCallback(&OnNotify);
        g_unbound.clear();
        for (const char* name : {"one", "two", "one/inner"})
            ASSERT_EQ(::mkdir(m_db.Dir().File(name).c_str(), 0700), 0);
    }
    void TearDown() override { TheApp().SetNotifyCallback(nullptr); }

    // A folder of the test's own folder (empty: that folder itself).
    std::u16string Path(const std::string& name) const
    {
        const std::string path = name.empty() ? m_db.Dir().Path() : m_db.Dir().File(name);
        return std::u16string(path.begin(), path.end());
    }

    // One item of every table under the binding id.
    void Fill(const std::string& id)
    {
        CUserDB& db = m_db.Db();
        tagLocalRow local;
        local.FILE_ID = id + "-f";
        local.LOCAL_RELPATH = "/" + id + "/";
        local.LOCAL_NAME = "f.txt";
        local.LOCAL_TYPE = "F";
        ASSERT_TRUE(db.InsertLocalTable(local));
        tagRemoteRow remote;
        remote.REMOTE_ID = id + "-f";
        remote.REMOTE_PATH = "/" + id + "/";
        remote.REMOTE_NAME = "f.txt";
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(db.InsertRemoteTable(remote));
        tagBaseRow base;
        base.FILE_ID = id + "-f";
        base.BASE_RELPATH = "/" + id + "/";
        base.BASE_NAME = "f.txt";
        ASSERT_TRUE(db.InsertBaseTable(base));
        tagTaskTableRow task;
        task.TYPE = UPLOAD;
        task.STATE = TASK_WAITING;
        task.REL_DIR = "/" + id + "/f.txt";
        ASSERT_TRUE(db.InsertTaskTable(task));
    }

    // How many rows of each table (local, remote, base, task) lie under the binding id.
    std::vector<size_t> Counts(const std::string& id)
    {
        CUserDB& db = m_db.Db();
        const std::string prefix = "/" + id + "/";
        const auto under = [&](const std::string& path) {
            return path.compare(0, prefix.size(), prefix) == 0;
        };
        std::vector<tagLocalRow> locals;
        std::vector<tagRemoteRow> remotes;
        std::vector<tagBaseRow> bases;
        std::vector<tagTaskTableRow> tasks;
        db.SelectAllLocalTable(locals);
        db.SelectAllRemoteTable(remotes);
        db.SelectAllBaseTable(bases);
        db.SelectAllTaskTable(tasks);
        std::vector<size_t> counts(4, 0);
        for (const auto& row : locals)
            counts[0] += under(row.LOCAL_RELPATH);
        for (const auto& row : remotes)
            counts[1] += under(row.REMOTE_PATH);
        for (const auto& row : bases)
            counts[2] += under(row.BASE_RELPATH);
        for (const auto& row : tasks)
            counts[3] += under(row.REL_DIR);
        return counts;
    }

    CEngineUserDb m_db;
};

TEST_F(SyncDirBindingTest, BindRefusesWhatIsBoundAlreadyOrOverlaps)
{
    EXPECT_EQ(TANSYI_BindSyncDir(u"root1", Path("one").c_str(), u"0", false), 0);
    EXPECT_EQ(TANSYI_BindSyncDir(u"root1", Path("two").c_str(), u"0", false), -1); // same cloud folder
    EXPECT_EQ(TANSYI_BindSyncDir(u"root2", Path("one").c_str(), u"0", false), -1); // same local folder
    EXPECT_EQ(TANSYI_BindSyncDir(u"root3", Path("one/inner").c_str(), u"0", false), -1);
    EXPECT_EQ(TANSYI_BindSyncDir(u"root4", Path("").c_str(), u"0", false), -1); // holds a bound one
    EXPECT_EQ(TANSYI_BindSyncDir(u"root5", Path("two").c_str(), u"0", false), 0);
    std::vector<tagSyncDirRow> bound;
    m_db.Db().SelectAllBound(bound);
    EXPECT_EQ(bound.size(), 2u);
}

TEST_F(SyncDirBindingTest, UnbindRemovesOnlyItsOwnRowsAndTasks)
{
    ASSERT_EQ(TANSYI_BindSyncDir(u"root1", Path("one").c_str(), u"0", false), 0);
    ASSERT_EQ(TANSYI_BindSyncDir(u"root12", Path("two").c_str(), u"0", false), 0);
    Fill("root1");
    Fill("root12");
    const std::string one = m_db.Dir().File("one");
    const std::string two = m_db.Dir().File("two");
    SetSyncDirPath(one + ";" + two + ";");

    EXPECT_EQ(TANSYI_UnBindSyncDir(Path("one").c_str()), 0);
    EXPECT_EQ(Counts("root1"), (std::vector<size_t>{0, 0, 0, 0}));
    EXPECT_EQ(Counts("root12"), (std::vector<size_t>{1, 1, 1, 1}));
    tagSyncDirRow gone;
    gone.LOCAL_PATH = one;
    EXPECT_FALSE(m_db.Db().SelectByLocalPath(gone));
    tagSyncDirRow kept;
    kept.LOCAL_PATH = two;
    EXPECT_TRUE(m_db.Db().SelectByLocalPath(kept));
    EXPECT_EQ(g_unbound, (std::vector<std::string>{"root1"}));
    EXPECT_EQ(SyncDirPath(), two + ";");

    // A path that is not bound touches no binding's rows, yet still tells the GUI.
    EXPECT_EQ(TANSYI_UnBindSyncDir(Path("one/inner").c_str()), 0);
    EXPECT_EQ(Counts("root12"), (std::vector<size_t>{1, 1, 1, 1}));
    EXPECT_EQ(g_unbound, (std::vector<std::string>{"root1", ""}));
    EXPECT_EQ(TANSYI_UnBindSyncDir(u""), 1);
}

TEST(RemoveSyncPath, KeepsEveryOtherEntryInOrder)
{
    struct Case
    {
        std::string before;
        std::u16string removed;
        std::string after;
    };
    const Case cases[] = {
        {"/a;/b;", u"/a", "/b;"},  {"/a;", u"/a", ""}, {"/a;/b;", u"/A", "/a;/b;"}, // exact, case-sensitive
        {"/a;/b", u"/a", "/b;"}, // a last entry without its ";"
        {"/a;;/b;", u"/b", "/a;"},
    };
    for (const Case& c : cases) {
        SetSyncDirPath(c.before);
        RemoveSyncPath(c.removed);
        EXPECT_EQ(SyncDirPath(), c.after) << c.before;
    }
}

} // namespace

// A folder goes whole into the user's Trash (XDG_DATA_HOME/Trash, the test's own); what is not a folder
// of an absolute path stays where it is and is answered false.
TEST(DeletDirectory, MovesAFolderToTheTrashAndRefusesWhatIsNoFolder)
{
    testsupport::TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("gone").c_str(), 0700), 0);
    testsupport::WriteFile(dir.File("gone/kept.txt"), "kept");
    testsupport::WriteFile(dir.File("file.txt"), "a file");
    ASSERT_EQ(::symlink(dir.File("gone").c_str(), dir.File("link").c_str()), 0);

    const char* const data = getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(TANSYI_DeletDirectory(dir.File("gone")));
    EXPECT_NE(::access(dir.File("gone").c_str(), F_OK), 0);
    EXPECT_EQ(testsupport::ReadFile(std::string(data) + "/Trash/files/gone/kept.txt"), "kept");
    EXPECT_EQ(::access((std::string(data) + "/Trash/info/gone.trashinfo").c_str(), F_OK), 0);

    const struct
    {
        std::string path;
        const char* what;
    } refused[] = {
        {dir.File("gone"), "missing"},
        {dir.File("file.txt"), "a file"},
        {dir.File("link"), "a link"},
        {"", "empty"},
        {"relative/folder", "relative"},
    };
    ASSERT_EQ(::mkdir(dir.File("relative").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("relative/folder").c_str(), 0700), 0);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    for (const auto& c : refused)
        EXPECT_FALSE(TANSYI_DeletDirectory(c.path)) << c.what;
    EXPECT_EQ(testsupport::ReadFile(dir.File("file.txt")), "a file");
    EXPECT_EQ(::access(dir.File("relative/folder").c_str(), F_OK), 0);
    ASSERT_EQ(::chdir("/"), 0);
}
