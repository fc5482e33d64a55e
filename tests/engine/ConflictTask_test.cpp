// The conflict task on a bound folder whose cloud item T_SYNC_REMOTE knows (no server is asked): the
// local version steps aside under the conflict name the item's kind calls for, and the tasks that
// bring both versions together are queued; when the local version cannot step aside, the task fails
// and queues nothing, so no download can land on it, and the copy it meant to make is no write of its.
#include "LocalTaskFixture.h"
#include "engine/ConflictName.h"
#include "engine/Task/ConflictTask.h"
#include "engine/Task/DirRenameTask.h"
#include "engine/TrackFilter.h"

#include <ctime>
#include <regex>

namespace {

namespace fs = std::filesystem;

using ConflictTask = LocalTaskTest;

// The one name in the folder that matches.
std::string NameLike(const std::set<std::string>& names, const std::string& pattern)
{
    const std::regex re(pattern);
    std::string found;
    for (const std::string& name : names)
        if (std::regex_match(name, re)) {
            EXPECT_TRUE(found.empty()) << found << " and " << name;
            found = name;
        }
    return found;
}

const std::string kBackupStamp = R"(\(冲突备份 \d{4}-\d{2}-\d{2} \d{2}：\d{2}：\d{2}\))";

TEST_F(ConflictTask, AFileStepsAsideAndBothVersionsAreQueued)
{
    const struct
    {
        const char* name;
        std::string copyPattern;
    } cases[] = {
        {"report.doc", "report" + kBackupStamp + R"(\.doc)"},
        {"archive.tar.gz", "archive\\.tar" + kBackupStamp + R"(\.gz)"},
        {"README", "README" + kBackupStamp},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "f" + std::to_string(++n);
        const std::string folder = "case" + std::to_string(n) + "/";
        SyncedFile(folder + c.name, id, std::string("local version of ") + c.name);
        // The cloud's path for it: the download goes there.
        ASSERT_NO_FATAL_FAILURE(CloudChanged(id, [&](tagRemoteRow& remote) { remote.REMOTE_SIZE = 4242; }));

        CConflictTask task;
        EXPECT_EQ(Run(task, CLASH, Stored(folder + c.name), {}, id).STATE, TASK_FINISHED) << c.name;
        const std::string copy = NameLike(Names(Local(folder)), c.copyPattern);
        ASSERT_FALSE(copy.empty()) << c.name;
        EXPECT_EQ(Names(Local(folder)), std::set<std::string>{copy}) << c.name;
        EXPECT_EQ(testsupport::ReadFile(Local(folder + copy)), std::string("local version of ") + c.name);
        EXPECT_EQ(task.GetTaskRow().NEW_DIR, Stored(folder + copy));

        std::vector<tagTaskTableRow> upload, download;
        for (const tagTaskTableRow& row : QueuedTasks())
            if (row.TYPE == UPLOAD && row.REL_DIR == Stored(folder + copy))
                upload.push_back(row);
            else if (row.TYPE == DOWNLOAD && row.REL_DIR == Stored(folder + c.name))
                download.push_back(row);
        ASSERT_EQ(upload.size(), 1u) << c.name;
        EXPECT_EQ(upload[0].TOTAL_SIZE, testsupport::SizeOf(Local(folder + copy)));
        EXPECT_TRUE(upload[0].FILE_ID.empty());
        ASSERT_EQ(download.size(), 1u) << c.name;
        EXPECT_EQ(download[0].FILE_ID, id);
        EXPECT_EQ(download[0].TOTAL_SIZE, 4242);
    }
    EXPECT_EQ(QueuedTasks().size(), 6u);
}

// The copy is written by the engine, as the item's place is: on the write list, with the write ended by
// the task itself (the runner knows only the item's place), so a change the user makes later is no echo.
TEST_F(ConflictTask, TheCopyIsOnTheWriteListWithItsWriteEnded)
{
    SyncedFile("notes.txt", "f1", "local version");
    CConflictTask task;
    ASSERT_EQ(Run(task, CLASH, Stored("notes.txt"), {}, "f1").STATE, TASK_FINISHED);
    const std::string copy = NameLike(Names(Local("")), "notes" + kBackupStamp + R"(\.txt)");
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(TrackFilter::IsOnWriteList(Local(copy)));
    EXPECT_FALSE(TrackFilter::IsEngineWriting(Local(copy),
                                              TrackFilter::GetChgsTickCount() + TrackFilter::kEchoWindowMs));
}

TEST_F(ConflictTask, AFolderStepsAsideAndItsRenameIsQueued)
{
    SyncedFolder("albums", "d0");
    SyncedFolder("albums/Photos.2013", "d1");
    SyncedFile("albums/Photos.2013/p.jpg", "f1", "picture");
    tagRemoteRow remote;
    remote.REMOTE_ID = "d1";
    ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(remote));
    ASSERT_EQ(remote.REMOTE_TYPE, "D");

    CConflictTask task;
    EXPECT_EQ(Run(task, CLASH, Stored("albums/Photos.2013"), {}, "d1").STATE, TASK_FINISHED);
    const std::string copy = NameLike(Names(Local("albums")), R"(Photos_conflict_\d{14}\.2013)");
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(Names(Local("albums")), std::set<std::string>{copy});
    EXPECT_EQ(testsupport::ReadFile(Local("albums/" + copy + "/p.jpg")), "picture");

    const std::vector<tagTaskTableRow> queued = QueuedTasks();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].TYPE, DRENAMED);
    EXPECT_EQ(queued[0].REL_DIR, Stored("albums/Photos.2013")); // where the local table saw it
    EXPECT_EQ(queued[0].NEW_DIR, Stored("albums/" + copy));
    EXPECT_EQ(queued[0].FILE_ID, "d1");

    // Its source has moved already: that rename finds nothing to do and fails, leaving the copy be.
    CDirRenameTask rename;
    EXPECT_EQ(Run(rename, DRENAMED, queued[0].REL_DIR, queued[0].NEW_DIR, "d1").STATE, TASK_FAILED);
    EXPECT_EQ(testsupport::ReadFile(Local("albums/" + copy + "/p.jpg")), "picture");
}

// With no local version at the item's place (deleted here, or set aside by an earlier try) only the
// cloud's version is left to bring: its download is queued, and nothing else.
TEST_F(ConflictTask, WithoutALocalVersionOnlyTheCloudsIsDownloaded)
{
    SyncedFile("again.txt", "f1", "cloud's place");
    fs::remove(Local("again.txt"));
    testsupport::WriteFile(Local("again(冲突备份 2013-12-10 15：30：05).txt"), "local version, set aside");
    CConflictTask task;
    EXPECT_EQ(Run(task, CLASH, Stored("again.txt"), {}, "f1").STATE, TASK_FINISHED);
    const std::vector<tagTaskTableRow> queued = QueuedTasks();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].TYPE, DOWNLOAD);
    EXPECT_EQ(queued[0].REL_DIR, Stored("again.txt"));
    EXPECT_EQ(queued[0].FILE_ID, "f1");
    EXPECT_EQ(testsupport::ReadFile(Local("again(冲突备份 2013-12-10 15：30：05).txt")),
              "local version, set aside");
}

TEST_F(ConflictTask, ALocalVersionThatCannotStepAsideQueuesNothingAndLosesNothing)
{
    // Every conflict name the next two minutes can give is taken.
    SyncedFile("taken.txt", "f2", "local version");
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now - 2; t < now + 120; ++t)
        testsupport::WriteFile(Local(MakeConflictBackupName("taken", t) + ".txt"), "an older copy");
    const size_t before = Names(m_root).size();

    CConflictTask task;
    EXPECT_EQ(Run(task, CLASH, Stored("taken.txt"), {}, "f2").STATE, TASK_EXCEPTION);
    EXPECT_TRUE(QueuedTasks().empty());
    EXPECT_EQ(Names(m_root).size(), before);
    EXPECT_EQ(testsupport::ReadFile(Local("taken.txt")), "local version");
    EXPECT_EQ(testsupport::ReadFile(Local(MakeConflictBackupName("taken", now) + ".txt")), "an older copy");
    // The copy the task meant to make is not its write: a copy that stood there (another task's, made a
    // moment before and not yet told) stays a change the tracker delivers.
    for (std::time_t t = now - 2; t < now + 120; ++t)
        EXPECT_FALSE(TrackFilter::IsOnWriteList(Local(MakeConflictBackupName("taken", t) + ".txt")));
}

TEST_F(ConflictTask, AnItemOutsideTheBoundFolderIsRefused)
{
    const std::string outside = m_engineDb.Dir().File("outside");
    fs::create_directories(outside);
    testsupport::WriteFile(outside + "/victim.txt", "not ours");
    CConflictTask task;
    EXPECT_EQ(Run(task, CLASH, "/root/../outside/victim.txt", {}, "f1").STATE, TASK_EXCEPTION);
    EXPECT_EQ(Names(outside), std::set<std::string>{"victim.txt"});
    EXPECT_TRUE(QueuedTasks().empty());
}

} // namespace
