// The three-table analysis on small fixtures: base, local and remote rows in, task rows out (caught
// before the runner) and the adoptions written to the tables. One table of cases walks the rules of
// both sides, their combination and the final pass over items without a base; a task's commit that
// comes while the tables are read is seen whole or not at all.
#include "AnalyzeFixture.h"
#include "Public/inc/Database/StorageLog.h"
#include "engine/Task/ServerTaskShared.h"
#include "support/Waiting.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace analyzetest;

using AnalyzeTaskTest = AnalyzeFixture;

struct tagCase
{
    const char* name;
    // Changes the synced file /root/x.txt (and the folder /root/dir) of the starting rows.
    std::function<void(tagRows&)> change;
    std::vector<std::string> expected;
};

tagRows InStep()
{
    tagRows rows;
    rows.base = {Base("f1", "/root/", "x.txt"), Base("d1", "/root/", "dir", "D")};
    rows.local = {Local("f1", "/root/", "x.txt"), Local("d1", "/root/", "dir", "D")};
    rows.remote = {Remote("f1", "/root/", "x.txt"), Remote("d1", "/root/", "dir", "D")};
    return rows;
}

tagLocalRow& File(tagRows& rows)
{
    return rows.local[0];
}

tagRemoteRow& Cloud(tagRows& rows)
{
    return rows.remote[0];
}

void EditLocally(tagLocalRow& row, const std::string& md5)
{
    row.LOCAL_TIME = kNewTime;
    row.MD5 = md5;
}

void EditOnCloud(tagRemoteRow& row, const std::string& md5)
{
    row.REMOTE_ETAG = "e2";
    row.REMOTE_FILEVERSION = "2";
    row.MD5 = md5;
}

TEST_F(AnalyzeTaskTest, EachRuleOfTheComparisonGivesItsTasks)
{
    const std::vector<tagCase> cases = {
        {"in step", [](tagRows&) {}, {}},
        {"deleted on the cloud",
         [](tagRows& r) { Cloud(r).TOMBSTONED = "1"; },
         {"FDEL /root/x.txt > /root/x.txt"}},
        {"folder deleted on the cloud",
         [](tagRows& r) { r.remote[1].TOMBSTONED = "1"; },
         {"DDEL /root/dir > /root/dir"}},
        {"renamed on the cloud",
         [](tagRows& r) { Cloud(r).REMOTE_NAME = "y.txt"; },
         {"FRENAMED /root/x.txt > /root/y.txt"}},
        {"moved on the cloud (tags changed)",
         [](tagRows& r) {
             Cloud(r).REMOTE_PATH = "/root/dir/";
             Cloud(r).REMOTE_PARENTID = "d1";
             Cloud(r).REMOTE_ETAG = "e2";
         },
         {"FMOVED /root/x.txt > /root/dir/x.txt"}},
        {"moved with an ancestor (tags equal, same name, same folder id)",
         [](tagRows& r) {
             r.base[0].BASE_RELPATH = File(r).LOCAL_RELPATH = "/root/dir/";
             r.base[0].BASE_PARENTID = File(r).LOCAL_PARENTID = "d1";
             r.remote[1].REMOTE_NAME = "dir2";
             Cloud(r).REMOTE_PATH = "/root/dir2/";
             Cloud(r).REMOTE_PARENTID = "d1";
         },
         {"DRENAMED /root/dir > /root/dir2"}},
        {"moved on the cloud after a task here took its tags (tags equal, other folder)",
         [](tagRows& r) {
             Cloud(r).REMOTE_PATH = "/root/dir/";
             Cloud(r).REMOTE_PARENTID = "d1";
         },
         {"FMOVED /root/x.txt > /root/dir/x.txt"}},
        {"moved on the cloud into a folder not synced here (tags equal)",
         [](tagRows& r) {
             Cloud(r).REMOTE_PATH = "/root/new/";
             Cloud(r).REMOTE_PARENTID = "d9";
         },
         {}},
        {"missing on the cloud", [](tagRows& r) { r.remote.erase(r.remote.begin()); }, {}},
        {"changed on the cloud",
         [](tagRows& r) { EditOnCloud(Cloud(r), "m2"); },
         {"INCDOWNLOAD /root/x.txt > /root/x.txt"}},
        {"changed on the cloud, no local digest",
         [](tagRows& r) {
             EditOnCloud(Cloud(r), "m2");
             File(r).MD5.clear();
         },
         {"DOWNLOAD /root/x.txt > /root/x.txt"}},
        {"new tag, same content: adopted", [](tagRows& r) { EditOnCloud(Cloud(r), "m1"); }, {}},
        {"new etag, same version, other digest",
         [](tagRows& r) {
             Cloud(r).REMOTE_ETAG = "e2";
             Cloud(r).MD5 = "m2";
         },
         {}},
        {"renamed on the cloud onto a local twin",
         [](tagRows& r) {
             Cloud(r).REMOTE_NAME = "y.txt";
             r.local.push_back(Local("", "/root/", "y.txt"));
         },
         {"FDEL /root/x.txt > "}},
        {"renamed and changed on the cloud",
         [](tagRows& r) {
             Cloud(r).REMOTE_NAME = "y.txt";
             EditOnCloud(Cloud(r), "m2");
         },
         {"FDEL /root/x.txt > ", "DOWNLOAD /root/y.txt > "}},
        {"renamed and changed on the cloud, changed locally",
         [](tagRows& r) {
             Cloud(r).REMOTE_NAME = "y.txt";
             EditOnCloud(Cloud(r), "m2");
             EditLocally(File(r), "m3");
         },
         {"INCUPLOAD /root/x.txt > /root/x.txt", "DOWNLOAD /root/y.txt > "}},
        {"renamed on the cloud, deleted locally",
         [](tagRows& r) {
             Cloud(r).REMOTE_NAME = "y.txt";
             r.local.erase(r.local.begin());
         },
         {"DOWNLOAD /root/y.txt > "}},
        {"deleted locally", [](tagRows& r) { r.local.erase(r.local.begin()); }, {"SER_FDEL /root/x.txt > "}},
        {"folder deleted locally",
         [](tagRows& r) { r.local.erase(r.local.begin() + 1); },
         {"SER_DDEL /root/dir > "}},
        {"deleted on both sides",
         [](tagRows& r) {
             r.local.erase(r.local.begin());
             Cloud(r).TOMBSTONED = "1";
         },
         {}},
        {"changed locally",
         [](tagRows& r) { EditLocally(File(r), "m3"); },
         {"INCUPLOAD /root/x.txt > /root/x.txt"}},
        {"touched locally, same content: adopted", [](tagRows& r) { EditLocally(File(r), "m1"); }, {}},
        {"renamed locally",
         [](tagRows& r) {
             File(r).LOCAL_NAME = "z.txt";
             File(r).LOCAL_TIME = kNewTime;
         },
         {"SER_FRENAMED /root/x.txt > /root/z.txt"}},
        {"moved locally",
         [](tagRows& r) {
             File(r).LOCAL_RELPATH = "/root/dir/";
             File(r).LOCAL_TIME = kNewTime;
         },
         {"SER_FMOVED /root/x.txt > /root/dir/x.txt"}},
        {"renamed and changed locally: a new item",
         [](tagRows& r) {
             File(r).LOCAL_NAME = "z.txt";
             EditLocally(File(r), "m3");
         },
         {"UPLOAD /root/z.txt > "}},
        {"folder renamed locally",
         [](tagRows& r) { r.local[1].LOCAL_NAME = "dir2"; },
         {"SER_DRENAMED /root/dir > /root/dir2"}},
        {"folder renamed on the cloud",
         [](tagRows& r) { r.remote[1].REMOTE_NAME = "dir2"; },
         {"DRENAMED /root/dir > /root/dir2"}},
        {"changed on both sides",
         [](tagRows& r) {
             EditOnCloud(Cloud(r), "m2");
             EditLocally(File(r), "m3");
         },
         {"CLASH /root/x.txt > /root/x.txt"}},
        {"renamed on the cloud, changed locally",
         [](tagRows& r) {
             Cloud(r).REMOTE_NAME = "y.txt";
             EditLocally(File(r), "m3");
         },
         {"UPLOAD /root/x.txt > /root/x.txt", "DOWNLOAD /root/y.txt > "}},
        {"renamed on both sides",
         [](tagRows& r) {
             Cloud(r).REMOTE_NAME = "y.txt";
             File(r).LOCAL_NAME = "z.txt";
             File(r).LOCAL_TIME = kNewTime;
             r.local.push_back(Local("", "/root/", "x.txt"));
         },
         {"CLASH /root/z.txt > /root/y.txt", "UPLOAD /root/x.txt > "}},
        {"changed on the cloud, deleted locally",
         [](tagRows& r) {
             EditOnCloud(Cloud(r), "m2");
             r.local.erase(r.local.begin());
         },
         {"DOWNLOAD /root/x.txt > "}},
        {"deleted on the cloud, changed locally",
         [](tagRows& r) {
             Cloud(r).TOMBSTONED = "1";
             EditLocally(File(r), "m3");
         },
         {"UPLOAD /root/x.txt > /root/x.txt"}},
        {"new on both sides, same content: adopted",
         [](tagRows& r) {
             r.local.push_back(Local("", "/root/", "n.txt", "F", "m7"));
             r.remote.push_back(Remote("n1", "/root/", "n.txt", "F", "m7"));
         },
         {}},
        {"new on both sides, other content",
         [](tagRows& r) {
             r.local.push_back(Local("", "/root/", "n.txt", "F", "m7"));
             r.remote.push_back(Remote("n1", "/root/", "n.txt", "F", "m8"));
         },
         {"CLASH /root/n.txt > "}},
        {"new on the cloud, and a stale tombstone",
         [](tagRows& r) {
             r.remote.push_back(Remote("n1", "/root/dir/", "n.txt"));
             r.remote.push_back(Remote("n2", "/root/", "gone.txt"));
             r.remote.back().TOMBSTONED = "1";
             r.remote.push_back(Remote("n3", "/root/", "newdir", "D"));
             r.remote.push_back(Remote("root", "/", "root", "D"));
             r.remote.back().REMOTE_PARENTID.clear();
         },
         {"DOWNLOAD /root/dir/n.txt > ", "DCREATE /root/newdir > "}},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.name);
        tagRows rows = InStep();
        c.change(rows);
        Store(rows);
        EXPECT_EQ(Analyze(), c.expected);
    }
}

// x.txt was moved here from dir to the bound folder and then edited; the edit's upload committed the
// base at the new place with the cloud's newest tags before the move went up, and the listing still has
// the file in dir under those tags. While the move is still to run, the file stays where the user put
// it; once it has run, the listing would be the cloud's own move, carried out here.
TEST_F(AnalyzeTaskTest, AFileMovedHereIsNotMovedBackWhileItsMoveIsStillToGoUp)
{
    const struct
    {
        const char* name;
        int moveState;
        std::vector<std::string> expected;
    } cases[] = {
        {"the move still to run", TASK_WAITING, {}},
        {"the move ended", TASK_FINISHED, {"FMOVED /root/x.txt > /root/dir/x.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Db().ClearTaskTable());
        tagRows rows = InStep();
        rows.remote[0].REMOTE_PATH = "/root/dir/";
        rows.remote[0].REMOTE_PARENTID = "d1";
        Store(rows);
        tagTaskTableRow move;
        move.TYPE = SER_FMOVED;
        move.STATE = c.moveState;
        move.FILE_ID = "f1";
        move.REL_DIR = "/root/dir/x.txt";
        move.NEW_DIR = "/root/x.txt";
        ASSERT_TRUE(Db().InsertTaskTable(move));
        EXPECT_EQ(Analyze(), c.expected);
    }
}

// The user renamed an item here while the cloud renamed it elsewhere; a scan then met the item at its
// new place here before this side's rename went up, and holds it there without its id. While that
// rename is still to run, it takes the cloud's item to the user's name: the cloud's new place is
// neither made nor brought down here (only the final pass's rows for what the scan met remain, which
// the runner folds into the rename). Without a rename to come, the cloud's rename is carried out here.
TEST_F(AnalyzeTaskTest, AnItemRenamedOnBothSidesStaysWhereTheUserPutItWhileTheUsersRenameIsToGoUp)
{
    const struct
    {
        const char* name;
        const char* type;
        int ownRenameState; // -1: none
        std::vector<std::string> expected;
    } cases[] = {
        {"a folder, the rename to run", "D", TASK_WAITING, {"SER_DCREATE /root/work > "}},
        {"a folder, the rename running", "D", TASK_SYNCING, {"SER_DCREATE /root/work > "}},
        {"a folder, no rename to run",
         "D",
         -1,
         {"DCREATE /root/docs > /root/docs", "SER_DCREATE /root/work > "}},
        {"a file, the rename to run", "F", TASK_WAITING, {"UPLOAD /root/work > "}},
        {"a file, no rename to run", "F", -1, {"UPLOAD /root/work > ", "DOWNLOAD /root/docs > "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Db().ClearTaskTable());
        tagRows rows;
        rows.base = {Base("i1", "/root/", "old", c.type)};
        rows.remote = {Remote("i1", "/root/", "docs", c.type)};
        rows.local = {Local("", "/root/", "work", c.type)};
        Store(rows);
        if (c.ownRenameState >= 0) {
            tagTaskTableRow rename;
            rename.TYPE = std::string(c.type) == "D" ? SER_DRENAMED : SER_FRENAMED;
            rename.STATE = c.ownRenameState;
            rename.FILE_ID = "i1";
            rename.REL_DIR = "/root/old";
            rename.NEW_DIR = "/root/work";
            ASSERT_TRUE(Db().InsertTaskTable(rename));
        }
        EXPECT_EQ(Analyze(), c.expected);
    }
}

// The cloud renamed the folder dir to old, which holds x.txt; here x.txt is gone (renamed away with its
// folder before the engine's rename of the folder ran). While the folder's rename is still to come, it
// carries the file along; once the folder stands at old here already (made there anew), nothing would
// bring the file down but the final pass.
TEST_F(AnalyzeTaskTest, AFileWhoseFolderTheCloudRenamedComesDownOnceNothingElseWillBringIt)
{
    const struct
    {
        const char* name;
        const char* folderBaseName;
        bool fileHere;
        std::vector<std::string> expected;
    } cases[] = {
        {"the folder's rename to come carries the file", "dir", false, {"DRENAMED /root/dir > /root/old"}},
        {"the folder at its new place already, the file there too: no change", "old", true, {}},
        {"the folder at its new place already, the file gone here",
         "old",
         false,
         {"DOWNLOAD /root/old/x.txt > "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tagRows rows;
        rows.base = {Base("d1", "/root/", c.folderBaseName, "D"), Base("f1", "/root/dir/", "x.txt")};
        rows.base[1].BASE_PARENTID = "d1";
        rows.remote = {Remote("d1", "/root/", "old", "D"), Remote("f1", "/root/old/", "x.txt")};
        rows.remote[1].REMOTE_PARENTID = "d1";
        rows.local = {Local("d1", "/root/", c.folderBaseName, "D")};
        if (c.fileHere) {
            rows.local.push_back(Local("f1", "/root/old/", "x.txt"));
            rows.local.back().LOCAL_PARENTID = "d1";
        }
        Store(rows);
        EXPECT_EQ(Analyze(), c.expected);
    }
}

// Two folder renames in a row on the cloud: the folder here at "work" was renamed to "docs", and then the
// folder d1 (with a.txt) to "work". The folder standing at "work" here leaves for "docs" first, and d1
// is renamed into the place after it; it is no folder to merge with (a merge would bring d1's files down
// into the folder bound for "docs" and put d1 in the Trash). Either folder may come first in the base.
TEST_F(AnalyzeTaskTest, AFolderRenamedOntoAPlaceTheCloudClearedFollowsTheFolderThatLeftIt)
{
    const struct
    {
        const char* name;
        const char* d1BaseName;
    } cases[] = {
        {"the renamed folder sorts before the one in its place", "old"},
        {"the renamed folder sorts after the one in its place", "zed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string d1Base = c.d1BaseName;
        tagRows rows;
        rows.base = {Base("d1", "/root/", d1Base, "D"), Base("d2", "/root/", "work", "D"),
                     Base("f1", "/root/" + d1Base + "/", "a.txt")};
        rows.base[2].BASE_PARENTID = "d1";
        rows.local = {Local("d1", "/root/", d1Base, "D"), Local("d2", "/root/", "work", "D"),
                      Local("f1", "/root/" + d1Base + "/", "a.txt")};
        rows.local[2].LOCAL_PARENTID = "d1";
        rows.remote = {Remote("d1", "/root/", "work", "D"), Remote("d2", "/root/", "docs", "D"),
                       Remote("f1", "/root/work/", "a.txt")};
        rows.remote[2].REMOTE_PARENTID = "d1";
        std::filesystem::create_directories(Root() + "/" + d1Base);
        std::filesystem::create_directories(Root() + "/work");
        testsupport::WriteFile(Root() + "/" + d1Base + "/a.txt", "a");
        Store(rows);
        EXPECT_EQ(Analyze(), (std::vector<std::string>{"DRENAMED /root/work > /root/docs",
                                                       "DRENAMED /root/" + d1Base + " > /root/work"}));
        EXPECT_TRUE(std::filesystem::exists(Root() + "/" + d1Base + "/a.txt"));
        std::filesystem::remove_all(Root());
        std::filesystem::create_directories(Root());
    }
}

// The user deleted the folder pics while another device moved x.txt into it; here x.txt is still where
// it was, its move not carried out (the folder it goes to is gone here). The deletion of pics that goes
// up takes x.txt with it to the recycle bin. The comparison after that commit carries the deletion out
// here, whether the listing had shown x.txt moved into pics or deleted there already: with no row of the
// cloud's left, the file would stay here for good and never reach the cloud again.
TEST_F(AnalyzeTaskTest, AFileTheCloudMovedIntoAFolderDeletedFromHereGoesWithTheFolder)
{
    for (const char* tombstoned : {"0", "1"}) {
        SCOPED_TRACE(tombstoned);
        tagRows rows;
        rows.base = {Base("d1", "/root/", "pics", "D"), Base("f2", "/root/pics/", "a.txt"),
                     Base("f1", "/root/", "x.txt")};
        rows.base[1].BASE_PARENTID = "d1";
        rows.local = {Local("f1", "/root/", "x.txt")};
        rows.remote = {Remote("d1", "/root/", "pics", "D"), Remote("f2", "/root/pics/", "a.txt"),
                       Remote("f1", "/root/pics/", "x.txt")};
        rows.remote[1].REMOTE_PARENTID = rows.remote[2].REMOTE_PARENTID = "d1";
        rows.remote[2].TOMBSTONED = tombstoned;
        Store(rows);

        tagTaskTableRow deletion;
        deletion.TYPE = SER_DDEL;
        deletion.STATE = TASK_FINISHED;
        deletion.REL_DIR = "/root/pics";
        deletion.FILE_ID = "d1";
        ASSERT_TRUE(CTask::CommitTask(deletion, tagTaskResult()));
        EXPECT_EQ(Analyze(), std::vector<std::string>{"FDEL /root/x.txt > /root/pics/x.txt"});
        tagRemoteRow listed;
        listed.REMOTE_ID = "f2";
        EXPECT_FALSE(Db().CRemoteT::SelectByRemoteId(listed)) << "what the folder held here goes with it";
    }
}

// The user renamed the folder old to work while the cloud deleted pics in it, and g.log with it (the
// listing covers g.log by the folder's tombstone alone); a scan met the folder at work before the rename
// went up. pics is missing from old here, yet not deleted: it went along to work. Its rows wait for the
// rename, and the cloud's deletion is carried out at work/pics once the rename has gone up. Taken for
// deleted on both sides, pics would lose its base and go up again as a new folder, while g.log, still
// listed in step, would stay here alone for good.
TEST_F(AnalyzeTaskTest, AFolderTheCloudDeletedInAFolderRenamedHereIsDeletedWhereTheRenameTookIt)
{
    tagRows rows;
    rows.base = {Base("d0", "/root/", "old", "D"), Base("d1", "/root/old/", "pics", "D"),
                 Base("f1", "/root/old/pics/", "g.log")};
    rows.base[1].BASE_PARENTID = "d0";
    rows.base[2].BASE_PARENTID = "d1";
    rows.remote = {Remote("d0", "/root/", "old", "D"), Remote("d1", "/root/old/", "pics", "D"),
                   Remote("f1", "/root/old/pics/", "g.log")};
    rows.remote[1].REMOTE_PARENTID = "d0";
    rows.remote[1].TOMBSTONED = "1";
    rows.remote[2].REMOTE_PARENTID = "d1";
    rows.local = {Local("", "/root/", "work", "D"), Local("", "/root/work/", "pics", "D"),
                  Local("", "/root/work/pics/", "g.log")};
    std::filesystem::create_directories(Root() + "/work/pics");
    testsupport::WriteFile(Root() + "/work/pics/g.log", "g");
    Store(rows);
    tagTaskTableRow rename;
    rename.TYPE = SER_DRENAMED;
    rename.STATE = TASK_WAITING;
    rename.FILE_ID = "d0";
    rename.REL_DIR = "/root/old";
    rename.NEW_DIR = "/root/work";
    ASSERT_TRUE(Db().InsertTaskTable(rename));

    for (const std::string& task : Analyze())
        EXPECT_EQ(task.find("/root/old/pics >"), std::string::npos) << task;
    tagBaseRow pics;
    EXPECT_TRUE(BaseOf("d1", pics)) << "pics is not deleted here, it went along with its folder";

    rename.STATE = TASK_FINISHED;
    ASSERT_TRUE(CTask::CommitTask(rename, servertask::MovedItem(rename, "root", "e2", 0)));
    EXPECT_EQ(Analyze(), std::vector<std::string>{"DDEL /root/work/pics > /root/work/pics"});
}

TEST_F(AnalyzeTaskTest, TaskRowsCarryIdsSizesAndDepth)
{
    tagRows rows = InStep();
    EditLocally(File(rows), "m3");
    File(rows).LOCAL_SIZE = 42;
    File(rows).CATALOG_NUM = 3;
    rows.remote.push_back(Remote("n1", "/root/", "n.txt"));
    rows.remote.back().REMOTE_SIZE = 77;
    Store(rows);
    Analyze();
    ASSERT_EQ(m_queued.size(), 2u);
    EXPECT_EQ(m_queued[0].TYPE, INCUPLOAD);
    EXPECT_EQ(m_queued[0].FILE_ID, "f1");
    EXPECT_EQ(m_queued[0].TOTAL_SIZE, 42);
    EXPECT_EQ(m_queued[0].CATALOG_NUM, 3);
    EXPECT_EQ(m_queued[0].STATE, TASK_WAITING);
    EXPECT_EQ(m_queued[1].TYPE, DOWNLOAD);
    EXPECT_EQ(m_queued[1].FILE_ID, "n1");
    EXPECT_EQ(m_queued[1].TOTAL_SIZE, 77);
    EXPECT_EQ(m_queued[1].STATE, TASK_WAITING);
    EXPECT_EQ(CAnalyzeTask::GetInstance()->GetTaskCount(), 2);
}

// Deleted on the cloud and replaced there by a new file of the same name while the local copy was
// edited: an upload would land on the new file, so the local edit meets it in a conflict (or is adopted
// when both hold the same content), and the deleted item's base is dropped.
TEST_F(AnalyzeTaskTest, AFileReplacedOnTheCloudAndEditedLocallyIsAConflictNotAnUpload)
{
    const struct
    {
        const char* cloudMd5;
        std::vector<std::string> expected;
    } cases[] = {{"m2", {"CLASH /root/x.txt > "}}, {"m3", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cloudMd5);
        tagRows rows = InStep();
        Cloud(rows).TOMBSTONED = "1";
        EditLocally(File(rows), "m3");
        rows.remote.push_back(Remote("n1", "/root/", "x.txt", "F", c.cloudMd5));
        Store(rows);
        EXPECT_EQ(Analyze(), c.expected);
        if (!m_queued.empty())
            EXPECT_EQ(m_queued[0].FILE_ID, "n1");
        tagBaseRow base;
        EXPECT_FALSE(BaseOf("f1", base));
        EXPECT_EQ(BaseOf("n1", base), c.expected.empty());
    }
}

TEST_F(AnalyzeTaskTest, FirstSyncQueuesFoldersFirstAndAdoptsEqualItems)
{
    tagRows rows;
    rows.local = {Local("", "/root/a/", "deep.txt", "F", "m1"), Local("", "/root/", "a", "D"),
                  Local("", "/root/", "same.txt", "F", "m5")};
    rows.local[0].CATALOG_NUM = 2;
    rows.local[0].LOCAL_TIME = kNewTime;
    rows.remote = {Remote("s1", "/root/", "same.txt", "F", "M5")}; // the cloud's digest in capitals
    Store(rows);
    EXPECT_EQ(Analyze(), (std::vector<std::string>{"SER_DCREATE /root/a > ", "UPLOAD /root/a/deep.txt > "}));

    tagLocalRow local;
    local.LOCAL_RELPATH = "/root/";
    local.LOCAL_NAME = "same.txt";
    ASSERT_TRUE(Db().CLocalT::SelectByPathAndName(local));
    EXPECT_EQ(local.FILE_ID, "s1");
    EXPECT_EQ(local.SYNCSTATE, TASK_FINISHED);
    EXPECT_EQ(local.LOCAL_ETAG, "e1");
    EXPECT_EQ(local.MD5, "m5"); // the local columns the cloud does not give stay
    tagBaseRow base;
    ASSERT_TRUE(BaseOf("s1", base));
    EXPECT_EQ(base.BASE_RELPATH, "/root/");
    EXPECT_EQ(base.BASE_NAME, "same.txt");
    EXPECT_EQ(base.BASE_TIME, kOldTime);
    EXPECT_EQ(base.BASE_FILEVERSION, "1");
}

TEST_F(AnalyzeTaskTest, AdoptionWritesBaseAndLocalFromTheCloud)
{
    tagRows rows = InStep();
    EditOnCloud(Cloud(rows), "m1"); // new tags, content as the disk's
    File(rows).FILE_ID.clear();
    Store(rows);
    EXPECT_TRUE(Analyze().empty());
    tagBaseRow base;
    ASSERT_TRUE(BaseOf("f1", base));
    EXPECT_EQ(base.BASE_ETAG, "e2");
    EXPECT_EQ(base.BASE_FILEVERSION, "2");
    tagLocalRow local;
    local.FILE_ID = "f1";
    ASSERT_TRUE(Db().CLocalT::SelectByFileId(local));
    EXPECT_EQ(local.LOCAL_FILEVERSION, "2");
    EXPECT_EQ(local.SYNCSTATE, TASK_FINISHED);
}

// x.txt was touched here (new time, same content) while the cloud renamed, moved or deleted it. The
// content is adopted where the file stands here: its rows stay at x.txt for the cloud's task, which takes
// the file from there. Recorded at the cloud's place, the rows would lead that task to a place where
// nothing stands (a deleted file's last cloud place above all), and the file would stay here untracked.
TEST_F(AnalyzeTaskTest, ContentTouchedHereIsAdoptedWhereTheFileStandsNotAtTheCloudsNewPlace)
{
    const std::vector<tagCase> cases = {
        {"renamed on the cloud",
         [](tagRows& r) { Cloud(r).REMOTE_NAME = "y.txt"; },
         {"FRENAMED /root/x.txt > /root/y.txt"}},
        {"moved on the cloud",
         [](tagRows& r) {
             Cloud(r).REMOTE_PATH = "/root/dir/";
             Cloud(r).REMOTE_PARENTID = "d1";
             Cloud(r).REMOTE_ETAG = "e2";
         },
         {"FMOVED /root/x.txt > /root/dir/x.txt"}},
        {"moved, renamed and deleted on the cloud",
         [](tagRows& r) {
             Cloud(r).REMOTE_PATH = "/";
             Cloud(r).REMOTE_PARENTID = "top";
             Cloud(r).REMOTE_NAME = "y.bin";
             Cloud(r).TOMBSTONED = "1";
         },
         {"FDEL /root/x.txt > /y.bin"}},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.name);
        tagRows rows = InStep();
        EditLocally(File(rows), "m1");
        c.change(rows);
        Store(rows);
        EXPECT_EQ(Analyze(), c.expected);
        tagLocalRow local;
        local.FILE_ID = "f1";
        ASSERT_TRUE(Db().CLocalT::SelectByFileId(local));
        EXPECT_EQ(local.LOCAL_RELPATH + local.LOCAL_NAME, "/root/x.txt");
        EXPECT_EQ(local.LOCAL_PARENTID, "root");
        tagBaseRow base;
        ASSERT_TRUE(BaseOf("f1", base));
        EXPECT_EQ(base.BASE_RELPATH + base.BASE_NAME, "/root/x.txt");
        EXPECT_EQ(base.BASE_TIME, kNewTime); // the deletion finds the file unchanged since the sync
    }
}

// A scan recorded the synced file without its id (its folder renamed here, the rename's commit still to
// come), while another device saved a longer version on the cloud. The file takes its id, but the base
// keeps the version synced: the comparison brings the cloud's version down, now and after the next scan
// of the file. Recorded as the cloud's version, the file would look edited here once a scan read its
// size, and go up over the cloud's.
TEST_F(AnalyzeTaskTest, AFileWhoseIdAScanLostKeepsTheSyncedVersionWhenTheCloudHasANewer)
{
    tagRows rows = InStep();
    EditOnCloud(Cloud(rows), "m2");
    Cloud(rows).REMOTE_SIZE = 12;
    File(rows).FILE_ID.clear();
    Store(rows);
    EXPECT_EQ(Analyze(), (std::vector<std::string>{"INCDOWNLOAD /root/x.txt > /root/x.txt"}));
    tagBaseRow base;
    ASSERT_TRUE(BaseOf("f1", base));
    EXPECT_EQ(base.BASE_FILEVERSION, "1");
    EXPECT_EQ(base.BASE_ETAG, "e1");
    EXPECT_EQ(base.BASE_SIZE, 10);
    tagLocalRow local;
    local.FILE_ID = "f1";
    ASSERT_TRUE(Db().CLocalT::SelectByFileId(local));
    EXPECT_EQ(local.LOCAL_FILEVERSION, "1");

    local.LOCAL_SIZE = 10; // as the next scan reads the file
    ASSERT_TRUE(Db().UpdateLocalTableByLocalId(local));
    EXPECT_EQ(Analyze(), (std::vector<std::string>{"INCDOWNLOAD /root/x.txt > /root/x.txt"}));
}

TEST_F(AnalyzeTaskTest, NothingIsAdoptedForARemovedBinding)
{
    tagRows rows;
    rows.local = {Local("", "/gone/", "a.txt")};
    rows.remote = {Remote("g1", "/gone/", "a.txt")};
    Store(rows);
    EXPECT_TRUE(Analyze().empty());
    tagBaseRow base;
    EXPECT_FALSE(BaseOf("g1", base));
}

TEST_F(AnalyzeTaskTest, AnUnreadableBoundFolderNeverBecomesCloudDeletions)
{
    tagRows rows = InStep();
    rows.local.clear(); // what a scan of a missing folder would leave
    Store(rows);
    std::filesystem::remove_all(Root());
    EXPECT_TRUE(Analyze().empty());
    tagBaseRow base;
    EXPECT_TRUE(BaseOf("f1", base));
}

// A user database whose listing read of T_SYNC_REMOTE (the first of the analysis's three) lets a commit
// run on another thread at once: until the commit has ended, or waits for the connection the read
// holds.
class CCommitAfterRemoteReadDb : public CUserDB
{
public:
    std::function<void()> commit;

    bool SelectAllRemoteTable(std::vector<tagRemoteRow>& rows) override
    {
        const bool read = CUserDB::SelectAllRemoteTable(rows);
        if (!commit || m_committer.joinable())
            return read;
        // The committer outlives this call (it waits for the connection the read holds), so what it
        // writes is the object's, not this frame's.
        m_committer = std::thread([this, run = commit] {
            m_tid = gettid();
            run();
            m_ended = true;
        });
        EXPECT_TRUE(testsupport::WaitUntil(
            [this] { return m_ended || (m_tid != 0 && testsupport::ThreadWaits(m_tid)); }));
        return read;
    }
    void Join()
    {
        if (m_committer.joinable())
            m_committer.join();
    }

private:
    std::atomic<pid_t> m_tid{0};
    std::atomic<bool> m_ended{false};
    std::thread m_committer;
};

// The cloud rename of x.txt to y.txt commits (local, base and remote rows in one transaction) while the
// analysis reads the tables: read half before and half after, y.txt would seem deleted on the cloud (and
// be deleted here) and x.txt new there.
TEST_F(AnalyzeTaskTest, ACommitWhileTheTablesAreReadIsSeenWholeOrNotAtAll)
{
    CCommitAfterRemoteReadDb db;
    ASSERT_TRUE(db.InitDatabase(m_db.Dir().File("racing.db")));
    ASSERT_TRUE(db.InsertSyncDirTable({0, "root", Root(), "0"}));
    const tagRows rows = InStep();
    for (const tagBaseRow& row : rows.base)
        ASSERT_TRUE(db.InsertBaseTable(row));
    for (const tagLocalRow& row : rows.local)
        ASSERT_TRUE(db.InsertLocalTable(row));
    for (const tagRemoteRow& row : rows.remote)
        ASSERT_TRUE(db.InsertRemoteTable(row));
    tagTaskTableRow rename;
    rename.TYPE = SER_FRENAMED;
    rename.STATE = TASK_FINISHED;
    rename.REL_DIR = "/root/x.txt";
    rename.NEW_DIR = "/root/y.txt";
    rename.FILE_ID = "f1";
    tagTaskResult renamed;
    renamed.strFileId = "f1";
    renamed.strName = "y.txt";
    renamed.strFolderPath = "/root/";
    renamed.strParentId = "root";
    renamed.nSize = 10;
    db.commit = [&] { EXPECT_TRUE(CTask::CommitTask(rename, renamed)); };

    CUserDB* const installed = EngineDatabases().pUserDB;
    EngineDatabases().pUserDB = &db;
    m_queued.clear();
    const bool analyzed = CAnalyzeTask::GetInstance()->AnalyzeTask();
    db.Join();
    EngineDatabases().pUserDB = installed;
    EXPECT_TRUE(analyzed);
    std::vector<std::string> queued;
    for (const tagTaskTableRow& row : m_queued)
        queued.push_back(Describe(row));
    EXPECT_EQ(queued, std::vector<std::string>{});
    // The commit itself is whole.
    tagRemoteRow remote;
    remote.REMOTE_ID = "f1";
    ASSERT_TRUE(db.CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_NAME, "y.txt");
    tagBaseRow base;
    base.FILE_ID = "f1";
    ASSERT_TRUE(db.CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_NAME, "y.txt");
}

// The storage's lines of its row writes, caught at the debug level: one or more per row written.
std::mutex g_writesLock;
std::vector<std::string> g_writes;
void CatchWrite(EStorageLogLevel, const char*, const char* function, const std::string&)
{
    std::lock_guard<std::mutex> guard(g_writesLock);
    g_writes.push_back(function);
}

// A start on a synced tree finds every item in step: the first analysis adopts the items (the local row
// takes the cloud's id and tags, the sync state finished), a second one finds the rows holding all that
// and writes none of them.
TEST_F(AnalyzeTaskTest, ItemsInStepAreWrittenOnceAndThenLeftAlone)
{
    tagRows rows = InStep();
    EditOnCloud(Cloud(rows), "m1");
    Store(rows);
    SetStorageLogSink(&CatchWrite, EStorageLogLevel::Debug);
    EXPECT_TRUE(Analyze().empty());
    {
        std::lock_guard<std::mutex> guard(g_writesLock);
        EXPECT_FALSE(g_writes.empty());
        g_writes.clear();
    }
    EXPECT_TRUE(Analyze().empty());
    SetStorageLogSink(nullptr);
    std::lock_guard<std::mutex> guard(g_writesLock);
    EXPECT_TRUE(g_writes.empty()) << g_writes.front();
    tagBaseRow base;
    ASSERT_TRUE(BaseOf("f1", base));
    EXPECT_EQ(base.BASE_FILEVERSION, "2");
}

TEST_F(AnalyzeTaskTest, WithoutTheUserDatabaseNothingIsLoaded)
{
    CUserDB* db = EngineDatabases().pUserDB;
    EngineDatabases().pUserDB = nullptr;
    EXPECT_FALSE(CAnalyzeTask::GetInstance()->AnalyzeTask());
    EngineDatabases().pUserDB = db;
}

} // namespace
