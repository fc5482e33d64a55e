// The folder deletion run as the runner runs it, on a bound folder with its sync tables: an unchanged
// folder goes to the Trash item by item, deepest first; whatever the last sync did not leave as it is
// (edited, unknown to the tables, written after the scan, no longer in the cloud's table, a file where a
// folder was) survives with the folders that hold it; neighbours whose names begin alike are not
// touched; another folder merged into the deleted one's place keeps what it brought there; the cloud's
// rows of what a folder the cloud deleted held go with it, wherever the listing put them.
#include "LocalTaskFixture.h"
#include "engine/Task/DeleteDirTask.h"
#include "engine/TempFiles.h"

namespace {

namespace fs = std::filesystem;

// The cloud's row of an item as a listing leaves it.
struct tagListing
{
    std::string id, parent, path, name, type, tombstoned = "0";
};

class DeleteDirTask : public LocalTaskTest
{
protected:
    // A row of the cloud's listing alone: neither here nor in the sync base.
    bool Listed(const tagListing& item)
    {
        tagRemoteRow remote;
        remote.REMOTE_ID = item.id;
        remote.REMOTE_PARENTID = item.parent;
        remote.REMOTE_PATH = item.path;
        remote.REMOTE_NAME = item.name;
        remote.REMOTE_TYPE = item.type;
        remote.TOMBSTONED = item.tombstoned;
        return Db().CRemoteT::IsRemoteIdExist(item.id) ? Db().UpdateRemoteTable(remote)
                                                       : Db().InsertRemoteTable(remote);
    }
    // Whether the cloud's table holds the item, live or (tombstoned "1") as deleted.
    bool ListedStill(const std::string& id, const std::string& tombstoned = "0")
    {
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        return Db().CRemoteT::SelectByRemoteId(remote) && remote.TOMBSTONED == tombstoned;
    }
    // The local row of the folder /root/<name> records the folder id now: the comparison merged that
    // folder, which the cloud renamed onto the name, into the one here.
    void MergedAt(const std::string& name, const std::string& id)
    {
        tagLocalRow place;
        place.LOCAL_RELPATH = "/root/";
        place.LOCAL_NAME = name;
        ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(place));
        place.FILE_ID = id;
        ASSERT_TRUE(Db().UpdateLocalTable(place));
    }
    // The deletion of the folder id at relDir (newDir: where the user renamed it), run to its end and
    // committed, as the runner does.
    void DeleteAndCommit(const std::string& relDir, const std::string& newDir, const std::string& id)
    {
        CDeleteDirTask task;
        const tagTaskTableRow row = Run(task, DDEL, relDir, newDir, id);
        EXPECT_EQ(row.STATE, TASK_FINISHED);
        tagTaskResult result;
        task.GetTaskResult(result);
        ASSERT_TRUE(CTask::CommitTask(row, result));
    }
};

TEST_F(DeleteDirTask, AnUnchangedFolderGoesToTheTrashItemByItem)
{
    SyncedFolder("proj", "d1");
    SyncedFolder("proj/sub", "d2");
    SyncedFolder("proj/sub/deeper", "d3");
    SyncedFolder("proj/empty", "d4");
    SyncedFile("proj/a.txt", "f1", "a");
    SyncedFile("proj/sub/b.txt", "f2", "b");
    SyncedFile("proj/sub/deeper/c.txt", "f3", "c");
    CDeleteDirTask task;
    EXPECT_EQ(Run(task, DDEL, Stored("proj"), {}, "d1").STATE, TASK_FINISHED);
    EXPECT_FALSE(fs::exists(Local("proj")));
    // Each item on its own: the folders were empty when they went.
    EXPECT_EQ(Trashed(),
              (std::set<std::string>{"a.txt", "b.txt", "c.txt", "deeper", "empty", "sub", "proj"}));
    EXPECT_EQ(TrashedContent("c.txt"), "c");
    EXPECT_TRUE(Names(m_dataHome + "/Trash/files/proj").empty());
}

TEST_F(DeleteDirTask, WhatTheLastSyncDidNotLeaveSurvivesWithItsFolders)
{
    SyncedFolder("proj", "d1");
    for (const char* folder : {"edited", "unknown", "late", "gone", "plain", "swapped"})
        SyncedFolder(std::string("proj/") + folder, std::string("d-") + folder);
    SyncedFile("proj/plain/p.txt", "f1", "unchanged");
    // The local table saw an edit the cloud does not have.
    SyncedFile("proj/edited/e.txt", "f2", "as synced");
    testsupport::WriteFile(Local("proj/edited/e.txt"), "edited locally");
    tagLocalRow edited;
    edited.LOCAL_RELPATH = "/root/proj/edited/";
    edited.LOCAL_NAME = "e.txt";
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(edited));
    edited.MD5 = testsupport::Md5OfFile(Local("proj/edited/e.txt"));
    ASSERT_TRUE(Db().UpdateLocalTable(edited));
    // Made locally, never synced.
    testsupport::WriteFile(Local("proj/unknown/u.txt"), "new here");
    // Written after the last scan: every table still says "unchanged".
    SyncedFile("proj/late/l.txt", "f3", "as synced");
    testsupport::WriteFile(Local("proj/late/l.txt"), "written just now, longer");
    // The cloud's table no longer knows it.
    SyncedFile("proj/gone/g.txt", "f4", "g");
    tagRemoteRow remote;
    remote.REMOTE_ID = "f4";
    ASSERT_TRUE(Db().DeleteRemoteTable(remote));
    // A file now stands where the folder was: it cannot be listed, so it is not an empty folder.
    fs::remove(Local("proj/swapped"));
    testsupport::WriteFile(Local("proj/swapped"), "a file in the folder's place");

    CDeleteDirTask task;
    EXPECT_EQ(Run(task, DDEL, Stored("proj"), {}, "d1").STATE, TASK_FINISHED);
    EXPECT_EQ(Trashed(), (std::set<std::string>{"p.txt", "plain"}));
    EXPECT_EQ(Names(Local("proj")), (std::set<std::string>{"edited", "unknown", "late", "gone", "swapped"}));
    EXPECT_EQ(testsupport::ReadFile(Local("proj/edited/e.txt")), "edited locally");
    EXPECT_EQ(testsupport::ReadFile(Local("proj/unknown/u.txt")), "new here");
    EXPECT_EQ(testsupport::ReadFile(Local("proj/late/l.txt")), "written just now, longer");
    EXPECT_EQ(testsupport::ReadFile(Local("proj/gone/g.txt")), "g");
    EXPECT_EQ(testsupport::ReadFile(Local("proj/swapped")), "a file in the folder's place");
}

// A download into the folder had begun when the cloud deleted it, and waits to be tried again: its
// temporary file, the engine's own, does not keep the folder here (what it was to hold is gone with the
// folder on the cloud). Beside a file of the user's, it stays with the kept folder.
TEST_F(DeleteDirTask, ADownloadsTemporaryFileDoesNotKeepItsFolder)
{
    const std::string temp = std::string(".e.txt") + kTempEnding;
    SyncedFolder("proj", "d1");
    SyncedFolder("proj/pics", "d2");
    testsupport::WriteFile(Local("proj/pics/" + temp), "half of it");
    SyncedFolder("proj/kept", "d3");
    testsupport::WriteFile(Local("proj/kept/" + temp), "half of it");
    testsupport::WriteFile(Local("proj/kept/.notes"), "the user's");

    CDeleteDirTask task;
    EXPECT_EQ(Run(task, DDEL, Stored("proj"), {}, "d1").STATE, TASK_FINISHED);
    EXPECT_EQ(Names(Local("proj")), std::set<std::string>{"kept"});
    EXPECT_EQ(Names(Local("proj/kept")), (std::set<std::string>{temp, ".notes"}));
    EXPECT_EQ(Trashed(), std::set<std::string>{"pics"});
    EXPECT_TRUE(Names(m_dataHome + "/Trash/files/pics").empty());
}

TEST_F(DeleteDirTask, NeighboursWhoseNamesBeginAlikeAreNotTouched)
{
    for (const char* folder : {"p_j", "p_j2", "p%j", "pXj"}) {
        SyncedFolder(folder, std::string("d-") + folder);
        SyncedFile(std::string(folder) + "/f.txt", std::string("f-") + folder, folder);
    }
    CDeleteDirTask task;
    EXPECT_EQ(Run(task, DDEL, Stored("p_j"), {}, "d-p_j").STATE, TASK_FINISHED);
    EXPECT_EQ(Names(m_root), (std::set<std::string>{"p_j2", "p%j", "pXj"}));
    for (const char* folder : {"p_j2", "p%j", "pXj"})
        EXPECT_EQ(testsupport::ReadFile(Local(std::string(folder) + "/f.txt")), folder);
}

// The cloud deleted the folder work and renamed docs onto its name; the comparison merged docs into
// the folder here, which is docs' now (its rows stand at the place), and docs' files came down into
// it, one of them under a name work held too. The deletion of work takes only what work held, and
// forgets only work's rows.
TEST_F(DeleteDirTask, AFolderMergedIntoTheDeletedFoldersPlaceKeepsWhatItBrought)
{
    SyncedFolder("work", "old");
    SyncedFolder("work/sub", "old-sub");
    SyncedFile("work/gone.txt", "f1", "work's");
    SyncedFile("work/sub/deep.txt", "f2", "work's, deeper");
    SyncedFile("work/e.txt", "f3", "the same bytes");
    ASSERT_NO_FATAL_FAILURE(MergedAt("work", "docs"));
    tagBaseRow docs;
    docs.FILE_ID = "docs";
    docs.BASE_PARENTID = "root";
    docs.BASE_NAME = "work";
    docs.BASE_TYPE = "D";
    docs.BASE_RELPATH = "/root/";
    ASSERT_TRUE(Db().InsertBaseTable(docs));
    SyncedFile("work/c.md", "f4", "docs'");
    // docs' e.txt came down over work's: the rows at the name are docs' file's now, but for the base.
    tagLocalRow same;
    same.LOCAL_RELPATH = "/root/work/";
    same.LOCAL_NAME = "e.txt";
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(same));
    same.FILE_ID = "f5";
    same.LOCAL_PARENTID = "docs";
    ASSERT_TRUE(Db().UpdateLocalTable(same));
    tagRemoteRow remote;
    tagBaseRow base;
    CTask::SyncThreeTable(base, 2, remote, same);
    ASSERT_TRUE(Db().InsertRemoteTable(remote));
    ASSERT_TRUE(Db().InsertBaseTable(base));

    CDeleteDirTask task;
    EXPECT_EQ(Run(task, DDEL, Stored("work"), {}, "old").STATE, TASK_FINISHED);
    EXPECT_EQ(Trashed(), (std::set<std::string>{"gone.txt", "deep.txt", "sub"}));
    EXPECT_EQ(Names(Local("work")), (std::set<std::string>{"c.md", "e.txt"}));
    const auto rows = [&](const std::string& id) {
        tagLocalRow local;
        local.FILE_ID = id;
        tagBaseRow base;
        base.FILE_ID = id;
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        return std::to_string(Db().CLocalT::SelectByFileId(local)) +
               std::to_string(Db().CBaseT::SelectByFileId(base)) +
               std::to_string(Db().CRemoteT::SelectByRemoteId(remote));
    };
    for (const char* own : {"f1", "f2", "f3", "old-sub"})
        EXPECT_EQ(rows(own), "000") << own;
    for (const char* theirs : {"f4", "f5"})
        EXPECT_EQ(rows(theirs), "111") << theirs;
    EXPECT_EQ(rows("docs"), "110");
}

// As above, and work held pics, where the cloud listed a file that never came here (its download failing
// once the cloud deleted work): the cloud's row of that file goes with work's rows. Left behind, the
// comparison queues its download again and again, and each try makes pics again here, a folder neither
// side has any more.
TEST_F(DeleteDirTask, AFolderMergedIntoTheDeletedFoldersPlaceForgetsWhatItHeldUnseenHere)
{
    SyncedFolder("work", "old");
    SyncedFolder("work/pics", "old-pics");
    ASSERT_NO_FATAL_FAILURE(MergedAt("work", "docs"));
    ASSERT_TRUE(Listed({"docs", "root", "/root/", "work", "D"}));
    ASSERT_TRUE(Listed({"unseen", "old-pics", "/root/work/pics/", "e.txt", "F"}));
    ASSERT_TRUE(Listed({"unseen-sub", "old-pics", "/root/work/pics/", "deep", "D"}));
    ASSERT_TRUE(Listed({"unseen-deeper", "unseen-sub", "/root/work/pics/deep/", "d.md", "F"}));
    // docs' own file, listed but not come down yet: it stays for its download.
    ASSERT_TRUE(Listed({"theirs", "docs", "/root/work/", "c.md", "F"}));

    ASSERT_NO_FATAL_FAILURE(DeleteAndCommit(Stored("work"), {}, "old"));
    EXPECT_EQ(Names(Local("work")), std::set<std::string>{});
    for (const char* own : {"old-pics", "unseen", "unseen-sub", "unseen-deeper"})
        EXPECT_FALSE(ListedStill(own)) << own;
    for (const char* theirs : {"docs", "theirs"})
        EXPECT_TRUE(ListedStill(theirs)) << theirs;
}

// The cloud deleted work and renamed docs onto its name while the user renamed work away here: nothing
// stands at the place. The deletion of work forgets work's rows only: the cloud's rows of what docs
// holds stay (no later incremental listing names those items again), for docs' downloads and the next
// comparison.
TEST_F(DeleteDirTask, AFolderGoneHereForgetsOnlyItsOwnRowsWhereTheCloudListsAnotherFolder)
{
    SyncedFolder("work", "old");
    SyncedFolder("work/sub", "old-sub");
    SyncedFile("work/gone.txt", "f1", "work's");
    fs::remove_all(Local("work"));
    ASSERT_TRUE(Listed({"docs", "root", "/root/", "work", "D"}));
    ASSERT_TRUE(Listed({"f4", "docs", "/root/work/", "c.md", "F"}));
    ASSERT_TRUE(Listed({"docs-sub", "docs", "/root/work/", "deep", "D"}));
    ASSERT_TRUE(Listed({"f5", "docs-sub", "/root/work/deep/", "d.md", "F"}));

    ASSERT_NO_FATAL_FAILURE(DeleteAndCommit(Stored("work"), {}, "old"));
    for (const char* theirs : {"docs", "f4", "docs-sub", "f5"})
        EXPECT_TRUE(ListedStill(theirs)) << theirs;
    for (const char* own : {"f1", "old-sub"})
        EXPECT_FALSE(ListedStill(own)) << own;
}

// The user renamed work/docs to work/work here while the cloud renamed work to old, docs to work, and
// deleted it. The listing put what docs held where the rename of work carried it (old/docs), and docs'
// place here is still work/docs (the rename of work not carried out here, the user having made old).
// The deletion of docs forgets the cloud's rows of what it held wherever they are listed: left alive,
// b.txt would come down again as a file the cloud no longer has. What the cloud moved into docs before
// it went, unseen here, stays tombstoned for the comparison; work's own items stay.
TEST_F(DeleteDirTask, ACloudDeletedFolderForgetsItsItemsListedUnderAFolderRenamedAboveIt)
{
    SyncedFolder("work", "w");
    SyncedFolder("work/docs", "d");
    SyncedFolder("work/docs/sub", "s");
    SyncedFile("work/docs/b.txt", "b", "docs' b");
    SyncedFile("work/docs/sub/c.txt", "c", "docs' c");
    SyncedFile("work/top.txt", "t", "work's");
    fs::rename(Local("work/docs"), Local("work/work"));
    for (const tagListing& item : std::vector<tagListing>{{"w", "root", "/root/", "old", "D"},
                                                          {"d", "w", "/root/old/", "work", "D", "1"},
                                                          {"s", "d", "/root/old/docs/", "sub", "D"},
                                                          {"b", "d", "/root/old/docs/", "b.txt", "F"},
                                                          {"c", "s", "/root/old/docs/sub/", "c.txt", "F"},
                                                          {"m", "d", "/root/old/docs/", "m.txt", "F", "1"},
                                                          {"t", "w", "/root/old/", "top.txt", "F"}})
        ASSERT_TRUE(Listed(item)) << item.id;

    ASSERT_NO_FATAL_FAILURE(DeleteAndCommit(Stored("work/docs"), Stored("work/work"), "d"));
    for (const char* held : {"s", "b", "c"})
        EXPECT_FALSE(ListedStill(held)) << held;
    EXPECT_TRUE(ListedStill("m", "1"));
    for (const char* works : {"w", "t"})
        EXPECT_TRUE(ListedStill(works)) << works;
    EXPECT_EQ(testsupport::ReadFile(Local("work/work/b.txt")), "docs' b") << "the user's folder was touched";
}

TEST_F(DeleteDirTask, AFolderGoneAlreadyEndsFinishedWithItsReason)
{
    CDeleteDirTask task;
    const tagTaskTableRow row = Run(task, DDEL, Stored("gone"), {}, "d1");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.SYS_FAIL_REASON, TFR_LOCAL_SYNCDIR_MISSING);
}

TEST_F(DeleteDirTask, AFolderOutsideTheBoundFolderIsRefused)
{
    const std::string outside = m_engineDb.Dir().File("outside");
    fs::create_directories(outside + "/empty");
    CDeleteDirTask task;
    EXPECT_EQ(Run(task, DDEL, "/root/../outside/empty", {}, "d1").STATE, TASK_FAILED);
    EXPECT_TRUE(fs::is_directory(outside + "/empty"));
    EXPECT_TRUE(Trashed().empty());
}

} // namespace
