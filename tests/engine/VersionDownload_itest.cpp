// The version download against the local cloud: version 2 of a file with three versions lands at a path
// the user chose with that version's digest, a differing file there kept as a conflict backup; an
// interrupted download resumes from its temporary file, also from a server that ignores the range; a
// temporary file of another version, or one longer than the version, is never delivered; and a paused
// download ends stopped, keeps its bytes and, resumed, finishes from them.
#include "SyncFolderCloud.h"
#include "engine/ConflictName.h"
#include "engine/Task/DownVersionTask.h"
#include "engine/TaskQueue.h"
#include "support/Waiting.h"

#include <memory>
#include <thread>

namespace {

using enginetest::CloudFile;
using enginetest::Letters;

constexpr auto kWait = std::chrono::seconds(120);
constexpr const char* kServlet = "/storage/downloadFileServlet";
constexpr size_t kSize = 1 << 20;
constexpr long long kCut = 300000;

class VersionDownloadTest : public enginetest::SyncFolderCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SyncFolderCloud::SetUp());
        for (unsigned version = 1; version <= 3; ++version)
            m_file = Put("doc.txt", m_versions.emplace_back(Letters(kSize, version)));
        ASSERT_EQ(m_file.version, "3");
        m_folder = m_db.Dir().File("chosen");
        ASSERT_EQ(::mkdir(m_folder.c_str(), 0700), 0);
        m_target = m_folder + "/report.txt";
    }
    void TearDown() override
    {
        m_cloud.ClearFaults();
        SyncFolderCloud::TearDown();
    }

    tagTaskTableRow Row(int version) const
    {
        tagTaskTableRow row;
        row.TYPE = DOWNLOAD_VERSION;
        row.STATE = TASK_WAITING;
        row.REL_DIR = m_target;
        row.FILE_ID = m_file.id;
        row.FILE_VERSION = std::to_string(version);
        row.TOTAL_SIZE = static_cast<int64_t>(m_versions[version - 1].size());
        return row;
    }
    std::string Temp(int version) const
    {
        return CDownVersionTask::TempPath(m_target, m_file.id, std::to_string(version));
    }
    static tagTaskTableRow RunHere(CTask& task, const tagTaskTableRow& row)
    {
        task.SetTaskRow(row);
        task.WaitUntilDone(true);
        return task.GetTaskRow();
    }

    std::vector<std::string> m_versions;
    CloudFile m_file;
    std::string m_folder;
    std::string m_target;
};

TEST_F(VersionDownloadTest, ChosenVersionLandsWithItsDigestBesideWhatWasThere)
{
    testsupport::WriteFile(m_target, "my own report");
    ASSERT_NO_FATAL_FAILURE(StartRunner());
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(Row(2), true));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::vector<tagTaskTableRow> tasks;
            m_db.Db().SelectAllTaskTable(tasks);
            return tasks.size() == 1 && tasks[0].STATE == TASK_FINISHED;
        },
        kWait));
    EXPECT_TRUE(testsupport::ReadFile(m_target) == m_versions[1]);
    const std::set<std::string> tree = testsupport::Tree(m_folder);
    ASSERT_EQ(tree.size(), 2u) << testing::PrintToString(tree);
    const std::string backup = *tree.begin() == "report.txt" ? *tree.rbegin() : *tree.begin();
    EXPECT_TRUE(IsConflictName(backup)) << backup;
    EXPECT_EQ(testsupport::ReadFile(m_folder + "/" + backup), "my own report");
    tagLocalRow local;
    local.FILE_ID = m_file.id;
    EXPECT_FALSE(m_db.Db().CLocalT::SelectByFileId(local)) << "nothing enters the sync tables";
}

// A try cut short keeps its bytes; the next asks only for the rest, also when the server then answers
// the whole file instead of the range.
TEST_F(VersionDownloadTest, InterruptedDownloadResumesFromItsTemporaryFile)
{
    for (const bool ignoreRange : {false, true}) {
        SCOPED_TRACE(ignoreRange ? "server ignores the range" : "server honours the range");
        ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "cut", .bytes = kCut}));
        CDownVersionTask first;
        EXPECT_EQ(RunHere(first, Row(2)).STATE, TASK_EXCEPTION);
        EXPECT_EQ(testsupport::SizeOf(Temp(2)), kCut);
        EXPECT_FALSE(testsupport::Tree(m_folder).count("report.txt"));
        if (ignoreRange) {
            ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "ignore-range"}));
        }
        CDownVersionTask again;
        const tagTaskTableRow row = RunHere(again, Row(2));
        EXPECT_EQ(row.STATE, TASK_FINISHED);
        EXPECT_EQ(row.DEALED_SIZE, static_cast<int64_t>(kSize));
        EXPECT_EQ(testsupport::Tree(m_folder), std::set<std::string>{"report.txt"})
            << "no temporary file left";
        EXPECT_TRUE(testsupport::ReadFile(m_target) == m_versions[1]);
        ASSERT_EQ(::unlink(m_target.c_str()), 0);
    }
}

// What lies in a temporary file is delivered only when it is this version's and exactly its size.
TEST_F(VersionDownloadTest, OnlyAWholeTemporaryFileOfThisVersionIsDelivered)
{
    const struct
    {
        const char* name;
        int tempVersion;
        std::string bytes;
        bool serverDown; // the file must come from the temporary file alone
    } cases[] = {
        {"another version of the same size", 1, m_versions[0], false},
        {"longer than the version", 2, m_versions[1] + "tail", false},
        {"this version, whole", 2, m_versions[1], true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(Temp(c.tempVersion), c.bytes);
        if (c.serverDown) {
            ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "status", .status = 503, .count = 0}));
        }
        CDownVersionTask task;
        EXPECT_EQ(RunHere(task, Row(2)).STATE, TASK_FINISHED);
        EXPECT_TRUE(testsupport::ReadFile(m_target) == m_versions[1]);
        EXPECT_EQ(testsupport::Tree(m_folder), std::set<std::string>{"report.txt"})
            << "no temporary file left";
        ASSERT_EQ(::unlink(m_target.c_str()), 0);
        ASSERT_TRUE(m_cloud.ClearFaults());
    }
}

// A pause ends the run stopped with the bytes kept; the resume puts the task back at the head of the
// queue, and its next run finishes from them.
TEST_F(VersionDownloadTest, PausedDownloadContinuesAfterTheResume)
{
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "slow", .bytes = 65536, .ms = 100}));
    CDownVersionTask task;
    std::thread pauser([&] {
        testsupport::WaitUntil([&] { return testsupport::SizeOf(Temp(3)) > 0; }, kWait);
        task.Pause();
    });
    const tagTaskTableRow stopped = RunHere(task, Row(3));
    pauser.join();
    EXPECT_EQ(stopped.STATE, TASK_STOPPED);
    EXPECT_EQ(stopped.TRYTIMES, 0) << "a pause is no failed try";
    const long long kept = testsupport::SizeOf(Temp(3));
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, static_cast<long long>(kSize));
    ASSERT_TRUE(m_cloud.ClearFaults());

    CTaskQueue* queue = CTaskQueue::GetInstance();
    queue->SetPaused(false);
    ASSERT_TRUE(queue->IsEmpty());
    EXPECT_TRUE(task.Resume());
    ASSERT_FALSE(queue->IsEmpty());
    EXPECT_EQ(queue->PopTask(), &task);
    EXPECT_EQ(RunHere(task, task.GetTaskRow()).STATE, TASK_FINISHED);
    EXPECT_TRUE(testsupport::ReadFile(m_target) == m_versions[2]);
}

} // namespace
