// Changes into tasks: the command thread's handling of the tracker's notices (OnTrackNotify, DealTask)
// on a real user database with one bound folder. The rows reach the runner, which filters and stores
// them in T_TASK; what T_TASK then holds, and what the GUI is told, is checked. The runner thread is
// never started, so nothing runs.
#include "EngineUserDb.h"
#include "engine/ConflictName.h"
#include "engine/FileUtil.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/Task.h"
#include "engine/TaskQueue.h"
#include "engine/TrackFilter.h"
#include "sdk/KestrelSdk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

std::vector<int> g_notices;

int OnNotify(int code, void*, int*)
{
    g_notices.push_back(code);
    return 0;
}

struct tagRowView
{
    int type;
    std::string relDir;
    std::string newDir;
    int64_t size;

    bool operator==(const tagRowView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const tagRowView& row)
{
    return out << "{" << row.type << " " << row.relDir << " -> " << row.newDir << " " << row.size << "}";
}

class ChangesIntoTasksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TheApp().SetNotifyCallback(&OnNotify);
        g_notices.clear();
        m_root = m_db.Dir().File("sync");
        ASSERT_EQ(::mkdir(m_root.c_str(), 0700), 0);
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, "root", m_root, "0"}));
    }
    void TearDown() override
    {
        TheApp().SetNotifyCallback(nullptr);
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root"); // queued, never run
    }

    void Write(const std::string& rel, const std::string& content)
    {
        std::ofstream(m_root + "/" + rel) << content;
    }

    // The cloud lists <path><name> as id.
    void Listed(const std::string& path, const std::string& name, const std::string& id,
                const std::string& type, int64_t size = 4)
    {
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = path;
        remote.REMOTE_TYPE = type;
        remote.REMOTE_SIZE = size;
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
    }

    // The cloud and the local table know /root/<name> as id.
    void Known(const std::string& name, const std::string& id, int64_t size = 4)
    {
        Listed("/root/", name, id, "F", size);
    }

    // The base records <path><name> as id, last synced at size.
    void InBase(const std::string& path, const std::string& name, const std::string& id,
                const std::string& type, int64_t size = 4)
    {
        tagBaseRow base;
        base.FILE_ID = id;
        base.BASE_NAME = name;
        base.BASE_RELPATH = path;
        base.BASE_TYPE = type;
        base.BASE_SIZE = size;
        ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    }

    // The file /root/<name> is known as id on the cloud, in the base and in the local table, whose row
    // is in the given state.
    void SyncedFile(const std::string& name, const std::string& id, int state = TASK_FINISHED)
    {
        Synced(name, id, "F", state);
    }
    // The folder /root/<name>, likewise, its row synced.
    void SyncedFolder(const std::string& name, const std::string& id)
    {
        Synced(name, id, "D", TASK_FINISHED);
    }
    void Synced(const std::string& name, const std::string& id, const std::string& type, int state)
    {
        const int64_t size = type == "F" ? 4 : 0;
        Listed("/root/", name, id, type, size);
        InBase("/root/", name, id, type, size);
        InLocal(name, id, type, state, size);
    }
    // The local table records /root/<name> as id, its row in the given state (and of that size and
    // digest).
    void InLocal(const std::string& name, const std::string& id, const std::string& type, int state,
                 int64_t size = 0, const std::string& md5 = {})
    {
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = "/root/";
        local.LOCAL_TYPE = type;
        local.LOCAL_SIZE = size;
        local.MD5 = md5;
        local.SYNCSTATE = state;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    }

    // The file /root/<folder><name> holds content, and the cloud and the local table know it as id in
    // step: its local row records the file's size, time and digest, as a download's commit does.
    void SyncedHere(const std::string& name, const std::string& id, const std::string& content,
                    const std::string& folder = {})
    {
        Write(folder + name, content);
        Listed("/root/" + folder, name, id, "F", static_cast<int64_t>(content.size()));
        const std::string path = m_root + "/" + folder + name;
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = "/root/" + folder;
        local.LOCAL_TYPE = "F";
        local.LOCAL_SIZE = static_cast<int64_t>(content.size());
        local.LOCAL_TIME = GetFileModifyTime(path);
        local.MD5 = testsupport::Md5OfFile(path);
        local.SYNCSTATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    }

    // The file at rel (the row's folder and name) holds 14 bytes that every file made so holds, with
    // one time, and the cloud, the base and the local table know it as id in step.
    void SyncedAlike(const std::string& rel, const std::string& folder, const std::string& name,
                     const std::string& id)
    {
        const std::string path = m_root + "/" + rel;
        Write(rel, "the same bytes");
        const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ASSERT_NO_FATAL_FAILURE(Listed(folder, name, id, "F", 14));
        ASSERT_NO_FATAL_FAILURE(InBase(folder, name, id, "F", 14));
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = folder;
        local.LOCAL_TYPE = "F";
        local.LOCAL_SIZE = 14;
        local.LOCAL_TIME = GetFileModifyTime(path);
        local.MD5 = testsupport::Md5OfFile(path);
        local.SYNCSTATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    }

    // The engine has just downloaded /root/<name> (the item id), "downloaded": its local row records the
    // download's digest, and its finished task ended now.
    void JustDownloaded(const std::string& name, const std::string& id)
    {
        Write(name, "downloaded");
        char downloaded[33] = {};
        Md5CalFile((m_root + "/" + name).c_str(), downloaded);
        ASSERT_NO_FATAL_FAILURE(InLocal(name, id, "F", TASK_FINISHED, 0, downloaded));
        tagTaskTableRow download;
        download.TYPE = DOWNLOAD;
        download.STATE = TASK_FINISHED;
        download.REL_DIR = "/root/" + name;
        download.FILE_ID = id;
        download.END_TIME = static_cast<int64_t>(std::time(nullptr));
        ASSERT_TRUE(m_db.Db().InsertTaskTable(download));
    }

    // The engine renamed the folder from -> to here for the cloud (a finished local folder rename).
    void EngineRenamedFolder(const std::string& from, const std::string& to, const std::string& id)
    {
        tagTaskTableRow renamed;
        renamed.TYPE = DRENAMED;
        renamed.STATE = TASK_FINISHED;
        renamed.REL_DIR = from;
        renamed.NEW_DIR = to;
        renamed.FILE_ID = id;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(renamed));
    }

    void Notify(std::vector<TrackChange> changes, unsigned code = TRACK_NOTICE_CHANGES,
                const std::string& folder = {})
    {
        const TrackNotice notice{folder.empty() ? m_root : folder, code};
        const TrackChangeBatch batch(changes.begin(), changes.end());
        m_thread.OnTrackNotify(&notice, &batch);
    }

    TrackChange Change(int type, const std::string& parent, const std::string& oldName,
                       const std::string& newParent, const std::string& newName)
    {
        TrackChange change;
        change.type = type;
        change.Parent = m_root + parent;
        change.OldName = oldName;
        change.NewParent = m_root + newParent;
        change.NewName = newName;
        return change;
    }

    std::vector<tagRowView> Tasks()
    {
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        std::vector<tagRowView> views;
        for (const tagTaskTableRow& row : rows)
            views.push_back({row.TYPE, row.REL_DIR, row.NEW_DIR, row.TOTAL_SIZE});
        return views;
    }

    // The stored tasks as Tasks() gives them, each with its item's id.
    std::vector<std::pair<tagRowView, std::string>> TasksWithIds()
    {
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        std::vector<std::pair<tagRowView, std::string>> tasks;
        for (const tagTaskTableRow& row : rows)
            tasks.push_back({{row.TYPE, row.REL_DIR, row.NEW_DIR, row.TOTAL_SIZE}, row.FILE_ID});
        return tasks;
    }

    CEngineUserDb m_db;
    std::string m_root;
    CTansyiEventProcesser m_thread; // its thread is never started: the handlers are called directly
};

TEST_F(ChangesIntoTasksTest, NewAndChangedFilesBecomeUploads)
{
    Write("a.txt", "12345");
    Write("empty.txt", "");
    Notify({Change(FCHG_NEW, "", "", "", "a.txt"), Change(FCHG_NEW, "", "", "", "empty.txt"),
            Change(FCHG_NEW, "", "", "", "vanished.txt")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{UPLOAD, "/root/a.txt", "", 5}}));
    // The empty file gets no task; the GUI hears of the change.
    EXPECT_EQ(g_notices, (std::vector<int>{TANSYI_NOTIFY_TASK_ADD, TANSYI_NOTIFY_LOCAL_CHANGE}));
}

// A scan met old/note.txt before the tracker told of its creation and sent it up; another device then
// moved it to pics and made a new folder old. The creation told only now is of the file synced: sent up
// again, it would go into the other device's old as a second file. Saved since, it goes up.
TEST_F(ChangesIntoTasksTest, ACreationToldAfterAScanSyncedTheFileIsDropped)
{
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(SyncedHere("note.txt", "n1", "kept words", "old/"));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/old/", "note.txt", "n1", "F", 10));
    tagRemoteRow moved;
    moved.REMOTE_ID = "n1";
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(moved));
    moved.REMOTE_PATH = "/root/pics/";
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(moved));
    Listed("/root/", "old", "o2", "D", 0);
    Notify({Change(FCHG_NEW, "", "", "/old", "note.txt")});
    EXPECT_EQ(Tasks(), std::vector<tagRowView>{});

    Write("old/note.txt", "kept words, and more");
    Notify({Change(FCHG_NEW, "", "", "/old", "note.txt")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{UPLOAD, "/root/old/note.txt", "", 20}}));
}

TEST_F(ChangesIntoTasksTest, RenamesAndMovesOfKnownFiles)
{
    Known("a.txt", "c1");
    Known("b.txt", "c2");
    Known("c.txt", "c3");
    ASSERT_EQ(::mkdir((m_root + "/sub").c_str(), 0700), 0);
    Write("a2.txt", "1234");
    Known("g.log", "c4");
    Write("b(冲突备份 2024-01-01 10：00：00).txt", "123");
    Write("d(冲突备份 2024-01-01 10：00：00).txt", "12");
    Notify({Change(FCHG_RNAME, "", "a.txt", "", "a2.txt"),
            Change(FCHG_RNAME, "", "b.txt", "", "b(冲突备份 2024-01-01 10：00：00).txt"),
            Change(FCHG_RNAME, "", "c.txt", "/sub", "c2.txt"),
            Change(FCHG_RNAME, "", "g.log", "", "d(冲突备份 2024-01-01 10：00：00).txt")});
    // A file stepping aside as a conflict copy is uploaded as a new file (the cloud's version comes into
    // its place). The move of c.txt is not folded into its waiting rename: one request cannot change
    // both the name and the folder, so the two run in order. g.log, renamed to d.txt and moved aside from
    // there by a download of d.txt, is the cloud's g.log renamed.
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{
                           {SER_FRENAMED, "/root/a.txt", "/root/a2.txt", 4},
                           {UPLOAD, "/root/b(冲突备份 2024-01-01 10：00：00).txt", "", 3},
                           {SER_FRENAMED, "/root/c.txt", "/root/c2.txt", 4},
                           {SER_FMOVED, "/root/c.txt", "/root/sub/c2.txt", 4},
                           {SER_FRENAMED, "/root/g.log", "/root/d(冲突备份 2024-01-01 10：00：00).txt", 2}}));
}

// A conflict copy the user renamed onto its first name, moved aside from there at once by a download of
// the cloud's file of that name: one rename from the copy's name to the new copy's, with nothing left at
// the old name and nothing coming there. The cloud's copy is renamed; uploaded anew instead, it would stay
// on the cloud under the old name. A copy moved aside from its own name, whose place the cloud's version
// of it takes, is a new file as before.
TEST_F(ChangesIntoTasksTest, AConflictCopyRenamedToAnotherCopysNameIsRenamedUnlessItsPlaceIsRefilled)
{
    Known("e(冲突备份 2024-01-01 10：00：00).txt", "c1");
    Write("e(冲突备份 2024-01-01 10：00：09).txt", "123");
    Known("g(冲突备份 2024-01-01 10：00：00).log", "c2");
    Write("g(冲突备份 2024-01-01 10：00：00).log", "cloud");
    Write("g(冲突备份 2024-01-01 10：00：09).log", "1234");
    Notify({Change(FCHG_RNAME, "", "e(冲突备份 2024-01-01 10：00：00).txt", "",
                   "e(冲突备份 2024-01-01 10：00：09).txt"),
            Change(FCHG_RNAME, "", "g(冲突备份 2024-01-01 10：00：00).log", "",
                   "g(冲突备份 2024-01-01 10：00：09).log")});
    EXPECT_EQ(Tasks(),
              (std::vector<tagRowView>{{SER_FRENAMED, "/root/e(冲突备份 2024-01-01 10：00：00).txt",
                                        "/root/e(冲突备份 2024-01-01 10：00：09).txt", 3},
                                       {UPLOAD, "/root/g(冲突备份 2024-01-01 10：00：09).log", "", 4}}));
}

// b.txt renamed to e.txt and moved into sub at once, while another e.txt stands beside it: renamed first,
// it would meet that e.txt on the cloud and fail, and the move then take b.txt into sub under its old
// name. It is moved first and renamed there.
TEST_F(ChangesIntoTasksTest, ARenameAndMoveWhoseNewNameIsTakenInTheOldFolderMovesFirst)
{
    Known("b.txt", "c2");
    Known("e.txt", "c5");
    Write("e.txt", "1234");
    ASSERT_EQ(::mkdir((m_root + "/sub").c_str(), 0700), 0);
    Write("sub/e.txt", "12345");
    Notify({Change(FCHG_RNAME, "", "b.txt", "/sub", "e.txt")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{SER_FMOVED, "/root/b.txt", "/root/sub/b.txt", 4},
                                                {SER_FRENAMED, "/root/sub/b.txt", "/root/sub/e.txt", 5}}));
    std::vector<tagTaskTableRow> rows;
    m_db.Db().SelectAllTaskTable(rows);
    for (const tagTaskTableRow& row : rows)
        EXPECT_EQ(row.FILE_ID, "c2") << row.TYPE;
}

// e.txt renamed and moved into old as g.log here, while the cloud moved it into old itself: the cloud's
// row names its new place, and nothing stands at the rename's midway name. No step of it is taken for an
// empty file's (those are not synced): the rename was dropped so, and the move then kept the item's old
// name on the cloud while its commit recorded the new one.
TEST_F(ChangesIntoTasksTest, ARenameAndMoveOfAnItemTheCloudMovedMeanwhileIsNoEmptyFile)
{
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    SyncedFolder("old", "o1");
    Listed("/root/old/", "e.txt", "c1", "F", 7);
    InBase("/root/", "e.txt", "c1", "F", 7);
    InLocal("e.txt", "c1", "F", TASK_FINISHED, 7);
    Write("old/g.log", "1234567");
    Notify({Change(FCHG_RNAME, "", "e.txt", "/old", "g.log")});
    const std::vector<tagRowView> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[0].type, SER_FRENAMED);
    EXPECT_EQ(tasks[1].type, SER_FMOVED);
    EXPECT_EQ(tasks[1].newDir, "/root/old/g.log");
}

// Both ways blocked: b.txt renamed to e.txt and moved into sub, while an e.txt stands beside it and
// another b.txt in sub. Renamed first, the rename is refused and steps the file aside in the folder it
// left; moved first, likewise. It goes through a conflict-copy name free in both folders, and ends in
// sub as e.txt, one item all the way.
TEST_F(ChangesIntoTasksTest, ARenameAndMoveBlockedBothWaysGoesThroughANameFreeInBothFolders)
{
    Known("b.txt", "c2");
    Known("e.txt", "c5");
    Write("e.txt", "1234");
    ASSERT_EQ(::mkdir((m_root + "/sub").c_str(), 0700), 0);
    Write("sub/b.txt", "another b");
    Write("sub/e.txt", "12345");
    Notify({Change(FCHG_RNAME, "", "b.txt", "/sub", "e.txt")});
    const std::vector<std::pair<tagRowView, std::string>> tasks = TasksWithIds();
    ASSERT_EQ(tasks.size(), 3u);
    const std::string aside = tasks[0].first.newDir.substr(std::string("/root/").size());
    EXPECT_TRUE(IsConflictName(aside)) << aside;
    EXPECT_EQ(aside.rfind("e(", 0), 0u) << aside;
    const std::vector<std::tuple<int, std::string, std::string>> expected = {
        {SER_FRENAMED, "/root/b.txt", "/root/" + aside},
        {SER_FMOVED, "/root/" + aside, "/root/sub/" + aside},
        {SER_FRENAMED, "/root/sub/" + aside, "/root/sub/e.txt"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [view, id] = tasks[i];
        EXPECT_EQ(std::tuple(view.type, view.relDir, view.newDir), expected[i]) << i;
        EXPECT_EQ(id, "c2") << i;
    }
}

// The user made work, moved b.txt and the folder pics into it, then renamed work and deleted it: the
// tracker tells the moves into work and work's deletion. The cloud never gets work, and the moves would
// fail on it for good; b.txt and pics are gone with the folder and are deleted on the cloud. A move
// into another folder whose name begins alike (workx) is not one into work.
TEST_F(ChangesIntoTasksTest, AnItemMovedIntoAFolderDeletedLaterInTheBatchIsDeleted)
{
    ASSERT_NO_FATAL_FAILURE(SyncedFile("b.txt", "c2"));
    Known("c.txt", "c3");
    ASSERT_NO_FATAL_FAILURE(SyncedFolder("pics", "p1"));
    Notify({Change(FCHG_RNAME, "", "b.txt", "/work", "b.txt"),
            Change(DCHG_RNAME, "", "pics", "/work", "pics"),
            Change(FCHG_RNAME, "", "c.txt", "/workx", "c.txt"), Change(DCHG_DEL, "", "work", "", "")});
    EXPECT_EQ(TasksWithIds(), (std::vector<std::pair<tagRowView, std::string>>{
                                  {{SER_FDEL, "/root/b.txt", "", 4}, "c2"},
                                  {{SER_DDEL, "/root/pics", "", 0}, "p1"},
                                  {{SER_FMOVED, "/root/c.txt", "/root/workx/c.txt", 4}, "c3"}}));
}

// The user renamed g.log to f.txt; before the tracker told of it, a scan met the file at f.txt and
// uploaded it, and the user put another file at g.log, which went up as g.log's new version. The rename
// that comes now is older than both: carried out, it would take the cloud's g.log to f.txt. A rename
// that replaced a synced f.txt (the file there is not the one synced) still goes on. And a rename whose
// old name holds the cloud's file again (a download put it back) leaves it there: the renamed file goes
// up as one of its own.
TEST_F(ChangesIntoTasksTest, ARenameOntoAFileSyncedThereSinceIsDropped)
{
    SyncedHere("g.log", "c37", "another file");
    SyncedHere("f.txt", "c40", "the renamed file");
    Notify({Change(FCHG_RNAME, "", "g.log", "", "f.txt")});
    EXPECT_EQ(Tasks(), std::vector<tagRowView>{});

    ASSERT_EQ(::rename((m_root + "/g.log").c_str(), (m_root + "/f.txt").c_str()), 0);
    Write("f.txt", "the file g.log was, renamed over f.txt");
    Notify({Change(FCHG_RNAME, "", "g.log", "", "f.txt")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{SER_FRENAMED, "/root/g.log", "/root/f.txt", 38}}));

    // The other way round: the user renamed e.txt to h.txt, and a download has put the cloud's e.txt
    // back since. The rename would take that file from e.txt; h.txt goes up as a file of its own.
    SyncedHere("e.txt", "c50", "the cloud's e.txt");
    Write("h.txt", "the renamed e.txt, edited");
    Notify({Change(FCHG_RNAME, "", "e.txt", "", "h.txt")});
    EXPECT_EQ(Tasks().back(), (tagRowView{UPLOAD, "/root/h.txt", "", 25}));

    // A folder has no content to tell it by: one renamed over an empty synced folder goes on.
    ASSERT_EQ(::mkdir((m_root + "/docs").c_str(), 0700), 0);
    for (const auto& [name, id] : {std::pair{"old", "d1"}, std::pair{"docs", "d2"}}) {
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = "/root/";
        remote.REMOTE_TYPE = "D";
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = "/root/";
        local.LOCAL_TYPE = "D";
        local.SYNCSTATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    }
    Notify({Change(DCHG_RNAME, "", "old", "", "docs")});
    const std::vector<tagRowView> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[2].type, SER_DRENAMED);
    EXPECT_EQ(tasks[2].relDir + " -> " + tasks[2].newDir, "/root/old -> /root/docs");
}

// The user renamed d.bin to c.md, and g.log to d.bin right after; the tracker told the two in batches of
// their own, and a scan met g.log's file at d.bin in between, writing its size, time and digest into the
// row of d.bin, whose item is still c4 (and the base's row of c4 still at d.bin) until the first rename
// has run. That item is leaving d.bin: the file there is the one renamed onto the name, and its rename
// goes on. Dropped as a rename onto the item the base records there, the cloud kept g.log.
TEST_F(ChangesIntoTasksTest, ARenameOntoANameWhoseSyncedItemIsRenamedAwayGoesOn)
{
    SyncedHere("d.bin", "c4", "the first d.bin");
    SyncedHere("g.log", "c7", "the file renamed onto d.bin");
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "d.bin", "c4", "F", 15));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "g.log", "c7", "F", 27));
    ASSERT_EQ(::rename((m_root + "/d.bin").c_str(), (m_root + "/c.md").c_str()), 0);
    Notify({Change(FCHG_RNAME, "", "d.bin", "", "c.md")});

    ASSERT_EQ(::rename((m_root + "/g.log").c_str(), (m_root + "/d.bin").c_str()), 0);
    tagLocalRow scanned;
    scanned.LOCAL_RELPATH = "/root/";
    scanned.LOCAL_NAME = "d.bin";
    ASSERT_TRUE(m_db.Db().CLocalT::SelectByPathAndName(scanned));
    scanned.LOCAL_SIZE = GetFileSize64(m_root + "/d.bin");
    scanned.LOCAL_TIME = GetFileModifyTime(m_root + "/d.bin");
    scanned.MD5 = testsupport::Md5OfFile(m_root + "/d.bin");
    ASSERT_TRUE(m_db.Db().CLocalT::UpdateLocalTable(scanned));
    Notify({Change(FCHG_RNAME, "", "g.log", "", "d.bin")});

    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(), (std::vector<Task>{{{SER_FRENAMED, "/root/d.bin", "/root/c.md", 15}, "c4"},
                                                 {{SER_FRENAMED, "/root/g.log", "/root/d.bin", 27}, "c7"}}));
}

// A conflict moved d.bin aside to its copy's name and sent the copy up; another device renamed the copy
// to c.md on the cloud before the tracker told of the conflict's rename (the engine's rename of the
// folder around it moved the place the echo was awaited at), and the cloud's rename of it here has
// failed once since. The copy stands where the sync base records it: the rename told now is older than
// that sync, and uploaded once more it would reach the cloud twice. A file renamed onto a name whose
// base row is another item's, or whose bytes are not those the row records, still goes on.
TEST_F(ChangesIntoTasksTest, ARenameOntoAFileTheBaseRecordsThereSinceIsDropped)
{
    const std::string copy = "d(冲突备份 2026-12-15 19：32：30).bin";
    SyncedHere("d.bin", "c20", "the cloud's d.bin, downloaded after the conflict");
    Write(copy, "the copy the conflict kept");
    const std::string path = m_root + "/" + copy;
    Listed("/root/", "c.md", "c21", "F", GetFileSize64(path));
    InBase("/root/", copy, "c21", "F", GetFileSize64(path));
    tagLocalRow local;
    local.FILE_ID = "c21";
    local.LOCAL_NAME = copy;
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_TYPE = "F";
    local.LOCAL_SIZE = GetFileSize64(path);
    local.LOCAL_TIME = GetFileModifyTime(path);
    local.MD5 = testsupport::Md5OfFile(path);
    local.SYNCSTATE = TASK_FAILED;
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    Notify({Change(FCHG_RNAME, "", "d.bin", "", copy)});
    EXPECT_EQ(Tasks(), std::vector<tagRowView>{});

    Write(copy, "written over since the sync");
    Notify({Change(FCHG_RNAME, "", "d.bin", "", copy)});
    ASSERT_EQ(Tasks().size(), 1u);
    EXPECT_EQ(Tasks()[0].type, UPLOAD);
}

// Two synced files hold the same bytes with the same time (one a copy of the other). The user renamed
// one away, then renamed or moved the other onto its name; the tracker tells both in one batch. The file
// at that name now is the one its row describes by size, time and digest, yet the row's item left:
// neither rename is older than a sync of the place. The first takes its item to its new name, the second
// brings the other item there. Dropped, or the first made an upload, the cloud would keep the second
// item where the user took it from. The two may be told the other way round (the rename away folded with
// a later one is told at the later one's time): the rename away still goes first, with its own item.
TEST_F(ChangesIntoTasksTest, ARenameOntoANameAnotherRenameOfTheBatchLeftGoesOnForAFileAlike)
{
    struct tagCase
    {
        const char* what;
        std::string name; // the name left and taken again, at the top
        std::string left; // where its item went
        std::string from; // the sub-folder (or none) and name of the item brought onto it
        std::string fromName;
        int type;
        bool toldReversed;
    };
    const std::vector<tagCase> cases = {
        {"renamed in the folder", "g.log", "e.txt", "", "a.txt", SER_FRENAMED, false},
        {"moved from a folder below", "d.bin", "h.log", "docs", "d.bin", SER_FMOVED, false},
        {"renamed in the folder, told the other way round", "f.txt", "b.txt", "", "c.md", SER_FRENAMED, true},
    };
    ASSERT_EQ(::mkdir((m_root + "/docs").c_str(), 0700), 0);
    int n = 0;
    for (const tagCase& each : cases) {
        SCOPED_TRACE(each.what);
        const std::string leaving = "c" + std::to_string(++n), brought = "c" + std::to_string(++n);
        const std::string fromRel = each.from.empty() ? each.fromName : each.from + "/" + each.fromName;
        const std::string fromFolder = each.from.empty() ? "/root/" : "/root/" + each.from + "/";
        ASSERT_NO_FATAL_FAILURE(SyncedAlike(each.name, "/root/", each.name, leaving));
        ASSERT_NO_FATAL_FAILURE(SyncedAlike(fromRel, fromFolder, each.fromName, brought));
        ASSERT_EQ(::rename((m_root + "/" + each.name).c_str(), (m_root + "/" + each.left).c_str()), 0);
        ASSERT_EQ(::rename((m_root + "/" + fromRel).c_str(), (m_root + "/" + each.name).c_str()), 0);
        const size_t before = TasksWithIds().size();
        const TrackChange away = Change(FCHG_RNAME, "", each.name, "", each.left);
        const TrackChange onto = Change(FCHG_RNAME, each.from.empty() ? "" : "/" + each.from, each.fromName, "",
                                        each.name);
        Notify(each.toldReversed ? std::vector<TrackChange>{onto, away} : std::vector<TrackChange>{away, onto});

        const std::vector<std::pair<tagRowView, std::string>> all = TasksWithIds();
        const std::vector<std::pair<tagRowView, std::string>> made(all.begin() + static_cast<std::ptrdiff_t>(before),
                                                                   all.end());
        EXPECT_EQ(made, (std::vector<std::pair<tagRowView, std::string>>{
                            {{SER_FRENAMED, "/root/" + each.name, "/root/" + each.left, 14}, leaving},
                            {{each.type, fromFolder + each.fromName, "/root/" + each.name, 14}, brought}}));
    }
}

TEST_F(ChangesIntoTasksTest, RenameOfAFileTheCloudNeverGotUploadsTheNewName)
{
    tagLocalRow local;
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_NAME = "a.txt";
    local.LOCAL_TYPE = "F";
    local.LOCAL_SIZE = 3;
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    Write("b.txt", "123");
    // Made and renamed or moved before anything knew it: the new place is uploaded.
    ASSERT_EQ(::mkdir((m_root + "/sub").c_str(), 0700), 0);
    Write("y.txt", "12345");
    Write("sub/p.txt", "123456");
    Notify({Change(FCHG_RNAME, "", "a.txt", "", "b.txt"), Change(FCHG_RNAME, "", "x.txt", "", "y.txt"),
            Change(FCHG_RNAME, "", "p.txt", "/sub", "p.txt"),
            Change(FCHG_RNAME, "", "gone.txt", "", "gone2.txt")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{UPLOAD, "/root/b.txt", "", 3},
                                                {UPLOAD, "/root/y.txt", "", 5},
                                                {UPLOAD, "/root/sub/p.txt", "", 6}}));
}

// The user renamed g.log to f.txt; before the tracker told of it, a scan met the file at f.txt and
// uploaded it as new. Nothing stands at g.log, which the tables still record as the cloud's item: the
// rename is dropped, and the binding is scanned again, whose comparison deletes that item on the cloud.
TEST_F(ChangesIntoTasksTest, ARenameOntoAFileSyncedThereSinceFromANameLeftEmptyHasTheBindingScannedAgain)
{
    ASSERT_NO_FATAL_FAILURE(SyncedFile("g.log", "c37"));
    SyncedHere("f.txt", "c40", "the renamed file");
    Notify({Change(FCHG_RNAME, "", "g.log", "", "f.txt")});
    EXPECT_EQ(Tasks(), std::vector<tagRowView>{});
    const std::vector<std::string> scanned = m_thread.BindIds();
    EXPECT_TRUE(std::find(scanned.begin(), scanned.end(), "root") != scanned.end());
}

// A file the cloud never knew was moved into the synced folder docs, and docs renamed to old at once:
// the tracker tells the move at the folder's old name, then the folder's rename (a cloud rename, which
// walks nothing). Nothing stands where the move was told, and no task can follow the file: the binding
// is scanned again (its comparison uploads old/e.txt), and nothing is taken for an empty file.
TEST_F(ChangesIntoTasksTest, AFileToldWhereNothingStandsAnyMoreHasTheBindingScannedAgain)
{
    Listed("/root/", "docs", "d4", "D", 0);
    tagLocalRow docs;
    docs.FILE_ID = "d4";
    docs.LOCAL_RELPATH = "/root/";
    docs.LOCAL_NAME = "docs";
    docs.LOCAL_TYPE = "D";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(docs));
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    Write("old/e.txt", "moved in");
    Notify(
        {Change(FCHG_RNAME, "/work", "a.txt", "/docs", "e.txt"), Change(DCHG_RNAME, "", "docs", "", "old")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{SER_DRENAMED, "/root/docs", "/root/old", 0}}));
    const std::vector<std::string> scanned = m_thread.BindIds();
    EXPECT_TRUE(std::find(scanned.begin(), scanned.end(), "root") != scanned.end());
    EXPECT_EQ(std::count(g_notices.begin(), g_notices.end(), TANSYI_NOTIFY_LOCAL_CHANGE), 0)
        << "no empty file was told of";
}

// The user moved g.log into pics and renamed pics to work at once; the engine had meanwhile put the
// cloud's g.log back at its old place, so the move is told as the file made at pics/c.md, then the
// folder's rename. Nothing stands where the creation was told: the binding is scanned again (its
// comparison uploads work/c.md), and nothing is taken for an empty file.
TEST_F(ChangesIntoTasksTest, AFileToldMadeInAFolderRenamedSinceHasTheBindingScannedAgain)
{
    SyncedFolder("pics", "d5");
    ASSERT_EQ(::mkdir((m_root + "/work").c_str(), 0700), 0);
    Write("work/c.md", "moved in");
    Notify({Change(FCHG_NEW, "", "", "/pics", "c.md"), Change(DCHG_RNAME, "", "pics", "", "work")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{SER_DRENAMED, "/root/pics", "/root/work", 0}}));
    const std::vector<std::string> scanned = m_thread.BindIds();
    EXPECT_TRUE(std::find(scanned.begin(), scanned.end(), "root") != scanned.end());
    EXPECT_EQ(std::count(g_notices.begin(), g_notices.end(), TANSYI_NOTIFY_LOCAL_CHANGE), 0)
        << "no empty file was told of";
}

// The user edited pics/b.txt, synced there, and renamed pics to work (or the file to c.txt) just after
// the tracker cut the batch that tells the edit: the rename comes in a later batch. Nothing stands where
// the edit was told, and no task can follow it: the binding is scanned again (its comparison sends the
// edit up where the file stands). Dropped, the edit was lost: the rename carried the cloud's item as it
// was, and no change told of the edit again.
TEST_F(ChangesIntoTasksTest, AnEditToldWhereNothingStandsAnyMoreHasTheBindingScannedAgain)
{
    SyncedFolder("pics", "d6");
    ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
    ASSERT_NO_FATAL_FAILURE(SyncedHere("b.txt", "f6", "synced", "pics/"));
    for (const auto& [what, type, to] :
         {std::tuple{"its folder renamed", FCHG_MOD3, "work/b.txt"},
          std::tuple{"renamed, told as written anew", FCHG_MOD1, "pics/c.txt"}}) {
        SCOPED_TRACE(what);
        const auto scans = [&] {
            const std::vector<std::string> scanned = m_thread.BindIds();
            return std::count(scanned.begin(), scanned.end(), "root");
        };
        const auto before = scans();
        std::filesystem::create_directories(m_root + "/work");
        std::filesystem::rename(m_root + "/pics/b.txt", m_root + "/" + to);
        Write(to, "edited here, then renamed");
        Notify({Change(type, "/pics", "b.txt", "", "")});
        EXPECT_EQ(Tasks(), std::vector<tagRowView>{});
        EXPECT_EQ(scans(), before + 1);
        std::filesystem::rename(m_root + "/" + to, m_root + "/pics/b.txt");
    }
}

TEST_F(ChangesIntoTasksTest, NewFolderIsWalked)
{
    ASSERT_EQ(::mkdir((m_root + "/d").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_root + "/d/e").c_str(), 0700), 0);
    Write("d/one.txt", "1");
    Write("d/e/two.txt", "22");
    Notify({Change(DCHG_NEW, "", "", "", "d")});
    std::vector<tagRowView> tasks = Tasks();
    std::sort(tasks.begin(), tasks.end(),
              [](const tagRowView& a, const tagRowView& b) { return a.relDir < b.relDir; });
    EXPECT_EQ(tasks, (std::vector<tagRowView>{{SER_DCREATE, "/root/d", "", 0},
                                              {SER_DCREATE, "/root/d/e", "", 0},
                                              {UPLOAD, "/root/d/e/two.txt", "", 2},
                                              {UPLOAD, "/root/d/one.txt", "", 1}}));
}

TEST_F(ChangesIntoTasksTest, AFolderMadeAndRenamedBeforeTheCloudKnewItIsMadeAtItsNewPlace)
{
    // The cloud knows "known", which is renamed as it is; "d" was made and renamed to "e" at once (its
    // creation comes first and finds it gone), and "p" moved into "e" under a new name. "x" was renamed
    // to "there", which the cloud holds already (a folder it made there met this one): nothing is made.
    for (const auto& [name, id] : {std::pair{"known", "k1"}, std::pair{"there", "t1"}}) {
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = "/root/";
        remote.REMOTE_TYPE = "D";
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
    }
    for (const char* folder : {"/known2", "/e", "/e/q", "/e/q2", "/there"})
        ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);
    Write("e/one.txt", "1");
    Write("there/two.txt", "22");
    Notify({Change(DCHG_RNAME, "", "known", "", "known2"), Change(DCHG_NEW, "", "", "", "d"),
            Change(DCHG_RNAME, "", "d", "", "e"), Change(DCHG_RNAME, "", "p", "/e", "q2"),
            Change(DCHG_RNAME, "", "x", "", "there")});
    std::vector<tagRowView> tasks = Tasks();
    std::sort(tasks.begin(), tasks.end(),
              [](const tagRowView& a, const tagRowView& b) { return a.relDir < b.relDir; });
    // The walk of e makes q2 as well; the runner drops the second of two equal rows.
    EXPECT_EQ(tasks, (std::vector<tagRowView>{{SER_DCREATE, "/root/e", "", 0},
                                              {UPLOAD, "/root/e/one.txt", "", 1},
                                              {SER_DCREATE, "/root/e/q", "", 0},
                                              {SER_DCREATE, "/root/e/q2", "", 0},
                                              {SER_DRENAMED, "/root/known", "/root/known2", 0}}));
}

// Folders renamed inside a folder stepped aside under a conflict name: the name that marks a folder's copy
// is its parent's, not theirs. The folder the cloud knows is renamed; the one made and renamed at once is
// made at its new place with what it holds. Taken for copies stepping aside, both were dropped, and the
// folder made here stood without a cloud item for good.
TEST_F(ChangesIntoTasksTest, AFolderRenamedInsideAFoldersConflictCopyIsRenamedOrMade)
{
    const std::string copy = "old_conflict_20240101100000";
    Listed("/root/", copy, "c1", "D", 0);
    Listed("/root/" + copy + "/", "docs", "d1", "D", 0);
    for (const std::string folder : {"", "/box", "/work"})
        ASSERT_EQ(::mkdir((m_root + "/" + copy + folder).c_str(), 0700), 0);
    Write(copy + "/work/b.txt", "12");
    Notify({Change(DCHG_RNAME, "/" + copy, "docs", "/" + copy, "box"),
            Change(DCHG_RNAME, "/" + copy, "pics", "/" + copy, "work")});
    std::vector<tagRowView> tasks = Tasks();
    std::sort(tasks.begin(), tasks.end(),
              [](const tagRowView& a, const tagRowView& b) { return a.relDir < b.relDir; });
    const std::string root = "/root/" + copy;
    EXPECT_EQ(tasks, (std::vector<tagRowView>{{SER_DRENAMED, root + "/docs", root + "/box", 0},
                                              {SER_DCREATE, root + "/work", "", 0},
                                              {UPLOAD, root + "/work/b.txt", "", 2}}));
}

// The user renamed docs, holding the folder pics, to pics; the cloud deleted docs (its rows here went
// with the engine's deletion of a folder it found gone) and made a folder pics, which came down onto the
// renamed one before the rename was told. The rename names no item the cloud knows and makes no task,
// and no change tells of what the folder holds: the binding is scanned again, whose comparison sends
// pics/pics up. Without it, pics/pics stood here alone for good.
TEST_F(ChangesIntoTasksTest, AFolderRenamedOntoOneTheCloudMadeThereHasTheBindingScannedAgain)
{
    Listed("/root/", "pics", "p7", "D", 0);
    ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_root + "/pics/pics").c_str(), 0700), 0);
    Notify({Change(DCHG_RNAME, "", "docs", "", "pics")});
    EXPECT_EQ(Tasks(), std::vector<tagRowView>{});
    const std::vector<std::string> scanned = m_thread.BindIds();
    EXPECT_TRUE(std::find(scanned.begin(), scanned.end(), "root") != scanned.end());
}

TEST_F(ChangesIntoTasksTest, AnItemInAFolderRenamedHereIsFoundByItsOldPlaceUntilTheRenameReachesTheCloud)
{
    // The cloud lists docs/work/a.txt; docs was renamed here to old, and then old/work/a.txt deleted and
    // old/work deleted, all before the folder's rename reached the cloud.
    for (const auto& [path, name, id, type] :
         {std::tuple{"/root/", "docs", "d1", "D"}, std::tuple{"/root/docs/", "work", "w1", "D"},
          std::tuple{"/root/docs/work/", "a.txt", "a1", "F"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed(path, name, id, type));
        ASSERT_NO_FATAL_FAILURE(InBase(path, name, id, type));
    }
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    Notify({Change(DCHG_RNAME, "", "docs", "", "old"), Change(FCHG_DEL, "/old/work", "a.txt", "", ""),
            Change(DCHG_DEL, "/old", "work", "", "")});
    EXPECT_EQ(TasksWithIds(), (std::vector<std::pair<tagRowView, std::string>>{
                                  {{SER_DRENAMED, "/root/docs", "/root/old", 0}, "d1"},
                                  {{SER_FDEL, "/root/old/work/a.txt", "", 4}, "a1"},
                                  {{SER_DDEL, "/root/old/work", "", 0}, "w1"}}));
}

// An item renamed here to old/d.bin long ago went on to old/old/d.bin and was deleted; the old rename
// task still names old/d.bin. docs, holding the synced d.bin, was then renamed here to old and
// its d.bin deleted, before the folder's rename reached the cloud. The deletion is of the d.bin the
// rename brings: credited to the item of the old task, the cloud lists no such item and nothing went up.
TEST_F(ChangesIntoTasksTest, AnItemAFolderRenameBringsIsFoundBeforeAnEndedTaskOfItsPlace)
{
    for (const auto& [path, name, id, type] :
         {std::tuple{"/root/", "docs", "d1", "D"}, std::tuple{"/root/docs/", "d.bin", "new74", "F"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed(path, name, id, type));
        ASSERT_NO_FATAL_FAILURE(InBase(path, name, id, type));
    }
    tagTaskTableRow renamed;
    renamed.TYPE = SER_FRENAMED;
    renamed.STATE = TASK_FINISHED;
    renamed.REL_DIR = "/root/old/b.txt";
    renamed.NEW_DIR = "/root/old/d.bin";
    renamed.FILE_ID = "gone35";
    ASSERT_TRUE(m_db.Db().InsertTaskTable(renamed));
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);

    Notify({Change(DCHG_RNAME, "", "docs", "", "old"), Change(FCHG_DEL, "/old", "d.bin", "", "")});
    const auto tasks = TasksWithIds();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks[1],
              (std::pair<tagRowView, std::string>{{SER_DRENAMED, "/root/docs", "/root/old", 0}, "d1"}));
    EXPECT_EQ(tasks[2], (std::pair<tagRowView, std::string>{{SER_FDEL, "/root/old/d.bin", "", 4}, "new74"}));
}

// docs was renamed here to old while another device wrote docs/f.txt on the cloud, and the user made a
// file of that name in old and renamed it to c.md, all before the folder's rename reached the cloud.
// The cloud's f.txt was never synced here: the rename is of the user's own file, which goes up as new
// (taken for the cloud's item, the cloud's file would be renamed and then written over). A file this
// side synced in docs is still found by its old place.
TEST_F(ChangesIntoTasksTest, AFileTheCloudWroteInAFolderRenamedHereIsNotTheUsersFileOfThatName)
{
    ASSERT_NO_FATAL_FAILURE(Listed("/root/", "docs", "d1", "D"));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "docs", "d1", "D"));
    ASSERT_NO_FATAL_FAILURE(Listed("/root/docs/", "f.txt", "c26", "F"));
    ASSERT_NO_FATAL_FAILURE(Listed("/root/docs/", "g.log", "c27", "F"));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/docs/", "g.log", "c27", "F"));
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    Write("old/c.md", "the user's own");
    Write("old/h.log", "1234");
    Notify({Change(DCHG_RNAME, "", "docs", "", "old")});
    Notify({Change(FCHG_RNAME, "/old", "f.txt", "/old", "c.md"),
            Change(FCHG_RNAME, "/old", "g.log", "/old", "h.log")});
    EXPECT_EQ(TasksWithIds(), (std::vector<std::pair<tagRowView, std::string>>{
                                  {{SER_DRENAMED, "/root/docs", "/root/old", 0}, "d1"},
                                  {{UPLOAD, "/root/old/c.md", "", 14}, ""},
                                  {{SER_FRENAMED, "/root/old/g.log", "/root/old/h.log", 4}, "c27"}}));
}

TEST_F(ChangesIntoTasksTest, WhatWasMadeInAFolderBeforeItsRenameGoesUpAfterTheRename)
{
    // The cloud knows work and docsx; a folder with a file, and a file, were made in work here, and work
    // was renamed to docs, all before the tracker told: the creations are told at their new places,
    // before the rename. The cloud has docs only once the rename has run. A file made in docsx, a
    // folder the rename does not bring, keeps its turn.
    ASSERT_NO_FATAL_FAILURE(SyncedFolder("work", "w1"));
    ASSERT_NO_FATAL_FAILURE(SyncedFolder("docsx", "x1"));
    for (const char* folder : {"/docs", "/docs/inner", "/docsx"})
        ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);
    Write("docs/inner/a.txt", "1");
    Write("docs/b.txt", "22");
    Write("docsx/c.txt", "333");
    Notify({Change(DCHG_NEW, "", "", "/docs", "inner"), Change(FCHG_NEW, "", "", "/docsx", "c.txt"),
            Change(FCHG_NEW, "", "", "/docs", "b.txt"), Change(DCHG_RNAME, "", "work", "", "docs")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{UPLOAD, "/root/docsx/c.txt", "", 3},
                                                {SER_DRENAMED, "/root/work", "/root/docs", 0},
                                                {SER_DCREATE, "/root/docs/inner", "", 0},
                                                {UPLOAD, "/root/docs/inner/a.txt", "", 1},
                                                {UPLOAD, "/root/docs/b.txt", "", 2}}));
}

// The cloud knows work with the folder sub and the files a.txt and b.txt in it. Here sub was renamed to
// old, a.txt to c.md and b.txt moved out to the top, and then work renamed to docs, all before the
// tracker told: the renames inside are told at the folder's new place, before the folder's rename (or
// the folder was renamed, then its items, then the folder again: the chain is told at its last step).
// The cloud has docs only once the folder's rename has run. Handled first, no item the cloud knows is
// found at docs/sub, and a new folder docs/old was made beside the cloud's sub.
TEST_F(ChangesIntoTasksTest, WhatWasRenamedInAFolderBeforeItsRenameIsRenamedAfterTheRename)
{
    for (const auto& [path, name, id, type] :
         {std::tuple{"/root/", "work", "w1", "D"}, std::tuple{"/root/work/", "sub", "s1", "D"},
          std::tuple{"/root/work/", "a.txt", "a1", "F"}, std::tuple{"/root/work/", "b.txt", "b1", "F"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed(path, name, id, type));
        ASSERT_NO_FATAL_FAILURE(InBase(path, name, id, type));
    }
    for (const char* folder : {"/docs", "/docs/old"})
        ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);
    Write("docs/c.md", "1234");
    Write("b.txt", "5678");
    Notify({Change(DCHG_RNAME, "/docs", "sub", "/docs", "old"),
            Change(FCHG_RNAME, "/docs", "a.txt", "/docs", "c.md"),
            Change(FCHG_RNAME, "/docs", "b.txt", "", "b.txt"), Change(DCHG_RNAME, "", "work", "", "docs")});
    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(),
              (std::vector<Task>{{{SER_DRENAMED, "/root/work", "/root/docs", 0}, "w1"},
                                 {{SER_DRENAMED, "/root/docs/sub", "/root/docs/old", 0}, "s1"},
                                 {{SER_FRENAMED, "/root/docs/a.txt", "/root/docs/c.md", 4}, "a1"},
                                 {{SER_FMOVED, "/root/docs/b.txt", "/root/b.txt", 4}, "b1"}}));
}

// The cloud knows pics holding f.txt, and docs holding g.log, as the last sync left them. Here f.txt was
// touched and g.log written, and then pics renamed to old and docs to work, all before the tracker told:
// each edit is told where the file is now, before its folder's rename, keeping its earlier turn. Handled
// first, the cloud lists nothing at old/f.txt, and the file went up as a new one beside the item the
// rename carries there (a deletion of that item then took the file here, and the new one stayed on the
// cloud alone). After the rename, the file as synced goes with its folder; the one written since goes up.
TEST_F(ChangesIntoTasksTest, AnEditInAFolderBeforeItsRenameIsHandledAfterTheRename)
{
    for (const auto& [folder, renamed, file, content] :
         {std::tuple{"pics", "old", "f.txt", "as synced"}, std::tuple{"docs", "work", "g.log", "synced"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed("/root/", folder, std::string(folder) + "1", "D"));
        ASSERT_NO_FATAL_FAILURE(InBase("/root/", folder, std::string(folder) + "1", "D"));
        ASSERT_EQ(::mkdir((m_root + "/" + renamed).c_str(), 0700), 0);
        const std::string rel = std::string(renamed) + "/" + file;
        Write(rel, content);
        const std::string at = "/root/" + std::string(folder) + "/";
        ASSERT_NO_FATAL_FAILURE(Listed(at, file, std::string(file) + "1", "F"));
        tagBaseRow base;
        base.FILE_ID = std::string(file) + "1";
        base.BASE_NAME = file;
        base.BASE_RELPATH = at;
        base.BASE_TYPE = "F";
        base.BASE_SIZE = GetFileSize64(m_root + "/" + rel);
        base.BASE_TIME = GetFileModifyTime(m_root + "/" + rel);
        ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    }
    Write("work/g.log", "written since the sync");
    Notify({Change(FCHG_MOD3, "/old", "f.txt", "", ""), Change(FCHG_MOD3, "/work", "g.log", "", ""),
            Change(DCHG_RNAME, "", "pics", "", "old"), Change(DCHG_RNAME, "", "docs", "", "work")});
    EXPECT_EQ(Tasks(), (std::vector<tagRowView>{{SER_DRENAMED, "/root/pics", "/root/old", 0},
                                                {SER_DRENAMED, "/root/docs", "/root/work", 0},
                                                {UPLOAD, "/root/work/g.log", "", 22}}));
}

// The cloud knows pics holding a.txt and the folder sub. Here a.txt was renamed to f.txt and sub to
// old, pics renamed to work, and then f.txt and old deleted, all before the tracker told: each item is
// told deleted under its first name at the folder's new place, before the folder's rename (then under
// its last name too, where the cloud never had it). Handled first, the deletions named nothing the cloud
// knows and were dropped, and the rename carried both items up to the cloud's work. After the rename,
// they are the items it brings.
TEST_F(ChangesIntoTasksTest, WhatWasRenamedAndDeletedInAFolderBeforeItsRenameIsDeletedAfterTheRename)
{
    for (const auto& [path, name, id, type] :
         {std::tuple{"/root/", "pics", "p1", "D"}, std::tuple{"/root/pics/", "a.txt", "a1", "F"},
          std::tuple{"/root/pics/", "sub", "s1", "D"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed(path, name, id, type));
        ASSERT_NO_FATAL_FAILURE(InBase(path, name, id, type));
    }
    ASSERT_EQ(::mkdir((m_root + "/work").c_str(), 0700), 0);
    Notify({Change(FCHG_DEL, "/work", "a.txt", "", ""), Change(DCHG_DEL, "/work", "sub", "", ""),
            Change(DCHG_RNAME, "", "pics", "", "work"), Change(FCHG_DEL, "/work", "f.txt", "", ""),
            Change(DCHG_DEL, "/work", "old", "", "")});
    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(), (std::vector<Task>{{{SER_DRENAMED, "/root/pics", "/root/work", 0}, "p1"},
                                                 {{SER_FDEL, "/root/work/a.txt", "", 4}, "a1"},
                                                 {{SER_DDEL, "/root/work/sub", "", 0}, "s1"}}));
}

// The cloud knows pics and other, each holding an x.txt. Here pics/x.txt was deleted, pics renamed to
// old and other to pics, all before the tracker told. The deletion is told at the folder's old place,
// which the second rename fills again: it is of pics's own x.txt, and goes first, while the tables hold
// that item there. Put after the second rename, it is judged where that rename brings other's x.txt,
// and was dropped: the deleted file stayed on the cloud.
TEST_F(ChangesIntoTasksTest, ADeletionAtAFoldersOldPlaceKeepsItsTurnBeforeARenameRefillingThePlace)
{
    for (const auto& [path, name, id, type] :
         {std::tuple{"/root/", "pics", "p1", "D"}, std::tuple{"/root/", "other", "o1", "D"},
          std::tuple{"/root/pics/", "x.txt", "x1", "F"}, std::tuple{"/root/other/", "x.txt", "x2", "F"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed(path, name, id, type));
        ASSERT_NO_FATAL_FAILURE(InBase(path, name, id, type));
    }
    for (const char* folder : {"/old", "/pics"})
        ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);
    Write("pics/x.txt", "1234");
    Notify({Change(FCHG_DEL, "/pics", "x.txt", "", ""), Change(DCHG_RNAME, "", "pics", "", "old"),
            Change(DCHG_RNAME, "", "other", "", "pics")});
    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(), (std::vector<Task>{{{SER_FDEL, "/root/pics/x.txt", "", 4}, "x1"},
                                                 {{SER_DRENAMED, "/root/pics", "/root/old", 0}, "p1"},
                                                 {{SER_DRENAMED, "/root/other", "/root/pics", 0}, "o1"}}));
}

TEST_F(ChangesIntoTasksTest, ADeletionToldAfterTheEngineRenamedItsFolderFollowsTheFolder)
{
    // The cloud renamed pics to old; the user had deleted pics/g.log and pics/sub just before the engine
    // carried the rename out here, and the tracker tells of the deletions only now.
    for (const auto& [path, name, id, type] :
         {std::tuple{"/root/", "old", "d1", "D"}, std::tuple{"/root/old/", "g.log", "g1", "F"},
          std::tuple{"/root/old/", "sub", "s1", "D"}}) {
        ASSERT_NO_FATAL_FAILURE(Listed(path, name, id, type));
        ASSERT_NO_FATAL_FAILURE(InBase(path, name, id, type));
    }
    ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/pics", "/root/old", "d1"));
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    const std::vector<TrackChange> deletions = {Change(FCHG_DEL, "/pics", "g.log", "", ""),
                                                Change(DCHG_DEL, "/pics", "sub", "", "")};
    const tagRowView rename{DRENAMED, "/root/pics", "/root/old", 0};

    // Items that stand at the new place were not deleted there: the deletions were of items of a folder
    // made again under the old name.
    ASSERT_EQ(::mkdir((m_root + "/old/sub").c_str(), 0700), 0);
    Write("old/g.log", "kept");
    Notify(deletions);
    EXPECT_EQ(Tasks(), std::vector<tagRowView>{rename});

    // A folder made under the old name since does not hold the deleted items back.
    ASSERT_EQ(::rmdir((m_root + "/old/sub").c_str()), 0);
    ASSERT_EQ(::unlink((m_root + "/old/g.log").c_str()), 0);
    ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
    Notify(deletions);
    EXPECT_EQ(Tasks(),
              (std::vector<tagRowView>{
                  rename, {SER_FDEL, "/root/old/g.log", "", 4}, {SER_DDEL, "/root/old/sub", "", 0}}));
}

TEST_F(ChangesIntoTasksTest, ADeletionFollowsTheEnginesFolderRenameOnlyWhileTheFolderStaysThere)
{
    // The engine renamed work to pics for the cloud; the user renamed it back to work since, which the
    // cloud holds too. Both sides hold another folder pics now, whose a.txt the user has renamed to
    // b.txt, told after the deletion of work/a.txt. That deletion is not of pics/a.txt.
    ASSERT_NO_FATAL_FAILURE(SyncedFolder("work", "d1"));
    ASSERT_NO_FATAL_FAILURE(SyncedFolder("pics", "d2"));
    ASSERT_NO_FATAL_FAILURE(Listed("/root/pics/", "a.txt", "n1", "F"));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/pics/", "a.txt", "n1", "F"));
    ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/work", "/root/pics", "d1"));
    for (const char* folder : {"/work", "/pics"})
        ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);
    Write("pics/b.txt", "1234");

    Notify({Change(FCHG_DEL, "/work", "a.txt", "", "")});
    for (const auto& [task, id] : TasksWithIds()) {
        EXPECT_NE(id, "n1") << task;
        EXPECT_NE(task.relDir, "/root/pics/a.txt") << task;
    }
}

TEST_F(ChangesIntoTasksTest, AFolderMadeUnderANameAnotherFolderWasRenamedAwayFromIsNew)
{
    // The engine renamed pics to old for the cloud, and later old to docs, where both sides hold it now.
    // The user then made a new folder old and renamed it to work before the tracker told of it.
    ASSERT_NO_FATAL_FAILURE(SyncedFolder("docs", "d1"));
    ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/pics", "/root/old", "d1"));
    ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/old", "/root/docs", "d1"));
    for (const char* folder : {"/docs", "/work"})
        ASSERT_EQ(::mkdir((m_root + folder).c_str(), 0700), 0);

    Notify({Change(DCHG_NEW, "", "", "", "old"), Change(DCHG_RNAME, "", "old", "", "work")});
    std::vector<std::pair<tagRowView, std::string>> tasks = TasksWithIds();
    std::erase_if(tasks, [](const auto& task) { return task.first.type == DRENAMED; });
    EXPECT_EQ(tasks,
              (std::vector<std::pair<tagRowView, std::string>>{{{SER_DCREATE, "/root/work", "", 0}, ""}}))
        << "docs stays where both sides hold it";
}

TEST_F(ChangesIntoTasksTest, AFolderMadeUnderANameWhoseFolderWasDeletedSinceIsNew)
{
    // The engine renamed docs to old for the cloud long ago; old was deleted since on both sides (the
    // sync base kept a row of it). The user then made a new folder old and renamed it to docs before the
    // tracker told of it: its creation found nothing and is not told, and the rename is of a folder the
    // cloud never knew.
    ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/docs", "/root/old", "d1"));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "docs", "d1", "D", 0));
    ASSERT_EQ(::mkdir((m_root + "/docs").c_str(), 0700), 0);

    Notify({Change(DCHG_RNAME, "", "old", "", "docs")});
    std::vector<std::pair<tagRowView, std::string>> tasks = TasksWithIds();
    std::erase_if(tasks, [](const auto& task) { return task.first.type == DRENAMED; });
    EXPECT_EQ(tasks,
              (std::vector<std::pair<tagRowView, std::string>>{{{SER_DCREATE, "/root/docs", "", 0}, ""}}));
}

TEST_F(ChangesIntoTasksTest, NothingWhilePausedOrJustDownloaded)
{
    Write("a.txt", "12345");
    tagTaskTableRow download;
    download.TYPE = DOWNLOAD;
    download.STATE = TASK_FINISHED;
    download.REL_DIR = "/root/a.txt";
    download.END_TIME = static_cast<int64_t>(std::time(nullptr)) - 1;
    ASSERT_TRUE(m_db.Db().InsertTaskTable(download));
    // The engine's own download finishing is no change to upload.
    Notify({Change(FCHG_MOD3, "", "a.txt", "", "")});
    EXPECT_EQ(Tasks().size(), 1u);

    download.END_TIME -= 10;
    ASSERT_TRUE(m_db.Db().UpdateTaskTable(download));
    m_thread.OnPauseSync(TheApp().NewActiveSyncTimeStamp());
    ASSERT_TRUE(CTansyiEventProcesser::IsPauseSync());
    Notify({Change(FCHG_NEW, "", "", "", "a.txt")});
    EXPECT_EQ(Tasks().size(), 1u);
    m_thread.OnResumeSync(TheApp().NewActiveSyncTimeStamp());
    m_thread.OnStopSync(); // the resume's scan thread
    Notify({Change(FCHG_NEW, "", "", "", "a.txt")});
    EXPECT_EQ(Tasks().size(), 2u);
}

// Right after a download, a change whose bytes are the download's is its echo; a save with other
// bytes is the user's and goes up.
TEST_F(ChangesIntoTasksTest, ASaveRightAfterADownloadIsNoEcho)
{
    ASSERT_NO_FATAL_FAILURE(JustDownloaded("a.txt", "c1"));

    Notify({Change(FCHG_MOD3, "", "a.txt", "", "")});
    EXPECT_EQ(Tasks().size(), 1u) << "the download's own bytes";

    Write("a.txt", "saved by the user");
    Notify({Change(FCHG_MOD3, "", "a.txt", "", "")});
    const std::vector<tagRowView> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks.back().relDir, "/root/a.txt");
}

// The user deleted a.txt; before the tracker told it, the engine downloaded the cloud's a.txt there again,
// and the user saved over that at once. The batch tells the deletion and the new file: the file's
// upload is no echo of the download (its bytes are the user's), also when the deletion queued before it
// has marked the item's row as waiting. Taken for the echo, the save stayed here alone.
TEST_F(ChangesIntoTasksTest, ASaveOverADownloadToldAfterAnOlderDeletionGoesUp)
{
    ASSERT_NO_FATAL_FAILURE(Known("a.txt", "c1"));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "a.txt", "c1", "F"));
    ASSERT_NO_FATAL_FAILURE(JustDownloaded("a.txt", "c1"));
    Write("a.txt", "downloaded, then saved by the user");
    Notify({Change(FCHG_DEL, "", "a.txt", "", ""), Change(FCHG_NEW, "", "", "", "a.txt")});
    std::vector<int> kinds;
    for (const tagRowView& row : Tasks())
        if (row.relDir == "/root/a.txt")
            kinds.push_back(row.type);
    EXPECT_EQ(kinds, (std::vector<int>{DOWNLOAD, SER_FDEL, UPLOAD}));
}

// The cloud deleted a file just downloaded and the engine deleted it here: a file the user makes under
// its name at once is no echo of the download, whose file and record are gone.
TEST_F(ChangesIntoTasksTest, AFileMadeRightAfterTheEngineDeletedTheDownloadedOneGoesUp)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    tagTaskTableRow download;
    download.TYPE = DOWNLOAD;
    download.STATE = TASK_FINISHED;
    download.REL_DIR = "/root/a.txt";
    download.END_TIME = now;
    ASSERT_TRUE(m_db.Db().InsertTaskTable(download));
    tagTaskTableRow deletion = download;
    deletion.TYPE = FDEL;
    ASSERT_TRUE(m_db.Db().InsertTaskTable(deletion));

    Write("a.txt", "made by the user");
    Notify({Change(FCHG_NEW, "", "", "", "a.txt")});
    const std::vector<tagRowView> tasks = Tasks();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks.back(), (tagRowView{UPLOAD, "/root/a.txt", "", 16}));
}

// a.txt is deleted here, and the deletion is handled only once the cloud's item c1 has another name
// on the cloud, c.md. When the engine has meanwhile downloaded it to c.md, the deletion is older than
// the item's place here and is dropped, also when the user has edited it there since (its upload still
// to run); when the user renamed x.txt to a.txt and the rename has not reached the cloud yet, the
// deletion of a.txt is the item's and goes up, also when a file stands at x.txt again.
TEST_F(ChangesIntoTasksTest, ADeletionOfAnItemTheEngineHasSincePutElsewhereIsDropped)
{
    struct Case
    {
        const char* what;
        int movedType;
        int movedState;
        const char* movedFrom;
        const char* place; // where the cloud, the base and the local table hold c1
        int localState;
        bool onDisk;
        int pendingThere; // a task still to run at the item's place (0: none)
        bool deleted;
    };
    for (const Case& c : {
             Case{"downloaded after the cloud's rename", FMOVED, TASK_FINISHED, "/root/pics/a.txt", "c.md",
                  TASK_FINISHED, true, 0, false},
             Case{"downloaded after the cloud's rename, then edited there", FMOVED, TASK_FINISHED,
                  "/root/pics/a.txt", "c.md", TASK_WAITING, true, INCUPLOAD, false},
             Case{"renamed here, rename pending", SER_FRENAMED, TASK_WAITING, "/root/x.txt", "x.txt",
                  TASK_WAITING, false, 0, true},
             Case{"renamed here, rename pending, a file at its old name again", SER_FRENAMED, TASK_WAITING,
                  "/root/x.txt", "x.txt", TASK_WAITING, true, 0, true},
         }) {
        SCOPED_TRACE(c.what);
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        ::unlink((m_root + "/c.md").c_str());
        ::unlink((m_root + "/x.txt").c_str());
        ASSERT_NO_FATAL_FAILURE(SyncedFile(c.place, "c1", c.localState));
        if (c.onDisk)
            Write(c.place, "1234");
        tagTaskTableRow moved;
        moved.TYPE = c.movedType;
        moved.STATE = c.movedState;
        moved.REL_DIR = c.movedFrom;
        moved.NEW_DIR = "/root/a.txt";
        moved.FILE_ID = "c1";
        moved.TOTAL_SIZE = 4;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(moved));
        if (c.pendingThere != 0) {
            tagTaskTableRow pending;
            pending.TYPE = c.pendingThere;
            pending.STATE = TASK_WAITING;
            pending.REL_DIR = std::string("/root/") + c.place;
            pending.FILE_ID = "c1";
            pending.TOTAL_SIZE = 4;
            ASSERT_TRUE(m_db.Db().InsertTaskTable(pending));
        }

        Notify({Change(FCHG_DEL, "", "a.txt", "", "")});
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const bool deleted = std::any_of(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
            return row.TYPE == SER_FDEL && row.REL_DIR == "/root/a.txt" && row.FILE_ID == "c1";
        });
        EXPECT_EQ(deleted, c.deleted);
    }
}

// The user renamed d.bin to e.txt; before that was told, the engine brought the cloud's new version of
// the item down to d.bin and the user deleted or edited it there. The rename is older than that
// download: e.txt goes up as a file of its own, and the deletion or edit is the cloud item's. Without
// such a change in the batch, the rename goes to the cloud.
TEST_F(ChangesIntoTasksTest, AFileRenameWhoseOldNameTheBatchChangesAgainUploadsTheFileAnew)
{
    for (const int later : {int{FCHG_DEL}, int{FCHG_MOD3}, 0}) {
        SCOPED_TRACE(later == FCHG_DEL    ? "downloaded at d.bin and deleted"
                     : later == FCHG_MOD3 ? "downloaded at d.bin and edited"
                                          : "renamed only");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        ASSERT_NO_FATAL_FAILURE(SyncedFile("d.bin", "c1"));
        Write("e.txt", "12345");
        ::unlink((m_root + "/d.bin").c_str());
        if (later == FCHG_MOD3)
            Write("d.bin", "cloud's, edited");

        std::vector<TrackChange> changes{Change(FCHG_RNAME, "", "d.bin", "", "e.txt")};
        if (later != 0)
            changes.push_back(Change(later, "", "d.bin", "", ""));
        // An edit of the file put back is told before the rename when the rename was folded with a
        // later one (the engine moving the renamed file aside, say).
        if (later == FCHG_MOD3)
            std::swap(changes.front(), changes.back());
        Notify(changes);
        std::vector<std::pair<int, std::string>> kinds;
        for (const tagRowView& row : Tasks())
            kinds.emplace_back(row.type, row.relDir + " -> " + row.newDir);
        if (later == FCHG_DEL)
            EXPECT_EQ(kinds, (std::vector<std::pair<int, std::string>>{{UPLOAD, "/root/e.txt -> "},
                                                                       {SER_FDEL, "/root/d.bin -> "}}));
        else if (later == FCHG_MOD3)
            EXPECT_EQ(kinds, (std::vector<std::pair<int, std::string>>{{INCUPLOAD, "/root/d.bin -> "},
                                                                       {UPLOAD, "/root/e.txt -> "}}));
        else
            EXPECT_EQ(kinds, (std::vector<std::pair<int, std::string>>{
                                 {SER_FRENAMED, "/root/d.bin -> /root/e.txt"}}));
    }
}

// The cloud renamed c.md to e.txt and the engine renamed it here; the user renamed e.txt to g.log
// while the cloud renamed the item back to c.md, and the engine has since brought it down there. The
// rename, told only now, finds the item's id through the engine's rename to e.txt: it is older than the
// item at c.md, and g.log goes up as a file of its own instead of taking c.md away on the cloud.
// Without the item at c.md here, the rename goes to the cloud.
TEST_F(ChangesIntoTasksTest, AFileRenameOlderThanTheItemsPlaceHereUploadsTheFileAnew)
{
    for (const bool downloaded : {true, false}) {
        SCOPED_TRACE(downloaded ? "the item came down at c.md" : "nothing at c.md");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        ::unlink((m_root + "/c.md").c_str());
        Known("c.md", "c1");
        tagLocalRow local;
        local.FILE_ID = "c1";
        local.LOCAL_NAME = "c.md";
        local.LOCAL_RELPATH = "/root/";
        local.LOCAL_TYPE = "F";
        local.LOCAL_SIZE = 4;
        local.SYNCSTATE = TASK_FINISHED;
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
        if (downloaded)
            Write("c.md", "1234");
        Write("g.log", "12345");
        tagTaskTableRow moved;
        moved.TYPE = FRENAMED;
        moved.STATE = TASK_FINISHED;
        moved.REL_DIR = "/root/c.md";
        moved.NEW_DIR = "/root/e.txt";
        moved.FILE_ID = "c1";
        moved.TOTAL_SIZE = 4;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(moved));

        Notify({Change(FCHG_RNAME, "", "e.txt", "", "g.log")});
        const std::vector<tagRowView> tasks = Tasks();
        ASSERT_EQ(tasks.size(), 2u);
        if (downloaded)
            EXPECT_EQ(tasks.back(), (tagRowView{UPLOAD, "/root/g.log", "", 5}));
        else
            EXPECT_EQ(tasks.back().type, SER_FRENAMED);
    }
}

// The cloud renamed the folder docs to old and then to pics while the user deleted old here; the engine
// has since made pics here from the cloud's. The deletion of old, told only now, finds the folder's id
// through the rename that took it to old: it is older than the folder at pics and is dropped. Without
// that folder here, the deletion goes to the cloud.
TEST_F(ChangesIntoTasksTest, AFolderDeletionOlderThanTheFoldersPlaceHereIsDropped)
{
    tagRemoteRow remote;
    remote.REMOTE_ID = "d4";
    remote.REMOTE_NAME = "pics";
    remote.REMOTE_PATH = "/root/";
    remote.REMOTE_TYPE = "D";
    remote.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
    tagLocalRow local;
    local.FILE_ID = "d4";
    local.LOCAL_NAME = "pics";
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_TYPE = "D";
    local.SYNCSTATE = TASK_FINISHED;
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    tagBaseRow base;
    base.FILE_ID = "d4";
    base.BASE_NAME = "pics";
    base.BASE_RELPATH = "/root/";
    base.BASE_TYPE = "D";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/docs", "/root/old", "d4"));
    const auto deletions = [&] {
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        return std::count_if(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
            return row.TYPE == SER_DDEL && row.FILE_ID == "d4";
        });
    };

    ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
    Notify({Change(DCHG_DEL, "", "old", "", "")});
    EXPECT_EQ(deletions(), 0);

    ASSERT_EQ(::rmdir((m_root + "/pics").c_str()), 0);
    Notify({Change(DCHG_DEL, "", "old", "", "")});
    EXPECT_EQ(deletions(), 1);
}

// The user deleted old; before that was told, the cloud renamed old to pics and the engine made pics
// here for it, where the cloud had deleted another folder pics whose local deletion is still queued. That
// deletion takes only its own items, so the folder stands at pics in step, and the user's deletion is
// older than that. A task still to run at pics that takes the folder itself away lets it go up.
TEST_F(ChangesIntoTasksTest,
       AFolderDeletionOlderThanTheFoldersPlaceIsDroppedWhileAnotherFoldersDeletionWaitsThere)
{
    struct Case
    {
        const char* what;
        int pendingType;
        const char* pendingId;
        bool deleted;
    };
    for (const Case& c : {
             Case{"the deletion of the folder the cloud deleted there", DDEL, "d9", false},
             Case{"the deletion of the folder itself", DDEL, "d4", true},
             Case{"a rename of the folder", DRENAMED, "d4", true},
         }) {
        SCOPED_TRACE(c.what);
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        ::rmdir((m_root + "/pics").c_str());
        ASSERT_NO_FATAL_FAILURE(Synced("pics", "d4", "D", TASK_WAITING));
        ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
        ASSERT_NO_FATAL_FAILURE(EngineRenamedFolder("/root/docs", "/root/old", "d4"));
        tagTaskTableRow pending;
        pending.TYPE = c.pendingType;
        pending.STATE = TASK_WAITING;
        pending.REL_DIR = "/root/pics";
        pending.NEW_DIR = c.pendingType == DRENAMED ? "/root/work" : "/root/pics";
        pending.FILE_ID = c.pendingId;
        ASSERT_TRUE(m_db.Db().InsertTaskTable(pending));

        Notify({Change(DCHG_DEL, "", "old", "", "")});
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const bool deleted = std::any_of(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
            return row.TYPE == SER_DDEL && row.FILE_ID == "d4";
        });
        EXPECT_EQ(deleted, c.deleted);
    }
}

// The user deleted c.md; before the deletion was told, the engine downloaded the cloud's new c.md into
// its place (its commit recorded the file, or the download is still placing it). The deletion is of what
// was there before and must not take the downloaded version from the cloud. Without a file there, or
// with one the user renamed onto the name whose change is not told yet (the tables hold another file
// there), it goes to the cloud: dropped, the cloud's c.md would stay and the rename told next would meet
// it.
TEST_F(ChangesIntoTasksTest, ADeletionOfAFileThatStandsHereAgainIsDroppedOnlyWhenTheEnginePutItThere)
{
    enum class There { Gone, Downloaded, Downloading, RenamedOnto };
    const struct
    {
        const char* what;
        There there;
        bool deleted;
    } cases[] = {
        {"gone", There::Gone, true},
        {"downloaded again", There::Downloaded, false},
        {"being downloaded", There::Downloading, false},
        {"another file renamed onto the name, not told yet", There::RenamedOnto, true},
    };
    const std::string path = m_root + "/c.md";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        InBase("/root/", "c.md", "c2", "F", 4);
        SyncedHere("c.md", "c2", "c2's");
        if (c.there == There::Gone)
            ::unlink(path.c_str());
        if (c.there == There::Downloading) {
            Write("c.md", "the cloud's new c.md");
            TrackFilter::AddFileFilterPath(path);
        }
        if (c.there == There::RenamedOnto)
            Write("c.md", "the user's f.txt, renamed onto c.md");

        Notify({Change(FCHG_DEL, "", "c.md", "", "")});
        TrackFilter::DropFileFilterPath(path);
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const bool deleted = std::any_of(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
            return row.TYPE == SER_FDEL && row.REL_DIR == "/root/c.md";
        });
        EXPECT_EQ(deleted, c.deleted);
    }
}

// The user renamed the synced b.txt to c.txt while the cloud wrote a new version of it; the download of
// that version put it at b.txt and has not ended (the tables still hold the old version). A rename made
// before the download began is of the old file: c.txt goes up as a file of its own and the cloud's b.txt
// stays. One made after the download put its file there is the user's rename of the cloud's file.
TEST_F(ChangesIntoTasksTest, ARenameOlderThanADownloadStillEndingAtItsOldNameIsACreation)
{
    for (const bool renamedFirst : {true, false}) {
        SCOPED_TRACE(renamedFirst ? "renamed before the download began" : "renamed after it placed the file");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        SyncedHere("b.txt", "b1", "old");
        InBase("/root/", "b.txt", "b1", "F", 3);
        const std::string path = m_root + "/b.txt";
        ASSERT_EQ(::rename(path.c_str(), (m_root + "/c.txt").c_str()), 0);
        TrackChange renamed = Change(FCHG_RNAME, "", "b.txt", "", "c.txt");
        renamed.tick = TrackFilter::GetChgsTickCount() - 1;
        tagTaskTableRow download;
        download.TYPE = DOWNLOAD;
        download.STATE = TASK_SYNCING;
        download.REL_DIR = "/root/b.txt";
        download.FILE_ID = "b1";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(download));
        TrackFilter::AddFileFilterPath(path);
        Write("b.txt", "the cloud's new version");
        TrackFilter::ItemPlaced(path);
        if (!renamedFirst)
            renamed.tick = TrackFilter::GetChgsTickCount() + 1;

        Notify({renamed});
        TrackFilter::DropFileFilterPath(path);
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const auto has = [&](int type, const std::string& rel) {
            return std::any_of(rows.begin(), rows.end(), [&](const tagTaskTableRow& row) {
                return row.TYPE == type && row.REL_DIR == rel;
            });
        };
        EXPECT_EQ(has(SER_FRENAMED, "/root/b.txt"), !renamedFirst);
        EXPECT_EQ(has(UPLOAD, "/root/c.txt"), renamedFirst);
    }
}

// The user made pics (or b.txt) and renamed it to work (c.txt); before the tracker told, a scan queued
// the making of the cloud's pics (the download of its b.txt) here, which has not run yet. The rename is
// of the user's own item, which the cloud never knew: it is made where it is now, and the cloud's item
// is left to come down.
TEST_F(ChangesIntoTasksTest, ARenameAwayFromAPlaceTheCloudsItemIsStillToComeToIsACreation)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        const std::string from = folder ? "pics" : "b.txt";
        const std::string to = folder ? "work" : "c.txt";
        ASSERT_NO_FATAL_FAILURE(Listed("/root/", from, "p1", folder ? "D" : "F"));
        ASSERT_NO_FATAL_FAILURE(InLocal(from, "p1", folder ? "D" : "F", TASK_WAITING));
        tagTaskTableRow coming;
        coming.TYPE = folder ? DCREATE : DOWNLOAD;
        coming.STATE = TASK_WAITING;
        coming.REL_DIR = "/root/" + from;
        coming.FILE_ID = "p1";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(coming));
        if (folder) {
            ASSERT_EQ(::mkdir((m_root + "/work").c_str(), 0700), 0);
            Write("work/a.txt", "the user's");
        } else {
            Write("c.txt", "the user's");
        }
        Notify({Change(folder ? DCHG_RNAME : FCHG_RNAME, "", from, "", to)});
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const auto has = [&](int type, const std::string& rel) {
            return std::any_of(rows.begin(), rows.end(),
                               [&](const tagTaskTableRow& row) { return row.TYPE == type && row.REL_DIR == rel; });
        };
        EXPECT_FALSE(has(folder ? SER_DRENAMED : SER_FRENAMED, "/root/" + from));
        EXPECT_TRUE(has(folder ? SER_DCREATE : UPLOAD, "/root/" + to));
        if (folder)
            EXPECT_TRUE(has(UPLOAD, "/root/work/a.txt"));
        EXPECT_TRUE(has(coming.TYPE, "/root/" + from)) << "the cloud's item still comes down";
    }
}

// As above, but the engine's creation of the cloud's pics (the download of its b.txt) has run by the time
// the rename, stamped before it, is handled (the tracker's filter passed it while the task still waited):
// the tables hold the cloud's item at the old place, and the rename is still of the user's own item.
TEST_F(ChangesIntoTasksTest, ARenameAwayFromAPlaceTheEngineHasPutTheCloudsItemAtSinceIsACreation)
{
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "file");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        const std::string from = folder ? "pics2" : "b2.txt";
        const std::string to = folder ? "work2" : "c2.txt";
        ASSERT_NO_FATAL_FAILURE(Listed("/root/", from, "p1", folder ? "D" : "F"));
        ASSERT_NO_FATAL_FAILURE(InLocal(from, "p1", folder ? "D" : "F", TASK_FINISHED));
        if (folder) {
            ASSERT_EQ(::mkdir((m_root + "/" + to).c_str(), 0700), 0);
            Write(to + "/a.txt", "the user's");
        } else {
            Write(to, "the user's");
        }
        // Stamped before the engine's write of the old place began.
        TrackChange renamed = Change(folder ? DCHG_RNAME : FCHG_RNAME, "", from, "", to);
        renamed.tick = TrackFilter::GetChgsTickCount() - 10;
        TrackFilter::AddFileFilterPath(m_root + "/" + from);
        if (folder)
            ASSERT_EQ(::mkdir((m_root + "/" + from).c_str(), 0700), 0);
        else
            Write(from, "the cloud's");
        TrackFilter::RemoveFileFilterPath(m_root + "/" + from);
        tagTaskTableRow came;
        came.TYPE = folder ? DCREATE : DOWNLOAD;
        came.STATE = TASK_FINISHED;
        came.REL_DIR = "/root/" + from;
        came.FILE_ID = "p1";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(came));

        Notify({renamed});
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const auto has = [&](int type, const std::string& rel) {
            return std::any_of(rows.begin(), rows.end(),
                               [&](const tagTaskTableRow& row) { return row.TYPE == type && row.REL_DIR == rel; });
        };
        EXPECT_FALSE(has(folder ? SER_DRENAMED : SER_FRENAMED, "/root/" + from)) << "the cloud's item stays";
        EXPECT_TRUE(has(folder ? SER_DCREATE : UPLOAD, "/root/" + to));
        if (folder)
            EXPECT_TRUE(has(UPLOAD, "/root/" + to + "/a.txt"));
    }
}

// A scan recorded work, a folder the cloud never knew, and work/a.txt; the user renamed work to old. The
// folder is made on the cloud at old, and no row is left at work: one left there would take in a folder
// the cloud makes at that name later (the comparison adopts it into the row), never made here.
TEST_F(ChangesIntoTasksTest, AFolderTheCloudNeverKnewRenamedLeavesNoRowsAtItsOldPlace)
{
    ASSERT_NO_FATAL_FAILURE(InLocal("work", "", "D", TASK_FINISHED));
    tagLocalRow inside;
    inside.LOCAL_NAME = "a.txt";
    inside.LOCAL_RELPATH = "/root/work/";
    inside.LOCAL_TYPE = "F";
    inside.LOCAL_SIZE = 10;
    ASSERT_TRUE(m_db.Db().InsertLocalTable(inside));
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    Write("old/a.txt", "the user's");

    Notify({Change(DCHG_RNAME, "", "work", "", "old")});
    const std::vector<tagRowView> tasks = Tasks();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), tagRowView{SER_DCREATE, "/root/old", "", 0}),
              tasks.end());
    tagLocalRow left;
    left.LOCAL_RELPATH = "/root/";
    left.LOCAL_NAME = "work";
    EXPECT_FALSE(m_db.Db().CLocalT::SelectByPathAndName(left));
    std::vector<tagLocalRow> below;
    ASSERT_TRUE(m_db.Db().CLocalT::SelectByPathLike(below, "/root/work"));
    EXPECT_TRUE(below.empty());
}

// The user renamed f.txt, synced as f1, to g.log; before the tracker told, the cloud renamed f1 to d.bin
// and wrote a new f.txt, whose download has begun and put nothing here yet. The rename is not of the
// cloud's new f.txt: g.log goes up as a file of its own, f1 comes down as d.bin and the new f.txt at
// its name. Once the download has put the cloud's file at f.txt, a rename of that name is the user's
// rename of it.
TEST_F(ChangesIntoTasksTest, ARenameAwayFromAPlaceWhoseDownloadHasNotPutTheCloudsFileThereIsACreation)
{
    for (const bool placed : {false, true}) {
        SCOPED_TRACE(placed ? "the download's file placed" : "nothing placed yet");
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        ::unlink((m_root + "/f.txt").c_str());
        ASSERT_NO_FATAL_FAILURE(Listed("/root/", "d.bin", "f1", "F"));
        ASSERT_NO_FATAL_FAILURE(Listed("/root/", "f.txt", "n2", "F"));
        ASSERT_NO_FATAL_FAILURE(InLocal("f.txt", "f1", "F", TASK_FAILED));
        tagTaskTableRow download;
        download.TYPE = DOWNLOAD;
        download.STATE = TASK_SYNCING;
        download.REL_DIR = "/root/f.txt";
        download.FILE_ID = "n2";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(download));
        Write("g.log", "the user's");
        if (placed)
            Write("f.txt", "the cloud's new f.txt");

        Notify({Change(FCHG_RNAME, "", "f.txt", "", "g.log")});
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const auto has = [&](int type, const std::string& rel) {
            return std::any_of(rows.begin(), rows.end(), [&](const tagTaskTableRow& row) {
                return row.TYPE == type && row.REL_DIR == rel;
            });
        };
        EXPECT_EQ(has(SER_FRENAMED, "/root/f.txt"), placed);
        EXPECT_EQ(has(UPLOAD, "/root/g.log"), !placed);
    }
}

// The user made pics, into which the engine then downloaded the cloud's b.txt; the user renamed that to
// e.txt and another file onto b.txt. The coalescer folds all of it into the folder's creation, whose walk
// sends up what stands in it, and the deletion of b.txt, told after: that deletion must not take the
// file the walk sent up at the name.
TEST_F(ChangesIntoTasksTest, ADeletionInsideAFolderWhoseWalkSentUpTheFileAtTheNameIsDropped)
{
    ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
    SyncedHere("b.txt", "b2", "the cloud's b.txt", "pics/");
    InBase("/root/pics/", "b.txt", "b2", "F", 17);
    ::rename((m_root + "/pics/b.txt").c_str(), (m_root + "/pics/e.txt").c_str());
    Write("pics/b.txt", "the user's file, renamed onto b.txt");
    Notify({Change(DCHG_NEW, "", "", "", "pics"), Change(FCHG_DEL, "/pics", "b.txt", "", "")});
    std::vector<tagTaskTableRow> rows;
    m_db.Db().SelectAllTaskTable(rows);
    EXPECT_FALSE(std::any_of(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
        return row.TYPE == SER_FDEL && row.REL_DIR == "/root/pics/b.txt";
    }));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
        return (row.TYPE == UPLOAD || row.TYPE == INCUPLOAD) && row.REL_DIR == "/root/pics/b.txt";
    }));
}

// The user made the folder work (or renamed a folder the cloud never knew to work) and renamed the
// synced g.log into it as a.txt, all told in one batch. The folder's walk sends a.txt up from there as a
// file of its own; the rename, told after, must not move the cloud's g.log onto that name (the move
// fails, and g.log would stay on the cloud under its first or its new name): the cloud's g.log goes.
// Into a folder the cloud knows already, the rename and move go up.
TEST_F(ChangesIntoTasksTest, AFileRenamedIntoAFolderWalkedInTheBatchIsDeletedAtItsOldPlace)
{
    const struct
    {
        const char* what;
        const char* madeFrom; // "": made, else renamed from that folder; nullptr: the folder is synced
        bool oldPlaceDeleted;
    } cases[] = {
        {"the folder made in the batch", "", true},
        {"the folder renamed in the batch, never on the cloud", "docs", true},
        {"the folder synced before", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        std::filesystem::remove_all(m_root + "/work");
        SyncedHere("g.log", "g1", "the user's log");
        InBase("/root/", "g.log", "g1", "F", 14);
        ASSERT_EQ(::mkdir((m_root + "/work").c_str(), 0700), 0);
        if (!c.madeFrom)
            ASSERT_NO_FATAL_FAILURE(SyncedFolder("work", "w1"));
        ASSERT_EQ(::rename((m_root + "/g.log").c_str(), (m_root + "/work/a.txt").c_str()), 0);
        std::vector<TrackChange> changes;
        if (c.madeFrom && c.madeFrom[0] == '\0')
            changes.push_back(Change(DCHG_NEW, "", "", "", "work"));
        else if (c.madeFrom)
            changes.push_back(Change(DCHG_RNAME, "", c.madeFrom, "", "work"));
        changes.push_back(Change(FCHG_RNAME, "", "g.log", "/work", "a.txt"));
        Notify(changes);

        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const auto has = [&](int type, const std::string& rel) {
            return std::any_of(rows.begin(), rows.end(), [&](const tagTaskTableRow& row) {
                return row.TYPE == type && row.REL_DIR == rel;
            });
        };
        EXPECT_EQ(has(SER_FDEL, "/root/g.log"), c.oldPlaceDeleted);
        EXPECT_EQ(has(SER_FRENAMED, "/root/g.log") || has(SER_FMOVED, "/root/g.log"), !c.oldPlaceDeleted);
        EXPECT_EQ(has(UPLOAD, "/root/work/a.txt"), c.oldPlaceDeleted) << "the walk sends the file up";
    }
}

// The user deleted c.md, and the tracker tells it after the cloud has changed what it holds there (a
// scan listed it): a new version of the file written on the cloud since the last sync, or another file
// made there after the cloud deleted the one synced. The deletion is of what was synced and must not
// take the cloud's newer content; that comes down instead.
TEST_F(ChangesIntoTasksTest, ADeletionOfWhatTheCloudChangedSinceTheSyncIsDropped)
{
    const struct
    {
        const char* what;
        const char* listedId;
        const char* listedVersion;
        bool deleted;
    } cases[] = {
        {"the cloud holds what was synced", "c2", "1", true},
        {"the cloud wrote a new version since", "c2", "2", false},
        {"the cloud holds another file at the name", "c9", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        ASSERT_NO_FATAL_FAILURE(SyncedFile("c.md", "c2"));
        tagBaseRow base;
        base.FILE_ID = "c2";
        ASSERT_TRUE(m_db.Db().CBaseT::SelectByFileId(base));
        base.BASE_FILEVERSION = "1";
        ASSERT_TRUE(m_db.Db().UpdateBaseTable(base));
        m_db.Db().ClearRemoteTable();
        ASSERT_NO_FATAL_FAILURE(Listed("/root/", "c.md", c.listedId, "F"));
        tagRemoteRow remote;
        remote.REMOTE_ID = c.listedId;
        ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
        remote.REMOTE_FILEVERSION = c.listedVersion;
        ASSERT_TRUE(m_db.Db().UpdateRemoteTable(remote));

        Notify({Change(FCHG_DEL, "", "c.md", "", "")});
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        const bool deleted = std::any_of(rows.begin(), rows.end(), [](const tagTaskTableRow& row) {
            return row.TYPE == SER_FDEL && row.REL_DIR == "/root/c.md";
        });
        EXPECT_EQ(deleted, c.deleted);
    }
}

// The user deleted c.md and renamed f.txt to c.md in one burst: the file standing at c.md is the
// renamed one, not a download, so the deletion of the cloud's c.md goes first and the rename follows;
// dropped, the rename would meet the cloud's c.md still there.
TEST_F(ChangesIntoTasksTest, ADeletionOfANameTheBatchRenamesAFileOntoGoesUpBeforeTheRename)
{
    for (const auto& [name, id] : {std::pair{"c.md", "c2"}, std::pair{"f.txt", "c3"}}) {
        ASSERT_NO_FATAL_FAILURE(SyncedFile(name, id));
    }
    Write("c.md", "5678"); // f.txt's content, renamed here

    Notify({Change(FCHG_DEL, "", "c.md", "", ""), Change(FCHG_RNAME, "", "f.txt", "", "c.md")});
    std::vector<std::pair<int, std::string>> kinds;
    for (const tagRowView& row : Tasks())
        kinds.emplace_back(row.type, row.relDir + " -> " + row.newDir);
    EXPECT_EQ(kinds, (std::vector<std::pair<int, std::string>>{{SER_FDEL, "/root/c.md -> "},
                                                               {SER_FRENAMED, "/root/f.txt -> /root/c.md"}}));
}

// The user deleted b.txt and renamed d.bin onto the name in one burst; before the tracker told it, the
// cloud deleted both, and the engine's deletion of b.txt found the renamed file there (changed since the
// sync), kept it and sent it up as the new item c44, which the tables now hold at b.txt in step. The
// rename, told now, is older than that sync and is dropped; so is the deletion, which is of the item the
// cloud has deleted already: carried out, it would take c44, the renamed file, from the cloud. A file at
// the name that is not the one the tables record there (the rename not synced yet) still has the
// deletion go first.
TEST_F(ChangesIntoTasksTest, ADeletionOfANameWhoseRenamedOntoFileIsSyncedThereAlreadyIsDropped)
{
    for (const bool syncedSince : {true, false}) {
        SCOPED_TRACE(syncedSince ? "the renamed file synced at the name" : "the deleted file's rows there");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        if (syncedSince) {
            ASSERT_NO_FATAL_FAILURE(SyncedHere("b.txt", "c44", "d.bin's bytes, renamed onto b.txt"));
            ASSERT_NO_FATAL_FAILURE(InBase("/root/", "b.txt", "c44", "F", 33));
        } else {
            ASSERT_NO_FATAL_FAILURE(SyncedHere("b.txt", "c28", "the b.txt the user deleted"));
            ASSERT_NO_FATAL_FAILURE(InBase("/root/", "b.txt", "c28", "F", 26));
            ASSERT_NO_FATAL_FAILURE(SyncedFile("d.bin", "c39"));
            Write("b.txt", "d.bin's bytes, renamed onto b.txt");
        }

        Notify({Change(FCHG_DEL, "", "b.txt", "", ""), Change(FCHG_RNAME, "", "d.bin", "", "b.txt")});
        std::vector<std::pair<int, std::string>> kinds;
        for (const auto& [row, id] : TasksWithIds())
            kinds.emplace_back(row.type, row.relDir + " -> " + row.newDir + " " + id);
        using Kinds = std::vector<std::pair<int, std::string>>;
        const Kinds expected = syncedSince ? Kinds{}
                                           : Kinds{{SER_FDEL, "/root/b.txt ->  c28"},
                                                   {SER_FRENAMED, "/root/d.bin -> /root/b.txt c39"}};
        EXPECT_EQ(kinds, expected);
    }
}

// The user deleted c.md, renamed f.txt onto the name and then renamed c.md on to e.txt, before the
// first changes reached the cloud, whose row at c.md still names the deleted file. The last rename is of
// f.txt's item, which the waiting rename brings there: credited to the deleted file, it would take that
// file's id to e.txt (over whatever the cloud wrote into it since) while f.txt's item stayed at c.md.
TEST_F(ChangesIntoTasksTest, ARenameOfANameAWaitingRenameBringsAFileOntoIsOfThatFile)
{
    for (const auto& [name, id] : {std::pair{"c.md", "c2"}, std::pair{"f.txt", "c3"}}) {
        ASSERT_NO_FATAL_FAILURE(SyncedFile(name, id));
    }
    Write("e.txt", "5678"); // f.txt's content, renamed on

    Notify({Change(FCHG_DEL, "", "c.md", "", ""), Change(FCHG_RNAME, "", "f.txt", "", "c.md")});
    // The runner has taken both (the rename is under way), so the next rename is not folded into it.
    for (int taken = 0; taken < 2; ++taken) {
        ASSERT_FALSE(CTaskQueue::GetInstance()->IsEmpty());
        std::unique_ptr<CTask>(CTaskQueue::GetInstance()->PopTask());
    }
    Notify({Change(FCHG_RNAME, "", "c.md", "", "e.txt")});
    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(), (std::vector<Task>{{{SER_FDEL, "/root/c.md", "", 4}, "c2"},
                                                 {{SER_FRENAMED, "/root/f.txt", "/root/c.md", 4}, "c3"},
                                                 {{SER_FRENAMED, "/root/c.md", "/root/e.txt", 4}, "c3"}}));
}

// The cloud deleted the folder work (w8) and renamed old (o3) to work; the listing came before the user's
// rename of work to pics was told, so the cloud's row at work is o3's, whose rename here still waits
// (the local table records it at old). The user's rename is of w8: credited to o3, it renamed the
// cloud's old folder to pics, and old's files went with it.
TEST_F(ChangesIntoTasksTest, ARenameOfAPlaceTheCloudMovedAnotherItemToIsOfTheItemRecordedThere)
{
    ASSERT_NO_FATAL_FAILURE(Listed("/root/", "work", "o3", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "work", "w8", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InLocal("work", "w8", "D", TASK_FINISHED));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "old", "o3", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InLocal("old", "o3", "D", TASK_FINISHED));
    ASSERT_EQ(::mkdir((m_root + "/pics").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);

    Notify({Change(DCHG_RNAME, "", "work", "", "pics")});
    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(), (std::vector<Task>{{{SER_DRENAMED, "/root/work", "/root/pics", 0}, "w8"}}));
}

// The cloud renamed old (o3) to pics while the user made a folder pics here and renamed it to work; the
// listing came before the rename was told, and the local table records o3 at old and nothing at pics.
// The user's folder is new to the cloud and is made at work: credited to o3, the rename would take the
// cloud's old folder, and what it holds, to work.
TEST_F(ChangesIntoTasksTest, ARenameOfAPlaceTheCloudMovedAnItemToThatTheTablesRecordNothingAtIsOfANewItem)
{
    ASSERT_NO_FATAL_FAILURE(Listed("/root/", "pics", "o3", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "old", "o3", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InLocal("old", "o3", "D", TASK_FINISHED));
    ASSERT_EQ(::mkdir((m_root + "/work").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);

    Notify({Change(DCHG_RNAME, "", "pics", "", "work"), Change(DCHG_NEW, "", "", "", "pics")});
    using Task = std::pair<tagRowView, std::string>;
    EXPECT_EQ(TasksWithIds(), (std::vector<Task>{{{SER_DCREATE, "/root/work", "", 0}, ""}}));
}

// As above, and the engine tried to carry the cloud's rename of old (o3) to pics over here and gave it
// up: the user had renamed old to docs meanwhile (told later). That rename put nothing at pics, and the
// folder the user made there and renamed to work is still a new one. Credited to o3 by the failed task,
// the rename would take the cloud's folder on to work, away from the name the user gave it. A rename
// from here that ended failed (the cloud refused it) left its item at pics, and still names it.
TEST_F(ChangesIntoTasksTest, ARenameOfAPlaceALocalRenameGaveUpBringingAnItemToIsOfANewItem)
{
    ASSERT_NO_FATAL_FAILURE(Listed("/root/", "pics", "o3", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InBase("/root/", "old", "o3", "D", 0));
    ASSERT_NO_FATAL_FAILURE(InLocal("old", "o3", "D", TASK_FINISHED));
    ASSERT_EQ(::mkdir((m_root + "/work").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_root + "/docs").c_str(), 0700), 0);
    using Task = std::pair<tagRowView, std::string>;
    for (const auto& [type, expected] :
         {std::pair{DRENAMED, Task{{SER_DCREATE, "/root/work", "", 0}, ""}},
          std::pair{SER_DRENAMED, Task{{SER_DRENAMED, "/root/pics", "/root/work", 0}, "o3"}}}) {
        SCOPED_TRACE(type);
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        m_db.Db().ClearTaskTable();
        tagTaskTableRow gaveUp;
        gaveUp.TYPE = type;
        gaveUp.STATE = TASK_FAILED;
        gaveUp.REL_DIR = "/root/old";
        gaveUp.NEW_DIR = "/root/pics";
        gaveUp.FILE_ID = "o3";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(gaveUp));

        Notify({Change(DCHG_RNAME, "", "pics", "", "work")});
        const std::vector<Task> tasks = TasksWithIds();
        ASSERT_EQ(tasks.size(), 2u);
        EXPECT_EQ(tasks[1], expected);
    }
}

// The engine downloaded c44 to f.txt long ago and renamed it on to g.log for the cloud since; the user
// deleted g.log (not told yet), the cloud's other f.txt was deleted here, and a file the user renamed to
// f.txt is renamed on now. No item is recorded at f.txt: the file goes up as one of its own. Credited to
// c44 by those old tasks, the rename would take the cloud's g.log to the new name, where the deletion
// of g.log then follows it.
TEST_F(ChangesIntoTasksTest, ARenameFromANameOldTasksOfAnItemGoneOnSinceLeftIsOfNoneOfThem)
{
    ASSERT_NO_FATAL_FAILURE(SyncedFile("g.log", "c44"));
    for (const auto& [type, from, to] : {std::tuple{DOWNLOAD, "/root/f.txt", "/root/f.txt"},
                                         std::tuple{FRENAMED, "/root/f.txt", "/root/g.log"}}) {
        tagTaskTableRow done;
        done.TYPE = type;
        done.STATE = TASK_FINISHED;
        done.REL_DIR = from;
        done.NEW_DIR = to;
        done.FILE_ID = "c44";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(done));
    }
    Write("a(冲突备份 2024-01-01 10：00：00).txt", "123");

    Notify({Change(FCHG_RNAME, "", "f.txt", "", "a(冲突备份 2024-01-01 10：00：00).txt")});
    using Task = std::pair<tagRowView, std::string>;
    const std::vector<Task> tasks = TasksWithIds();
    ASSERT_EQ(tasks.size(), 3u);
    EXPECT_EQ(tasks.back(), (Task{{UPLOAD, "/root/a(冲突备份 2024-01-01 10：00：00).txt", "", 3}, ""}));
}

// A rename onto f.txt ended long ago, and its item was deleted since (its rows gone, or only the cloud's
// tombstone left). The cloud then wrote a file f.txt that came down, and the user renamed it to g.log
// just as the cloud deleted it, which took its rows. The rename is of no item the tables know: g.log goes
// up as a new file. Credited to the old rename's item, it would be refused for good (the item gone) and
// g.log would stay here only. While the old item's local row still records it at f.txt, the rename is
// of that item.
TEST_F(ChangesIntoTasksTest, ARenameFromANameAnEndedRenameOfADeletedItemBroughtIsOfNoItem)
{
    enum class Left
    {
        Nothing,
        CloudTombstone,
        LocalRowThere
    };
    for (const auto& [left, what] :
         {std::pair{Left::Nothing, "no row"}, std::pair{Left::CloudTombstone, "a tombstone"},
          std::pair{Left::LocalRowThere, "its local row at f.txt"}}) {
        SCOPED_TRACE(what);
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        tagTaskTableRow renamed;
        renamed.TYPE = SER_FRENAMED;
        renamed.STATE = TASK_FINISHED;
        renamed.REL_DIR = "/root/a.txt";
        renamed.NEW_DIR = "/root/f.txt";
        renamed.FILE_ID = "c203";
        ASSERT_TRUE(m_db.Db().InsertTaskTable(renamed));
        if (left == Left::CloudTombstone) {
            tagRemoteRow tombstone;
            tombstone.REMOTE_ID = "c203";
            tombstone.REMOTE_NAME = "a.txt";
            tombstone.REMOTE_PATH = "/root/";
            tombstone.REMOTE_TYPE = "F";
            tombstone.TOMBSTONED = "1";
            ASSERT_TRUE(m_db.Db().InsertRemoteTable(tombstone));
        }
        if (left == Left::LocalRowThere)
            ASSERT_NO_FATAL_FAILURE(InLocal("f.txt", "c203", "F", TASK_FINISHED, 5));
        Write("g.log", "12345");

        Notify({Change(FCHG_RNAME, "", "f.txt", "", "g.log")});
        using Task = std::pair<tagRowView, std::string>;
        const std::vector<Task> tasks = TasksWithIds();
        ASSERT_EQ(tasks.size(), 2u);
        const Task expected = left == Left::LocalRowThere
                                  ? Task{{SER_FRENAMED, "/root/f.txt", "/root/g.log", 5}, "c203"}
                                  : Task{{UPLOAD, "/root/g.log", "", 5}, ""};
        EXPECT_EQ(tasks.back(), expected);
    }
}

// The user renamed f.txt to d.bin and then another file onto f.txt. The rename's record was folded with
// a later one (the engine moving d.bin aside), so the batch tells of the file made at f.txt first. The
// cloud's f.txt goes to its new name before the new file goes up as one of its own: sent as the next
// version of the cloud's f.txt, its bytes would leave with the rename. A file made and then renamed
// away (nothing stands at its first name) is told in the same order and does nothing at that name.
TEST_F(ChangesIntoTasksTest, AFileMadeWhereALaterRenameOfTheBatchLeavesGoesUpAfterItAsANewFile)
{
    for (const bool standsThere : {true, false}) {
        SCOPED_TRACE(standsThere ? "another file renamed onto f.txt" : "f.txt made and renamed away");
        // The queue would fold this round's rename into the last round's, still waiting there.
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        m_db.Db().ClearTaskTable();
        m_db.Db().ClearLocalTable();
        m_db.Db().ClearRemoteTable();
        m_db.Db().ClearBaseTable();
        ::unlink((m_root + "/f.txt").c_str());
        ASSERT_NO_FATAL_FAILURE(SyncedFile("f.txt", "c1"));
        Write("d.bin", "1234");
        if (standsThere)
            Write("f.txt", "c.md's");

        Notify({Change(FCHG_NEW, "", "", "", "f.txt"), Change(FCHG_RNAME, "", "f.txt", "", "d.bin")});
        using Task = std::pair<tagRowView, std::string>;
        std::vector<Task> expected{{{SER_FRENAMED, "/root/f.txt", "/root/d.bin", 4}, "c1"}};
        if (standsThere)
            expected.push_back({{UPLOAD, "/root/f.txt", "", 6}, ""});
        EXPECT_EQ(TasksWithIds(), expected);
    }
}

TEST_F(ChangesIntoTasksTest, TrackerNotices)
{
    // An unbound folder and a moved one do nothing; a lost one is reported.
    Write("a.txt", "1");
    Notify({Change(FCHG_NEW, "", "", "", "a.txt")}, TRACK_NOTICE_CHANGES, m_db.Dir().File("elsewhere"));
    Notify({}, TRACK_NOTICE_MOVED);
    Notify({}, TRACK_NOTICE_NOACCESS);
    Notify({}, TRACK_NOTICE_READFAIL);
    EXPECT_TRUE(Tasks().empty());
    EXPECT_EQ(g_notices, (std::vector<int>{TANSYI_NOTIFY_TRACK_NOACCESS, TANSYI_NOTIFY_TRACK_READFAIL}));
    // A folder whose changes may have gone unseen is scanned again.
    Notify({}, TRACK_NOTICE_RESCAN);
    m_thread.OnStopSync();
}

} // namespace
