// The task base on a real user database: the local path of a stored path (never outside the bound
// folder, never for an unbound id), the parent id, the commit of finished tasks into the three sync
// tables and T_TASK, the item's sync state, and the speed text.
#include "EngineUserDb.h"
#include "engine/FileDigest.h"
#include "engine/FileUtil.h"
#include "engine/Task/Task.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class TaskBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_root);
        ASSERT_TRUE(Db().InsertSyncDirTable({0, "root", m_root, "0"}));
    }

    CUserDB& Db() { return m_engineDb.Db(); }

    // old/e.txt as id, synced and listed as version 1: tag 55, 4 bytes, digest M1, synced at kOldETime.
    // The cloud may list it under another name (renamed by another device since).
    static constexpr const char* kOldETime = "20261215223313";
    void SyncedAndListedOldE(const std::string& id, const std::string& listedName = "e.txt")
    {
        tagBaseRow synced = Item<tagBaseRow>("/root/old/", "e.txt", id, "old", "F");
        synced.BASE_ETAG = "55";
        synced.BASE_FILEVERSION = "1";
        synced.BASE_SIZE = 4;
        synced.BASE_TIME = kOldETime;
        ASSERT_TRUE(Db().InsertBaseTable(synced));
        tagRemoteRow listed = Item<tagRemoteRow>("/root/old/", listedName, id, "old", "F");
        listed.REMOTE_ETAG = "55";
        listed.REMOTE_FILEVERSION = "1";
        listed.REMOTE_SIZE = 4;
        listed.MD5 = "M1";
        ASSERT_TRUE(Db().InsertRemoteTable(listed));
    }
    // A rename's or move's answer for old/e.txt as the runner makes it: the new tag, no version, the
    // synced time, the size at the new place.
    template <typename Rename>
    static tagTaskResult RenameAnswer(const Rename& c, const std::string& id, int64_t size)
    {
        tagTaskResult result;
        result.strFileId = id;
        result.strParentId = c.parent;
        result.strName = c.name;
        result.strFolderPath = c.folder;
        result.strEtag = "62";
        result.strModifyTime = kOldETime;
        result.nSize = size;
        return result;
    }

    template <typename Row> static Row Named(const std::string& folder, const std::string& name)
    {
        Row row;
        if constexpr (std::is_same_v<Row, tagLocalRow>) {
            row.LOCAL_RELPATH = folder;
            row.LOCAL_NAME = name;
        } else if constexpr (std::is_same_v<Row, tagRemoteRow>) {
            row.REMOTE_PATH = folder;
            row.REMOTE_NAME = name;
            row.TOMBSTONED = "0";
        } else {
            row.BASE_RELPATH = folder;
            row.BASE_NAME = name;
        }
        return row;
    }

    // The row of the item <folder><name>: its id, its folder's id and its kind ("F" or "D").
    template <typename Row>
    static Row Item(const std::string& folder, const std::string& name, const std::string& id,
                    const std::string& parent, const std::string& type)
    {
        Row row = Named<Row>(folder, name);
        if constexpr (std::is_same_v<Row, tagLocalRow>) {
            row.FILE_ID = id;
            row.LOCAL_PARENTID = parent;
            row.LOCAL_TYPE = type;
        } else if constexpr (std::is_same_v<Row, tagRemoteRow>) {
            row.REMOTE_ID = id;
            row.REMOTE_PARENTID = parent;
            row.REMOTE_TYPE = type;
        } else {
            row.FILE_ID = id;
            row.BASE_PARENTID = parent;
            row.BASE_TYPE = type;
        }
        return row;
    }

    // Empties the three item tables (between the cases of a table).
    void ClearItemTables()
    {
        Db().ClearLocalTable();
        Db().ClearBaseTable();
        Db().ClearRemoteTable();
    }

    size_t Count(const std::string& table)
    {
        if (table == "local") {
            std::vector<tagLocalRow> rows;
            Db().SelectAllLocalTable(rows);
            return rows.size();
        }
        if (table == "remote") {
            std::vector<tagRemoteRow> rows;
            Db().SelectAllRemoteTable(rows);
            return rows.size();
        }
        std::vector<tagBaseRow> rows;
        Db().SelectAllBaseTable(rows);
        return rows.size();
    }

    CEngineUserDb m_engineDb;
    std::string m_root = m_engineDb.Dir().File("sync");
};

tagTaskTableRow Task(int type, const std::string& relDir, const std::string& fileId = {},
                     int state = TASK_FINISHED)
{
    tagTaskTableRow row;
    row.TYPE = type;
    row.STATE = state;
    row.REL_DIR = relDir;
    row.FILE_ID = fileId;
    return row;
}

TEST_F(TaskBaseTest, LocalPathOfAStoredPath)
{
    const struct
    {
        const char* relPath;
        std::string local;
    } cases[] = {
        {"/root/docs/a.txt", m_root + "/docs/a.txt"},
        {"/root/a.txt", m_root + "/a.txt"},
        {"/root/", m_root + "/"},
        {"/root", ""},               // no item below the id
        {"/unbound/docs/a.txt", ""}, // never a path of its own, relative or from the root
        {"/root/../a.txt", ""},
        {"/root/docs/../../etc/passwd", ""},
        {"/root/./a.txt", ""},
        {"/root/..", ""},
        {"/root/a..b.txt", m_root + "/a..b.txt"},
        {"", ""},
        {"/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTask::GetSyncDir(c.relPath), c.local) << c.relPath;
}

TEST_F(TaskBaseTest, ParentId)
{
    tagRemoteRow docs = Named<tagRemoteRow>("/root/", "docs");
    docs.REMOTE_ID = "docs-id";
    docs.REMOTE_TYPE = "D";
    ASSERT_TRUE(Db().InsertRemoteTable(docs));
    EXPECT_EQ(CTask::GetParentId("/root/a.txt"), "root") << "the bound folder has no remote row";
    EXPECT_EQ(CTask::GetParentId("/root/docs/a.txt"), "docs-id");
    EXPECT_EQ(CTask::GetParentId("/root/other/a.txt"), "");
}

TEST_F(TaskBaseTest, ConflictsAndVersionDownloadsCommitNothing)
{
    tagTaskResult result;
    result.strFileId = "f1";
    result.strName = "a.txt";
    for (int type : {CLASH, DOWNLOAD_VERSION})
        EXPECT_TRUE(CTask::CommitTask(Task(type, "/root/a.txt", "f1"), result));
    EXPECT_EQ(Count("local") + Count("remote") + Count("base"), 0u);
}

TEST_F(TaskBaseTest, UploadOfAnUnknownItemWithoutResultIdWritesNothing)
{
    EXPECT_FALSE(CTask::CommitTask(Task(UPLOAD, "/root/a.txt"), tagTaskResult()));
    EXPECT_EQ(Count("local") + Count("remote") + Count("base"), 0u);
}

TEST_F(TaskBaseTest, FinishedUploadWritesTheThreeRows)
{
    testsupport::WriteFile(m_root + "/a.txt", "hello");
    tagTaskResult result;
    result.strFileId = "f1";
    result.strParentId = "root";
    result.strName = "a.txt";
    result.strFolderPath = "/root/";
    result.strEtag = "7";
    result.strFileVersion = "2";
    result.strMd5 = "5D41402ABC4B2A76B9719D911017C592";
    result.nSize = -1; // read from the file
    ASSERT_TRUE(CTask::CommitTask(Task(UPLOAD, "/root/a.txt"), result));

    tagLocalRow local = Named<tagLocalRow>("/root/", "a.txt");
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.FILE_ID, "f1");
    EXPECT_EQ(local.LOCAL_TYPE, "F");
    EXPECT_EQ(local.LOCAL_SIZE, 5);
    EXPECT_EQ(local.LOCAL_ETAG, "7");
    EXPECT_EQ(local.MD5, result.strMd5);
    EXPECT_EQ(local.SYNCSTATE, TASK_FINISHED);
    EXPECT_EQ(local.LOCAL_TIME.size(), 14u);
    tagRemoteRow remote;
    remote.REMOTE_ID = "f1";
    ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_NAME, "a.txt");
    EXPECT_EQ(remote.REMOTE_PATH, "/root/");
    EXPECT_EQ(remote.TOMBSTONED, "0");
    EXPECT_EQ(remote.REMOTE_SIZE, 5);
    tagBaseRow base;
    base.FILE_ID = "f1";
    ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_TIME, local.LOCAL_TIME);
    EXPECT_EQ(base.BASE_FILEVERSION, "2");

    // A second commit of the same item updates the rows in place.
    result.strEtag = "8";
    result.nSize = 0; // keeps the stored size for a known item
    ASSERT_TRUE(CTask::CommitTask(Task(UPLOAD, "/root/a.txt", "f1"), result));
    EXPECT_EQ(Count("local"), 1u);
    EXPECT_EQ(Count("remote"), 1u);
    EXPECT_EQ(Count("base"), 1u);
    local = Named<tagLocalRow>("/root/", "a.txt");
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.LOCAL_ETAG, "8");
    EXPECT_EQ(local.LOCAL_SIZE, 5);
}

TEST_F(TaskBaseTest, FinishedDownloadTakesTheRemoteRow)
{
    tagRemoteRow remote = Named<tagRemoteRow>("/root/", "b.txt");
    remote.REMOTE_ID = "f2";
    remote.REMOTE_TYPE = "F";
    remote.REMOTE_SIZE = 42;
    remote.REMOTE_ETAG = "3";
    remote.MD5 = "ABC";
    ASSERT_TRUE(Db().InsertRemoteTable(remote));
    tagTaskResult result;
    result.strEtag = "4";
    ASSERT_TRUE(CTask::CommitTask(Task(DOWNLOAD, "/root/b.txt", "f2"), result));
    tagLocalRow local = Named<tagLocalRow>("/root/", "b.txt");
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.FILE_ID, "f2");
    EXPECT_EQ(local.LOCAL_SIZE, 42);
    EXPECT_EQ(local.LOCAL_ETAG, "4");
    EXPECT_EQ(local.MD5, "ABC");
    tagBaseRow base;
    base.FILE_ID = "f2";
    ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_ETAG, "4");
}

// The cloud listed version 3 of b.txt while its download of version 2 ran: the download's rows hold
// version 2 and its digest, the cloud's row version 3, its digest and size, for the comparison to bring
// it down. A download of the version listed commits it everywhere.
TEST_F(TaskBaseTest, ADownloadKeepsANewerVersionTheListingBrought)
{
    const struct
    {
        const char* name;
        int type;
        const char* listedVersion;
        const char* expectedCloudMd5;
        int64_t expectedCloudSize;
    } cases[] = {
        {"full download, saved on the cloud meanwhile", DOWNLOAD, "3", "M3", 9},
        {"incremental download, saved on the cloud meanwhile", INCDOWNLOAD, "3", "M3", 9},
        {"full download of the version listed", DOWNLOAD, "2", "M2", 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearItemTables();
        tagRemoteRow listed = Item<tagRemoteRow>("/root/", "b.txt", "f2", "root", "F");
        listed.REMOTE_FILEVERSION = c.listedVersion;
        listed.REMOTE_ETAG = std::string("e") + c.listedVersion;
        listed.REMOTE_SIZE = 9;
        listed.MD5 = std::string("M") + c.listedVersion;
        ASSERT_TRUE(Db().InsertRemoteTable(listed));
        tagTaskResult result;
        result.strFileVersion = "2";
        result.strEtag = "e2";
        result.strMd5 = "M2";
        ASSERT_TRUE(CTask::CommitTask(Task(c.type, "/root/b.txt", "f2"), result));

        tagRemoteRow cloud;
        cloud.REMOTE_ID = "f2";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(cloud));
        EXPECT_EQ(cloud.REMOTE_FILEVERSION, c.listedVersion);
        EXPECT_EQ(cloud.MD5, c.expectedCloudMd5);
        EXPECT_EQ(cloud.REMOTE_SIZE, c.expectedCloudSize);
        tagBaseRow base;
        base.FILE_ID = "f2";
        ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
        EXPECT_EQ(base.BASE_FILEVERSION, "2");
        EXPECT_EQ(base.BASE_ETAG, "e2");
        tagLocalRow local = Named<tagLocalRow>("/root/", "b.txt");
        ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
        EXPECT_EQ(local.MD5, "M2");
        EXPECT_EQ(local.LOCAL_FILEVERSION, "2");
    }
}

TEST_F(TaskBaseTest, FolderDepthFromItsParent)
{
    tagLocalRow parent = Named<tagLocalRow>("/root/a/b/", "p");
    parent.FILE_ID = "p-id";
    parent.LOCAL_TYPE = "D";
    parent.CATALOG_NUM = 3;
    ASSERT_TRUE(Db().InsertLocalTable(parent));
    const struct
    {
        const char* parentId;
        const char* name;
        int depth;
    } cases[] = {{"p-id", "q", 4}, {"missing", "r", 1}};
    for (const auto& c : cases) {
        std::filesystem::create_directories(m_root + "/a/b/p/" + c.name);
        tagTaskResult result;
        result.strFileId = std::string(c.name) + "-id";
        result.strParentId = c.parentId;
        result.strName = c.name;
        result.strFolderPath = "/root/a/b/p/";
        ASSERT_TRUE(CTask::CommitTask(Task(SER_DCREATE, std::string("/root/a/b/p/") + c.name), result));
        tagLocalRow local = Named<tagLocalRow>("/root/a/b/p/", c.name);
        ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
        EXPECT_EQ(local.LOCAL_TYPE, "D");
        EXPECT_EQ(local.CATALOG_NUM, c.depth) << c.name;
    }
}

TEST_F(TaskBaseTest, FolderDeletionRemovesItsRowsItsSubtreeAndFinishesItsTasks)
{
    for (const auto& [folder, name, id] :
         {std::tuple{"/root/", "d", "d-id"}, std::tuple{"/root/d/", "x.txt", "x-id"},
          std::tuple{"/root/d/e/", "y.txt", "y-id"}, std::tuple{"/root/", "dd", "dd-id"}}) {
        tagLocalRow local = Named<tagLocalRow>(folder, name);
        local.FILE_ID = id;
        ASSERT_TRUE(Db().InsertLocalTable(local));
        tagRemoteRow remote = Named<tagRemoteRow>(folder, name);
        remote.REMOTE_ID = id;
        ASSERT_TRUE(Db().InsertRemoteTable(remote));
        tagBaseRow base = Named<tagBaseRow>(folder, name);
        base.FILE_ID = id;
        ASSERT_TRUE(Db().InsertBaseTable(base));
    }
    tagTaskTableRow other = Task(SER_DDEL, "/root/d", "d-id", TASK_WAITING);
    ASSERT_TRUE(Db().InsertTaskTable(other));

    ASSERT_TRUE(CTask::CommitTask(Task(DDEL, "/root/d", "d-id"), tagTaskResult()));
    EXPECT_EQ(Count("local"), 1u) << "only /root/dd is left";
    EXPECT_EQ(Count("base"), 1u);
    EXPECT_EQ(Count("remote"), 2u) << "the subtree's remote rows go; the folder's own stays for its cloud side";
    tagLocalRow kept = Named<tagLocalRow>("/root/", "dd");
    EXPECT_TRUE(Db().CLocalT::SelectByPathAndName(kept));
    tagTaskTableRow stored;
    stored.REL_DIR = "/root/d";
    ASSERT_TRUE(Db().SelectTaskByRelDir(stored));
    EXPECT_EQ(stored.STATE, TASK_FINISHED);
}

// The cloud deleted work while the user renamed a file inside it: DDEL keeps the folder (it holds what
// was never synced). Or the deletion of work went up after something made it here again. Its rows are
// gone with the commit, and the folder goes up anew: its creation is queued at once, so that an upload
// into it queued meanwhile waits for it instead of spending its tries on a folder with no cloud id.
TEST_F(TaskBaseTest, AFolderItsDeletionLeftStandingHereHasItsCreationQueuedAtOnce)
{
    std::filesystem::create_directories(m_root + "/work");
    testsupport::WriteFile(m_root + "/work/a.txt", "renamed here");
    for (const int type : {DDEL, SER_DDEL}) {
        SCOPED_TRACE(type);
        Db().ClearTaskTable();
        ClearItemTables();
        tagLocalRow local = Named<tagLocalRow>("/root/", "work");
        local.FILE_ID = "w1";
        local.LOCAL_TYPE = "D";
        ASSERT_TRUE(Db().InsertLocalTable(local));
        tagBaseRow base = Named<tagBaseRow>("/root/", "work");
        base.FILE_ID = "w1";
        base.BASE_TYPE = "D";
        ASSERT_TRUE(Db().InsertBaseTable(base));
        tagRemoteRow remote = Named<tagRemoteRow>("/root/", "work");
        remote.REMOTE_ID = "w1";
        remote.REMOTE_TYPE = "D";
        remote.TOMBSTONED = type == DDEL ? "1" : "0"; // as the listing of the cloud's deletion has it
        ASSERT_TRUE(Db().InsertRemoteTable(remote));

        ASSERT_TRUE(CTask::CommitTask(Task(type, "/root/work", "w1"), tagTaskResult()));
        tagTaskTableRow made = Task(SER_DCREATE, "/root/work");
        ASSERT_TRUE(Db().SelectTaskByRelDirAndType(made));
        EXPECT_EQ(made.STATE, TASK_WAITING);
        EXPECT_TRUE(made.FILE_ID.empty());
    }
}

// The user deleted work here, and made a folder pics. Before the deletion went up another device renamed
// work to pics and wrote e.txt into it; the cloud's rename could not be carried out here, but e.txt came
// down into the user's pics. The deletion took the cloud's folder with e.txt and g.log (listed at pics,
// synced at work) to the recycle bin. The rows of what the listing holds below pics go, but for e.txt's:
// it stays, tombstoned, for the comparison to delete the file here. Forgotten, it would stand here
// alone for good, its rows in step with a cloud item that is gone.
TEST_F(TaskBaseTest, AFolderDeletionLeavesWhatCameDownAtTheFoldersCloudPlaceToTheComparison)
{
    const struct
    {
        const char* id;
        const char* name;
        const char* syncedIn; // where the base records it; none: never synced
    } rows[] = {{"e15", "e.txt", "/root/pics/"}, {"g5", "g.log", "/root/work/"}, {"n9", "n.txt", nullptr}};
    ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>("/root/", "work", "w1", "root", "D")));
    ASSERT_TRUE(Db().InsertBaseTable(Item<tagBaseRow>("/root/", "work", "w1", "root", "D")));
    ASSERT_TRUE(Db().InsertRemoteTable(Item<tagRemoteRow>("/root/", "pics", "w1", "root", "D")));
    for (const auto& r : rows) {
        ASSERT_TRUE(Db().InsertRemoteTable(Item<tagRemoteRow>("/root/pics/", r.name, r.id, "w1", "F")));
        if (!r.syncedIn)
            continue;
        ASSERT_TRUE(Db().InsertBaseTable(Item<tagBaseRow>(r.syncedIn, r.name, r.id, "w1", "F")));
        ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>(r.syncedIn, r.name, r.id, "w1", "F")));
    }

    ASSERT_TRUE(CTask::CommitTask(Task(SER_DDEL, "/root/work", "w1"), tagTaskResult()));
    tagRemoteRow cameDown;
    cameDown.REMOTE_ID = "e15";
    ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(cameDown)) << "kept for the comparison";
    EXPECT_EQ(cameDown.TOMBSTONED, "1");
    for (const char* id : {"g5", "n9", "w1"}) {
        tagRemoteRow gone;
        gone.REMOTE_ID = id;
        EXPECT_FALSE(Db().CRemoteT::SelectByRemoteId(gone)) << id;
    }
    tagBaseRow base;
    base.FILE_ID = "e15";
    EXPECT_TRUE(Db().CBaseT::SelectByFileId(base)) << "the comparison deletes the file here by its base";
}

TEST_F(TaskBaseTest, DeletionOfAnItemTheCloudRenamedFirstRemovesItsRowsHereByItsId)
{
    // The cloud renamed d to e and then deleted it; here it is still d, and a sibling keeps its rows.
    for (const auto& [type, name, id] : {std::tuple{"D", "d", "d-id"}, std::tuple{"F", "f.txt", "f-id"},
                                         std::tuple{"D", "other", "o-id"}}) {
        tagLocalRow local = Named<tagLocalRow>("/root/", name);
        local.FILE_ID = id;
        local.LOCAL_TYPE = type;
        ASSERT_TRUE(Db().InsertLocalTable(local));
        tagBaseRow base = Named<tagBaseRow>("/root/", name);
        base.FILE_ID = id;
        base.BASE_TYPE = type;
        ASSERT_TRUE(Db().InsertBaseTable(base));
        tagRemoteRow remote = Named<tagRemoteRow>("/root/", std::string("renamed-") + name);
        remote.REMOTE_ID = id;
        remote.REMOTE_TYPE = type;
        remote.TOMBSTONED = std::string(id) == "o-id" ? "0" : "1";
        ASSERT_TRUE(Db().InsertRemoteTable(remote));
    }
    for (const auto& [type, name, id] : {std::tuple{DDEL, "d", "d-id"}, std::tuple{FDEL, "f.txt", "f-id"}}) {
        SCOPED_TRACE(name);
        tagTaskTableRow row = Task(type, std::string("/root/") + name, id);
        row.NEW_DIR = std::string("/root/renamed-") + name;
        ASSERT_TRUE(CTask::CommitTask(row, tagTaskResult()));
        tagBaseRow base;
        base.FILE_ID = id;
        EXPECT_FALSE(Db().CBaseT::SelectByFileId(base)) << "a base left behind deletes it again at every comparison";
        tagLocalRow local;
        local.FILE_ID = id;
        EXPECT_FALSE(Db().CLocalT::SelectByFileId(local));
    }
    EXPECT_EQ(Count("base"), 1u);
    EXPECT_EQ(Count("local"), 1u);
}

// f.txt was renamed here to e.txt and edited there: the edit's upload, queued before the rename was
// committed, holds the new place with a row of no id (its sync state). The rename's commit moves the
// item's row there all the same; left at f.txt, it would make the next comparison rename e.txt back.
TEST_F(TaskBaseTest, ARenameTakesItsNewPlaceFromARowWaitingThereWithoutAnId)
{
    for (const int type : {SER_FRENAMED, FRENAMED}) {
        SCOPED_TRACE(type);
        Db().ClearLocalTable();
        tagLocalRow item = Named<tagLocalRow>("/root/", "f.txt");
        item.FILE_ID = "f16";
        item.LOCAL_TYPE = "F";
        item.SYNCSTATE = TASK_FINISHED;
        ASSERT_TRUE(Db().InsertLocalTable(item));
        tagLocalRow waiting = Named<tagLocalRow>("/root/", "e.txt");
        waiting.LOCAL_TYPE = "F";
        waiting.SYNCSTATE = TASK_WAITING;
        ASSERT_TRUE(Db().InsertLocalTable(waiting));

        tagTaskTableRow row = Task(type, "/root/f.txt", "f16");
        row.NEW_DIR = "/root/e.txt";
        tagTaskResult result;
        result.strFileId = "f16";
        result.strName = "e.txt";
        result.strFolderPath = "/root/";
        ASSERT_TRUE(CTask::CommitTask(row, result));
        tagLocalRow there = Named<tagLocalRow>("/root/", "e.txt");
        ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(there));
        EXPECT_EQ(there.FILE_ID, "f16");
        EXPECT_FALSE(Db().CLocalT::SelectByPathAndName(item)) << "nothing left at the old place";
        EXPECT_EQ(Count("local"), 1u);
    }
}

// d.bin lies in work; another device moved it to the bound folder, and the listing of that move came
// before a task here, acting on the file by its id (the user's rename to a.txt, or an upload of an
// edit), committed the cloud's newest tags. The cloud's row keeps the folder the cloud holds the file
// in, for the comparison to carry the move out here; a file moved here, its move still to go up, takes
// the place here as before.
TEST_F(TaskBaseTest, ARenameOrUploadByIdKeepsTheFolderTheCloudMovedTheFileTo)
{
    const struct
    {
        const char* name;
        int type;
        const char* syncedFolder; // where the base had the file before the task
        const char* syncedParent;
        const char* expectedCloudFolder;
    } cases[] = {
        {"rename, moved on the cloud", SER_FRENAMED, "/root/work/", "w1", "/root/"},
        {"upload of an edit, moved on the cloud", INCUPLOAD, "/root/work/", "w1", "/root/"},
        {"rename of a file moved here", SER_FRENAMED, "/root/", "root", "/root/work/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearItemTables();
        tagBaseRow folder = Item<tagBaseRow>("/root/", "work", "w1", "root", "D");
        ASSERT_TRUE(Db().InsertBaseTable(folder));
        tagBaseRow synced = Item<tagBaseRow>(c.syncedFolder, "d.bin", "f1", c.syncedParent, "F");
        synced.BASE_ETAG = "e1";
        ASSERT_TRUE(Db().InsertBaseTable(synced));
        tagLocalRow here = Item<tagLocalRow>("/root/work/", "d.bin", "f1", "w1", "F");
        ASSERT_TRUE(Db().InsertLocalTable(here));
        tagRemoteRow listed = Item<tagRemoteRow>("/root/", "d.bin", "f1", "root", "F");
        listed.REMOTE_ETAG = "e1";
        ASSERT_TRUE(Db().InsertRemoteTable(listed));

        tagTaskTableRow row = Task(c.type, "/root/work/d.bin", "f1");
        tagTaskResult result;
        result.strFileId = "f1";
        result.strParentId = "w1";
        result.strFolderPath = "/root/work/";
        result.strName = "d.bin";
        if (c.type == SER_FRENAMED) {
            row.NEW_DIR = "/root/work/a.txt";
            result.strName = "a.txt";
        }
        result.strEtag = "e2";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        tagRemoteRow cloud;
        cloud.REMOTE_ID = "f1";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(cloud));
        EXPECT_EQ(cloud.REMOTE_PATH, c.expectedCloudFolder);
        EXPECT_EQ(cloud.REMOTE_PARENTID, cloud.REMOTE_PATH == "/root/" ? "root" : "w1");
        EXPECT_EQ(cloud.REMOTE_NAME, result.strName);
        EXPECT_EQ(cloud.REMOTE_ETAG, "e2");
        tagBaseRow base;
        base.FILE_ID = "f1";
        ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
        EXPECT_EQ(base.BASE_RELPATH, "/root/work/");
        EXPECT_EQ(base.BASE_PARENTID, "w1");
        EXPECT_EQ(base.BASE_ETAG, "e2");
    }
}

// Another device saved d.bin (version 2) while this side renamed or moved it by its id, and the listing
// of the save came before the commit. The remote row keeps version 2 and its content, the base the
// version synced: the comparison then brings the save down. With no newer version listed, the commit
// records the task's answer as before.
TEST_F(TaskBaseTest, ARenameOrMoveByIdKeepsANewerVersionTheListingBrought)
{
    const struct
    {
        const char* name;
        int type;
        const char* newDir;
        const char* listedVersion;
        const char* expectedVersion;
        const char* expectedMd5;
        int64_t expectedSize;
    } cases[] = {
        {"rename, saved on the cloud", SER_FRENAMED, "/root/a.txt", "2", "2", "M2", 9},
        {"move, saved on the cloud", SER_FMOVED, "/root/work/d.bin", "2", "2", "M2", 9},
        {"rename, nothing saved since", SER_FRENAMED, "/root/a.txt", "1", "1", "M1", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearItemTables();
        tagBaseRow synced = Item<tagBaseRow>("/root/", "d.bin", "f1", "root", "F");
        synced.BASE_ETAG = "e1";
        synced.BASE_FILEVERSION = "1";
        synced.BASE_SIZE = 4;
        ASSERT_TRUE(Db().InsertBaseTable(synced));
        tagLocalRow here = Item<tagLocalRow>("/root/", "d.bin", "f1", "root", "F");
        here.LOCAL_FILEVERSION = "1";
        here.LOCAL_SIZE = 4;
        here.MD5 = "M1";
        ASSERT_TRUE(Db().InsertLocalTable(here));
        const bool saved = std::string(c.listedVersion) != "1";
        tagRemoteRow listed = Item<tagRemoteRow>("/root/", "d.bin", "f1", "root", "F");
        listed.REMOTE_ETAG = saved ? "e3" : "e1";
        listed.REMOTE_FILEVERSION = c.listedVersion;
        listed.REMOTE_SIZE = saved ? 9 : 4;
        listed.MD5 = saved ? "M2" : "M1";
        ASSERT_TRUE(Db().InsertRemoteTable(listed));

        tagTaskTableRow row = Task(c.type, "/root/d.bin", "f1");
        row.NEW_DIR = c.newDir;
        tagTaskResult result;
        result.strFileId = "f1";
        result.strParentId = c.type == SER_FMOVED ? "w1" : "root";
        result.strFolderPath = c.type == SER_FMOVED ? "/root/work/" : "/root/";
        result.strName = c.type == SER_FMOVED ? "d.bin" : "a.txt";
        result.strEtag = "e3";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        tagRemoteRow cloud;
        cloud.REMOTE_ID = "f1";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(cloud));
        EXPECT_EQ(cloud.REMOTE_PATH + cloud.REMOTE_NAME, c.newDir);
        EXPECT_EQ(cloud.REMOTE_FILEVERSION, c.expectedVersion);
        EXPECT_EQ(cloud.MD5, c.expectedMd5);
        EXPECT_EQ(cloud.REMOTE_SIZE, c.expectedSize);
        tagBaseRow base;
        base.FILE_ID = "f1";
        ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
        EXPECT_EQ(base.BASE_RELPATH + base.BASE_NAME, c.newDir);
        EXPECT_EQ(base.BASE_FILEVERSION, "1");
        EXPECT_EQ(base.BASE_SIZE, 4);
    }
}

// e.txt lies in work; the user moved it into old, and another device renamed it to c.md before the
// move went up, the listing of that rename coming first. The move acts on the file by its id and leaves
// the cloud's name as it is: the cloud's row keeps c.md, for the comparison to carry the rename out here,
// while the base and the local row hold the file where it stands here. A file this side renamed too
// (its rename not yet in the base) takes the task's name as before.
TEST_F(TaskBaseTest, AMoveByIdKeepsTheNameTheCloudGaveTheFile)
{
    const struct
    {
        const char* name;
        const char* syncedName; // the base's name before the task
        const char* listedName; // the cloud's, as its listing had it
        const char* expectedCloudName;
    } cases[] = {
        {"moved here, renamed on the cloud", "e.txt", "c.md", "c.md"},
        {"moved here, the cloud's name unchanged", "e.txt", "e.txt", "e.txt"},
        {"renamed and moved here, the cloud's name as synced", "g.log", "g.log", "e.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Db().ClearLocalTable();
        Db().ClearBaseTable();
        Db().ClearRemoteTable();
        tagBaseRow synced = Named<tagBaseRow>("/root/work/", c.syncedName);
        synced.FILE_ID = "f1";
        synced.BASE_PARENTID = "w1";
        synced.BASE_TYPE = "F";
        synced.BASE_ETAG = "e1";
        ASSERT_TRUE(Db().InsertBaseTable(synced));
        tagLocalRow here = Named<tagLocalRow>("/root/work/", "e.txt");
        here.FILE_ID = "f1";
        here.LOCAL_PARENTID = "w1";
        here.LOCAL_TYPE = "F";
        ASSERT_TRUE(Db().InsertLocalTable(here));
        tagRemoteRow listed = Named<tagRemoteRow>("/root/work/", c.listedName);
        listed.REMOTE_ID = "f1";
        listed.REMOTE_PARENTID = "w1";
        listed.REMOTE_TYPE = "F";
        listed.REMOTE_ETAG = "e1";
        ASSERT_TRUE(Db().InsertRemoteTable(listed));

        tagTaskTableRow row = Task(SER_FMOVED, "/root/work/e.txt", "f1");
        row.NEW_DIR = "/root/old/e.txt";
        tagTaskResult result;
        result.strFileId = "f1";
        result.strParentId = "o1";
        result.strFolderPath = "/root/old/";
        result.strName = "e.txt";
        result.strEtag = "e1";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        tagRemoteRow cloud;
        cloud.REMOTE_ID = "f1";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(cloud));
        EXPECT_EQ(cloud.REMOTE_PATH, "/root/old/");
        EXPECT_EQ(cloud.REMOTE_NAME, c.expectedCloudName);
        tagBaseRow base;
        base.FILE_ID = "f1";
        ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
        EXPECT_EQ(base.BASE_RELPATH + base.BASE_NAME, "/root/old/e.txt");
        tagLocalRow local;
        local.FILE_ID = "f1";
        ASSERT_TRUE(Db().CLocalT::SelectByFileId(local));
        EXPECT_EQ(local.LOCAL_RELPATH + local.LOCAL_NAME, "/root/old/e.txt");
    }
}

// The folder pics was renamed here to old; a local scan ran before the cloud rename was committed, took
// pics' row away (gone from disk) and recorded old without an id. The commit gives that row the
// folder's id, keeping its kind; left without one, no task could find the cloud folder at its new place.
// The base and remote rows keep the kind too: a later deletion from the cloud must be a folder's.
TEST_F(TaskBaseTest, AFolderRenameGivesItsIdToTheRowAScanRecordedAtTheNewPlace)
{
    tagLocalRow scanned = Named<tagLocalRow>("/root/", "old");
    scanned.LOCAL_TYPE = "D";
    scanned.CATALOG_NUM = 1;
    ASSERT_TRUE(Db().InsertLocalTable(scanned));
    tagBaseRow synced = Named<tagBaseRow>("/root/", "pics");
    synced.FILE_ID = "dir-id";
    synced.BASE_TYPE = "D";
    ASSERT_TRUE(Db().InsertBaseTable(synced));
    tagRemoteRow listed = Named<tagRemoteRow>("/root/", "pics");
    listed.REMOTE_ID = "dir-id";
    listed.REMOTE_TYPE = "D";
    ASSERT_TRUE(Db().InsertRemoteTable(listed));
    tagTaskTableRow row = Task(SER_DRENAMED, "/root/pics", "dir-id");
    row.NEW_DIR = "/root/old";
    tagTaskResult result;
    result.strFileId = "dir-id";
    result.strParentId = "root";
    result.strName = "old";
    result.strFolderPath = "/root/";
    ASSERT_TRUE(CTask::CommitTask(row, result));

    tagLocalRow there = Named<tagLocalRow>("/root/", "old");
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(there));
    EXPECT_EQ(there.FILE_ID, "dir-id");
    EXPECT_EQ(there.LOCAL_PARENTID, "root");
    EXPECT_EQ(there.LOCAL_TYPE, "D");
    EXPECT_EQ(Count("local"), 1u);
    tagBaseRow base;
    base.FILE_ID = "dir-id";
    ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_NAME, "old");
    EXPECT_EQ(base.BASE_TYPE, "D");
    tagRemoteRow remote;
    remote.REMOTE_ID = "dir-id";
    ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_NAME, "old");
    EXPECT_EQ(remote.REMOTE_TYPE, "D");
}

// old/e.txt renamed here to old/f.txt, or moved to work/e.txt.
struct RenameOfOldE
{
    int type;
    const char* folder;
    const char* name;
    const char* parent;
};
constexpr RenameOfOldE kRenamesOfOldE[] = {{SER_FRENAMED, "/root/old/", "f.txt", "old"},
                                           {SER_FMOVED, "/root/work/", "e.txt", "work"}};

// old/e.txt was renamed here to old/f.txt (or moved to work/e.txt); a local scan ran before the cloud
// rename or move was committed, took e.txt's row away and recorded the new place without an id. The
// answer names no version. The item keeps the version the base records and the digest the scan read:
// recorded without them, the next listing (the cloud's new tag for the rename, the same version) made
// the comparison download the file anew, back into its place after the user had deleted it.
TEST_F(TaskBaseTest, AFileRenameAfterAScanTookItsRowKeepsTheSyncedVersionAndTheScannedDigest)
{
    for (const RenameOfOldE& c : kRenamesOfOldE) {
        SCOPED_TRACE(c.type);
        ClearItemTables();
        ASSERT_NO_FATAL_FAILURE(SyncedAndListedOldE("f18"));
        tagLocalRow scanned = Named<tagLocalRow>(c.folder, c.name);
        scanned.LOCAL_TYPE = "F";
        scanned.LOCAL_SIZE = 4;
        scanned.MD5 = "M1";
        ASSERT_TRUE(Db().InsertLocalTable(scanned));

        tagTaskTableRow row = Task(c.type, "/root/old/e.txt", "f18");
        row.NEW_DIR = std::string(c.folder) + c.name;
        ASSERT_TRUE(CTask::CommitTask(row, RenameAnswer(c, "f18", 4)));

        tagLocalRow local;
        local.FILE_ID = "f18";
        ASSERT_TRUE(Db().CLocalT::SelectByFileId(local));
        EXPECT_EQ(local.LOCAL_RELPATH + local.LOCAL_NAME, row.NEW_DIR);
        EXPECT_EQ(local.LOCAL_FILEVERSION, "1");
        EXPECT_EQ(local.MD5, "M1") << "an empty digest and a version unlike the listing's mean a download";
        tagBaseRow base;
        base.FILE_ID = "f18";
        ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
        EXPECT_EQ(base.BASE_FILEVERSION, "1");
        EXPECT_EQ(base.BASE_ETAG, "62");
        tagRemoteRow remote;
        remote.REMOTE_ID = "f18";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
        EXPECT_EQ(remote.REMOTE_FILEVERSION, "1");
        EXPECT_EQ(remote.MD5, "M1");
        EXPECT_EQ(Count("local"), 1u);
    }
}

// e.txt was renamed or moved here and then saved with new bytes, before the rename's commit; a scan
// had recorded the save at the new place. A rename or move changes nothing of the cloud's content: the
// cloud's row keeps the listed digest and size. Given the save's digest, it would tell the comparison
// that the cloud holds the save already, and the save would be taken for synced and never go up. So too
// when another device renamed the item meanwhile (listed as c.md): the move keeps the cloud's name, the
// comparison renames the file here, and the save, taken for synced, would be replaced by the cloud's
// next version of c.md.
TEST_F(TaskBaseTest, AFileRenameKeepsTheCloudsDigestThoughTheFileWasSavedSince)
{
    const struct
    {
        RenameOfOldE rename;
        const char* listedName;
        const char* cloudName;
    } cases[] = {{kRenamesOfOldE[0], "e.txt", "f.txt"},
                 {kRenamesOfOldE[1], "e.txt", "e.txt"},
                 {kRenamesOfOldE[1], "c.md", "c.md"}};
    for (const auto& [c, listedName, cloudName] : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " listed as " + listedName);
        ClearItemTables();
        ASSERT_NO_FATAL_FAILURE(SyncedAndListedOldE("f20", listedName));
        tagLocalRow saved = Named<tagLocalRow>(c.folder, c.name);
        saved.LOCAL_TYPE = "F";
        saved.LOCAL_SIZE = 9;
        saved.LOCAL_TIME = "20261215223320";
        saved.MD5 = "M2";
        ASSERT_TRUE(Db().InsertLocalTable(saved));

        tagTaskTableRow row = Task(c.type, "/root/old/e.txt", "f20");
        row.NEW_DIR = std::string(c.folder) + c.name;
        ASSERT_TRUE(CTask::CommitTask(row, RenameAnswer(c, "f20", 9)));

        tagRemoteRow remote;
        remote.REMOTE_ID = "f20";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
        EXPECT_EQ(remote.REMOTE_PATH + remote.REMOTE_NAME, std::string(c.folder) + cloudName);
        EXPECT_EQ(remote.MD5, "M1");
        EXPECT_EQ(remote.REMOTE_SIZE, 4);
    }
}

// work/old was renamed here to work/docs; before the cloud rename was committed, a scan took the row at
// the old place away and a comparison settled the folder elsewhere, taking its base row and the scan's
// row at the new place. Nothing here tells the item's kind any more: the task's own kind does. Left
// without one, the next comparison would delete the folder on the cloud as a file.
TEST_F(TaskBaseTest, ARenameNothingHereKnowsAnyMoreTakesTheKindOfItsTask)
{
    const struct
    {
        int type;
        const char* kind;
    } cases[] = {{SER_DRENAMED, "D"}, {SER_FRENAMED, "F"}};
    std::filesystem::create_directories(m_root + "/work");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ClearItemTables();
        std::filesystem::remove_all(m_root + "/work/docs");
        if (c.type == SER_DRENAMED)
            std::filesystem::create_directory(m_root + "/work/docs");
        else
            testsupport::WriteFile(m_root + "/work/docs", "bytes");
        tagTaskTableRow row = Task(c.type, "/root/work/old", "id21");
        row.NEW_DIR = "/root/work/docs";
        tagTaskResult result;
        result.strFileId = "id21";
        result.strName = "docs";
        result.strFolderPath = "/root/work/";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        tagLocalRow local;
        local.FILE_ID = "id21";
        ASSERT_TRUE(Db().CLocalT::SelectByFileId(local));
        EXPECT_EQ(local.LOCAL_TYPE, c.kind);
        tagBaseRow base;
        base.FILE_ID = "id21";
        ASSERT_TRUE(Db().CBaseT::SelectByFileId(base));
        EXPECT_EQ(base.BASE_TYPE, c.kind);
        tagRemoteRow remote;
        remote.REMOTE_ID = "id21";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
        EXPECT_EQ(remote.REMOTE_TYPE, c.kind);
    }
}

// work/old was renamed here to work/docs, and the rename went up. Meanwhile the cloud renamed work to
// old, the user made a folder old here, and the comparison merged work into it: it took the rows of
// work and below, sent work to the Trash and queued the cloud's docs to come down into old. The
// rename's commit writes nothing at work/docs (the next comparison would take the folder for deleted
// here and delete it on the cloud) and leaves the cloud's row where the listing has it.
TEST_F(TaskBaseTest, ACloudRenameOfAnItemSettledElsewhereMeanwhileCommitsNothing)
{
    for (const int type : {SER_DRENAMED, SER_FRENAMED, SER_DMOVED, SER_FMOVED}) {
        SCOPED_TRACE(type);
        ClearItemTables();
        const std::string kind = type == SER_DRENAMED || type == SER_DMOVED ? "D" : "F";
        tagRemoteRow listed = Item<tagRemoteRow>("/root/old/", "docs", "id21", "id20", kind);
        ASSERT_TRUE(Db().InsertRemoteTable(listed));
        tagTaskTableRow row = Task(type, "/root/work/old", "id21");
        row.NEW_DIR = "/root/work/docs";
        tagTaskResult result;
        result.strFileId = "id21";
        result.strName = "docs";
        result.strFolderPath = "/root/work/";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        EXPECT_EQ(Count("local"), 0u);
        EXPECT_EQ(Count("base"), 0u);
        tagRemoteRow remote;
        remote.REMOTE_ID = "id21";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
        EXPECT_EQ(remote.REMOTE_PATH, "/root/old/");
        EXPECT_EQ(remote.REMOTE_PARENTID, "id20");
    }
}

TEST_F(TaskBaseTest, CloudFolderRenameMovesWhatLiesUnderIt)
{
    tagLocalRow folder = Named<tagLocalRow>("/root/", "old");
    folder.FILE_ID = "dir-id";
    folder.LOCAL_TYPE = "D";
    ASSERT_TRUE(Db().InsertLocalTable(folder));
    tagLocalRow child = Named<tagLocalRow>("/root/old/", "c.txt");
    child.FILE_ID = "c-id";
    ASSERT_TRUE(Db().InsertLocalTable(child));
    tagTaskTableRow row = Task(SER_DRENAMED, "/root/old", "dir-id");
    row.NEW_DIR = "/root/new";
    tagTaskResult result;
    result.strName = "new";
    ASSERT_TRUE(CTask::CommitTask(row, result));
    tagLocalRow moved = Named<tagLocalRow>("/root/new/", "c.txt");
    EXPECT_TRUE(Db().CLocalT::SelectByPathAndName(moved));
    tagLocalRow renamed = Named<tagLocalRow>("/root/", "new");
    EXPECT_TRUE(Db().CLocalT::SelectByPathAndName(renamed));
}

// The user renamed work/work to work/pics here while the cloud renamed it to work/old and g.log in it to
// a.txt; the listing put the folder and its file at work/old. The rename from here acts on the folder's
// id and takes the file along to work/pics: its cloud row goes there too. Left at work/old, it told the
// comparison of a file the cloud holds in a folder it has no more, and of a rename of g.log into it.
TEST_F(TaskBaseTest, CloudFolderRenameCarriesTheRowsTheListingPutBelowTheFoldersCloudPlace)
{
    for (const int type : {SER_DRENAMED, SER_DMOVED}) {
        SCOPED_TRACE(type);
        ClearItemTables();
        ASSERT_TRUE(
            Db().InsertLocalTable(Item<tagLocalRow>("/root/work/", "work", "dir-id", "work-id", "D")));
        ASSERT_TRUE(Db().InsertBaseTable(Item<tagBaseRow>("/root/work/", "work", "dir-id", "work-id", "D")));
        ASSERT_TRUE(
            Db().InsertLocalTable(Item<tagLocalRow>("/root/work/work/", "g.log", "g-id", "dir-id", "F")));
        ASSERT_TRUE(
            Db().InsertBaseTable(Item<tagBaseRow>("/root/work/work/", "g.log", "g-id", "dir-id", "F")));
        ASSERT_TRUE(
            Db().InsertRemoteTable(Item<tagRemoteRow>("/root/work/", "old", "dir-id", "work-id", "D")));
        ASSERT_TRUE(
            Db().InsertRemoteTable(Item<tagRemoteRow>("/root/work/old/", "a.txt", "g-id", "dir-id", "F")));
        tagTaskTableRow row = Task(type, "/root/work/work", "dir-id");
        row.NEW_DIR = "/root/work/pics";
        tagTaskResult result;
        result.strFileId = "dir-id";
        result.strParentId = "work-id";
        result.strName = "pics";
        result.strFolderPath = "/root/work/";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        tagRemoteRow file;
        file.REMOTE_ID = "g-id";
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(file));
        EXPECT_EQ(file.REMOTE_PATH + file.REMOTE_NAME, "/root/work/pics/a.txt");
        EXPECT_EQ(file.REMOTE_PARENTID, "dir-id");
        tagLocalRow here;
        here.FILE_ID = "g-id";
        ASSERT_TRUE(Db().CLocalT::SelectByFileId(here));
        EXPECT_EQ(here.LOCAL_RELPATH + here.LOCAL_NAME, "/root/work/pics/g.log");
    }
}

// The cloud renamed old to pics and then work to old; its listing put both folders and what lies in
// them at their new places before the engine renamed old to pics here. The rename takes along what the
// tables still record under old that is the folder's own (c.txt, which the listing did not name again),
// not what the listing put there for the other folder now called old (docs).
TEST_F(TaskBaseTest, ALocalFolderRenameLeavesTheRowsOfAnotherFolderTheCloudGaveTheOldName)
{
    ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>("/root/", "old", "pics-id", "root", "D")));
    ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>("/root/old/", "c.txt", "c-id", "pics-id", "F")));
    ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>("/root/", "work", "old-id", "root", "D")));
    ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>("/root/work/", "docs", "docs-id", "old-id", "D")));
    ASSERT_TRUE(Db().InsertRemoteTable(Item<tagRemoteRow>("/root/", "pics", "pics-id", "root", "D")));
    ASSERT_TRUE(Db().InsertRemoteTable(Item<tagRemoteRow>("/root/old/", "c.txt", "c-id", "pics-id", "F")));
    ASSERT_TRUE(Db().InsertRemoteTable(Item<tagRemoteRow>("/root/", "old", "old-id", "root", "D")));
    ASSERT_TRUE(Db().InsertRemoteTable(Item<tagRemoteRow>("/root/old/", "docs", "docs-id", "old-id", "D")));
    ASSERT_TRUE(
        Db().InsertRemoteTable(Item<tagRemoteRow>("/root/old/docs/", "e.txt", "e-id", "docs-id", "F")));
    tagTaskTableRow row = Task(DRENAMED, "/root/old", "pics-id");
    row.NEW_DIR = "/root/pics";
    tagTaskResult result;
    result.strFileId = "pics-id";
    result.strParentId = "root";
    result.strName = "pics";
    result.strFolderPath = "/root/";
    ASSERT_TRUE(CTask::CommitTask(row, result));

    const struct
    {
        const char* id;
        const char* place;
    } listed[] = {
        {"c-id", "/root/pics/c.txt"}, {"docs-id", "/root/old/docs"}, {"e-id", "/root/old/docs/e.txt"}};
    for (const auto& item : listed) {
        SCOPED_TRACE(item.id);
        tagRemoteRow remote;
        remote.REMOTE_ID = item.id;
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
        EXPECT_EQ(remote.REMOTE_PATH + remote.REMOTE_NAME, item.place);
    }
    tagLocalRow carried;
    carried.FILE_ID = "c-id";
    ASSERT_TRUE(Db().CLocalT::SelectByFileId(carried));
    EXPECT_EQ(carried.LOCAL_RELPATH + carried.LOCAL_NAME, "/root/pics/c.txt");
}

// The user deleted old/pics here while the cloud deleted it too, and renamed old/old onto its name; a scan
// met the renamed folder at old/pics before the rename's commit and recorded it in the row standing there,
// of the deleted folder. The commit of the rename gives that row the renamed folder's id: left to the
// deleted folder, a deletion of that one queued since would take the renamed folder with it. A row there
// of an item the cloud still has stays that item's.
TEST_F(TaskBaseTest, AFolderRenameTakesTheRowAScanGaveItAtTheNewPlaceFromAFolderTheCloudDeleted)
{
    for (const bool deletedOnTheCloud : {true, false}) {
        SCOPED_TRACE(deletedOnTheCloud);
        ClearItemTables();
        std::filesystem::create_directories(m_root + "/old/pics");
        ASSERT_TRUE(Db().InsertLocalTable(Item<tagLocalRow>("/root/old/", "pics", "gone-id", "old-id", "D")));
        tagRemoteRow gone = Item<tagRemoteRow>("/root/old/", "pics", "gone-id", "old-id", "D");
        gone.TOMBSTONED = deletedOnTheCloud ? "1" : "0";
        ASSERT_TRUE(Db().InsertRemoteTable(gone));
        ASSERT_TRUE(Db().InsertBaseTable(Item<tagBaseRow>("/root/old/", "old", "dir-id", "old-id", "D")));
        tagTaskTableRow row = Task(SER_DRENAMED, "/root/old/old", "dir-id");
        row.NEW_DIR = "/root/old/pics";
        tagTaskResult result;
        result.strFileId = "dir-id";
        result.strParentId = "old-id";
        result.strName = "pics";
        result.strFolderPath = "/root/old/";
        ASSERT_TRUE(CTask::CommitTask(row, result));

        tagLocalRow there = Named<tagLocalRow>("/root/old/", "pics");
        ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(there));
        EXPECT_EQ(there.FILE_ID, deletedOnTheCloud ? "dir-id" : "gone-id");
    }
}

TEST_F(TaskBaseTest, SyncStateOfTheItem)
{
    tagTaskTableRow version = Task(DOWNLOAD_VERSION, "/root/a.txt", "", TASK_SYNCING);
    EXPECT_FALSE(CTask::UpdateSyncState(version));

    // New empty files and new folders are not stored; a new file with content is.
    testsupport::WriteFile(m_root + "/empty.txt", "");
    std::filesystem::create_directories(m_root + "/newdir");
    testsupport::WriteFile(m_root + "/full.txt", "hello");
    tagTaskTableRow empty = Task(UPLOAD, "/root/empty.txt", "", TASK_SYNCING);
    EXPECT_FALSE(CTask::UpdateSyncState(empty));
    tagTaskTableRow dir = Task(DCREATE, "/root/newdir", "", TASK_SYNCING);
    EXPECT_FALSE(CTask::UpdateSyncState(dir));
    tagTaskTableRow gone = Task(UPLOAD, "/root/gone.txt", "", TASK_SYNCING);
    EXPECT_FALSE(CTask::UpdateSyncState(gone));
    tagTaskTableRow full = Task(UPLOAD, "/root/full.txt", "", TASK_SYNCING);
    EXPECT_TRUE(CTask::UpdateSyncState(full));
    EXPECT_EQ(Count("local"), 1u);

    tagLocalRow local = Named<tagLocalRow>("/root/", "full.txt");
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.SYNCSTATE, TASK_SYNCING);
    EXPECT_EQ(local.LOCAL_SIZE, 5);
    EXPECT_EQ(local.MD5, "5D41402ABC4B2A76B9719D911017C592");

    // A known item takes the new state and gives the row its depth.
    local.CATALOG_NUM = 2;
    ASSERT_TRUE(Db().UpdateLocalTable(local));
    full.STATE = TASK_FINISHED;
    EXPECT_TRUE(CTask::UpdateSyncState(full));
    EXPECT_EQ(full.CATALOG_NUM, 2);
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.SYNCSTATE, TASK_FINISHED);

    // The file renamed away before its task ran: the row keeps the time and digest it records.
    const std::string recordedTime = local.LOCAL_TIME;
    ASSERT_FALSE(recordedTime.empty());
    std::filesystem::rename(m_root + "/full.txt", m_root + "/renamed.txt");
    full.STATE = TASK_FAILED;
    EXPECT_TRUE(CTask::UpdateSyncState(full));
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.SYNCSTATE, TASK_FAILED);
    EXPECT_EQ(local.LOCAL_TIME, recordedTime);
    EXPECT_EQ(local.MD5, "5D41402ABC4B2A76B9719D911017C592");
}

// Another device swapped p.txt and q.txt: each comes down to where the other stood. The download of
// p's item to q.txt finds the item's row at p.txt and q.txt recorded for the other item: the row is read
// from p.txt, where the item still stands, not from the other item's file at q.txt (whose digest would
// make p.txt look edited here, and its deletion keep it as a conflict copy).
TEST_F(TaskBaseTest, SyncStateOfAnItemComingDownWhereAnotherStandsReadsTheItemsOwnFile)
{
    testsupport::WriteFile(m_root + "/p.txt", "content P");
    testsupport::WriteFile(m_root + "/q.txt", "content Q");
    for (const auto& [name, id] : {std::pair{"p.txt", "p-id"}, std::pair{"q.txt", "q-id"}}) {
        tagLocalRow local = Item<tagLocalRow>("/root/", name, id, "root", "F");
        local.LOCAL_SIZE = 9;
        local.LOCAL_TIME = GetFileModifyTime(m_root + "/" + name);
        local.MD5 = Md5Of(m_root + "/" + name);
        ASSERT_TRUE(Db().InsertLocalTable(local));
    }
    const std::string digestOfP = Md5Of(m_root + "/p.txt");
    // The other item's file came down at another second than this one's.
    std::filesystem::last_write_time(m_root + "/q.txt",
                                     std::filesystem::last_write_time(m_root + "/p.txt") + std::chrono::seconds(5));

    tagTaskTableRow down = Task(DOWNLOAD, "/root/q.txt", "p-id", TASK_SYNCING);
    EXPECT_TRUE(CTask::UpdateSyncState(down));
    tagLocalRow item;
    item.FILE_ID = "p-id";
    ASSERT_TRUE(Db().CLocalT::SelectByFileId(item));
    EXPECT_EQ(item.LOCAL_NAME, "p.txt");
    EXPECT_EQ(item.SYNCSTATE, TASK_SYNCING);
    EXPECT_TRUE(SameKnownDigest(item.MD5, digestOfP)) << item.MD5;
}

TEST(TaskSpeed, Text)
{
    const int64_t now = 1700000000;
    const struct
    {
        int64_t elapsed;
        int64_t bytes;
        const char* text;
        double speed;
    } cases[] = {
        {0, 5000, "0B/S", 0},
        {10, 5, "0B/S", 0}, // below one byte a second
        {1, 1536, "1.5KB/S", 1536},
        {1, 1024, "1KB/S", 1024},
        {1, 100, "100B/S", 100},
        {2, 4194304, "2MB/S", 2097152},
        {1, 1610612736, "1.5GB/S", 1610612736},
        {3, 1000, "333.33B/S", 1000.0 / 3},
    };
    for (const auto& c : cases) {
        tagTaskTableRow row;
        row.SPEED_START = now - c.elapsed;
        row.SPEED_BYTES = c.bytes;
        CTask::CalculateSpeed(row, now);
        EXPECT_EQ(row.SPEED_TEXT, c.text) << c.bytes << "/" << c.elapsed;
        EXPECT_DOUBLE_EQ(row.SPEED, c.speed);
    }
}

} // namespace
