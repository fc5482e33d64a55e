// The tasks that carry a cloud-side change over to the local disk, run as the runner runs them on a
// bound folder with its sync tables: folder creation (a file in the way is a failure, not a folder; a
// parent renamed since is followed; one made here and deleted since is not made again), file deletion
// into the Trash (only of a file as the last sync left it), renames and moves that keep the content and
// never replace what stands at the target, deletions of items gone with their folder renamed here that
// wait (also once a scan swept the folder's rows while its cloud rename waits), folder renames, moves,
// deletions and creations that leave a place whose change is still to be told (held by the tracker, or
// handed to the command thread and not handled), and paths that would leave the bound folder.
#include "LocalTaskFixture.h"
#include "TrackChangeText.h"
#include "engine/ChangeCoalescer.h"
#include "engine/FileSystemTracker.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/CreateDirTask.h"
#include "engine/Task/DeleteDirTask.h"
#include "engine/Task/DeleteFileTask.h"
#include "engine/Task/DirMoveTask.h"
#include "engine/Task/DirRenameTask.h"
#include "engine/Task/FileMoveTask.h"
#include "engine/Task/FileRenameTask.h"
#include "engine/Task/LocalTaskUtil.h"
#include "engine/TaskFailDetail.h"
#include "engine/TaskFilter.h"
#include "engine/TrackFilter.h"
#include "engine/TrackNotifyTarget.h"
#include "support/Waiting.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class LocalFileTasks : public LocalTaskTest
{
protected:
    // The user deleted the synced folder docs (d1) and renamed old onto its name, a change still to be
    // told: the cloud's rename, move and deletion of d1 and a creation inside it leave the folder there
    // as it is, and pics beside it. top: what the bound folder holds.
    void ExpectFolderTasksLeaveTheUsersDocs(const std::set<std::string>& top)
    {
        CDirRenameTask rename;
        EXPECT_EQ(Run(rename, DRENAMED, Stored("docs"), Stored("work"), "d1").STATE, TASK_FAILED);
        CDirMoveTask move;
        EXPECT_EQ(Run(move, DMOVED, Stored("docs"), Stored("pics/docs"), "d1").STATE, TASK_FAILED);
        CDeleteDirTask deletion;
        EXPECT_EQ(Run(deletion, DDEL, Stored("docs"), {}, "d1").STATE, TASK_FAILED);
        CCreateDirTask creation;
        EXPECT_EQ(Run(creation, DCREATE, Stored("docs/sub"), {}, "s1").STATE, TASK_FAILED);
        EXPECT_EQ(Names(m_root), top);
        EXPECT_TRUE(Names(Local("docs")).empty());
        EXPECT_TRUE(Names(Local("pics")).empty());
    }
};

TEST_F(LocalFileTasks, CreateDirMakesAFolderOnlyWhereNoFileStands)
{
    SyncedFile("taken", "f1", "a file, not a folder");
    std::filesystem::create_directories(Local("there"));
    testsupport::WriteFile(Local("there/inside.txt"), "kept");
    const struct
    {
        const char* path;
        int state;
    } cases[] = {
        {"new", TASK_FINISHED},
        {"deep/er/new", TASK_FINISHED}, // with its missing parents
        {"there", TASK_FINISHED},       // a folder there already is left as it is
        {"taken", TASK_EXCEPTION},      // a file of that name: downloads into it would fail
    };
    for (const auto& c : cases) {
        CCreateDirTask task;
        EXPECT_EQ(Run(task, DCREATE, Stored(c.path)).STATE, c.state) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(Local("new")));
    EXPECT_TRUE(fs::is_directory(Local("deep/er/new")));
    EXPECT_EQ(testsupport::ReadFile(Local("there/inside.txt")), "kept");
    EXPECT_EQ(testsupport::ReadFile(Local("taken")), "a file, not a folder");
}

TEST_F(LocalFileTasks, CreateDirAndFileMoveDoNotMakeAgainAFolderRenamedHere)
{
    SyncedFolder("pics", "p1");
    SyncedFile("a.txt", "a1", "words");
    fs::rename(Local("pics"), Local("work")); // renamed here; the tracker has not told the engine yet
    CCreateDirTask create;
    EXPECT_EQ(Run(create, DCREATE, Stored("pics/docs")).STATE, TASK_FAILED);
    CFileMoveTask move;
    EXPECT_EQ(Run(move, FMOVED, Stored("a.txt"), Stored("pics/a.txt"), "a1").STATE, TASK_FAILED);
    EXPECT_FALSE(fs::exists(Local("pics")));
    EXPECT_TRUE(fs::is_directory(Local("work")));
    EXPECT_FALSE(fs::exists(Local("work/docs")));
    EXPECT_EQ(testsupport::ReadFile(Local("a.txt")), "words");
    // A folder new from the cloud as well, which the local table never knew, is made with its child.
    EXPECT_EQ(Run(create, DCREATE, Stored("fresh/docs")).STATE, TASK_FINISHED);
    EXPECT_TRUE(fs::is_directory(Local("fresh/docs")));
}

// As above, but the rename was told: its cloud rename waits, and a scan met the folder at its new place
// and swept its rows (and those of what it holds) at the old one. The creation and the move still do not
// make the folder again, and a deletion in it waits for the rename as it does while the rows are there
// (done now, it would take the item's rows, and the file at the folder's new place would go up anew).
TEST_F(LocalFileTasks, TasksInAFolderWhoseCloudRenameWaitsDoNotMakeItAgainOnceItsRowsAreSwept)
{
    SyncedFolder("pics", "p1");
    SyncedFolder("pics/sub", "s1");
    SyncedFile("pics/sub/b.txt", "b1", "kept");
    SyncedFile("a.txt", "a1", "words");
    fs::rename(Local("pics"), Local("work"));
    tagTaskTableRow rename;
    rename.TYPE = SER_DRENAMED;
    rename.STATE = TASK_WAITING;
    rename.REL_DIR = Stored("pics");
    rename.NEW_DIR = Stored("work");
    rename.FILE_ID = "p1";
    ASSERT_TRUE(Db().InsertTaskTable(rename));
    for (const char* path : {"pics", "pics/sub", "pics/sub/b.txt"}) {
        tagLocalRow swept;
        swept.LOCAL_RELPATH = GetFileDir(Stored(path));
        swept.LOCAL_NAME = GetFileName(Stored(path), true);
        ASSERT_TRUE(Db().DeleteLocalTable(swept)) << path;
    }

    CCreateDirTask create;
    EXPECT_EQ(Run(create, DCREATE, Stored("pics/sub/docs")).STATE, TASK_FAILED);
    CFileMoveTask move;
    EXPECT_EQ(Run(move, FMOVED, Stored("a.txt"), Stored("pics/sub/a.txt"), "a1").STATE, TASK_FAILED);
    CDeleteFileTask deletion;
    EXPECT_NE(Run(deletion, FDEL, Stored("pics/sub/b.txt"), {}, "b1").STATE, TASK_FINISHED);
    EXPECT_FALSE(fs::exists(Local("pics")));
    EXPECT_EQ(Names(Local("work/sub")), std::set<std::string>{"b.txt"});
    EXPECT_EQ(testsupport::ReadFile(Local("a.txt")), "words");
    tagBaseRow base;
    base.FILE_ID = "b1";
    EXPECT_TRUE(Db().CBaseT::SelectByFileId(base)) << "the deleted item's rows stay for the comparison";
}

// The cloud moved f.txt into docs/work while the user deleted work here. The deletion went up first and
// took the file to the cloud's Trash with the folder; a move queued from the listing before runs after
// that. Neither side has the folder now, nor does the cloud list the file: the folder is not made again
// with the file in it. A move of a listed file into a folder the cloud made still makes the folder.
TEST_F(LocalFileTasks, AFileMoveDoesNotBringBackAFolderDeletedOnBothSides)
{
    SyncedFolder("docs", "d1");
    SyncedFile("f.txt", "f1", "words");
    SyncedFile("g.txt", "g1", "more");
    tagRemoteRow trashed;
    trashed.REMOTE_ID = "f1";
    ASSERT_TRUE(Db().DeleteRemoteTable(trashed));

    CFileMoveTask move;
    EXPECT_EQ(Run(move, FMOVED, Stored("f.txt"), Stored("docs/work/f.txt"), "f1").STATE, TASK_FAILED);
    EXPECT_FALSE(fs::exists(Local("docs/work")));
    EXPECT_EQ(testsupport::ReadFile(Local("f.txt")), "words");

    CFileMoveTask listed;
    EXPECT_EQ(Run(listed, FMOVED, Stored("g.txt"), Stored("docs/new/g.txt"), "g1").STATE, TASK_FINISHED);
    EXPECT_EQ(testsupport::ReadFile(Local("docs/new/g.txt")), "more");
}

// The cloud moved a.txt into pics as g.log; before the move ran, the user's rename of pics to old reached
// the cloud and was committed (the listing follows the folder: the cloud's row of a.txt names old/g.log).
// The move takes the file to old/g.log and does not make pics again beside old.
TEST_F(LocalFileTasks, AFileMoveFollowsItsDestinationFolderToWhereItStandsNow)
{
    SyncedFolder("old", "p1");
    SyncedFile("a.txt", "a1", "words");
    ASSERT_NO_FATAL_FAILURE(CloudChanged("a1", [&](tagRemoteRow& cloud) {
        cloud.REMOTE_PARENTID = "p1";
        cloud.REMOTE_PATH = Stored("old/");
        cloud.REMOTE_NAME = "g.log";
    }));

    CFileMoveTask move;
    const tagTaskTableRow row = Run(move, FMOVED, Stored("a.txt"), Stored("pics/g.log"), "a1");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.NEW_DIR, Stored("old/g.log"));
    EXPECT_EQ(testsupport::ReadFile(Local("old/g.log")), "words");
    EXPECT_FALSE(fs::exists(Local("pics")));
    EXPECT_FALSE(fs::exists(Local("a.txt")));
}

// The cloud moved a.txt into pics as g.log; before the move ran here, the user's rename of pics to old
// reached the cloud and was committed (the folder's rows at old), while the cloud's row of the file still
// names pics/ as the listing left it. The file goes into old, and pics is not made again beside it.
TEST_F(LocalFileTasks, AFileMoveFollowsItsDestinationFolderThisSidesRenameCommittedSince)
{
    SyncedFolder("old", "p1");
    SyncedFile("a.txt", "a1", "words");
    ASSERT_NO_FATAL_FAILURE(CloudChanged("a1", [&](tagRemoteRow& cloud) {
        cloud.REMOTE_PARENTID = "p1";
        cloud.REMOTE_PATH = Stored("pics/");
        cloud.REMOTE_NAME = "g.log";
    }));

    CFileMoveTask move;
    const tagTaskTableRow row = Run(move, FMOVED, Stored("a.txt"), Stored("pics/g.log"), "a1");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.NEW_DIR, Stored("old/g.log"));
    EXPECT_EQ(testsupport::ReadFile(Local("old/g.log")), "words");
    EXPECT_FALSE(fs::exists(Local("pics")));
}

// The cloud moved a.txt and b.txt into work and renamed work to docs; the moves are queued before the
// folder's rename. While work stands here, a move follows the folder by its id into it (the folder's
// rename carries the file to docs next). Once the user renamed work to old here (not told yet), the
// cloud's folder of the file is gone from the place the tables record: docs is not made for the file,
// which stays where it is until the rename is told. Made, docs would hold the file recorded in the
// cloud's folder, while the cloud's folder goes where the user put it.
TEST_F(LocalFileTasks, AFileMoveDoesNotMakeTheCloudsNewNameOfItsFolderRenamedHere)
{
    SyncedFolder("work", "w1");
    SyncedFile("a.txt", "a1", "words");
    SyncedFile("b.txt", "b1", "more");
    ASSERT_NO_FATAL_FAILURE(CloudChanged("w1", [&](tagRemoteRow& folder) { folder.REMOTE_NAME = "docs"; }));
    for (const char* id : {"a1", "b1"}) {
        ASSERT_NO_FATAL_FAILURE(CloudChanged(id, [&](tagRemoteRow& cloud) {
            cloud.REMOTE_PARENTID = "w1";
            cloud.REMOTE_PATH = Stored("docs/");
        }));
    }

    CFileMoveTask followed;
    const tagTaskTableRow row = Run(followed, FMOVED, Stored("b.txt"), Stored("docs/b.txt"), "b1");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.NEW_DIR, Stored("work/b.txt"));
    EXPECT_EQ(testsupport::ReadFile(Local("work/b.txt")), "more");

    fs::rename(Local("work"), Local("old"));
    CFileMoveTask move;
    EXPECT_EQ(Run(move, FMOVED, Stored("a.txt"), Stored("docs/a.txt"), "a1").STATE, TASK_FAILED);
    EXPECT_EQ(Names(m_root), (std::set<std::string>{"a.txt", "old"}));
    EXPECT_EQ(testsupport::ReadFile(Local("a.txt")), "words");
    EXPECT_EQ(Names(Local("old")), std::set<std::string>{"b.txt"});
}

// The cloud made work in docs; before its creation ran, the user's rename of docs to old reached the cloud
// and was committed (the listing follows the folder: the cloud's row of work names old/). The folder is
// made in old and recorded there, and docs is not made again beside it; a download into it then finds it.
TEST_F(LocalFileTasks, CreateDirFollowsItsParentToWhereItStandsNow)
{
    SyncedFolder("old", "d1");
    tagRemoteRow made;
    made.REMOTE_ID = "w1";
    made.REMOTE_PARENTID = "d1";
    made.REMOTE_PATH = Stored("old/");
    made.REMOTE_NAME = "work";
    made.REMOTE_TYPE = "D";
    made.TOMBSTONED = "0";
    ASSERT_TRUE(Db().InsertRemoteTable(made));

    CCreateDirTask create;
    const tagTaskTableRow row = Run(create, DCREATE, Stored("docs/work"), {}, "w1");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.REL_DIR, Stored("old/work"));
    EXPECT_EQ(testsupport::Tree(m_root), (std::set<std::string>{"old", "old/work"}));
    tagTaskResult result;
    create.GetTaskResult(result);
    ASSERT_TRUE(CTask::CommitTask(row, result));
    EXPECT_EQ(RecordedLocalPath("w1"), Stored("old/work"));
}

// The cloud renamed pics to work and made a new pics; here the rename has not happened yet (work was
// taken). The folder at pics is the cloud's work, and is not taken for the new pics: its rows stay.
TEST_F(LocalFileTasks, CreateDirDoesNotTakeAFolderStillToMoveAwayForTheNewOne)
{
    SyncedFolder("pics", "p1");
    ASSERT_NO_FATAL_FAILURE(CloudChanged("p1", [&](tagRemoteRow& moved) { moved.REMOTE_NAME = "work"; }));
    CCreateDirTask create;
    EXPECT_EQ(Run(create, DCREATE, Stored("pics"), {}, "n1").STATE, TASK_FAILED);
    tagLocalRow local;
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_NAME = "pics";
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.FILE_ID, "p1");
    // The same folder's own creation, or one at a place its cloud folder still has, is done at once.
    EXPECT_EQ(Run(create, DCREATE, Stored("pics"), {}, "p1").STATE, TASK_FINISHED);
    SyncedFolder("docs", "d1");
    EXPECT_EQ(Run(create, DCREATE, Stored("docs"), {}, "n2").STATE, TASK_FINISHED);
}

// The cloud deleted work and made a new folder of that name; here the deletion has not run yet (it
// waited for a change the tracker held). The folder standing there, with the file the deleted folder
// held, is not taken for the new one: its rows would go to the new id, and the file, which the deletion
// is to take, would stay here for good.
TEST_F(LocalFileTasks, CreateDirDoesNotTakeAFolderWhoseCloudDeletionIsStillToRun)
{
    SyncedFolder("work", "w1");
    SyncedFile("work/f.txt", "f1", "words");
    ASSERT_NO_FATAL_FAILURE(CloudChanged("w1", [&](tagRemoteRow& deleted) { deleted.TOMBSTONED = "1"; }));

    CCreateDirTask create;
    EXPECT_EQ(Run(create, DCREATE, Stored("work"), {}, "w2").STATE, TASK_FAILED);
    EXPECT_EQ(RecordedLocalPath("f1"), Stored("work/f.txt"));
    tagBaseRow base;
    base.FILE_ID = "w1";
    EXPECT_TRUE(Db().CBaseT::SelectByFileId(base)) << "the deleted folder's rows stay for its deletion";
    EXPECT_EQ(testsupport::ReadFile(Local("work/f.txt")), "words");
}

// Two comparisons queued the cloud's docs/pics: the first creation made it and recorded it, and the user
// deleted it (the tracker has not told yet) before the second ran. The second does not make it again:
// the user's deletion, outweighed by a second creation of the engine's, would never reach the cloud,
// which would keep what the folder held. A folder new to the local table is made as before.
TEST_F(LocalFileTasks, CreateDirDoesNotMakeAgainAFolderMadeHereAndDeletedSince)
{
    SyncedFolder("docs", "d1");
    SyncedFolder("docs/pics", "p1");
    fs::remove(Local("docs/pics"));

    CCreateDirTask create;
    EXPECT_NE(Run(create, DCREATE, Stored("docs/pics"), {}, "p1").STATE, TASK_FINISHED);
    EXPECT_FALSE(fs::exists(Local("docs/pics")));
    EXPECT_EQ(RecordedLocalPath("p1"), Stored("docs/pics")) << "the rows stay for the comparison";

    EXPECT_EQ(Run(create, DCREATE, Stored("docs/work"), {}, "w1").STATE, TASK_FINISHED);
    EXPECT_TRUE(fs::is_directory(Local("docs/work")));
}

// A folder the cloud made and the user made here at once: the creation finds it there and writes
// nothing, so the tracker's creation of it (with what the user put in it) is not taken for the echo.
TEST_F(LocalFileTasks, CreateDirOfAFolderThereAlreadyLeavesItsCreationToTheUser)
{
    fs::create_directories(Local("mine"));
    for (const char* name : {"mine", "made"}) {
        SCOPED_TRACE(name);
        tagTaskTableRow row;
        row.TYPE = DCREATE;
        row.REL_DIR = Stored(name);
        CTaskFilter::GetInstance()->AddFilter(row);
        CCreateDirTask create;
        EXPECT_EQ(Run(create, DCREATE, Stored(name), {}, "n1").STATE, TASK_FINISHED);
        CTaskFilter::GetInstance()->RemoveFilter(row);
        EXPECT_EQ(TrackFilter::IsOnWriteList(Local(name)), std::string(name) == "made");
        TrackFilter::DropFileFilterPath(Local(name));
    }
}

TEST_F(LocalFileTasks, DeleteFileMovesItToTheTrashWithItsInfo)
{
    SyncedFile("docs/a.txt", "f1", "old words");
    CDeleteFileTask task;
    EXPECT_EQ(Run(task, FDEL, Stored("docs/a.txt"), {}, "f1").STATE, TASK_FINISHED);
    EXPECT_FALSE(fs::exists(Local("docs/a.txt")));
    ASSERT_EQ(Trashed(), std::set<std::string>{"a.txt"});
    EXPECT_EQ(TrashedContent("a.txt"), "old words");
    const std::string info = TrashInfo("a.txt");
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
    EXPECT_NE(info.find("Path=" + Local("docs/a.txt")), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos) << info;

    tagTaskResult result;
    task.GetTaskResult(result);
    EXPECT_EQ(result.strFileId, "f1");
    EXPECT_EQ(result.strName, "a.txt");
    EXPECT_EQ(result.strFolderPath, "/root/docs/");
}

TEST_F(LocalFileTasks, DeleteFileKeepsWhatTheLastSyncDidNotLeave)
{
    SyncedFile("edited.txt", "f1", "as synced");
    testsupport::WriteFile(Local("edited.txt"), "written after the sync");
    SyncedFile("touched.txt", "f2", "same size");
    const fs::path touched = Local("touched.txt");
    fs::last_write_time(touched, fs::last_write_time(touched) - std::chrono::hours(3));
    testsupport::WriteFile(Local("unknown.txt"), "never synced");
    SyncedFile("folder.txt", "f3", "a file once");
    fs::remove(Local("folder.txt"));
    fs::create_directories(Local("folder.txt")); // a folder now stands there

    const struct
    {
        const char* path;
        const char* id;
    } cases[] = {{"edited.txt", "f1"}, {"touched.txt", "f2"}, {"unknown.txt", "f9"}, {"folder.txt", "f3"}};
    for (const auto& c : cases) {
        CDeleteFileTask task;
        // Kept, and the task done: the runner then uploads the file as a new one.
        EXPECT_EQ(Run(task, FDEL, Stored(c.path), {}, c.id).STATE, TASK_FINISHED) << c.path;
        EXPECT_TRUE(fs::exists(Local(c.path))) << c.path;
    }
    EXPECT_EQ(testsupport::ReadFile(Local("edited.txt")), "written after the sync");
    EXPECT_TRUE(Trashed().empty());
}

TEST_F(LocalFileTasks, DeleteFileOfAFileAlreadyGoneSucceeds)
{
    CDeleteFileTask task;
    EXPECT_EQ(Run(task, FDEL, Stored("gone.txt"), {}, "f1").STATE, TASK_FINISHED);
    tagTaskResult result;
    task.GetTaskResult(result);
    EXPECT_EQ(result.strName, "gone.txt");
    EXPECT_EQ(result.strFolderPath, "/root/");
}

// The cloud renamed docs to work and deleted a file and a folder in it; the engine's rename of the folder
// ran first and took their rows along: the deletions, queued under the old place, follow them there.
TEST_F(LocalFileTasks, DeletionsFollowItemsTheEnginesFolderRenameMoved)
{
    SyncedFolder("docs", "d1");
    SyncedFile("docs/a.txt", "a1", "words");
    SyncedFolder("docs/old", "o1");
    fs::rename(Local("docs"), Local("work"));
    tagLocalRow folder;
    folder.FILE_ID = "d1";
    ASSERT_TRUE(Db().CLocalT::SelectByFileId(folder));
    folder.LOCAL_NAME = "work";
    ASSERT_TRUE(Db().UpdateLocalTableByLocalId(folder));
    ASSERT_TRUE(CTask::ModifyChildPath(Stored("docs"), Stored("work")));
    for (const char* id : {"a1", "o1"}) { // as the cloud's listing tells their deletion
        ASSERT_NO_FATAL_FAILURE(CloudChanged(id, [&](tagRemoteRow& deleted) { deleted.TOMBSTONED = "1"; }));
    }

    CDeleteFileTask file;
    EXPECT_EQ(Run(file, FDEL, Stored("docs/a.txt"), {}, "a1").STATE, TASK_FINISHED);
    CDeleteDirTask old;
    const tagTaskTableRow row = Run(old, DDEL, Stored("docs/old"), {}, "o1");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.REL_DIR, Stored("work/old"));
    EXPECT_EQ(Names(Local("work")), std::set<std::string>{});
    EXPECT_EQ(Trashed(), (std::set<std::string>{"a.txt", "old"}));
}

// The cloud moved a file and a folder out of docs into pics and its moves came down here, after the
// deletions of their old places were queued (retried while the old places stood empty). A deletion takes
// only what stands where it was told: the items the cloud lists at their new places, in step here, stay
// with their rows, also when the folder they left is gone here too.
TEST_F(LocalFileTasks, ADeletionDoesNotFollowAnItemTheCloudMovedThatCameDown)
{
    for (const std::string side : {"here", "gone"}) {
        SCOPED_TRACE("docs " + side);
        const std::string docs = "docs-" + side;
        const std::string pics = "pics-" + side;
        SyncedFolder(docs, docs);
        SyncedFolder(pics, pics);
        SyncedFile(pics + "/b.txt", "a-" + side, "words");
        SyncedFolder(pics + "/old", "o-" + side);
        if (side == "gone")
            fs::remove(Local(docs));

        CDeleteFileTask file;
        EXPECT_EQ(Run(file, FDEL, Stored(docs + "/a.txt"), {}, "a-" + side).STATE, TASK_FINISHED);
        CDeleteDirTask folder;
        EXPECT_EQ(Run(folder, DDEL, Stored(docs + "/old"), {}, "o-" + side).STATE, TASK_FINISHED);
        EXPECT_EQ(Names(Local(pics)), (std::set<std::string>{"b.txt", "old"}));
        EXPECT_EQ(Trashed(), std::set<std::string>{});
        for (const std::string& id : {"a-" + side, "o-" + side}) {
            tagLocalRow kept;
            kept.FILE_ID = id;
            EXPECT_TRUE(Db().CLocalT::SelectByFileId(kept)) << id;
        }
    }
}

// The cloud deleted a file, and a folder, in a folder renamed here before the tracker told: they stand
// at the folder's new place, and their deletions wait for the comparison after the rename instead of
// ending as done with the items left here and their rows gone.
TEST_F(LocalFileTasks, DeletionsOfItemsGoneWithTheirRenamedFolderWait)
{
    SyncedFolder("pics", "p1");
    SyncedFile("pics/a.txt", "a1", "words");
    SyncedFolder("pics/sub", "s1");
    fs::rename(Local("pics"), Local("work"));
    CDeleteFileTask file;
    EXPECT_NE(Run(file, FDEL, Stored("pics/a.txt"), {}, "a1").STATE, TASK_FINISHED);
    CDeleteDirTask folder;
    EXPECT_NE(Run(folder, DDEL, Stored("pics/sub"), {}, "s1").STATE, TASK_FINISHED);
    EXPECT_EQ(testsupport::ReadFile(Local("work/a.txt")), "words");
    EXPECT_TRUE(fs::is_directory(Local("work/sub")));
    for (const char* id : {"a1", "s1"}) {
        tagLocalRow local;
        local.FILE_ID = id;
        EXPECT_TRUE(Db().CLocalT::SelectByFileId(local)) << id;
    }
}

TEST_F(LocalFileTasks, FileRenameSetsATakenNameAsideAndKeepsBothContents)
{
    SyncedFile("a.txt", "f1", "renamed content");
    SyncedFile("b.txt", "f2", "what stood at the new name");
    SyncedFile("c", "f3", "no extension");
    SyncedFile("d", "f4", "taken, no extension");
    const struct
    {
        const char* from;
        const char* to;
        const char* id;
    } renames[] = {{"a.txt", "b.txt", "f1"}, {"c", "d", "f3"}};
    for (const auto& r : renames) {
        CFileRenameTask task;
        EXPECT_EQ(Run(task, FRENAMED, Stored(r.from), Stored(r.to), r.id).STATE, TASK_FINISHED) << r.from;
    }
    EXPECT_EQ(testsupport::ReadFile(Local("b.txt")), "renamed content");
    EXPECT_EQ(testsupport::ReadFile(Local("d")), "no extension");
    const std::string stamp = R"(\(冲突备份 \d{4}-\d{2}-\d{2} \d{2}：\d{2}：\d{2}\))";
    const std::regex asideTxt("b" + stamp + R"(\.txt)");
    const std::regex asideBare("d" + stamp);
    std::string txt, bare;
    for (const std::string& name : Names(m_root)) {
        if (std::regex_match(name, asideTxt))
            txt = name;
        if (std::regex_match(name, asideBare))
            bare = name;
    }
    ASSERT_FALSE(txt.empty());
    ASSERT_FALSE(bare.empty());
    EXPECT_EQ(testsupport::ReadFile(Local(txt)), "what stood at the new name");
    EXPECT_EQ(testsupport::ReadFile(Local(bare)), "taken, no extension");
    EXPECT_EQ(Names(m_root).size(), 4u) << "nothing else made, nothing lost";
}

// The cloud renamed or moved the file; here the user changed it at its old place before the tracker told
// (edited it in place, or deleted it and made another of that name). Carried to the new place, the user's
// file would be recorded there as the cloud's content and its change lost: it stays where it is, goes up
// as a file of its own, and the cloud's item comes down at its new place. Neither place is on the write
// list afterwards, so the tracker's report of the user's change is not taken for the engine's echo.
TEST_F(LocalFileTasks, FileRenameAndMoveLeaveAFileChangedHereSinceTheSyncWhereItIs)
{
    const struct
    {
        const char* route;
        int type;
        const char* to;
        bool madeAnew;
    } cases[] = {
        {"renamed, edited in place", FRENAMED, "b1.txt", false},
        {"renamed, deleted and made anew", FRENAMED, "b2.txt", true},
        {"moved, edited in place", FMOVED, "docs/a3.txt", false},
    };
    SyncedFolder("docs", "d1");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        const std::string id = "f" + std::to_string(++n);
        const std::string from = "a" + std::to_string(n) + ".txt";
        SyncedFile(from, id, "the cloud's words");
        ASSERT_NO_FATAL_FAILURE(CloudChanged(id, [&](tagRemoteRow& moved) {
            moved.REMOTE_NAME = GetFileName(Stored(c.to), true);
            moved.REMOTE_PATH = GetFileDir(Stored(c.to));
        }));
        if (c.madeAnew)
            fs::remove(Local(from));
        testsupport::WriteFile(Local(from), "the user's words, written since the sync");

        // As the runner runs it: its paths on the write list, then the commit.
        tagTaskTableRow row;
        row.TYPE = c.type;
        row.REL_DIR = Stored(from);
        row.NEW_DIR = Stored(c.to);
        row.FILE_ID = id;
        CTaskFilter::GetInstance()->AddFilter(row);
        std::unique_ptr<CTask> task;
        if (c.type == FRENAMED)
            task = std::make_unique<CFileRenameTask>();
        else
            task = std::make_unique<CFileMoveTask>();
        EXPECT_EQ(Run(*task, c.type, row.REL_DIR, row.NEW_DIR, id).STATE, TASK_FINISHED);
        tagTaskResult result;
        task->GetTaskResult(result);
        CTask::CommitTask(task->GetTaskRow(), result);
        CTaskFilter::GetInstance()->RemoveFilter(row);

        EXPECT_EQ(testsupport::ReadFile(Local(from)), "the user's words, written since the sync");
        EXPECT_FALSE(fs::exists(Local(c.to)));
        EXPECT_FALSE(TrackFilter::IsOnWriteList(Local(from)));
        EXPECT_FALSE(TrackFilter::IsOnWriteList(Local(c.to)));
        // Nothing records the item at either place any more: the next comparison sees the file here as new.
        tagBaseRow base;
        base.FILE_ID = id;
        EXPECT_FALSE(Db().CBaseT::SelectByFileId(base));
        tagLocalRow item;
        item.FILE_ID = id;
        EXPECT_FALSE(Db().CLocalT::SelectByFileId(item));
        std::vector<std::string> queued;
        for (const tagTaskTableRow& waiting : QueuedTasks())
            if (waiting.REL_DIR == Stored(from) || waiting.REL_DIR == Stored(c.to))
                queued.push_back(std::string(TaskTypeName(waiting.TYPE)) + " " + waiting.REL_DIR + " " +
                                 waiting.FILE_ID);
        EXPECT_EQ(queued, (std::vector<std::string>{"UPLOAD " + Stored(from) + " ",
                                                    "DOWNLOAD " + Stored(c.to) + " " + id}));
    }

    // Only touched since (its time changed, its bytes are the cloud's): renamed as the cloud did.
    SyncedFile("touched.txt", "t1", "the cloud's words");
    ASSERT_NO_FATAL_FAILURE(
        CloudChanged("t1", [&](tagRemoteRow& renamed) { renamed.REMOTE_NAME = "renamed.txt"; }));
    fs::last_write_time(Local("touched.txt"),
                        fs::last_write_time(Local("touched.txt")) - std::chrono::hours(1));
    CFileRenameTask rename;
    EXPECT_EQ(Run(rename, FRENAMED, Stored("touched.txt"), Stored("renamed.txt"), "t1").STATE, TASK_FINISHED);
    EXPECT_EQ(testsupport::ReadFile(Local("renamed.txt")), "the cloud's words");
    EXPECT_FALSE(fs::exists(Local("touched.txt")));
}

// The cloud's rename or move carried out here, and the user renames or deletes the file at its new
// place before the task has ended (its paths still on the write list). The tracker's events go through
// the coalescer and the write list as the runner leaves them: the user's change is of the cloud's item
// at the engine's name. Taken for the engine's echo, the rename would go up as a new file beside the
// cloud's item, and the deletion would be lost.
TEST_F(LocalFileTasks, TheUsersChangeOfAFileTheEngineJustRenamedOrMovedIsTheUsers)
{
    const struct
    {
        const char* what;
        int type;
        const char* to;
        bool deleted; // else renamed to c.md
        std::vector<std::string> expected;
    } cases[] = {
        {"moved, then renamed by the user", FMOVED, "old/a1.txt", false, {"FCHG_RNAME old/a1.txt -> c1.md"}},
        {"renamed, then renamed by the user", FRENAMED, "b2.txt", false, {"FCHG_RNAME b2.txt -> c2.md"}},
        {"moved, then deleted by the user", FMOVED, "old/a3.txt", true, {"FCHG_DEL old/a3.txt"}},
        {"renamed, then deleted by the user", FRENAMED, "b4.txt", true, {"FCHG_DEL b4.txt"}},
    };
    SyncedFolder("old", "d1");
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = "f" + std::to_string(++n);
        const std::string from = "a" + std::to_string(n) + ".txt";
        const std::string user = "c" + std::to_string(n) + ".md";
        SyncedFile(from, id, "the cloud's words");
        tagTaskTableRow row;
        row.TYPE = c.type;
        row.REL_DIR = Stored(from);
        row.NEW_DIR = Stored(c.to);
        row.FILE_ID = id;
        CChangeCoalescer changes;
        CTaskFilter::GetInstance()->AddFilter(row);
        std::unique_ptr<CTask> task;
        if (c.type == FRENAMED)
            task = std::make_unique<CFileRenameTask>();
        else
            task = std::make_unique<CFileMoveTask>();
        EXPECT_EQ(Run(*task, c.type, row.REL_DIR, row.NEW_DIR, id).STATE, TASK_FINISHED);
        changes.Renamed(Local(from), Local(c.to), false);
        if (c.deleted) {
            ASSERT_TRUE(fs::remove(Local(c.to)));
            changes.Removed(Local(c.to), false);
        } else {
            fs::rename(Local(c.to), Local(user));
            changes.Renamed(Local(c.to), Local(user), false);
        }
        CTaskFilter::GetInstance()->RemoveFilter(row);

        TrackChangeBatch batch = changes.Flush();
        CChangeCoalescer::FilterAndMerge(batch, &TrackFilter::UserFilterCallBack);
        EXPECT_EQ(tracktest::Describe(batch, m_root), c.expected);
    }
}

TEST_F(LocalFileTasks, FileMoveMakesTheTargetFolderAndNeverReplacesAFile)
{
    SyncedFile("a.txt", "f1", "moving");
    CFileMoveTask move;
    EXPECT_EQ(Run(move, FMOVED, Stored("a.txt"), Stored("new/deeper/a.txt"), "f1").STATE, TASK_FINISHED);
    EXPECT_EQ(testsupport::ReadFile(Local("new/deeper/a.txt")), "moving");
    EXPECT_FALSE(fs::exists(Local("a.txt")));

    // A file standing at the destination (the user's, put there as the cloud moved its file there)
    // keeps its content under a backup name, as for a rename: failing for good, the move would leave
    // the cloud's file here where the cloud no longer has it.
    SyncedFile("b.txt", "f2", "source");
    SyncedFile("other/b.txt", "f3", "target");
    CFileMoveTask onto;
    const tagTaskTableRow row = Run(onto, FMOVED, Stored("b.txt"), Stored("other/b.txt"), "f2");
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_FALSE(fs::exists(Local("b.txt")));
    EXPECT_EQ(testsupport::ReadFile(Local("other/b.txt")), "source");
    const std::regex aside(R"(b\(冲突备份 \d{4}-\d{2}-\d{2} \d{2}：\d{2}：\d{2}\)\.txt)");
    std::vector<std::string> kept;
    for (const std::string& name : Names(Local("other")))
        if (std::regex_match(name, aside))
            kept.push_back(name);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(Local("other/" + kept[0])), "target");
}

TEST_F(LocalFileTasks, FolderRenameAndMoveCarryTheContentAndNeverMergeIntoAFolder)
{
    SyncedFile("old/inside.txt", "f1", "inside");
    SyncedFile("moving/x.txt", "f2", "x");
    fs::create_directories(Local("to"));
    SyncedFile("src/y.txt", "f3", "y");
    SyncedFile("dst/z.txt", "f4", "z");

    CDirRenameTask rename;
    EXPECT_EQ(Run(rename, DRENAMED, Stored("old"), Stored("new"), "d1").STATE, TASK_FINISHED);
    EXPECT_EQ(testsupport::ReadFile(Local("new/inside.txt")), "inside");
    EXPECT_FALSE(fs::exists(Local("old")));
    CDirMoveTask move;
    EXPECT_EQ(Run(move, DMOVED, Stored("moving"), Stored("to/moving"), "d2").STATE, TASK_FINISHED);
    EXPECT_EQ(testsupport::ReadFile(Local("to/moving/x.txt")), "x");

    CDirRenameTask onto;
    EXPECT_EQ(Run(onto, DRENAMED, Stored("src"), Stored("dst"), "d3").STATE, TASK_EXCEPTION);
    EXPECT_EQ(Names(Local("src")), std::set<std::string>{"y.txt"});
    EXPECT_EQ(Names(Local("dst")), std::set<std::string>{"z.txt"});
}

// The command thread's stand-in for the process's tracker: it holds the first delivery until released,
// and takes the later ones at once. The tracker delivers one batch at a time, so every change made while
// the first is held stays held in the tracker, however slow the machine: nothing here depends on the
// tracker's timing.
class HeldDeliveries : public ITrackNotifyTarget
{
public:
    bool PostTrackNotify(std::unique_ptr<TrackNotice>, std::unique_ptr<TrackChangeBatch>) override
    {
        std::unique_lock lock(m_lock);
        ++m_deliveries;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return m_released; });
        return true;
    }
    // Whether `count` deliveries have come (within a minute).
    bool WaitForDeliveries(int count)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(60), [&] { return m_deliveries >= count; });
    }
    void Release()
    {
        std::lock_guard lock(m_lock);
        m_released = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    int m_deliveries = 0;
    bool m_released = false;
};

// Tracks root with its deliveries held in target, and waits until target holds the first (a marker's
// creation): from then on every change made below root stays held until target is released. untrack
// gives the folder up, however the test ends, target released first.
void TrackHeld(const std::string& root, HeldDeliveries& target, std::shared_ptr<void>& untrack)
{
    using State = CFileSystemTracker_Local::EWatchState;
    CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance();
    ASSERT_NE(tracker, nullptr);
    ASSERT_EQ(tracker->InitalizeTrackerFor(&target, root, nullptr, true), 1);
    untrack = std::shared_ptr<void>(nullptr, [tracker, root, &target](void*) {
        target.Release();
        tracker->DeleteTrackDirectory(root);
        testsupport::WaitUntil([&] { return tracker->WatchStateOf(root) == State::NotTracked; });
    });
    ASSERT_EQ(tracker->WaitWhileSettingUp(root, std::chrono::minutes(1)), State::Watching);
    testsupport::WriteFile(root + "/marker", "m");
    ASSERT_TRUE(target.WaitForDeliveries(1));
}

// The user deleted a synced folder and renamed another onto its name, and the tracker has not told yet
// when a cloud rename, move or deletion of the first folder, or a creation inside it, comes to run: the
// folder at the name is the user's other one, which must stay where the user put it (the deletion would
// take it, empty as it is) and get nothing of the first folder's. The binding is scanned again instead
// (its scan has the held changes told first).
TEST_F(LocalFileTasks, FolderTasksLeaveAFolderWhoseChangeIsStillToBeTold)
{
    SyncedFile("docs/docs/b.txt", "f1", "b");
    SyncedFolder("old", "d2");
    SyncedFolder("pics", "d3");
    HeldDeliveries target;
    std::shared_ptr<void> untrack;
    ASSERT_NO_FATAL_FAILURE(TrackHeld(m_root, target, untrack));
    CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance();

    fs::remove_all(Local("docs"));
    fs::rename(Local("old"), Local("docs"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tracker->HoldsChangeOfPlace(Local("docs")); }));
    ExpectFolderTasksLeaveTheUsersDocs({"docs", "marker", "pics"});

    // The held changes are delivered before the folder is given up, so that no flush is left under way
    // to post to the target.
    target.Release();
    EXPECT_TRUE(target.WaitForDeliveries(2));
}

// The user renamed the synced folder work to docs and made a new work, and the tracker has not told yet
// when the cloud's deletion of work/docs and its creation of work/old come to run. work/docs is gone
// with its folder, not deleted: its rows stay for the comparison after the rename (the user may have
// changed what it holds). Nor is old made in the user's new work: the cloud's old goes with the rename.
TEST_F(LocalFileTasks, TasksInAFolderWhosePlaceChangeIsStillToBeToldWait)
{
    SyncedFolder("work", "w1");
    SyncedFolder("work/docs", "d5");
    SyncedFile("work/docs/d.bin", "f1", "d");
    HeldDeliveries target;
    std::shared_ptr<void> untrack;
    ASSERT_NO_FATAL_FAILURE(TrackHeld(m_root, target, untrack));
    CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance();

    fs::rename(Local("work"), Local("docs"));
    fs::create_directory(Local("work"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tracker->HoldsChangeOfPlace(Local("work")); }));

    CDeleteDirTask deletion;
    EXPECT_NE(Run(deletion, DDEL, Stored("work/docs"), {}, "d5").STATE, TASK_FINISHED);
    tagLocalRow rows;
    rows.FILE_ID = "d5";
    EXPECT_TRUE(Db().CLocalT::SelectByFileId(rows)) << "the folder's rows stay for the comparison";
    CCreateDirTask creation;
    EXPECT_NE(Run(creation, DCREATE, Stored("work/old"), {}, "o1").STATE, TASK_FINISHED);
    EXPECT_TRUE(Names(Local("work")).empty());
    EXPECT_EQ(testsupport::ReadFile(Local("docs/docs/d.bin")), "d");

    target.Release();
    EXPECT_TRUE(target.WaitForDeliveries(2));
}

// Posts changes of the bound folder root to a command thread that is not running: they stay in its
// hands, handed over by the tracker and not handled, until the thread object ends.
bool PostUnhandled(CTansyiEventProcesser& commands, const std::string& root, TrackChangeBatch changes)
{
    return commands.PostTrackNotify(std::make_unique<TrackNotice>(TrackNotice{root, TRACK_NOTICE_CHANGES}),
                                    std::make_unique<TrackChangeBatch>(std::move(changes)));
}

// As above, the tracker having handed the changes to the command thread, which has not handled them yet
// (busy with the batch while the runner runs on): the tables know of them no more than of changes the
// tracker still holds.
TEST_F(LocalFileTasks, FolderTasksLeaveAFolderWhoseChangeTheCommandThreadHasNotHandled)
{
    SyncedFile("docs/docs/b.txt", "f1", "b");
    SyncedFolder("old", "d2");
    SyncedFolder("pics", "d3");
    fs::remove_all(Local("docs"));
    fs::rename(Local("old"), Local("docs"));
    CTansyiEventProcesser commands;
    ASSERT_TRUE(PostUnhandled(
        commands, m_root,
        {{DCHG_DEL, 0, "", m_root, "docs", ""}, {DCHG_RNAME, 0, m_root, m_root, "old", "docs"}}));
    ExpectFolderTasksLeaveTheUsersDocs({"docs", "pics"});
}

// The user renamed a synced folder onto the name of a folder the cloud made meanwhile, and the rename is
// still to be told when the cloud's creation comes to run: handed to the command thread and not handled
// yet, or held by the tracker. The folder standing at the name is the user's renamed one: it is not taken
// for the cloud's new folder (whose id it would get, losing its own), and keeps what it holds; the binding
// is scanned again, which has the rename told first.
TEST_F(LocalFileTasks, CreateDirDoesNotTakeAFolderRenamedOntoTheNameNotToldYet)
{
    SyncedFolder("old", "o1");
    SyncedFile("old/b.txt", "f1", "b");
    SyncedFolder("work", "w1");
    SyncedFile("work/d.bin", "f2", "d");

    fs::rename(Local("old"), Local("pics"));
    {
        CTansyiEventProcesser commands;
        ASSERT_TRUE(PostUnhandled(commands, m_root, {{DCHG_RNAME, 0, m_root, m_root, "old", "pics"}}));
        CCreateDirTask creation;
        EXPECT_EQ(Run(creation, DCREATE, Stored("pics"), {}, "n1").STATE, TASK_FAILED);
    }

    HeldDeliveries target;
    std::shared_ptr<void> untrack;
    ASSERT_NO_FATAL_FAILURE(TrackHeld(m_root, target, untrack));
    CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance();
    fs::rename(Local("work"), Local("docs"));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return tracker->HoldsChangeOfPlace(Local("docs")); }));
    CCreateDirTask creation;
    EXPECT_EQ(Run(creation, DCREATE, Stored("docs"), {}, "n2").STATE, TASK_FAILED);

    EXPECT_EQ(Names(Local("pics")), std::set<std::string>{"b.txt"});
    EXPECT_EQ(Names(Local("docs")), std::set<std::string>{"d.bin"});
    target.Release();
    EXPECT_TRUE(target.WaitForDeliveries(2));
}

TEST_F(LocalFileTasks, AMissingSourceEndsTheTaskBeforeItRuns)
{
    const struct
    {
        std::function<std::unique_ptr<CTask>()> make;
        int type;
        int reason; // 7: the file no longer exists; the folder tasks give none, their kind's init error stays
    } cases[] = {
        {[] { return std::make_unique<CFileRenameTask>(); }, FRENAMED, TFR_FILE_GONE},
        {[] { return std::make_unique<CFileMoveTask>(); }, FMOVED, TFR_FILE_GONE},
        {[] { return std::make_unique<CDirRenameTask>(); }, DRENAMED, kInitErrorBase + DRENAMED - 1},
        {[] { return std::make_unique<CDirMoveTask>(); }, DMOVED, kInitErrorBase + DMOVED - 1},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<CTask> task = c.make();
        const tagTaskTableRow row = Run(*task, c.type, Stored("missing"), Stored("target"), "x1");
        EXPECT_EQ(row.STATE, TASK_FAILED) << c.type;
        EXPECT_EQ(row.SYS_FAIL_REASON, c.reason) << c.type;
        EXPECT_FALSE(fs::exists(Local("target"))) << c.type;
    }
}

TEST_F(LocalFileTasks, PathsThatLeaveTheBoundFolderAreRefused)
{
    const std::string outside = m_engineDb.Dir().File("outside");
    fs::create_directories(outside + "/folder");
    testsupport::WriteFile(outside + "/victim.txt", "not ours");
    SyncedFile("a.txt", "f1", "ours");
    const std::string longName(NAME_MAX, 'n');
    std::string tooLong = "deep";
    while (Local(tooLong).size() < PATH_MAX)
        tooLong += "/" + longName;

    const struct
    {
        std::function<std::unique_ptr<CTask>()> make;
        int type;
        std::string relDir;
        std::string newDir;
    } cases[] = {
        {[] { return std::make_unique<CDeleteFileTask>(); }, FDEL, "/root/../outside/victim.txt", ""},
        {[] { return std::make_unique<CDeleteFileTask>(); }, FDEL, "/root/sub/../../outside/victim.txt", ""},
        {[] { return std::make_unique<CFileRenameTask>(); }, FRENAMED, "/root/a.txt",
         "/root/../outside/a.txt"},
        {[] { return std::make_unique<CFileRenameTask>(); }, FRENAMED, "/root/../outside/victim.txt",
         "/root/v"},
        {[] { return std::make_unique<CFileMoveTask>(); }, FMOVED, "/root/a.txt", "/root/../outside/a.txt"},
        {[] { return std::make_unique<CDirRenameTask>(); }, DRENAMED, "/root/../outside/folder", "/root/f"},
        {[] { return std::make_unique<CDirMoveTask>(); }, DMOVED, "/root/../outside/folder", "/root/f"},
        {[] { return std::make_unique<CCreateDirTask>(); }, DCREATE, "/root/../outside/made", ""},
        {[] { return std::make_unique<CCreateDirTask>(); }, DCREATE, Stored(tooLong), ""},
        {[] { return std::make_unique<CCreateDirTask>(); }, DCREATE, "/unbound/made", ""},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<CTask> task = c.make();
        const int state = Run(*task, c.type, c.relDir, c.newDir, "f1").STATE;
        EXPECT_TRUE(state == TASK_EXCEPTION || state == TASK_FAILED) << c.relDir << " " << state;
    }
    EXPECT_EQ(testsupport::ReadFile(outside + "/victim.txt"), "not ours");
    EXPECT_EQ(Names(outside), (std::set<std::string>{"folder", "victim.txt"}));
    EXPECT_EQ(Names(m_root), std::set<std::string>{"a.txt"});
    EXPECT_TRUE(Trashed().empty());
}

} // namespace
