// The file filter: the names never synced and the files always uploaded whole (the lists written to
// T_CONFIG at sign-in and read back), the engine's own writes (held while written and for one echo
// after), and the rewrites of renames between filtered and kept names. A rename that moves an item
// into another folder under a filtered name must delete the old item, never the new folder's namesake.
#include "EngineUserDb.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "engine/TrackFilter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

class TrackFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { TrackFilter::InitFileFilter(&m_ui); }

    CEngineUserDb m_engineDb;
    CUIDdatabase m_ui;
};

TEST_F(TrackFilterTest, FilteredAndKeptNames)
{
    const char* const filtered[] = {
        "Thumbs.db",
        "THUMBS.DB",
        "desktop.ini",
        "mydesktop.ini",
        ".hidden",
        "~$report.docx",
        "$data",
        "~draft.txt",
        "a.tmp",
        "b.TMP",
        "c.lnk",
        "d.url",
        "e.bak",
        "f~mp",
        "g_mp",
        "h.$$$",
        "i.~tmp",
        "name.~$tansy_tmp",
        "/home/u/Sync/docs/Thumbs.db",
        "/home/u/Sync/x.TmP",
    };
    for (const char* name : filtered)
        EXPECT_TRUE(TrackFilter::IsFilterFile(name)) << name;
    const char* const kept[] = {
        "report.docx",
        "bak.txt",
        "a~b.txt",
        "desktop.ini.txt",
        "Thumbs.db.old",
        "报告.docx",
        "/home/u/.config/Sync/report.docx",
        "tmp",
        "",
    };
    for (const char* name : kept)
        EXPECT_FALSE(TrackFilter::IsFilterFile(name)) << name;
}

TEST_F(TrackFilterTest, DisplaceFiles)
{
    for (const char* name : {"photo.JPG", "a.rar", "b.zip", "/s/d/archive.ZIP", "xrar"})
        EXPECT_TRUE(TrackFilter::IsDisplaceFile(name)) << name;
    for (const char* name : {"a.jpeg", "zip.txt", "photo.jpg.txt", ""})
        EXPECT_FALSE(TrackFilter::IsDisplaceFile(name)) << name;
}

TEST_F(TrackFilterTest, ListsAreWrittenAtEverySignIn)
{
    ASSERT_TRUE(m_ui.SetConfigValue(FILE_FILTER, "report.docx"));
    ASSERT_TRUE(m_ui.SetConfigValue(FILE_FILTER_LAST, ""));
    TrackFilter::InitFileFilter(&m_ui);
    std::string value;
    ASSERT_TRUE(m_ui.GetConfigValue(FILE_FILTER, value));
    EXPECT_EQ(value, "desktop.ini,Thumbs.db");
    ASSERT_TRUE(m_ui.GetConfigValue(FILE_FILTER_FRONT, value));
    EXPECT_EQ(value, ".,~$");
    ASSERT_TRUE(m_ui.GetConfigValue(FILE_FILTER_LAST, value));
    EXPECT_EQ(value, "~mp,_mp,$$$,bak,.%%%,.@@@,.$$$,.___,.tmp,.~tmp,.lnk,.url,.~$tansy_tmp");
    ASSERT_TRUE(m_ui.GetConfigValue(SYNC_UPLOAD_FILTER, value));
    EXPECT_EQ(value, ".jpg,rar,zip");
    EXPECT_FALSE(TrackFilter::IsFilterFile("report.docx"));
    EXPECT_TRUE(TrackFilter::IsFilterFile("a.tmp"));
}

TrackChange Change(int type, int64_t tick, const std::string& parent, const std::string& oldName,
                   const std::string& newParent = {}, const std::string& newName = {})
{
    TrackChange change;
    change.type = type;
    change.tick = tick;
    change.Parent = parent;
    change.OldName = oldName;
    change.NewParent = newParent;
    change.NewName = newName;
    return change;
}

TEST_F(TrackFilterTest, OwnWritesAreHeldThenEchoedOnce)
{
    TrackFilter::AddFileFilterPath("/s/docs/report.docx");
    const int64_t start = TrackFilter::GetChgsTickCount(); // the engine's changes come after its write began
    TrackChange modified = Change(FCHG_MOD3, start, "/s/docs", "report.docx");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(modified), 1);
    EXPECT_EQ(TrackFilter::UserFilterCallBack(modified), 1) << "held for as long as it is written";
    TrackChange created = Change(FCHG_NEW, start, "", "", "/s/docs", "report.docx");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(created), 1);
    TrackChange otherCase = Change(FCHG_MOD3, start, "/s/docs", "Report.docx");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(otherCase), 0) << "another file on this file system";

    TrackFilter::RemoveFileFilterPath("/s/docs/report.docx");
    TrackChange echo = Change(FCHG_MOD3, TrackFilter::GetChgsTickCount(), "/s/docs", "report.docx");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(echo), 1) << "the echo of the write's end";
    EXPECT_EQ(TrackFilter::UserFilterCallBack(echo), 0) << "and only once";

    // A change later than the window after the write's end is the user's, and ends the entry too.
    TrackFilter::AddFileFilterPath("/s/b.txt");
    TrackFilter::RemoveFileFilterPath("/s/b.txt");
    TrackChange late =
        Change(FCHG_MOD3, TrackFilter::GetChgsTickCount() + TrackFilter::kEchoWindowMs + 1000, "/s", "b.txt");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(late), 0);
    EXPECT_FALSE(TrackFilter::IsSyncToLocal("/s", "b.txt", late));

    TrackFilter::RemoveFileFilterPath("/s/never-added.txt");
    EXPECT_FALSE(TrackFilter::IsSyncToLocal("/s", "never-added.txt", late));
}

// Whether the engine writes a path now: while it does and for the echo window after, not for as long as
// an entry nobody took stays on the list.
TEST_F(TrackFilterTest, TheEngineWritesAPathOnlyUntilTheEchoWindowAfterItsWriteEnded)
{
    const int64_t now = TrackFilter::GetChgsTickCount();
    EXPECT_FALSE(TrackFilter::IsEngineWriting("/s/w.txt", now));
    TrackFilter::AddFileFilterPath("/s/w.txt");
    EXPECT_TRUE(TrackFilter::IsEngineWriting("/s/w.txt", now + 10 * TrackFilter::kEchoWindowMs));
    TrackFilter::RemoveFileFilterPath("/s/w.txt");
    const int64_t ended = TrackFilter::GetChgsTickCount();
    EXPECT_TRUE(TrackFilter::IsEngineWriting("/s/w.txt", ended));
    EXPECT_FALSE(TrackFilter::IsEngineWriting("/s/w.txt", ended + TrackFilter::kEchoWindowMs + 1000));
    EXPECT_TRUE(TrackFilter::IsOnWriteList("/s/w.txt")) << "the entry itself stays until a change takes it";
}

// The echo of the engine's write is dropped only while the item is as the write left it: a save or a
// deletion by the user right after a download is the user's change and must reach the cloud. So is one
// made after the download was put in place and before its task ended (the commit takes a while), asked
// about before or after that end.
TEST_F(TrackFilterTest, ChangeRightAfterTheEnginesWriteIsTheUsersWhenTheItemChanged)
{
    testsupport::TempDir dir;
    const std::string folder = dir.Path();
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> userChange; // none: only the engine's write
        int dropped;
    };
    const Case cases[] = {
        {"the engine's write alone", nullptr, 1},
        {"saved again with other content",
         [](const std::string& p) { testsupport::WriteFile(p, "the user's"); }, 0},
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }, 0},
    };
    // When the user's change comes: after the task ended, or after the download was placed and before
    // the task ended, asked about after that end or while the task still runs.
    const char* const whens[] = {"after the task", "before the task ended", "asked while the task runs"};
    int n = 0;
    for (int when = 0; when < 3; ++when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(whens[when]);
            const std::string name = "f" + std::to_string(++n) + ".txt";
            const std::string path = folder + "/" + name;
            TrackFilter::AddFileFilterPath(path);
            testsupport::WriteFile(path, "downloaded content");
            if (when == 0)
                TrackFilter::RemoveFileFilterPath(path);
            else
                TrackFilter::ItemPlaced(path);
            if (c.userChange)
                c.userChange(path);
            if (when == 1)
                TrackFilter::RemoveFileFilterPath(path);
            TrackChange change = Change(FCHG_MOD3, TrackFilter::GetChgsTickCount(), folder, name);
            EXPECT_EQ(TrackFilter::UserFilterCallBack(change), c.dropped) << c.what;
        }
    }
    // An item the engine removed (a deletion into the Trash) stays its own while still absent.
    const std::string gone = folder + "/gone.txt";
    TrackFilter::AddFileFilterPath(gone);
    TrackFilter::RemoveFileFilterPath(gone);
    TrackChange deleted = Change(FCHG_DEL, TrackFilter::GetChgsTickCount(), folder, "gone.txt");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(deleted), 1);
    // Its deletion stays the engine's when the user made an item of that name since; that item is the
    // user's.
    TrackFilter::AddFileFilterPath(gone);
    TrackFilter::RemoveFileFilterPath(gone);
    testsupport::WriteFile(gone, "the user's");
    TrackChange echo = Change(FCHG_DEL, TrackFilter::GetChgsTickCount(), folder, "gone.txt");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(echo), 1);
    TrackChange made = Change(FCHG_NEW, TrackFilter::GetChgsTickCount(), "", "", folder, "gone.txt");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(made), 0);
    // A folder the user renamed onto a name the engine deleted, and deleted in turn before the tracker
    // told: the place is empty as the engine left it, and the rename is still the user's.
    const std::string taken = folder + "/pics";
    TrackFilter::AddFileFilterPath(taken);
    TrackFilter::RemoveFileFilterPath(taken);
    TrackChange renamed = Change(DCHG_RNAME, TrackFilter::GetChgsTickCount(), folder, "docs", folder, "pics");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(renamed), 0);
}

// The engine deletes a folder, and then renames the cloud's other folder onto that name and downloads into
// it, all before the tracker tells the deletion (a busy folder's changes wait for quiet): the deletion is
// still the engine's own echo, and a deletion of the folder the engine put there is the user's.
TEST_F(TrackFilterTest, AnEngineDeletionToldAfterTheEngineWroteThePathAgainIsStillItsEcho)
{
    testsupport::TempDir dir;
    const std::string folder = dir.Path();
    const std::string work = folder + "/work";
    TrackFilter::AddFileFilterPath(work);
    TrackFilter::RemoveFileFilterPath(work);
    const int64_t deletedAt = TrackFilter::GetChgsTickCount();
    while (TrackFilter::GetChgsTickCount() == deletedAt) {
    }
    TrackFilter::AddFileFilterPath(work);
    std::filesystem::create_directory(work);
    TrackFilter::RemoveFileFilterPath(work);
    testsupport::WriteFile(work + "/d.bin", "downloaded into it");

    TrackChange echo = Change(DCHG_DEL, deletedAt, folder, "work");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(echo), 1);
    TrackChange again = Change(DCHG_DEL, deletedAt, folder, "work");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(again), 0) << "the earlier deletion's echo comes once";

    TrackFilter::AddFileFilterPath(work);
    std::filesystem::remove_all(work);
    TrackFilter::RemoveFileFilterPath(work);
    TrackFilter::AddFileFilterPath(work);
    std::filesystem::create_directory(work);
    TrackFilter::RemoveFileFilterPath(work);
    std::filesystem::remove(work);
    TrackChange users = Change(DCHG_DEL, TrackFilter::GetChgsTickCount(), folder, "work");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(users), 0) << "a deletion after the later write is the user's";
}

// The engine makes a folder and downloads into it before the tracker tells the folder's creation: the
// folder is still the one the engine made (what came into it changed its time and size, not what it
// is), and its creation is the engine's echo. A folder made anew there by the user is not.
TEST_F(TrackFilterTest, AFolderTheEngineMadeIsItsOwnAfterFilesCameIntoIt)
{
    testsupport::TempDir dir;
    const std::string folder = dir.Path();
    const std::string pics = folder + "/pics";
    TrackFilter::AddFileFilterPath(pics);
    std::filesystem::create_directory(pics);
    TrackFilter::RemoveFileFilterPath(pics);
    testsupport::WriteFile(pics + "/b.txt", "downloaded into it");
    TrackChange made = Change(DCHG_NEW, TrackFilter::GetChgsTickCount(), "", "", folder, "pics");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(made), 1);

    TrackFilter::AddFileFilterPath(pics);
    TrackFilter::RemoveFileFilterPath(pics);
    std::filesystem::remove_all(pics);
    std::filesystem::create_directory(pics);
    TrackChange users = Change(DCHG_NEW, TrackFilter::GetChgsTickCount(), "", "", folder, "pics");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(users), 0) << "another folder of the name";
}

// The user made a folder and renamed it; before the tracker told the rename, the engine made the cloud's
// folder of the old name there. The rename is not of the engine's folder, which the tables now hold at
// that place: it is reported as the user's folder made at its new name. So for a file.
TEST_F(TrackFilterTest, ARenameAwayFromAPlaceTheEngineWroteSinceIsACreationAtTheNewName)
{
    for (const int type : {DCHG_RNAME, FCHG_RNAME}) {
        const bool folder = type == DCHG_RNAME;
        SCOPED_TRACE(folder ? "folder" : "file");
        testsupport::TempDir tmp;
        const std::string dir = tmp.Path();
        const int64_t renamedAt = TrackFilter::GetChgsTickCount();
        while (TrackFilter::GetChgsTickCount() == renamedAt) {
        }
        TrackFilter::AddFileFilterPath(dir + "/pics");
        if (folder)
            std::filesystem::create_directory(dir + "/pics");
        else
            testsupport::WriteFile(dir + "/pics", "downloaded");
        TrackFilter::RemoveFileFilterPath(dir + "/pics");
        TrackChange renamed = Change(type, renamedAt, dir, "pics", dir, "work");
        EXPECT_EQ(TrackFilter::UserFilterCallBack(renamed), 0);
        EXPECT_EQ(renamed.type, folder ? DCHG_NEW : FCHG_NEW);
        EXPECT_EQ(renamed.NewParent, dir);
        EXPECT_EQ(renamed.NewName, "work");
        EXPECT_TRUE(renamed.OldName.empty());
        EXPECT_TRUE(renamed.Parent.empty());
    }
    // Without a later write of the old place, or after one that left nothing there (the engine's own
    // rename of the item, which found it gone), a rename stays a rename.
    TrackChange plain = Change(DCHG_RNAME, TrackFilter::GetChgsTickCount(), "/s3", "pics", "/s3", "work");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(plain), 0);
    EXPECT_EQ(plain.type, DCHG_RNAME);
    testsupport::TempDir tmp;
    const int64_t renamedAt = TrackFilter::GetChgsTickCount();
    while (TrackFilter::GetChgsTickCount() == renamedAt) {
    }
    TrackFilter::AddFileFilterPath(tmp.File("a.txt"));
    TrackFilter::RemoveFileFilterPath(tmp.File("a.txt"));
    TrackChange both = Change(FCHG_RNAME, renamedAt, tmp.Path(), "a.txt", tmp.Path(), "b.txt");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(both), 0);
    EXPECT_EQ(both.type, FCHG_RNAME);
}

// The engine was to make a folder where the user's folder stood already (renamed there a moment before):
// it wrote nothing, and the user's rename onto that place stays the user's, whatever the engine wrote
// there earlier.
TEST_F(TrackFilterTest, AFolderTheEngineFoundMadeAlreadyIsNotItsEcho)
{
    testsupport::TempDir dir;
    const std::string folder = dir.Path();
    const std::string old = folder + "/old";
    TrackFilter::AddFileFilterPath(old);
    TrackFilter::RemoveFileFilterPath(old);
    std::filesystem::create_directory(old);
    TrackFilter::AddFileFilterPath(old);
    TrackFilter::DropFileFilterPath(old);
    TrackFilter::RemoveFileFilterPath(old);
    TrackChange renamed = Change(DCHG_RNAME, TrackFilter::GetChgsTickCount(), folder, "work", folder, "old");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(renamed), 0);
}

// A rename away from a path a download writes is the engine's until the download is in place (it moves
// a differing file aside first); once in place, a rename away is the user's, before the task ends too.
TEST_F(TrackFilterTest, ARenameAwayIsTheEnginesOnlyBeforeItPlacedItsItem)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("a.txt");
    TrackFilter::AddFileFilterPath(path);
    testsupport::WriteFile(path, "the user's file in the way");
    std::filesystem::rename(path, dir.File("a(backup).txt"));
    EXPECT_TRUE(TrackFilter::IsEngineMovingAway(path, TrackFilter::GetChgsTickCount()));

    testsupport::WriteFile(path, "downloaded content");
    TrackFilter::ItemPlaced(path);
    EXPECT_TRUE(TrackFilter::IsEngineMovingAway(path, TrackFilter::GetChgsTickCount())) << "still in place";
    std::filesystem::rename(path, dir.File("b.txt"));
    EXPECT_FALSE(TrackFilter::IsEngineMovingAway(path, TrackFilter::GetChgsTickCount()));
    TrackFilter::RemoveFileFilterPath(path);
    EXPECT_FALSE(TrackFilter::IsEngineMovingAway(path, TrackFilter::GetChgsTickCount()));
}

// A download moves a differing file aside before it takes its place: the engine's own rename, but the
// file under the backup name is the user's and must reach the cloud. A rename between two listed paths
// (a rename task's) stays the engine's.
TEST_F(TrackFilterTest, AFileTheEngineMovedAsideIsReportedMadeUnderItsNewName)
{
    TrackFilter::AddFileFilterPath("/s/d.bin");
    TrackChange aside =
        Change(FCHG_RNAME, TrackFilter::GetChgsTickCount(), "/s", "d.bin", "/s", "d(backup).bin");
    ASSERT_EQ(TrackFilter::UserFilterCallBack(aside), 0);
    EXPECT_EQ(aside.type, FCHG_NEW);
    EXPECT_EQ(aside.NewParent + "/" + aside.NewName, "/s/d(backup).bin");
    EXPECT_TRUE(aside.OldName.empty() && aside.Parent.empty());

    TrackFilter::AddFileFilterPath("/s/from.txt");
    TrackFilter::AddFileFilterPath("/s/to.txt");
    const int64_t now = TrackFilter::GetChgsTickCount();
    TrackChange renamed = Change(FCHG_RNAME, now, "/s", "from.txt", "/s", "to.txt");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(renamed), 1);
    TrackChange toTemp = Change(FCHG_RNAME, now, "/s", "d.bin", "/s", ".d.bin.~$tansy_tmp");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(toTemp), 1) << "nothing the user keeps";
}

TEST_F(TrackFilterTest, RenamesBetweenFilteredAndKeptNames)
{
    const int64_t now = TrackFilter::GetChgsTickCount();
    const struct
    {
        const char* what;
        TrackChange change;
        int result;
        TrackChange delivered;
    } cases[] = {
        {"an editor moves the file aside: its deletion",
         Change(FCHG_RNAME, now, "/s", "report.docx", "/s", "report.docx.tmp"), 0,
         Change(FCHG_DEL, now, "/s", "report.docx")},
        {"a temporary file gets its real name: a creation",
         Change(FCHG_RNAME, now, "/s", "a.tmp", "/s", "a.txt"), 0,
         Change(FCHG_NEW, now, "", "", "/s", "a.txt")},
        {"moved into another folder under a filtered name: the old item is deleted, not the new "
         "folder's report.docx",
         Change(FCHG_RNAME, now, "/s/one", "report.docx", "/s/two", "report.docx.tmp"), 0,
         Change(FCHG_DEL, now, "/s/one", "report.docx")},
        {"a folder hidden under a dot name", Change(DCHG_RNAME, now, "/s", "photos", "/s", ".photos"), 0,
         Change(DCHG_DEL, now, "/s", "photos")},
        {"a dot folder made visible", Change(DCHG_RNAME, now, "/s", ".new", "/s/d", "new"), 0,
         Change(DCHG_NEW, now, "", "", "/s/d", "new")},
        {"filtered to filtered: dropped", Change(FCHG_RNAME, now, "/s", "a.tmp", "/s", "b.tmp"), 1,
         Change(FCHG_RNAME, now, "/s", "a.tmp", "/s", "b.tmp")},
        {"kept to kept: delivered as it is", Change(FCHG_RNAME, now, "/s", "a.txt", "/s/d", "b.txt"), 0,
         Change(FCHG_RNAME, now, "/s", "a.txt", "/s/d", "b.txt")},
        {"the engine's temporary download put in place: dropped",
         Change(FCHG_RNAME, now, "/s", "a.txt.~$tansy_tmp", "/s", "a.txt"), 1,
         Change(FCHG_RNAME, now, "/s", "a.txt.~$tansy_tmp", "/s", "a.txt")},
        {"a filtered file deleted: dropped", Change(FCHG_DEL, now, "/s", "~$report.docx"), 1,
         Change(FCHG_DEL, now, "/s", "~$report.docx")},
        {"a filtered file created: dropped", Change(FCHG_NEW, now, "", "", "/s", "Thumbs.db"), 1,
         Change(FCHG_NEW, now, "", "", "/s", "Thumbs.db")},
        {"a kept file created", Change(FCHG_NEW, now, "", "", "/s", "notes.txt"), 0,
         Change(FCHG_NEW, now, "", "", "/s", "notes.txt")},
    };
    for (const auto& c : cases) {
        TrackChange change = c.change;
        EXPECT_EQ(TrackFilter::UserFilterCallBack(change), c.result) << c.what;
        EXPECT_EQ(change.type, c.delivered.type) << c.what;
        EXPECT_EQ(change.Parent, c.delivered.Parent) << c.what;
        EXPECT_EQ(change.OldName, c.delivered.OldName) << c.what;
        EXPECT_EQ(change.NewParent, c.delivered.NewParent) << c.what;
        EXPECT_EQ(change.NewName, c.delivered.NewName) << c.what;
    }
}

TEST_F(TrackFilterTest, DesktopIniFolderIsNotMatchedByEnding)
{
    // The ending rule is for files; a folder whose name merely ends so is kept.
    const std::string folder = m_engineDb.Dir().File("old-desktop.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(TrackFilter::IsFilterFile(folder));
    EXPECT_TRUE(TrackFilter::IsFilterFile(m_engineDb.Dir().File("other-desktop.ini")));
}

} // namespace
