// The task-type filter with the tracker's coalescing and the file filter behind it: what a local task
// does in the bound folder while its paths are hidden never comes back as the user's change, also when
// the tracker delivers it late, after the user made an item of that name; the user's item is delivered.
#include "engine/TaskFilter.h"

#include "LocalTaskFixture.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "TrackChangeText.h"
#include "engine/ChangeCoalescer.h"
#include "engine/TrackFilter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace {

class TaskFilterTest : public LocalTaskTest
{
protected:
    // The names never synced (the engine's temporary downloads among them), as at sign-in.
    void SetUp() override
    {
        LocalTaskTest::SetUp();
        TrackFilter::InitFileFilter(&m_ui);
    }

    // The batch the command thread would get for the events told, the engine's own changes dropped.
    std::vector<std::string> Delivered()
    {
        TrackChangeBatch batch = m_changes.Flush();
        CChangeCoalescer::FilterAndMerge(batch, &TrackFilter::UserFilterCallBack);
        return tracktest::Describe(batch, m_root);
    }
    // The task's paths hidden while `act` changes the folder, as the runner runs a local task.
    void RunHidden(int type, const std::string& relDir, const std::function<void()>& act,
                   const std::string& newDir = {})
    {
        tagTaskTableRow row;
        row.TYPE = type;
        row.REL_DIR = Stored(relDir);
        row.NEW_DIR = newDir.empty() ? std::string() : Stored(newDir);
        CTaskFilter::GetInstance()->AddFilter(row);
        act();
        CTaskFilter::GetInstance()->RemoveFilter(row);
    }
    // A download of name, as its task writes it: the content under a temporary name, the file in the way
    // moved aside first when `aside` names where to, then renamed into place and told to the filter.
    void Download(int type, const std::string& name, const std::string& temp, const std::string& content,
                  const std::string& aside = {}, const std::string& newDir = {})
    {
        RunHidden(
            type, name,
            [&] {
                testsupport::WriteFile(Local(temp), content);
                m_changes.Added(Local(temp));
                if (!aside.empty()) {
                    std::filesystem::rename(Local(name), Local(aside));
                    m_changes.Renamed(Local(name), Local(aside), false);
                }
                std::filesystem::rename(Local(temp), Local(name));
                m_changes.Renamed(Local(temp), Local(name), false);
                TrackFilter::ItemPlaced(Local(name));
            },
            newDir);
    }
    // A file (with content) or folder at path, told to nobody.
    static void Make(const std::string& path, bool folder, const std::string& content)
    {
        if (folder)
            std::filesystem::create_directories(path);
        else
            testsupport::WriteFile(path, content);
    }
    // Deletes the item at path, as an engine's deletion does, and tells the coalescer.
    void TakeAway(const std::string& path, bool folder)
    {
        ASSERT_EQ(folder ? rmdir(path.c_str()) : unlink(path.c_str()), 0);
        m_changes.Removed(path, folder);
    }
    // Waits for the change clock to move on: what comes next is stamped later than what came before.
    static void NextTick()
    {
        const int64_t now = TrackFilter::GetChgsTickCount();
        while (TrackFilter::GetChgsTickCount() == now) {
        }
    }
    void Track()
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            struct stat st;
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            m_changes.Mirror().Set(entry.path().string(), CFolderMirror::FromStat(st));
        }
    }

    CUIDdatabase m_ui;
    CChangeCoalescer m_changes;
};

// The cloud deleted the item; the engine's deletion here is its own, whatever the user does next. Told
// as a deletion, it would delete the cloud's item of that name that the user's new one becomes.
TEST_F(TaskFilterTest, TheEnginesLocalDeletionIsItsOwnAlsoWhenTheUserMakesTheItemAgain)
{
    struct Case
    {
        const char* what;
        int type;
        const char* path;
        bool madeAgain;
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {"a folder deleted", DDEL, "old", false, {}},
        {"a folder deleted and made again by the user", DDEL, "old", true, {"DCHG_NEW old"}},
        {"a file deleted", FDEL, "a.txt", false, {}},
        {"a file deleted and written again by the user", FDEL, "a.txt", true, {"FCHG_NEW a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Local(c.path);
        const bool folder = c.type == DDEL;
        Make(path, folder, "synced");
        Track();
        RunHidden(c.type, c.path, [&] { TakeAway(path, folder); });
        if (c.madeAgain) {
            Make(path, folder, "the user's");
            m_changes.Added(path);
        }
        EXPECT_EQ(Delivered(), c.delivered);
        std::filesystem::remove_all(path);
        m_changes.Removed(path, folder);
        m_changes.Flush();
    }
}

// The cloud deleted the file, but it was edited here before the deletion task ran: the task keeps it and
// writes nothing, so the edit, told after the task, is the user's and reaches the cloud. The name the
// cloud gave the file before deleting it (the row's NEW_DIR) is no place the task writes either.
TEST_F(TaskFilterTest, ADeletionThatKeptTheItemHidesNoChangeOfIt)
{
    testsupport::WriteFile(Local("e.txt"), "synced");
    Track();
    testsupport::WriteFile(Local("e.txt"), "synced, then edited here");
    m_changes.Modified(Local("e.txt"), true);
    RunHidden(FDEL, "e.txt", [] {}, "f.txt");
    testsupport::WriteFile(Local("f.txt"), "made here");
    m_changes.Added(Local("f.txt"));
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"FCHG_MOD3 e.txt", "FCHG_NEW f.txt"}));
}

// The tracker tells what it holds while the deletion task still runs (a scan asks for it, or the folder
// was busy for long): the deletion is the engine's, and an item the user made or edited at that place is
// the user's. Taken for the engine's too, it would stay here and never reach the cloud.
TEST_F(TaskFilterTest, AUsersItemToldWhileTheEngineDeletesThePlaceIsTheUsers)
{
    struct Case
    {
        const char* what;
        int type;
        const char* path;
        bool deleted; // the engine deleted the item (else it found it edited here and kept it)
        std::vector<std::string> delivered;
    };
    const Case cases[] = {
        {"a file deleted and written again by the user", FDEL, "a.txt", true, {"FCHG_NEW a.txt"}},
        {"a file edited by the user, which the deletion kept", FDEL, "a.txt", false, {"FCHG_MOD3 a.txt"}},
        {"a folder deleted and made again by the user", DDEL, "old", true, {"DCHG_NEW old"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Local(c.path);
        const bool folder = c.type == DDEL;
        Make(path, folder, "synced");
        Track();
        std::vector<std::string> delivered;
        RunHidden(c.type, c.path, [&] {
            if (c.deleted) {
                TakeAway(path, folder);
                Make(path, folder, "the user's");
                m_changes.Added(path);
            } else {
                testsupport::WriteFile(path, "synced, then edited here");
                m_changes.Modified(path, true);
            }
            delivered = Delivered();
        });
        EXPECT_EQ(delivered, c.delivered);
        std::filesystem::remove_all(path);
        m_changes.Removed(path, folder);
        m_changes.Flush();
    }
    // The user renamed the file away just before the deletion came to it (which then found nothing):
    // a deletion moves nothing within the folder, and the rename is the user's.
    testsupport::WriteFile(Local("b.txt"), "synced");
    Track();
    std::vector<std::string> delivered;
    RunHidden(FDEL, "b.txt", [&] {
        std::filesystem::rename(Local("b.txt"), Local("c.txt"));
        m_changes.Renamed(Local("b.txt"), Local("c.txt"), false);
        delivered = Delivered();
    });
    EXPECT_EQ(delivered, (std::vector<std::string>{"FCHG_RNAME b.txt -> c.txt"}));
}

// Two downloads of a file put it in place (each written under a temporary name and renamed onto the
// name), and the user deleted the first one's file in between; the tracker tells all of it at once. The
// deletion, older than the second download, is not that download's echo and must leave its entry for the
// download's own creation: taken for the user's, that would go up as a new file, and the deletion before
// it take the cloud's file away. Nothing is told: the cloud's file put back stands there.
TEST_F(TaskFilterTest, AUsersDeletionBetweenTwoDownloadsOfTheFileIsToldAlone)
{
    testsupport::WriteFile(Local("c.md"), "synced");
    Track();
    Download(INCDOWNLOAD, "c.md", ".c.md.~$tansy_tmp", "the cloud's second version", {}, "c.md");
    TakeAway(Local("c.md"), false);
    NextTick();
    Download(DOWNLOAD, "c.md", ".c.md.AaphHJ.~$tansy_tmp", "the cloud's third version", {}, "c.md");
    EXPECT_EQ(Delivered(), std::vector<std::string>{});
}

// The user deleted a download's file, renamed another file onto its name and on to a third name, and the
// engine then downloaded the cloud's file to the middle name again; the tracker tells all of it at once.
// The download's rename onto the name is still held, and the user's rename from there goes on from the
// rename that brought the file standing there: one rename to the last name. Split at the middle name, its
// first half read as the second download's echo and its second as a file made there, and the cloud kept
// the file under its first name.
TEST_F(TaskFilterTest, ARenameThroughANameADownloadTakesAgainIsOneRenameOfTheUsers)
{
    testsupport::WriteFile(Local("e.txt"), "synced");
    testsupport::WriteFile(Local("f.txt"), "mine");
    Track();
    Download(INCDOWNLOAD, "e.txt", ".e.txt.~$tansy_tmp", "the cloud's second version", {}, "e.txt");
    TakeAway(Local("e.txt"), false);
    for (const auto& [from, to] : {std::pair{"f.txt", "a.txt"}, {"a.txt", "e.txt"}, {"e.txt", "c.md"}}) {
        std::filesystem::rename(Local(from), Local(to));
        m_changes.Renamed(Local(from), Local(to), false);
    }
    NextTick();
    Download(DOWNLOAD, "e.txt", ".e.txt.AaphHJ.~$tansy_tmp", "the cloud's third version");
    EXPECT_EQ(Delivered(), std::vector<std::string>{"FCHG_RNAME f.txt -> c.md"});
}

// Two downloads of b.txt and the engine's deletion of it between them (the cloud wrote, deleted and wrote
// the file anew), all told in one batch after the second download: the first download moved the user's
// file aside, and only that copy is the user's. Each change is judged by the write that was under way
// when it was made: judged by the second download, the first one's moving aside took that download's
// entry, and the deletion and the second download's file came up as the user's (the file was deleted
// on the cloud and the download's bytes filtered as an echo of it, so b.txt stayed only here).
TEST_F(TaskFilterTest, ChangesOfEarlierWritesToldLateAreJudgedByTheWriteOfTheirTime)
{
    testsupport::WriteFile(Local("b.txt"), "synced");
    Track();
    testsupport::WriteFile(Local("b.txt"), "the user's");
    m_changes.Modified(Local("b.txt"), true);
    Download(DOWNLOAD, "b.txt", ".b.txt.~$tansy_tmp", "first", "b(copy).txt");
    NextTick();
    RunHidden(FDEL, "b.txt", [&] { TakeAway(Local("b.txt"), false); });
    NextTick();
    Download(DOWNLOAD, "b.txt", ".b.txt.~$tansy_tmp", "second");
    EXPECT_EQ(Delivered(), (std::vector<std::string>{"FCHG_NEW b(copy).txt", "FCHG_MOD3 b(copy).txt"}));
}

// A download that finds a local file of the cloud's content copies it into place under the file's own
// name (no temporary name); the engine then deleted another file for the cloud, and the user renamed the
// copy onto that name, all told at once. The rename is of the cloud's item, where the tables hold it:
// folded with the copy's creation into a file made at the name just deleted, it went up as a file of its
// own and the cloud kept its item at the first name.
TEST_F(TaskFilterTest, TheUsersRenameOfADownloadCopiedIntoPlaceIsToldAsARename)
{
    std::filesystem::create_directories(Local("pics"));
    testsupport::WriteFile(Local("f.txt"), "the cloud's content");
    testsupport::WriteFile(Local("e.txt"), "synced");
    Track();
    RunHidden(DOWNLOAD, "pics/f.txt", [&] {
        std::filesystem::copy_file(Local("f.txt"), Local("pics/f.txt"));
        m_changes.Added(Local("pics/f.txt"));
        m_changes.Modified(Local("pics/f.txt"), true);
        m_changes.ClosedWrite(Local("pics/f.txt"));
        TrackFilter::ItemPlaced(Local("pics/f.txt"));
    });
    RunHidden(FDEL, "e.txt", [&] { TakeAway(Local("e.txt"), false); });
    std::filesystem::rename(Local("pics/f.txt"), Local("e.txt"));
    m_changes.Renamed(Local("pics/f.txt"), Local("e.txt"), false);
    EXPECT_EQ(Delivered(), std::vector<std::string>{"FCHG_RNAME pics/f.txt -> e.txt"});
}

// The user deleted folder work; the cloud's deletion of work/d.bin then found nothing here. Right after,
// the user renamed pics/d.bin to pics/c.md and the folder pics to work, all told at once: the file's
// rename is told below work, where the engine's deletion left d.bin absent. A deletion renames nothing:
// taken for its echo, the rename came up as a new file and the cloud kept d.bin beside it.
TEST_F(TaskFilterTest, ARenameAwayFromAPlaceTheEngineDeletedIsTheUsers)
{
    std::filesystem::create_directories(Local("work"));
    std::filesystem::create_directories(Local("pics"));
    testsupport::WriteFile(Local("work/d.bin"), "synced");
    testsupport::WriteFile(Local("pics/d.bin"), "the user's");
    Track();
    TakeAway(Local("work/d.bin"), false);
    TakeAway(Local("work"), true);
    EXPECT_EQ(Delivered(), std::vector<std::string>{"DCHG_DEL work"});
    RunHidden(FDEL, "work/d.bin", [] {});
    std::filesystem::rename(Local("pics/d.bin"), Local("pics/c.md"));
    m_changes.Renamed(Local("pics/d.bin"), Local("pics/c.md"), false);
    std::filesystem::rename(Local("pics"), Local("work"));
    m_changes.Renamed(Local("pics"), Local("work"), true);
    EXPECT_EQ(Delivered(),
              (std::vector<std::string>{"FCHG_RNAME work/d.bin -> work/c.md", "DCHG_RNAME pics -> work"}));
}

// The user renamed docs to work just before two downloads of docs/d.bin ran: the incremental one handed
// the file over to a full download, which found its folder gone and left the file for the folder's
// change; neither put anything at docs/d.bin. The user then deleted work/d.bin and the engine renamed
// work back to docs for the cloud, all told at once: the deletion, told at docs/d.bin, is the user's.
// Taken for the echo of the downloads that left the place empty, it was dropped, and the cloud kept d.bin.
TEST_F(TaskFilterTest, ADeletionAtThePlaceOfDownloadsThatPutNothingThereIsTheUsers)
{
    std::filesystem::create_directories(Local("docs"));
    testsupport::WriteFile(Local("docs/d.bin"), "synced");
    Track();
    std::filesystem::rename(Local("docs"), Local("work"));
    m_changes.Renamed(Local("docs"), Local("work"), true);
    RunHidden(
        INCDOWNLOAD, "docs/d.bin", [] {}, "docs/d.bin");
    RunHidden(DOWNLOAD, "docs/d.bin", [] {});
    EXPECT_EQ(Delivered(), std::vector<std::string>{"DCHG_RNAME docs -> work"});
    TakeAway(Local("work/d.bin"), false);
    RunHidden(
        DRENAMED, "work",
        [&] {
            std::filesystem::rename(Local("work"), Local("docs"));
            m_changes.Renamed(Local("work"), Local("docs"), true);
        },
        "docs");
    EXPECT_EQ(Delivered(), std::vector<std::string>{"FCHG_DEL docs/d.bin"});
}

} // namespace
