// The runner's invalid-task filter on a real user database with one bound folder: which rows it drops,
// which it rewrites into another kind, and which two drops it reports to the GUI (4 GiB and depth).
#include "EngineUserDb.h"
#include "engine/FileUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/RunTask.h"
#include "sdk/KestrelSdk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

std::vector<int> g_notices;

int OnNotify(int code, void*, int*)
{
    g_notices.push_back(code);
    return 0;
}

class InvalidTaskFilterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheApp().SetNotifyCallback(&OnNotify);
        g_notices.clear();
        m_folder = m_db.Dir().File("sync");
        ASSERT_EQ(::mkdir(m_folder.c_str(), 0700), 0);
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "root", m_folder, "0"}));
        Write("a.txt", "local content");
    }
    void TearDown() override { TheApp().SetNotifyCallback(nullptr); }

    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(m_folder + "/" + name) << content;
    }

    static tagTaskTableRow Row(int type, const std::string& relDir, int64_t size = 5)
    {
        tagTaskTableRow row;
        row.TYPE = type;
        row.STATE = TASK_WAITING;
        row.REL_DIR = relDir;
        row.TOTAL_SIZE = size;
        return row;
    }

    // The cloud holds /root/a.txt (id "c1") with this digest; the base knows it too unless told.
    void CloudHasA(const std::string& md5, bool synced = true)
    {
        if (synced)
            ASSERT_NO_FATAL_FAILURE(BaseKnowsA());
        ASSERT_NO_FATAL_FAILURE(Listed("c1", "a.txt", "F", md5));
    }

    // The sync base records /root/a.txt as "c1": the two sides agreed on it once.
    void BaseKnowsA() { ASSERT_NO_FATAL_FAILURE(InBase("c1", "a.txt", "F")); }

    // The cloud's listing names /root/<name> as id (inside the cloud folder parent, when given).
    void Listed(const std::string& id, const std::string& name, const std::string& type,
                const std::string& md5 = {}, const std::string& folder = "/root/",
                const std::string& parent = {})
    {
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_PARENTID = parent;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = folder;
        remote.REMOTE_TYPE = type;
        remote.MD5 = md5;
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
    }

    // The sync base records <folder><name> as id.
    void InBase(const std::string& id, const std::string& name, const std::string& type,
                const std::string& folder = "/root/")
    {
        tagBaseRow base;
        base.FILE_ID = id;
        base.BASE_NAME = name;
        base.BASE_RELPATH = folder;
        base.BASE_TYPE = type;
        ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    }

    void Pending(int type, const std::string& relDir, const std::string& fileId = {},
                 const std::string& newDir = {})
    {
        tagTaskTableRow row = Row(type, relDir);
        row.FILE_ID = fileId;
        row.NEW_DIR = newDir;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(row));
    }

    bool Filter(tagTaskTableRow& row) { return CRunTask::GetInstance()->FilterInvalidTask(row); }

    CEngineUserDb m_db;
    std::string m_folder;
};

TEST_F(InvalidTaskFilterTest, DropsRowsThatNameNothingSyncable)
{
    struct Case
    {
        const char* what;
        tagTaskTableRow row;
        bool kept;
    };
    tagTaskTableRow deep = Row(UPLOAD, "/root/a.txt");
    deep.CATALOG_NUM = 9;
    tagTaskTableRow shallow = Row(UPLOAD, "/root/a.txt");
    shallow.CATALOG_NUM = 8;
    // Names of up to 256 bytes pass; this file system holds no longer ones, so 255 is the longest that
    // can pass here.
    const std::string name255(251, 'n');
    const std::string name257(253, 'n');
    Write(name255 + ".txt", "x");
    const Case cases[] = {
        {"empty REL_DIR", Row(UPLOAD, ""), false},
        {"unbound folder", Row(UPLOAD, "/other/a.txt"), false},
        {"largest size", Row(UPLOAD, "/root/a.txt", 4294967295LL), true},
        {"4 GiB", Row(UPLOAD, "/root/a.txt", 4294967296LL), false},
        {"empty upload", Row(UPLOAD, "/root/a.txt", 0), false},
        {"empty incremental upload", Row(INCUPLOAD, "/root/a.txt", 0), false},
        {"missing local file", Row(UPLOAD, "/root/gone.txt"), false},
        {"depth 8", shallow, true},
        {"depth 9", deep, false},
        {"name of 255 bytes", Row(UPLOAD, "/root/" + name255 + ".txt"), true},
        {"name of 257 bytes", Row(UPLOAD, "/root/" + name257 + ".txt"), false},
        {"folder delete the base does not know", Row(SER_DDEL, "/root/d", 0), false},
        {"cloud delete without any id", Row(SER_FDEL, "/root/a.txt"), false},
    };
    for (const Case& c : cases) {
        tagTaskTableRow row = c.row;
        EXPECT_EQ(Filter(row), c.kept) << c.what;
    }
    // Only the 4 GiB file and the depth limit are reported, the latter with the row marked failed.
    EXPECT_EQ(g_notices, (std::vector<int>{TANSYI_NOTIFY_FILE_SIZE_INVALID, TANSYI_NOTIFY_DIR_TOO_DEEP}));
    EXPECT_EQ(deep.STATE, TASK_WAITING); // the table held copies
}

TEST_F(InvalidTaskFilterTest, UploadsBecomeIncrementalAndBackByWhatTheCloudHolds)
{
    // Unknown to the cloud: an incremental upload becomes a whole one.
    tagTaskTableRow inc = Row(INCUPLOAD, "/root/a.txt");
    EXPECT_TRUE(Filter(inc));
    EXPECT_EQ(inc.TYPE, UPLOAD);

    CloudHasA("0123456789ABCDEF0123456789ABCDEF");
    // The cloud holds another version: only the difference goes, unless the file is always sent whole.
    tagTaskTableRow upload = Row(UPLOAD, "/root/a.txt");
    EXPECT_TRUE(Filter(upload));
    EXPECT_EQ(upload.TYPE, INCUPLOAD);
    tagTaskTableRow whole = Row(UPLOAD, "/root/a.txt");
    whole.IS_DISPLACE = true;
    EXPECT_TRUE(Filter(whole));
    EXPECT_EQ(whole.TYPE, UPLOAD);

    // Same digest on both sides: nothing to send.
    char digest[33] = {};
    Md5CalFile((m_folder + "/a.txt").c_str(), digest);
    tagRemoteRow remote;
    remote.REMOTE_ID = "c1";
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
    remote.REMOTE_ID = "c1";
    remote.MD5 = digest;
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(remote));
    tagTaskTableRow same = Row(INCUPLOAD, "/root/a.txt");
    EXPECT_FALSE(Filter(same));
}

// Another device made /root/a.txt and its download has not run yet when a file of that name is made
// here: uploading it would replace a cloud version this side never saw.
// So too when the change is told as an edit (the cloud's file of the name, deleted there and made anew,
// was never synced), and when a local row names the cloud's id already (written as its download was
// queued, for the overlay): only the base tells what was synced.
TEST_F(InvalidTaskFilterTest, AnUploadOntoACloudFileNeverSyncedHereIsAConflict)
{
    CloudHasA("0123456789ABCDEF0123456789ABCDEF", false);
    for (const int type : {UPLOAD, INCUPLOAD}) {
        tagTaskTableRow upload = Row(type, "/root/a.txt");
        upload.FILE_ID = type == INCUPLOAD ? "c1" : "";
        EXPECT_TRUE(Filter(upload)) << type;
        EXPECT_EQ(upload.TYPE, CLASH) << type;
        EXPECT_EQ(upload.FILE_ID, "c1") << type;
    }
    tagLocalRow local;
    local.FILE_ID = "c1";
    local.LOCAL_NAME = "a.txt";
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    tagTaskTableRow edit = Row(INCUPLOAD, "/root/a.txt");
    edit.FILE_ID = "c1";
    EXPECT_TRUE(Filter(edit));
    EXPECT_EQ(edit.TYPE, CLASH);

    // With the cloud's download already queued, the download keeps the local file aside itself.
    Pending(DOWNLOAD, "/root/a.txt", "c1");
    tagTaskTableRow behindDownload = Row(UPLOAD, "/root/a.txt");
    EXPECT_FALSE(Filter(behindDownload));
}

TEST_F(InvalidTaskFilterTest, AnUploadBehindADownloadOfAFileTheCloudReplacedSinceIsAConflict)
{
    // The queued download is of an earlier cloud file of the name ("c0", deleted on the cloud since);
    // the cloud's a.txt now is "c1", never synced here. The download brings nothing: without the
    // conflict the file written here would stay here alone and the cloud's would never come down.
    CloudHasA("0123456789ABCDEF0123456789ABCDEF", false);
    Pending(DOWNLOAD, "/root/a.txt", "c0");
    tagTaskTableRow upload = Row(UPLOAD, "/root/a.txt");
    EXPECT_TRUE(Filter(upload));
    EXPECT_EQ(upload.TYPE, CLASH);
    EXPECT_EQ(upload.FILE_ID, "c1");
}

TEST_F(InvalidTaskFilterTest, AnUploadOfTheBytesAnUnsyncedCloudFileHoldsIsDropped)
{
    char digest[33] = {};
    Md5CalFile((m_folder + "/a.txt").c_str(), digest);
    CloudHasA(digest, false);
    tagTaskTableRow upload = Row(UPLOAD, "/root/a.txt");
    EXPECT_FALSE(Filter(upload));
}

// The local row's digest is the file as last synced; a save coalesced with the write before it, or
// made in the same second, leaves it unchanged, and the upload must still go.
TEST_F(InvalidTaskFilterTest, AnUploadIsJudgedByTheBytesOnDiskNotTheStoredDigest)
{
    char synced[33] = {};
    Md5CalFile((m_folder + "/a.txt").c_str(), synced);
    CloudHasA(synced);
    tagLocalRow local;
    local.FILE_ID = "c1";
    local.LOCAL_NAME = "a.txt";
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_TYPE = "F";
    local.MD5 = synced;
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));

    tagTaskTableRow unchanged = Row(UPLOAD, "/root/a.txt");
    EXPECT_FALSE(Filter(unchanged)) << "the file is as the cloud holds it";

    Write("a.txt", "edited since the last sync");
    tagTaskTableRow edited = Row(UPLOAD, "/root/a.txt");
    EXPECT_TRUE(Filter(edited)) << "the stored digest is stale";
    EXPECT_EQ(edited.TYPE, INCUPLOAD);
}

TEST_F(InvalidTaskFilterTest, PendingTasksDecide)
{
    // The same task waiting already.
    Pending(UPLOAD, "/root/a.txt");
    tagTaskTableRow again = Row(UPLOAD, "/root/a.txt");
    EXPECT_FALSE(Filter(again));
    // An incremental upload of an unknown file turns into that same pending upload: dropped.
    tagTaskTableRow inc = Row(INCUPLOAD, "/root/a.txt");
    EXPECT_FALSE(Filter(inc));

    // A conflict copy on a path that is still downloading.
    Pending(DOWNLOAD, "/root/b.txt", "c2");
    tagTaskTableRow clash = Row(CLASH, "/root/b.txt");
    EXPECT_FALSE(Filter(clash));
    // A second download of the same file under another name in the same folder is a local rename;
    // under the same name in another folder a local move. Both pass at once.
    tagTaskTableRow renamed = Row(DOWNLOAD, "/root/c.txt");
    renamed.FILE_ID = "c2";
    EXPECT_TRUE(Filter(renamed));
    EXPECT_EQ(renamed.TYPE, FRENAMED);
    EXPECT_EQ(renamed.REL_DIR, "/root/b.txt");
    EXPECT_EQ(renamed.NEW_DIR, "/root/c.txt");
    tagTaskTableRow moved = Row(DOWNLOAD, "/root/sub/b.txt");
    moved.FILE_ID = "c2";
    EXPECT_TRUE(Filter(moved));
    EXPECT_EQ(moved.TYPE, FMOVED);
    EXPECT_EQ(moved.REL_DIR, "/root/b.txt");
    // One at the base's place whose row names the pending one's as the cloud's (the cloud renamed the
    // folder) is that same download: dropped, not made a move away from the cloud's place.
    Pending(DOWNLOAD, "/root/work/d.txt", "c4");
    tagTaskTableRow stale = Row(DOWNLOAD, "/root/old/d.txt");
    stale.FILE_ID = "c4";
    stale.NEW_DIR = "/root/work/d.txt";
    EXPECT_FALSE(Filter(stale));
    EXPECT_EQ(stale.TYPE, DOWNLOAD);
}

// The user wrote f.txt just as the cloud's f.txt (c5) came to be downloaded there; the cloud then renamed
// c5 to b.txt, and the comparison queued the user's file to go up and c5 to come down at b.txt. The
// waiting download has put nothing at f.txt: made a rename of it, the second download would take the
// user's file to b.txt, whatever its upload does meanwhile. It stays a download, whether the upload is
// whole or of changes.
TEST_F(InvalidTaskFilterTest, ASecondDownloadWhereTheUsersFileGoesUpAtTheFirstOnesPlaceStaysADownload)
{
    Pending(DOWNLOAD, "/root/f.txt", "c5");
    const auto second = [] {
        tagTaskTableRow row = Row(DOWNLOAD, "/root/b.txt");
        row.FILE_ID = "c5";
        return row;
    };
    tagTaskTableRow row = second();
    EXPECT_TRUE(Filter(row));
    EXPECT_EQ(row.TYPE, FRENAMED) << "without an upload there, the file at f.txt is the download's";

    for (const int upload : {UPLOAD, INCUPLOAD}) {
        tagTaskTableRow going = Row(upload, "/root/f.txt");
        going.STATE = TASK_SYNCING;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(going));
        row = second();
        EXPECT_TRUE(Filter(row)) << upload;
        EXPECT_EQ(row.TYPE, DOWNLOAD) << upload;
        EXPECT_EQ(row.REL_DIR, "/root/b.txt") << upload;
        tagTaskTableRow stored;
        stored.REL_DIR = going.REL_DIR;
        stored.TYPE = upload;
        ASSERT_TRUE(m_db.Db().SelectTaskByRelDirAndType(stored));
        stored.STATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().UpdateTaskTable(stored));
    }
}

TEST_F(InvalidTaskFilterTest, UploadOverAPendingCloudDeleteStaysWhole)
{
    CloudHasA("0123456789ABCDEF0123456789ABCDEF");
    Pending(SER_FDEL, "/root/a.txt", "c1");
    tagTaskTableRow upload = Row(UPLOAD, "/root/a.txt");
    EXPECT_TRUE(Filter(upload));
    EXPECT_EQ(upload.TYPE, UPLOAD);
}

// The user deleted the folder pics and made it again with what it held (or a download put the cloud's
// files into the new one) before the folder's cloud deletion ran: that deletion takes the cloud's pics
// with everything in it, so the new folder and its files are made there anew, not dropped as known.
TEST_F(InvalidTaskFilterTest, WhatIsMadeAgainInAFolderWhoseCloudDeletionWaitsIsMadeThereAnew)
{
    ASSERT_EQ(::mkdir((m_folder + "/pics").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_folder + "/pics/docs").c_str(), 0700), 0);
    Write("pics/docs/a.txt", "the cloud's");
    const std::string digest = testsupport::Md5OfFile(m_folder + "/pics/docs/a.txt");
    const auto onCloud = [&](const std::string& id, const std::string& folder, const std::string& name,
                             const std::string& type, const std::string& md5) {
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = folder;
        remote.REMOTE_TYPE = type;
        remote.MD5 = md5;
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = folder;
        local.LOCAL_TYPE = type;
        local.MD5 = md5;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    };
    onCloud("d1", "/root/", "pics", "D", "");
    onCloud("d2", "/root/pics/", "docs", "D", "");
    onCloud("c5", "/root/pics/docs/", "a.txt", "F", digest);

    const auto rows = [] {
        tagTaskTableRow upload = Row(UPLOAD, "/root/pics/docs/a.txt", 11);
        upload.FILE_ID = "c5";
        return std::vector<tagTaskTableRow>{Row(SER_DCREATE, "/root/pics", 0),
                                            Row(SER_DCREATE, "/root/pics/docs", 0), upload};
    };
    for (tagTaskTableRow row : rows())
        EXPECT_FALSE(Filter(row)) << row.REL_DIR << ": the cloud holds it as it is here";

    Pending(SER_DDEL, "/root/pics", "d1");
    for (tagTaskTableRow row : rows()) {
        const int type = row.TYPE;
        EXPECT_TRUE(Filter(row)) << row.REL_DIR;
        EXPECT_EQ(row.TYPE, type) << row.REL_DIR;
        EXPECT_TRUE(row.FILE_ID.empty()) << row.REL_DIR << ": not the item the deletion takes";
    }
}

// The user deleted an item and made it again while the engine deleted the cloud's: a scan that finds
// the cloud's item gone before that deletion has finished must not delete what stands here now.
TEST_F(InvalidTaskFilterTest, AScanDuringTheEnginesCloudDeletionDeletesNothingHere)
{
    struct Case {
        const char* what;
        int pendingType;
        const char* pendingDir;
        int type;
        const char* relDir;
        bool passes;
    };
    const Case cases[] = {
        {"the folder itself", SER_DDEL, "/pics/work", DDEL, "/pics/work", false},
        {"a folder inside it", SER_DDEL, "/pics", DDEL, "/pics/work", false},
        {"a file inside it", SER_DDEL, "/pics", FDEL, "/pics/a.txt", false},
        {"the file itself", SER_FDEL, "/a.txt", FDEL, "/a.txt", false},
        {"a folder next to it", SER_DDEL, "/pics", DDEL, "/picsold", true},
        {"a file deleted beside a file", SER_FDEL, "/a.txt", FDEL, "/b.txt", true},
        {"a folder named as a deleted file", SER_FDEL, "/a.txt", DDEL, "/a.txt", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case under a folder of its own, apart from what the others left pending.
        const std::string under = "/root/c" + std::to_string(n++);
        const auto deletion = [&] {
            tagTaskTableRow row = Row(c.type, under + c.relDir);
            row.FILE_ID = "d9";
            return row;
        };
        tagTaskTableRow row = deletion();
        EXPECT_TRUE(Filter(row)) << c.what << ": nothing pending";
        Pending(c.pendingType, under + c.pendingDir, "d9");
        row = deletion();
        EXPECT_EQ(Filter(row), c.passes) << c.what;
    }
}

// docs was renamed to old here and a new docs made before the cloud rename ran: the new folder is made
// on the cloud, not taken for the folder the rename is moving away.
TEST_F(InvalidTaskFilterTest, AFolderMadeWhereTheCloudsFolderIsBeingRenamedAwayIsMadeThereAnew)
{
    ASSERT_EQ(::mkdir((m_folder + "/docs").c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D"));
    tagTaskTableRow made = Row(SER_DCREATE, "/root/docs", 0);
    EXPECT_FALSE(Filter(made)) << "the cloud has the folder";

    for (const int type : {SER_DRENAMED, SER_DMOVED}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(
            Pending(type, "/root/docs", "d1", type == SER_DRENAMED ? "/root/old" : "/root/old/docs"));
        tagTaskTableRow again = Row(SER_DCREATE, "/root/docs", 0);
        EXPECT_TRUE(Filter(again));
        EXPECT_TRUE(again.FILE_ID.empty());
        tagTaskTableRow done = Row(type, "/root/docs");
        ASSERT_TRUE(m_db.Db().SelectTaskByRelDirAndType(done));
        done.STATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().UpdateTaskTable(done));
    }
}

// docs was renamed away here (its cloud rename waits) and a new docs made, with sub and a.txt in it: the
// cloud's docs/sub and docs/a.txt, which the listing still names, go with the rename. What stands here
// is new: sub is made on the cloud, and a.txt goes up whole, not over the item the rename carries.
TEST_F(InvalidTaskFilterTest, WhatIsMadeInAFolderMadeWhereTheCloudsFolderIsBeingRenamedAwayIsNew)
{
    ASSERT_EQ(::mkdir((m_folder + "/docs").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_folder + "/docs/sub").c_str(), 0700), 0);
    Write("docs/a.txt", "made in the new docs");
    const auto synced = [&](const std::string& id, const std::string& folder, const std::string& name,
                            const std::string& type) {
        ASSERT_NO_FATAL_FAILURE(InBase(id, name, type, folder));
        ASSERT_NO_FATAL_FAILURE(Listed(id, name, type, "0123456789ABCDEF0123456789ABCDEF", folder));
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = folder;
        local.LOCAL_TYPE = type;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    };
    ASSERT_NO_FATAL_FAILURE(synced("d1", "/root/", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(synced("d2", "/root/docs/", "sub", "D"));
    ASSERT_NO_FATAL_FAILURE(synced("c1", "/root/docs/", "a.txt", "F"));
    const auto folder = [] { return Row(SER_DCREATE, "/root/docs/sub", 0); };
    const auto file = [] {
        tagTaskTableRow row = Row(UPLOAD, "/root/docs/a.txt");
        row.FILE_ID = "c1";
        return row;
    };
    tagTaskTableRow row = folder();
    EXPECT_FALSE(Filter(row)) << "without the rename, the cloud has sub";
    row = file();
    EXPECT_TRUE(Filter(row));
    EXPECT_EQ(row.TYPE, INCUPLOAD) << "without the rename, a.txt is the next version of c1";

    for (const int type : {SER_DRENAMED, SER_DMOVED}) {
        SCOPED_TRACE(type);
        ASSERT_NO_FATAL_FAILURE(
            Pending(type, "/root/docs", "d1", type == SER_DRENAMED ? "/root/old" : "/root/old/docs"));
        row = folder();
        EXPECT_TRUE(Filter(row));
        EXPECT_EQ(row.TYPE, SER_DCREATE);
        EXPECT_TRUE(row.FILE_ID.empty());
        row = file();
        EXPECT_TRUE(Filter(row));
        EXPECT_EQ(row.TYPE, UPLOAD);
        EXPECT_TRUE(row.FILE_ID.empty());
        tagTaskTableRow done = Row(type, "/root/docs");
        ASSERT_TRUE(m_db.Db().SelectTaskByRelDirAndType(done));
        done.STATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().UpdateTaskTable(done));
    }
}

TEST_F(InvalidTaskFilterTest, CloudSideOperations)
{
    CloudHasA("0123456789ABCDEF0123456789ABCDEF", false);
    // A rename the cloud has already made.
    tagRemoteRow renamed;
    renamed.REMOTE_ID = "c9";
    renamed.REMOTE_NAME = "new.txt";
    renamed.REMOTE_PATH = "/root/";
    renamed.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(renamed));
    tagTaskTableRow done = Row(SER_FRENAMED, "/root/old.txt");
    done.FILE_ID = "c9";
    done.NEW_DIR = "/root/new.txt";
    EXPECT_FALSE(Filter(done));

    // A delete takes the id from the cloud's row, but needs the base to know the item too.
    tagTaskTableRow del = Row(SER_FDEL, "/root/a.txt");
    EXPECT_FALSE(Filter(del));
    EXPECT_EQ(del.FILE_ID, "c1");
    ASSERT_NO_FATAL_FAILURE(BaseKnowsA());
    tagTaskTableRow known = Row(SER_FDEL, "/root/a.txt");
    EXPECT_TRUE(Filter(known));
    EXPECT_EQ(known.FILE_ID, "c1");
}

// The user renamed a.txt away and a file that came to a.txt after it (the cloud's version put back by a
// download) was deleted: the delete must not take the id the pending rename is moving.
TEST_F(InvalidTaskFilterTest, ADeleteDoesNotTakeTheIdOfAFileBeingRenamedAway)
{
    CloudHasA("0123456789ABCDEF0123456789ABCDEF");

    // Another item leaving the same path does not stand in the way.
    Pending(SER_FMOVED, "/root/a.txt", "c7", "/root/sub/a.txt");
    tagTaskTableRow other = Row(SER_FDEL, "/root/a.txt");
    EXPECT_TRUE(Filter(other));
    EXPECT_EQ(other.FILE_ID, "c1");

    Pending(SER_FRENAMED, "/root/a.txt", "c1", "/root/b.txt");
    tagTaskTableRow del = Row(SER_FDEL, "/root/a.txt");
    EXPECT_FALSE(Filter(del));
}

// The conflict task moved a.txt aside here and queued the cloud's a.txt to come down; a scan before the
// download ran finds a.txt gone here. That absence is the engine's, and the deletion would take the
// cloud's file the download is about to bring: none is made. Without the download waiting it is.
TEST_F(InvalidTaskFilterTest, ADeletionOfAFileWhoseDownloadWaitsIsNotMade)
{
    CloudHasA("0123456789ABCDEF0123456789ABCDEF");
    tagTaskTableRow before = Row(SER_FDEL, "/root/a.txt");
    EXPECT_TRUE(Filter(before));

    Pending(DOWNLOAD, "/root/a.txt", "c1");
    tagTaskTableRow del = Row(SER_FDEL, "/root/a.txt");
    EXPECT_FALSE(Filter(del));
}

// a.txt was renamed away (its cloud rename waits) and a new a.txt made: its upload is of a new file, not
// a new version of the item the rename is moving.
TEST_F(InvalidTaskFilterTest, AFileMadeWhereTheCloudsItemIsBeingRenamedAwayIsUploadedAsNew)
{
    CloudHasA("0123456789ABCDEF0123456789ABCDEF");
    tagLocalRow local;
    local.FILE_ID = "c1";
    local.LOCAL_NAME = "a.txt";
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    Pending(SER_FRENAMED, "/root/a.txt", "c1", "/root/b.txt");

    for (const int type : {UPLOAD, INCUPLOAD}) {
        tagTaskTableRow row = Row(type, "/root/a.txt");
        row.FILE_ID = "c1";
        EXPECT_TRUE(Filter(row)) << type;
        EXPECT_EQ(row.TYPE, UPLOAD) << type;
        EXPECT_EQ(row.FILE_ID, "") << type;
    }
}

// The user deleted c.md (its cloud deletion waits) just as the cloud renamed that item to a.txt, and
// wrote a new a.txt: the file here is a new one, not a new version of the item being deleted, whether it
// comes told as a new file, as an edit, or from a comparison that meets both at a.txt.
TEST_F(InvalidTaskFilterTest, AFileMadeWhereTheCloudsItemIsBeingDeletedFromHereIsUploadedAsNew)
{
    ASSERT_NO_FATAL_FAILURE(InBase("c1", "c.md", "F"));
    ASSERT_NO_FATAL_FAILURE(Listed("c1", "a.txt", "F", "0123456789ABCDEF0123456789ABCDEF"));
    Pending(SER_FDEL, "/root/c.md", "c1");

    for (const int type : {UPLOAD, INCUPLOAD, CLASH}) {
        tagTaskTableRow row = Row(type, "/root/a.txt");
        row.FILE_ID = "c1";
        EXPECT_TRUE(Filter(row)) << type;
        EXPECT_EQ(row.TYPE, UPLOAD) << type;
        EXPECT_EQ(row.FILE_ID, "") << type;
    }
    // Once the new file's upload waits, the comparison's conflict is that same upload.
    Pending(UPLOAD, "/root/a.txt");
    tagTaskTableRow clash = Row(CLASH, "/root/a.txt");
    clash.FILE_ID = "c1";
    EXPECT_FALSE(Filter(clash));
}

// The folder docs was renamed here to work, and a scan walked the folder before the rename's task ran:
// the comparison finds docs gone and work new. Neither becomes a task of its own: deleting docs's id
// would delete the renamed folder, and a new work would take its name. Nor is the cloud's folder made
// here under the name another device gave it meanwhile: the rename takes it to work.
TEST_F(InvalidTaskFilterTest, AScanBeforeAFolderRenameRanMakesNoDeletionOrCreationOfIt)
{
    ASSERT_EQ(::mkdir((m_folder + "/work").c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(InBase("d1", "docs", "D"));
    const auto deletion = [] {
        tagTaskTableRow row = Row(SER_DDEL, "/root/docs", 0);
        row.FILE_ID = "d1";
        return row;
    };
    const auto creation = [] { return Row(SER_DCREATE, "/root/work", 0); };
    // The cloud renamed docs to pics meanwhile: the comparison makes the cloud's folder here.
    const auto cloudsFolder = [] {
        tagTaskTableRow row = Row(DCREATE, "/root/pics", 0);
        row.FILE_ID = "d1";
        return row;
    };
    tagTaskTableRow row = deletion();
    EXPECT_TRUE(Filter(row)) << "without the rename, docs was deleted here";
    row = creation();
    EXPECT_TRUE(Filter(row)) << "without the rename, work is new";
    row = cloudsFolder();
    EXPECT_TRUE(Filter(row)) << "without the rename, the cloud's pics is made here";

    Pending(SER_DRENAMED, "/root/docs", "d1", "/root/work");
    row = deletion();
    EXPECT_FALSE(Filter(row));
    row = creation();
    EXPECT_FALSE(Filter(row));
    row = cloudsFolder();
    EXPECT_FALSE(Filter(row));
}

// So for what lies in the folder: old and a.txt are gone from docs, and old is new in work. Neither goes
// as a deletion (it would delete what the rename carries to work) nor is old made in work (the rename
// brings it there). A folder made in work that the cloud does not list in docs is new, and is made.
// pics, which the cloud deleted in docs and whose deletion is still to be carried out here (the base
// holds it), is not made in work either: the deletion follows the rename there. box, deleted on both
// sides already (the base holds it no more), is made anew.
TEST_F(InvalidTaskFilterTest, AScanBeforeAFolderRenameRanMakesNoDeletionOrCreationOfWhatItHolds)
{
    for (const char* folder : {"/work", "/work/old", "/work/new", "/work/pics", "/work/box"})
        ASSERT_EQ(::mkdir((m_folder + folder).c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(InBase("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(Listed("d2", "old", "D", {}, "/root/docs/"));
    ASSERT_NO_FATAL_FAILURE(InBase("d2", "old", "D", "/root/docs/"));
    ASSERT_NO_FATAL_FAILURE(Listed("f1", "a.txt", "F", {}, "/root/docs/"));
    ASSERT_NO_FATAL_FAILURE(InBase("f1", "a.txt", "F", "/root/docs/"));
    for (const char* deleted : {"pics", "box"}) {
        const std::string id = std::string("t-") + deleted;
        ASSERT_NO_FATAL_FAILURE(Listed(id, deleted, "D", {}, "/root/docs/"));
        tagRemoteRow tombstone;
        tombstone.REMOTE_ID = id;
        ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(tombstone));
        tombstone.TOMBSTONED = "1";
        ASSERT_TRUE(m_db.Db().UpdateRemoteTable(tombstone));
    }
    ASSERT_NO_FATAL_FAILURE(InBase("t-pics", "pics", "D", "/root/docs/"));
    struct Case
    {
        const char* what;
        int type;
        const char* relDir;
        const char* fileId;
        bool keptWhileRenaming;
    };
    const Case cases[] = {
        {"the folder's deletion", SER_DDEL, "/root/docs/old", "d2", false},
        {"the file's deletion", SER_FDEL, "/root/docs/a.txt", "f1", false},
        {"the folder's creation", SER_DCREATE, "/root/work/old", "", false},
        {"a new folder's creation", SER_DCREATE, "/root/work/new", "", true},
        {"the creation of a folder whose cloud deletion is to come here", SER_DCREATE, "/root/work/pics", "",
         false},
        {"the creation of a folder deleted on both sides", SER_DCREATE, "/root/work/box", "", true},
    };
    const auto row = [](const Case& c) {
        tagTaskTableRow made = Row(c.type, c.relDir, c.type == SER_FDEL ? 5 : 0);
        made.FILE_ID = c.fileId;
        return made;
    };
    for (const Case& c : cases) {
        tagTaskTableRow made = row(c);
        EXPECT_TRUE(Filter(made)) << c.what << ", without the rename";
    }
    Pending(SER_DRENAMED, "/root/docs", "d1", "/root/work");
    for (const Case& c : cases) {
        tagTaskTableRow made = row(c);
        EXPECT_EQ(Filter(made), c.keptWhileRenaming) << c.what << ", while docs is renamed";
    }
}

// The folder docs was renamed here to work, docs/sub in it to work/moved, and a folder sub made in
// work again, all before the renames' tasks ran. While sub's own rename is not known, the new folder is
// taken for the one the rename of docs carries to work/sub; once it is, the folder there is a new one
// and is made (left out, it stayed here only).
TEST_F(InvalidTaskFilterTest, AFolderMadeWhereTheFolderARenameCarriesWasRenamedAwayIsMade)
{
    for (const char* folder : {"/work", "/work/sub", "/work/moved"})
        ASSERT_EQ(::mkdir((m_folder + folder).c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(InBase("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(Listed("d3", "sub", "D", {}, "/root/docs/", "d1"));
    ASSERT_NO_FATAL_FAILURE(InBase("d3", "sub", "D", "/root/docs/"));
    ASSERT_NO_FATAL_FAILURE(Pending(SER_DRENAMED, "/root/docs", "d1", "/root/work"));
    tagTaskTableRow made = Row(SER_DCREATE, "/root/work/sub", 0);
    EXPECT_FALSE(Filter(made)) << "the folder the rename of docs carries there";
    ASSERT_NO_FATAL_FAILURE(Pending(SER_DRENAMED, "/root/work/sub", "d3", "/root/work/moved"));
    made = Row(SER_DCREATE, "/root/work/sub", 0);
    EXPECT_TRUE(Filter(made)) << "a new folder, the carried one renamed away";
}

// The folder docs was renamed here to work, and a scan walked work before the rename's task ran: the
// comparison finds what docs held gone from there. No deletion of it goes up, at any depth: by its id it
// would delete the item the rename takes to work. Another folder's rename, or one of another item from
// docs's place, does not hold it back.
TEST_F(InvalidTaskFilterTest, AScanBeforeAFolderRenameRanDeletesNothingTheFolderHolds)
{
    // Synced once: the base and the cloud's listing agree on <folder><name> as id.
    const auto record = [&](const std::string& id, const std::string& folder, const std::string& name,
                            const std::string& type) {
        InBase(id, name, type, folder);
        Listed(id, name, type, {}, folder);
    };
    ASSERT_NO_FATAL_FAILURE(record("d1", "/root/", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(record("c1", "/root/docs/", "a.txt", "F"));
    ASSERT_NO_FATAL_FAILURE(record("d2", "/root/docs/", "sub", "D"));
    ASSERT_NO_FATAL_FAILURE(record("c2", "/root/docs/sub/", "b.txt", "F"));
    const tagTaskTableRow deletions[] = {Row(SER_FDEL, "/root/docs/a.txt"),
                                         Row(SER_DDEL, "/root/docs/sub", 0),
                                         Row(SER_FDEL, "/root/docs/sub/b.txt")};
    const auto keptAll = [&](bool expected) {
        for (tagTaskTableRow row : deletions)
            EXPECT_EQ(Filter(row), expected) << row.REL_DIR;
    };
    keptAll(true);
    Pending(SER_DRENAMED, "/root/pics", "d9", "/root/old");
    Pending(SER_FMOVED, "/root/docs", "c7", "/root/sub/docs");
    keptAll(true);
    Pending(SER_DRENAMED, "/root/docs", "d1", "/root/work");
    keptAll(false);
}

// The user deleted old here while the cloud renamed it back to docs, and a scan listed it there before
// the deletion went up: the comparison finds the cloud's folder missing here. Made here while its cloud
// deletion waits or runs, it would stand here alone once that deletion has taken the cloud's folder.
// Nor is a cloud folder inside it. Once the deletion has ended (done, or refused for good), the cloud's
// folder is made here again.
TEST_F(InvalidTaskFilterTest, AFolderWhoseCloudDeletionWaitsIsNotMadeHereAgain)
{
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D"));
    const auto creation = [](const std::string& id) {
        tagTaskTableRow row = Row(DCREATE, "/root/docs", 0);
        row.FILE_ID = id;
        return row;
    };
    tagTaskTableRow row = creation("d1");
    EXPECT_TRUE(Filter(row)) << "no deletion of it waits";

    Pending(SER_DDEL, "/root/old", "d1");
    row = creation("d1");
    EXPECT_FALSE(Filter(row));
    row = creation("d2");
    EXPECT_TRUE(Filter(row)) << "another cloud folder at the name";
    row = Row(DCREATE, "/root/old/work", 0);
    row.FILE_ID = "d3";
    EXPECT_FALSE(Filter(row)) << "a cloud folder inside the one whose deletion waits";
    row = Row(DCREATE, "/root/older", 0);
    row.FILE_ID = "d4";
    EXPECT_TRUE(Filter(row)) << "a cloud folder beside it";

    ASSERT_TRUE(m_db.Db().ClearTaskTable());
    for (const int state : {TASK_FINISHED, TASK_FAILED}) {
        tagTaskTableRow ended = Row(SER_DDEL, "/root/old", 0);
        ended.FILE_ID = "d1";
        ended.STATE = state;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(ended));
        row = creation("d1");
        EXPECT_TRUE(Filter(row)) << state;
        ASSERT_TRUE(m_db.Db().ClearTaskTable());
    }
}

// The user deleted work here while the cloud renamed it to docs, and a listing came before the deletion
// went up: the comparison makes the cloud's docs here with everything in it. The folder itself waits
// (above); so does what it holds, at any depth, though no path of the deletion (work) names it. Made
// here, docs and docs/old would stand alone once the deletion has taken the cloud's folder.
TEST_F(InvalidTaskFilterTest, NothingInsideAFolderWhoseCloudDeletionWaitsIsMadeWhereTheCloudHasIt)
{
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D", {}, "/root/", "root"));
    ASSERT_NO_FATAL_FAILURE(Listed("d2", "old", "D", {}, "/root/docs/", "d1"));
    ASSERT_NO_FATAL_FAILURE(Listed("f3", "c.md", "F", "m3", "/root/docs/", "d1"));
    ASSERT_NO_FATAL_FAILURE(Listed("f4", "g.log", "F", "m4", "/root/docs/old/", "d2"));
    ASSERT_NO_FATAL_FAILURE(Listed("f5", "e.txt", "F", "m5", "/root/", "root"));
    struct Case
    {
        const char* what;
        int type;
        const char* relDir;
        const char* fileId;
        bool keptWhileDeleting;
    };
    const Case cases[] = {
        {"a folder inside it", DCREATE, "/root/docs/old", "d2", false},
        {"a file inside it", DOWNLOAD, "/root/docs/c.md", "f3", false},
        {"a file deeper inside it", DOWNLOAD, "/root/docs/old/g.log", "f4", false},
        {"a file beside it", DOWNLOAD, "/root/e.txt", "f5", true},
    };
    const auto row = [](const Case& c) {
        tagTaskTableRow made = Row(c.type, c.relDir, c.type == DCREATE ? 0 : 5);
        made.FILE_ID = c.fileId;
        return made;
    };
    for (const Case& c : cases) {
        tagTaskTableRow made = row(c);
        EXPECT_TRUE(Filter(made)) << c.what << ", no deletion waiting";
    }
    Pending(SER_DDEL, "/root/work", "d1");
    for (const Case& c : cases) {
        tagTaskTableRow made = row(c);
        EXPECT_EQ(Filter(made), c.keptWhileDeleting) << c.what << ", while work is deleted on the cloud";
    }
}

// a.txt was renamed here to b.txt while the cloud wrote a.txt (or renamed it to c.txt), and a scan ran
// before the rename's task did: the comparison finds a.txt gone here and changed on the cloud (or the
// cloud's rename to carry out), and b.txt new. Neither becomes a task of its own: the download would
// bring the cloud's item back under a name it left, and the upload put the renamed file's bytes over the
// cloud's write once the rename has brought the item to b.txt.
// Written here since the sync, b.txt goes up (a refused rename's file does so with its bytes).
TEST_F(InvalidTaskFilterTest, AScanBeforeAFileRenameRanMakesNoDownloadOrUploadOfIt)
{
    ASSERT_EQ(::rename((m_folder + "/a.txt").c_str(), (m_folder + "/b.txt").c_str()), 0);
    tagBaseRow base;
    base.FILE_ID = "c1";
    base.BASE_NAME = "a.txt";
    base.BASE_RELPATH = "/root/";
    base.BASE_TYPE = "F";
    base.BASE_SIZE = GetFileSize64(m_folder + "/b.txt");
    base.BASE_TIME = GetFileModifyTime(m_folder + "/b.txt");
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    ASSERT_NO_FATAL_FAILURE(Listed("c1", "a.txt", "F", "0123456789ABCDEF0123456789ABCDEF"));
    // At a.txt, or where the cloud renamed the item meanwhile.
    const auto download = [](int type, const std::string& relDir = "/root/a.txt") {
        tagTaskTableRow row = Row(type, relDir);
        row.FILE_ID = "c1";
        return row;
    };
    const auto upload = [] { return Row(UPLOAD, "/root/b.txt"); };
    for (const int type : {DOWNLOAD, INCDOWNLOAD}) {
        tagTaskTableRow row = download(type);
        EXPECT_TRUE(Filter(row)) << type << ": without the rename, the cloud's a.txt comes down";
    }
    tagTaskTableRow renamedThere = download(DOWNLOAD, "/root/c.txt");
    EXPECT_TRUE(Filter(renamedThere)) << "without the rename, the cloud's rename comes down";
    tagTaskTableRow row = upload();
    EXPECT_TRUE(Filter(row)) << "without the rename, b.txt is new";

    // Another item leaving a.txt does not stand in the way of c1's download.
    Pending(SER_FMOVED, "/root/a.txt", "c7", "/root/sub/a.txt");
    row = download(DOWNLOAD);
    EXPECT_TRUE(Filter(row));

    Pending(SER_FRENAMED, "/root/a.txt", "c1", "/root/b.txt");
    for (const int type : {DOWNLOAD, INCDOWNLOAD}) {
        row = download(type);
        EXPECT_FALSE(Filter(row)) << type;
    }
    renamedThere = download(DOWNLOAD, "/root/c.txt");
    EXPECT_FALSE(Filter(renamedThere));
    row = upload();
    EXPECT_FALSE(Filter(row));

    Write("b.txt", "written since the sync");
    row = upload();
    EXPECT_TRUE(Filter(row));
}

// docs (holding g.log, as synced) was renamed here to pics, and the cloud renamed g.log to e.txt: a scan
// walked pics before the folder's rename ran. g.log goes to the cloud's pics with its folder, where the
// comparison then takes the cloud's rename; uploaded as new, it would stand there twice. Written since the
// sync, it goes up. An edit told of it (touched, or told late) is such an upload too: the cloud lists
// nothing at pics/g.log.
TEST_F(InvalidTaskFilterTest, AScanBeforeAFolderRenameRanMakesNoUploadOfWhatTheFolderCarries)
{
    ASSERT_EQ(::mkdir((m_folder + "/pics").c_str(), 0700), 0);
    Write("pics/g.log", "synced content");
    ASSERT_NO_FATAL_FAILURE(Listed("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(InBase("d1", "docs", "D"));
    ASSERT_NO_FATAL_FAILURE(Listed("f1", "e.txt", "F", "0123456789ABCDEF0123456789ABCDEF", "/root/docs/"));
    tagBaseRow base;
    base.FILE_ID = "f1";
    base.BASE_NAME = "g.log";
    base.BASE_RELPATH = "/root/docs/";
    base.BASE_TYPE = "F";
    base.BASE_SIZE = GetFileSize64(m_folder + "/pics/g.log");
    base.BASE_TIME = GetFileModifyTime(m_folder + "/pics/g.log");
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    const auto upload = [] { return Row(UPLOAD, "/root/pics/g.log"); };

    tagTaskTableRow row = upload();
    EXPECT_TRUE(Filter(row)) << "without the rename, pics/g.log is new";
    Pending(SER_DRENAMED, "/root/old", "d7", "/root/pics/g.log");
    row = upload();
    EXPECT_TRUE(Filter(row)) << "another folder's rename to the file's own place carries nothing below it";

    Pending(SER_DRENAMED, "/root/docs", "d1", "/root/pics");
    row = upload();
    EXPECT_FALSE(Filter(row));
    tagTaskTableRow edit = Row(INCUPLOAD, "/root/pics/g.log");
    EXPECT_FALSE(Filter(edit));
    tagTaskTableRow other = Row(UPLOAD, "/root/pics/new.txt");
    Write("pics/new.txt", "made in the folder");
    EXPECT_TRUE(Filter(other)) << "a file the last sync never saw there is new";

    Write("pics/g.log", "written since the sync");
    row = upload();
    EXPECT_TRUE(Filter(row));
    edit = Row(INCUPLOAD, "/root/pics/g.log");
    EXPECT_TRUE(Filter(edit));
    EXPECT_EQ(edit.TYPE, UPLOAD);
}

// b.txt was renamed to c.txt and c.txt deleted before the rename reached the cloud: the deletion of
// c.txt, which the tables do not know yet, is kept to follow the rename.
TEST_F(InvalidTaskFilterTest, ADeleteOfAFileRenamedThereAndNotYetOnTheCloudFollowsTheRename)
{
    tagTaskTableRow unknown = Row(SER_FDEL, "/root/c.txt");
    unknown.FILE_ID = "c2";
    EXPECT_FALSE(Filter(unknown)) << "no rename brings c2 there";

    Pending(SER_FRENAMED, "/root/b.txt", "c2", "/root/c.txt");
    tagTaskTableRow del = Row(SER_FDEL, "/root/c.txt");
    del.FILE_ID = "c2";
    EXPECT_TRUE(Filter(del));
}

} // namespace
