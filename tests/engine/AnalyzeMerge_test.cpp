// Folder creation with contents and folder merge, on a real sync folder: a cloud folder renamed while
// the local one is gone is created with everything below it; one renamed onto an existing local folder
// is reconciled item by item, local-only work of the old folder is carried over (beside a file of its
// name at the new place, under a backup name), and the old folder goes to the Trash unless anything
// could not be carried over.
#include "AnalyzeFixture.h"
#include "engine/TrackFilter.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>

namespace {

using namespace analyzetest;
namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

class AnalyzeMergeTest : public AnalyzeFixture
{
protected:
    std::string Disk(const std::string& below) const { return Root() + "/" + below; }

    // The cloud folder d1 was renamed from "old" to "new" while a local "new" exists; the files of the
    // cloud folder and what the two local folders hold cover every way of the merge.
    tagRows MergeCase()
    {
        tagRows rows;
        rows.base = {Base("d1", "/root/", "old", "D"), Base("f3", "/root/old/", "edited.txt"),
                     Base("f4", "/root/old/", "both.txt"), Base("f5", "/root/old/", "plain.txt")};
        rows.remote = {Remote("d1", "/root/", "new", "D"),
                       Remote("f1", "/root/new/", "same.txt", "F", "mA"),
                       Remote("f2", "/root/new/", "differ.txt", "F", "mB"),
                       Remote("f3", "/root/new/", "edited.txt"),
                       Remote("f4", "/root/new/", "both.txt"),
                       Remote("f5", "/root/new/", "plain.txt")};
        rows.remote[4].REMOTE_FILEVERSION = "2";
        rows.local = {Local("d1", "/root/", "old", "D"),
                      Local("", "/root/", "new", "D"),
                      Local("", "/root/new/", "same.txt", "F", "mA"),
                      Local("", "/root/new/", "differ.txt", "F", "mC"),
                      Local("f3", "/root/old/", "edited.txt", "F", "m3"),
                      Local("f4", "/root/old/", "both.txt", "F", "m4"),
                      Local("f5", "/root/old/", "plain.txt"),
                      Local("", "/root/old/", "sub", "D"),
                      Local("", "/root/old/sub/", "deep.txt", "F", "m6")};
        rows.local[4].LOCAL_TIME = kNewTime;
        rows.local[5].LOCAL_TIME = kNewTime;
        fs::create_directories(Disk("old/sub"));
        fs::create_directories(Disk("new"));
        WriteFile(Disk("old/edited.txt"), "edited locally");
        WriteFile(Disk("old/both.txt"), "edited on both sides");
        WriteFile(Disk("old/plain.txt"), "unchanged");
        WriteFile(Disk("old/mine.txt"), "never scanned");
        WriteFile(Disk("old/sub/deep.txt"), "local only");
        WriteFile(Disk("new/same.txt"), "same");
        WriteFile(Disk("new/differ.txt"), "differs");
        return rows;
    }

    // The one file in the folder whose name holds the conflict-backup marker and begins with `stem`.
    std::string BackupOf(const std::string& folder, const std::string& stem) const
    {
        for (const fs::directory_entry& entry : fs::directory_iterator(Disk(folder))) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(stem + "(") && name.find("冲突备份") != std::string::npos)
                return entry.path().string();
        }
        return {};
    }

    bool LocalAt(const std::string& path, const std::string& name, tagLocalRow& row)
    {
        row = tagLocalRow();
        row.LOCAL_RELPATH = path;
        row.LOCAL_NAME = name;
        return Db().CLocalT::SelectByPathAndName(row);
    }
};

TEST_F(AnalyzeMergeTest, ACloudFolderRenamedWhileTheLocalOneIsGoneIsCreatedWithItsContents)
{
    tagRows rows;
    rows.base = {Base("d1", "/root/", "old", "D")};
    rows.remote = {Remote("d1", "/root/", "new", "D"), Remote("s1", "/root/new/", "sub", "D"),
                   Remote("b1", "/root/new/sub/", "b.txt"), Remote("a1", "/root/new/", "a.txt")};
    rows.remote.back().REMOTE_SIZE = 33;
    Store(rows);
    EXPECT_EQ(Analyze(), (std::vector<std::string>{"DCREATE /root/new > /root/new",
                                                   "DOWNLOAD /root/new/a.txt > /root/new",
                                                   "DCREATE /root/new/sub > /root/new",
                                                   "DOWNLOAD /root/new/sub/b.txt > /root/new"}));
    ASSERT_EQ(m_queued.size(), 4u);
    EXPECT_EQ(m_queued[1].FILE_ID, "a1");
    EXPECT_EQ(m_queued[1].TOTAL_SIZE, 33);
}

TEST_F(AnalyzeMergeTest, AFolderMovedOntoALocalFolderIsMergedItemByItem)
{
    Store(MergeCase());
    std::vector<std::string> queued = Analyze();
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (std::vector<std::string>{
                          "DOWNLOAD /root/new/both.txt > ", "DOWNLOAD /root/new/differ.txt > ",
                          "DOWNLOAD /root/new/plain.txt > ", "INCUPLOAD /root/new/edited.txt > "}));

    // The differing file was moved aside, the local edits kept at the new place.
    EXPECT_FALSE(fs::exists(Disk("new/differ.txt")));
    ASSERT_FALSE(BackupOf("new", "differ").empty());
    EXPECT_EQ(ReadFile(BackupOf("new", "differ")), "differs");
    EXPECT_EQ(ReadFile(Disk("new/edited.txt")), "edited locally");
    ASSERT_FALSE(BackupOf("new", "both").empty());
    EXPECT_EQ(ReadFile(BackupOf("new", "both")), "edited on both sides");
    // Local-only work came over, scanned or not.
    EXPECT_EQ(ReadFile(Disk("new/mine.txt")), "never scanned");
    EXPECT_EQ(ReadFile(Disk("new/sub/deep.txt")), "local only");
    EXPECT_FALSE(fs::exists(Disk("new/plain.txt"))); // comes down with its download

    // The old folder is in the Trash and its rows are gone. Its removal is the engine's own: the
    // tracker's report of it is no deletion of the user's to take to the cloud.
    EXPECT_FALSE(fs::exists(Disk("old")));
    EXPECT_TRUE(fs::exists(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/old/plain.txt"));
    EXPECT_TRUE(TrackFilter::HoldsEngineWrite(Disk("old"), TrackFilter::GetChgsTickCount()));
    tagLocalRow local;
    EXPECT_FALSE(LocalAt("/root/", "old", local));
    EXPECT_FALSE(LocalAt("/root/old/", "plain.txt", local));

    // The tables follow: equal items adopted, the edited file's row at the new place, the folder moved.
    ASSERT_TRUE(LocalAt("/root/new/", "same.txt", local));
    EXPECT_EQ(local.FILE_ID, "f1");
    ASSERT_TRUE(LocalAt("/root/new/", "edited.txt", local));
    EXPECT_EQ(local.FILE_ID, "f3");
    ASSERT_TRUE(LocalAt("/root/", "new", local));
    EXPECT_EQ(local.FILE_ID, "d1");
    tagBaseRow base;
    ASSERT_TRUE(BaseOf("d1", base));
    EXPECT_EQ(base.BASE_NAME, "new");
}

TEST_F(AnalyzeMergeTest, AFailingCopyKeepsTheOldFolder)
{
    Store(MergeCase());
    WriteFile(Disk("new/sub"), "a file where the old folder has a folder"); // deep.txt cannot come over
    Analyze();
    EXPECT_EQ(ReadFile(Disk("new/sub")), "a file where the old folder has a folder");
    EXPECT_EQ(ReadFile(Disk("old/mine.txt")), "never scanned");
    EXPECT_EQ(ReadFile(Disk("old/sub/deep.txt")), "local only");
    tagLocalRow local;
    EXPECT_TRUE(LocalAt("/root/", "old", local));
    // The rest of the merge went on.
    EXPECT_EQ(ReadFile(Disk("new/mine.txt")), "never scanned");
    ASSERT_TRUE(LocalAt("/root/new/", "same.txt", local));
    EXPECT_EQ(local.FILE_ID, "f1");
}

// A merge that keeps the old folder (deep.txt could not come over) leaves the old folder the user's
// own: the base's row of the cloud's folder names the new place, and the old folder, kept with that id,
// would have the next comparison rename the cloud's folder back to the old name, with what went up into
// it meanwhile. The next comparison takes the old folder and what it holds as new items of this side.
TEST_F(AnalyzeMergeTest, AMergeThatKeepsTheOldFolderLeavesItNoItemOfTheCloudFolder)
{
    Store(MergeCase());
    WriteFile(Disk("new/sub"), "a file where the old folder has a folder");
    Analyze();
    tagLocalRow local;
    ASSERT_TRUE(LocalAt("/root/", "old", local));
    EXPECT_EQ(local.FILE_ID, "");
    ASSERT_TRUE(LocalAt("/root/", "new", local));
    EXPECT_EQ(local.FILE_ID, "d1");

    // Nothing renames, deletes or replaces the cloud's folder; the old folder goes up beside it.
    const std::vector<std::string> again = Analyze();
    for (const tagTaskTableRow& task : m_queued) {
        EXPECT_NE(task.FILE_ID, "d1") << Describe(task);
        EXPECT_EQ(Describe(task).find("DEL"), std::string::npos) << Describe(task);
    }
    for (const char* up : {"SER_DCREATE /root/old > ", "SER_DCREATE /root/old/sub > ",
                           "UPLOAD /root/old/plain.txt > ", "UPLOAD /root/old/sub/deep.txt > "})
        EXPECT_EQ(std::count(again.begin(), again.end(), up), 1) << up;
    EXPECT_EQ(ReadFile(Disk("old/sub/deep.txt")), "local only");
    EXPECT_EQ(ReadFile(Disk("old/plain.txt")), "unchanged");
}

// A file the user made in each folder under one name (the user renamed a folder onto the name the
// cloud renamed the other one to): the carry-over never replaces the file at the new place, and the
// old folder's file comes over beside it under a backup name, unless both hold the same. Nothing is
// left behind, so the merge ends: the old folder goes and the folder's rows are at the new place
// alone. Kept at the old place with the cloud's id, the old folder would have the next comparison
// rename the cloud's folder back to its old name, with what went up into it meanwhile.
TEST_F(AnalyzeMergeTest, ALocalFileInTheWayOfTheCarryOverIsKeptBesideIt)
{
    struct Case
    {
        const char* what;
        const char* atNewPlace;
        bool backup;
    };
    const Case cases[] = {
        {"another file of the name at the new place", "made at the new place", true},
        {"the same file at the new place", "never scanned", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Root());
        fs::create_directories(Root());
        Store(MergeCase());
        WriteFile(Disk("new/mine.txt"), c.atNewPlace);
        Analyze();

        EXPECT_EQ(ReadFile(Disk("new/mine.txt")), c.atNewPlace);
        const std::string backup = BackupOf("new", "mine");
        EXPECT_EQ(backup.empty(), !c.backup) << backup;
        if (!backup.empty())
            EXPECT_EQ(ReadFile(backup), "never scanned");
        EXPECT_EQ(ReadFile(Disk("new/sub/deep.txt")), "local only");
        EXPECT_FALSE(fs::exists(Disk("old")));
        tagLocalRow local;
        EXPECT_FALSE(LocalAt("/root/", "old", local)) << "id " << local.FILE_ID;
        ASSERT_TRUE(LocalAt("/root/", "new", local));
        EXPECT_EQ(local.FILE_ID, "d1");
    }
}

TEST_F(AnalyzeMergeTest, WithoutTheOldFolderTheNewPlaceIsStillAdopted)
{
    tagRows rows = MergeCase();
    std::erase_if(rows.local, [](const tagLocalRow& row) { // no rows for the old folder
        return row.LOCAL_NAME == "old" || row.LOCAL_RELPATH.starts_with("/root/old/");
    });
    Store(rows);
    fs::remove_all(Disk("old"));
    std::vector<std::string> queued = Analyze();
    EXPECT_EQ(queued.size(), 4u);
    tagLocalRow local;
    ASSERT_TRUE(LocalAt("/root/", "new", local));
    EXPECT_EQ(local.FILE_ID, "d1");
    EXPECT_TRUE(fs::exists(Disk("new/same.txt")));
}

// The user moved moved.txt out of old before the merge, its move still to go up; the cloud saved the file
// since (version 2 listed). The merge takes the old folder's rows away, or their ids when it keeps the
// folder, but not the sync base's row of the moving file: its move's commit keeps the synced version
// from it, and an upload of a save made here then meets the cloud's version as one this side never saw
// (a conflict that keeps both), instead of replacing it.
TEST_F(AnalyzeMergeTest, TheMergeKeepsTheSyncedRowOfAFileMovedOutOfTheOldFolderStillToGoUp)
{
    for (const bool keepsOldFolder : {false, true}) {
        SCOPED_TRACE(keepsOldFolder ? "old folder kept" : "old folder trashed");
        fs::remove_all(Root());
        fs::create_directories(Root());
        ASSERT_TRUE(Db().ClearTaskTable());
        tagRows rows = MergeCase();
        rows.base.push_back(Base("f7", "/root/old/", "moved.txt"));
        rows.remote.push_back(Remote("f7", "/root/new/", "moved.txt"));
        rows.remote.back().REMOTE_FILEVERSION = "2";
        Store(rows);
        WriteFile(Disk("elsewhere.txt"), "moved here and saved");
        if (keepsOldFolder)
            WriteFile(Disk("new/sub"), "a file where the old folder has a folder");
        tagTaskTableRow move;
        move.TYPE = SER_FMOVED;
        move.STATE = TASK_WAITING;
        move.FILE_ID = "f7";
        move.REL_DIR = "/root/old/moved.txt";
        move.NEW_DIR = "/root/elsewhere.txt";
        ASSERT_TRUE(Db().InsertTaskTable(move));
        move.TYPE = SER_FRENAMED; // one renamed within the folder: its item goes with the folder
        move.FILE_ID = "f5";
        move.REL_DIR = "/root/old/plain.txt";
        move.NEW_DIR = "/root/old/renamed.txt";
        ASSERT_TRUE(Db().InsertTaskTable(move));
        Analyze();

        EXPECT_EQ(fs::exists(Disk("old")), keepsOldFolder);
        tagBaseRow base;
        ASSERT_TRUE(BaseOf("f7", base));
        EXPECT_EQ(base.BASE_FILEVERSION, "1");
        EXPECT_FALSE(BaseOf("f5", base));
        EXPECT_FALSE(BaseOf("f4", base));
    }
}

// The cloud renamed work (d1) to old, onto the user's folder old, while an upload of work/pics/e.txt
// committed here: the upload's rows name the old place, but the cloud holds the file in pics (p1), now
// below the merged folder, where the cloud's listing has not put it yet. That file is the cloud's item
// and comes over with its rows before the old folder goes; gone.txt, which the cloud no longer has,
// goes with the old folder as before.
TEST_F(AnalyzeMergeTest, AFileTheCloudHoldsInTheMergedFolderComesOverWithItsRows)
{
    tagRows rows;
    rows.base = {Base("d1", "/root/", "work", "D"), Base("p1", "/root/work/", "pics", "D"),
                 Base("e1", "/root/work/pics/", "e.txt"), Base("g1", "/root/work/pics/", "gone.txt")};
    rows.remote = {Remote("d1", "/root/", "old", "D"), Remote("p1", "/root/old/", "pics", "D"),
                   Remote("e1", "/root/work/pics/", "e.txt")};
    rows.remote[1].REMOTE_PARENTID = "d1";
    rows.remote[2].REMOTE_PARENTID = "p1";
    rows.local = {Local("d1", "/root/", "work", "D"), Local("p1", "/root/work/", "pics", "D"),
                  Local("e1", "/root/work/pics/", "e.txt"), Local("g1", "/root/work/pics/", "gone.txt"),
                  Local("", "/root/", "old", "D")};
    Store(rows);
    fs::create_directories(Disk("work/pics"));
    fs::create_directories(Disk("old"));
    WriteFile(Disk("work/pics/e.txt"), "uploaded");
    WriteFile(Disk("work/pics/gone.txt"), "dropped by the cloud");

    const std::vector<std::string> queued = Analyze();
    EXPECT_EQ(std::count(queued.begin(), queued.end(), "SER_FDEL /root/old/pics/e.txt > "), 0);
    EXPECT_FALSE(fs::exists(Disk("work")));
    EXPECT_EQ(ReadFile(Disk("old/pics/e.txt")), "uploaded");
    EXPECT_FALSE(fs::exists(Disk("old/pics/gone.txt")));

    tagLocalRow local;
    ASSERT_TRUE(LocalAt("/root/old/pics/", "e.txt", local));
    EXPECT_EQ(local.FILE_ID, "e1");
    EXPECT_FALSE(LocalAt("/root/work/pics/", "e.txt", local));
    tagRemoteRow remote;
    remote.REMOTE_ID = "e1";
    ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_PATH, "/root/old/pics/");
    tagBaseRow base;
    ASSERT_TRUE(BaseOf("e1", base));
    EXPECT_EQ(base.BASE_RELPATH, "/root/old/pics/");
    EXPECT_FALSE(BaseOf("g1", base));
}

} // namespace

// The cloud deleted old (d3) and renamed work (d1) onto its name. Here the local table still records
// both folders where they were, and what stands on disk tells whether the row at old is the user's
// folder there: renamed or deleted here and not told yet, the rows of old are stale and the cloud's
// folder is neither merged into them nor made anew (the user's change, told next, would be taken for
// one of d1); it waits for the scan that has the held changes told first.
TEST_F(AnalyzeMergeTest, ACloudFolderRenamedOntoAStaleLocalRowWaitsForTheHeldChanges)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> onDisk;
        bool merged;
    };
    const Case cases[] = {
        {"both folders renamed or deleted here", {}, false},
        {"old renamed away here, work still there", {"work"}, false},
        {"old still standing here", {"old", "work"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Root());
        fs::create_directories(Root());
        for (const std::string& folder : c.onDisk)
            fs::create_directories(Disk(folder));
        tagRows rows;
        rows.base = {Base("d1", "/root/", "work", "D"), Base("d3", "/root/", "old", "D")};
        rows.local = {Local("d1", "/root/", "work", "D"), Local("d3", "/root/", "old", "D")};
        rows.remote = {Remote("d1", "/root/", "old", "D"), Remote("d3", "/root/", "old", "D")};
        rows.remote.back().TOMBSTONED = "1";
        Store(rows);

        const std::vector<std::string> queued = Analyze();
        EXPECT_EQ(std::count(queued.begin(), queued.end(), "DCREATE /root/old > /root/old"), 0);
        tagLocalRow local;
        ASSERT_TRUE(LocalAt("/root/", "old", local));
        EXPECT_EQ(local.FILE_ID, c.merged ? "d1" : "d3");
        tagBaseRow base;
        ASSERT_TRUE(BaseOf("d1", base));
        EXPECT_EQ(base.BASE_NAME, c.merged ? "old" : "work");
        EXPECT_EQ(fs::exists(Disk("work")), !c.onDisk.empty() && !c.merged) << "kept unless merged";
    }
}
