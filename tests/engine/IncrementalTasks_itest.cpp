// The incremental transfer tasks against the local cloud, run as the runner runs them: random edits of
// a file go up as a delta and come down as ranges, and either way the other side ends byte for byte
// equal; through the runner the item is committed with the cloud's new version. Answers no server
// should send fail the rebuild and leave the local file and its folder as they were; a rebuilt file that
// is not the cloud's version, a file of 2 GiB, a checksum reply without an entry and a version saved
// elsewhere just before the delta is signed are handled without losing anything; a file whose folder
// was renamed here after the task was queued is caught up where it stands.
#include "SyncFolderCloud.h"
#include "engine/DeltaDocument.h"
#include "engine/FileUtil.h"
#include "engine/Task/RsyncDownloadTask.h"
#include "engine/Task/RsyncUploadTask.h"
#include "engine/TaskQueue.h"
#include "support/Waiting.h"

#include <memory>
#include <random>
#include <unistd.h>

namespace {

using enginetest::CloudFile;
using enginetest::Letters;

constexpr auto kWait = std::chrono::seconds(120);
constexpr const char* kDownloadServlet = "/storage/syncDownloadServlet";
constexpr const char* kTransferInterface = "/devapp/IUploadAndDownload";

// One to three random changes of old, each a replacement, an insertion or a cut somewhere.
std::string Edit(const std::string& old, unsigned seed)
{
    std::mt19937 random(seed);
    std::string edited = old;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
        const size_t at = random() % edited.size();
        const size_t length = 1 + random() % 5000;
        const std::string bytes = Letters(length, random());
        switch (random() % 3) {
        case 0:
            edited.replace(at, length, bytes);
            break;
        case 1:
            edited.insert(at, bytes);
            break;
        default:
            edited.erase(at, length);
        }
    }
    return edited;
}

class IncrementalTaskTest : public enginetest::SyncFolderCloud
{
protected:
    void TearDown() override
    {
        m_cloud.ClearFaults();
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId(m_folderId);
        SyncFolderCloud::TearDown();
    }

    tagTaskTableRow Row(int type, const std::string& name, const CloudFile& file) const
    {
        tagTaskTableRow row;
        row.TYPE = type;
        row.STATE = TASK_WAITING;
        row.REL_DIR = RelPath(name);
        row.FILE_ID = file.id;
        row.TOTAL_SIZE = testsupport::SizeOf(Path(name));
        return row;
    }

    // Runs the task on this thread as the runner does; the row as the run left it.
    static tagTaskTableRow RunHere(CTask& task, const tagTaskTableRow& row)
    {
        task.SetTaskRow(row);
        task.WaitUntilDone(true);
        return task.GetTaskRow();
    }

    // The cloud holds `old` as the file's current version, which the last sync left on both sides (the
    // base records it), and the local file holds `local`.
    CloudFile Prepare(const std::string& name, const std::string& old, const std::string& local)
    {
        const CloudFile file = Put(name, old);
        testsupport::WriteFile(Path(name), old);
        tagBaseRow base;
        base.FILE_ID = file.id;
        base.BASE_NAME = name;
        base.BASE_RELPATH = "/" + m_folderId + "/";
        base.BASE_TYPE = "F";
        base.BASE_SIZE = static_cast<int64_t>(old.size());
        base.BASE_TIME = GetFileModifyTime(Path(name));
        base.BASE_ETAG = file.etag;
        base.BASE_FILEVERSION = file.version;
        EXPECT_TRUE(m_db.Db().InsertBaseTable(base));
        testsupport::WriteFile(Path(name), local);
        return file;
    }

    // The full transfer a run handed its row over to, taken off the queue (null when none waits).
    static std::unique_ptr<CTask> HandedOver()
    {
        CTaskQueue* queue = CTaskQueue::GetInstance();
        queue->SetPaused(false);
        return std::unique_ptr<CTask>(queue->IsEmpty() ? nullptr : queue->PopTask());
    }
};

TEST_F(IncrementalTaskTest, RandomEditsTravelBothWaysByteForByte)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        const std::string old = Letters(300000 + seed * 1000, seed);
        const std::string edited = Edit(old, seed + 100);

        const std::string up = "up" + std::to_string(seed) + ".txt";
        const CloudFile before = Prepare(up, old, edited);
        CRsyncUploadTask upload;
        EXPECT_EQ(RunHere(upload, Row(INCUPLOAD, up, before)).STATE, TASK_FINISHED);
        const CloudFile after = Find(up);
        EXPECT_EQ(after.id, before.id);
        EXPECT_EQ(after.digest, testsupport::Md5OfFile(Path(up)));
        EXPECT_NE(after.version, before.version);
        EXPECT_EQ(CTask::m_TaskResult.strMd5, after.digest);
        EXPECT_EQ(CTask::m_TaskResult.strFileVersion, after.version) << "the commit records the new version";

        const std::string down = "down" + std::to_string(seed) + ".txt";
        const CloudFile first = Prepare(down, old, old);
        const CloudFile second = Put(down, edited);
        ASSERT_NE(second.version, first.version);
        CRsyncDownloadTask download;
        EXPECT_EQ(RunHere(download, Row(INCDOWNLOAD, down, second)).STATE, TASK_FINISHED);
        EXPECT_TRUE(testsupport::ReadFile(Path(down)) == edited) << "the rebuilt file differs";
        EXPECT_EQ(CTask::m_TaskResult.strMd5, second.digest);
    }
    EXPECT_EQ(testsupport::Tree(m_root).size(), 8u) << "no temporary file is left in the folder";
}

// The runner makes the incremental tasks of the rows it is given and commits what they did.
TEST_F(IncrementalTaskTest, RunnerCommitsTheNewVersionsOfBothDirections)
{
    const std::string old = Letters(200000, 21);
    const std::string edited = Edit(old, 22);
    const CloudFile before = Prepare("plan.txt", old, edited);
    ASSERT_NO_FATAL_FAILURE(StartRunner());
    auto finished = [&](int type) {
        return testsupport::WaitUntil(
            [&] {
                std::vector<tagTaskTableRow> tasks;
                m_db.Db().SelectAllTaskTable(tasks);
                return std::any_of(tasks.begin(), tasks.end(), [&](const tagTaskTableRow& t) {
                    return t.TYPE == type && t.STATE == TASK_FINISHED;
                });
            },
            kWait);
    };
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(Row(INCUPLOAD, "plan.txt", before), true));
    ASSERT_TRUE(finished(INCUPLOAD));
    const CloudFile uploaded = Find("plan.txt");
    EXPECT_EQ(uploaded.digest, testsupport::Md5OfFile(Path("plan.txt")));
    tagBaseRow base;
    base.FILE_ID = before.id;
    ASSERT_TRUE(m_db.Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_FILEVERSION, uploaded.version);

    // Another device changes the file: the local copy catches up by ranges.
    const std::string theirs = Edit(edited, 23);
    const CloudFile changed = Put("plan.txt", theirs);
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(Row(INCDOWNLOAD, "plan.txt", changed), true));
    ASSERT_TRUE(finished(INCDOWNLOAD));
    EXPECT_TRUE(testsupport::ReadFile(Path("plan.txt")) == theirs);
    tagLocalRow local;
    local.FILE_ID = changed.id;
    ASSERT_TRUE(m_db.Db().CLocalT::SelectByFileId(local));
    EXPECT_EQ(local.MD5, changed.digest);
    EXPECT_EQ(local.LOCAL_TIME, GetFileModifyTime(Path("plan.txt"))) << "the next scan must not see a change";
}

// Whatever the range answer breaks, the rebuild fails, the local file keeps its content and nothing is
// left beside it; the runner's tries decide what follows.
TEST_F(IncrementalTaskTest, BrokenRangeAnswersLeaveTheLocalFileAsItWas)
{
    const std::string old = Letters(200000, 31);
    const std::string edited = Edit(old, 32);
    const std::string boundary = std::string("--") + DELTA_BOUNDARY;
    const struct
    {
        const char* name;
        testsupport::FaultSpec fault;
    } cases[] = {
        {"a cut answer", {.path = kDownloadServlet, .action = "cut", .bytes = 100}},
        {"a cut part",
         {.path = kDownloadServlet,
          .action = "garbage",
          .body = boundary + "\r\nRange: bytes=0-99\r\n\r\nonly ten b\r\n" + boundary + "--"}},
        {"end before start",
         {.path = kDownloadServlet,
          .action = "garbage",
          .body = boundary + "\r\nRange: bytes=10-5\r\n\r\nabcdef\r\n" + boundary + "--"}},
        {"a huge end",
         {.path = kDownloadServlet,
          .action = "garbage",
          .body = boundary + "\r\nRange: bytes=0-99999999999999\r\n\r\nabc\r\n" + boundary + "--"}},
        {"a range not asked for",
         {.path = kDownloadServlet,
          .action = "garbage",
          .body = boundary + "\r\nRange: bytes=0-2\r\n\r\nabc\r\n" + boundary + "--"}},
        {"every byte flipped", {.path = kDownloadServlet, .action = "corrupt"}},
        {"a server error", {.path = kDownloadServlet, .action = "status", .status = 503}},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "broken" + std::to_string(++index) + ".txt";
        Prepare(name, old, old);
        const CloudFile changed = Put(name, edited);
        ASSERT_TRUE(m_cloud.Fault(c.fault));
        CRsyncDownloadTask task;
        const tagTaskTableRow row = RunHere(task, Row(INCDOWNLOAD, name, changed));
        EXPECT_EQ(row.STATE, TASK_EXCEPTION);
        EXPECT_EQ(row.TYPE, INCDOWNLOAD);
        EXPECT_TRUE(testsupport::ReadFile(Path(name)) == old);
        EXPECT_EQ(testsupport::Tree(m_root).size(), static_cast<size_t>(index)) << "nothing beside the file";
        ASSERT_TRUE(m_cloud.ClearFaults());
    }
}

// A rebuilt file without the cloud's MD5 never replaces the local file: the row becomes a full download
// queued behind the run. So does a local file of 2 GiB, on either side, without a request.
TEST_F(IncrementalTaskTest, WhatADeltaCannotCarryGoesAsAFullTransfer)
{
    const std::string old = Letters(200000, 41);
    Prepare("stale.txt", old, old);
    CloudFile changed = Put("stale.txt", Edit(old, 42));
    changed.digest = "0123456789ABCDEF0123456789ABCDEF"; // the listing names another version
    Record("stale.txt", changed);
    CRsyncDownloadTask download;
    tagTaskTableRow row = RunHere(download, Row(INCDOWNLOAD, "stale.txt", changed));
    EXPECT_EQ(row.TYPE, DOWNLOAD);
    EXPECT_EQ(row.STATE, TASK_WAITING);
    EXPECT_EQ(row.TRYTIMES, 0);
    EXPECT_TRUE(testsupport::ReadFile(Path("stale.txt")) == old);
    std::unique_ptr<CTask> full = HandedOver();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->GetTaskRow().TYPE, DOWNLOAD);
    EXPECT_EQ(full->GetTaskRow().ID, row.ID);

    // A sparse file of 2 GiB: nothing of it is read.
    const CloudFile big = Prepare("big.bin", old, "");
    ASSERT_EQ(::truncate(Path("big.bin").c_str(), int64_t{1} << 31), 0);
    tagLocalRow local; // recorded with its digest, as a scan leaves it
    local.FILE_ID = big.id;
    local.LOCAL_NAME = "big.bin";
    local.LOCAL_RELPATH = "/" + m_folderId + "/";
    local.LOCAL_TYPE = "F";
    local.LOCAL_SIZE = int64_t{1} << 31;
    local.LOCAL_TIME = GetFileModifyTime(Path("big.bin"));
    local.MD5 = "FEDCBA9876543210FEDCBA9876543210";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    ASSERT_TRUE(m_cloud.Fault({.path = kTransferInterface, .action = "status", .status = 500, .count = 0}));
    for (const int type : {INCUPLOAD, INCDOWNLOAD}) {
        SCOPED_TRACE(TaskTypeName(type));
        std::unique_ptr<CTask> task(type == INCUPLOAD ? CRsyncUploadTask::Make()
                                                      : CRsyncDownloadTask::Make());
        row = RunHere(*task, Row(type, "big.bin", big));
        EXPECT_EQ(row.TYPE, type == INCUPLOAD ? UPLOAD : DOWNLOAD);
        EXPECT_EQ(row.STATE, TASK_WAITING);
        full = HandedOver();
        ASSERT_TRUE(full);
        EXPECT_EQ(full->GetTaskRow().TYPE, row.TYPE);
    }
}

// A save made here after the last sync and not yet seen by the engine is never the old side of a
// rebuild, which would replace it: the full download that takes over keeps it as a conflict backup.
TEST_F(IncrementalTaskTest, AFileSavedHereSinceTheLastSyncGoesToTheFullDownload)
{
    const std::string old = Letters(100000, 51);
    const CloudFile synced = Prepare("saved.txt", old, old);
    tagBaseRow base; // as the last sync left the file
    base.FILE_ID = synced.id;
    base.BASE_NAME = "saved.txt";
    base.BASE_RELPATH = "/" + m_folderId + "/";
    base.BASE_TYPE = "F";
    base.BASE_SIZE = static_cast<int64_t>(old.size());
    base.BASE_TIME = GetFileModifyTime(Path("saved.txt"));
    ASSERT_TRUE(m_db.Db().UpdateBaseTable(base));
    const CloudFile changed = Put("saved.txt", Edit(old, 52));
    Record("saved.txt", changed);

    const std::string save = old + " and the user's words";
    testsupport::WriteFile(Path("saved.txt"), save);
    CRsyncDownloadTask download;
    const tagTaskTableRow row = RunHere(download, Row(INCDOWNLOAD, "saved.txt", changed));
    EXPECT_EQ(row.TYPE, DOWNLOAD);
    EXPECT_EQ(row.STATE, TASK_WAITING);
    EXPECT_TRUE(testsupport::ReadFile(Path("saved.txt")) == save) << "the save is untouched";
    const std::unique_ptr<CTask> full = HandedOver();
    ASSERT_TRUE(full);
    EXPECT_EQ(full->GetTaskRow().TYPE, DOWNLOAD);
}

// The file was renamed here and the cloud's version changed before the rename went up: its cloud rename
// waits behind the incremental download. The download neither rebuilds nor hands over to a full one,
// which would bring the cloud's item back under the name it left; the rename takes it to the new name.
TEST_F(IncrementalTaskTest, AFileWhoseCloudRenameWaitsIsNotDownloadedUnderTheNameItLeft)
{
    const std::string old = Letters(100000, 61);
    const CloudFile synced = Prepare("left.txt", old, old);
    ASSERT_EQ(::rename(Path("left.txt").c_str(), Path("went.txt").c_str()), 0);
    const CloudFile changed = Put("left.txt", Edit(old, 62));
    tagTaskTableRow rename = Row(SER_FRENAMED, "left.txt", changed);
    rename.NEW_DIR = RelPath("went.txt");
    ASSERT_TRUE(m_db.Db().InsertTaskTable(rename));

    CRsyncDownloadTask download;
    const tagTaskTableRow row = RunHere(download, Row(INCDOWNLOAD, "left.txt", changed));
    EXPECT_EQ(row.TYPE, INCDOWNLOAD);
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_FALSE(HandedOver()) << "no full download of left.txt";
    EXPECT_NE(::access(Path("left.txt").c_str(), F_OK), 0);
    tagBaseRow base;
    base.FILE_ID = changed.id;
    ASSERT_TRUE(m_db.Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_FILEVERSION, synced.version) << "nothing is committed";
    EXPECT_TRUE(testsupport::ReadFile(Path("went.txt")) == old);
}

// The file's folder docs was renamed to work here after the task was queued, and the rows followed it:
// the download catches the file up where it stands now. Looked up at the old place, the cloud's row was
// taken for deleted, and the file kept its old content for good.
TEST_F(IncrementalTaskTest, AFileWhoseFolderWasRenamedHereIsCaughtUpAtItsNewPlace)
{
    const std::string old = Letters(100000, 71);
    const std::string edited = Edit(old, 72);
    const CloudFile synced = Prepare("d.bin", old, old);
    const CloudFile changed = Put("d.bin", edited);
    ASSERT_EQ(::mkdir(Path("work").c_str(), 0700), 0);
    ASSERT_EQ(::rename(Path("d.bin").c_str(), Path("work/d.bin").c_str()), 0);
    tagLocalRow folder;
    folder.FILE_ID = "work-id";
    folder.LOCAL_PARENTID = m_folderId;
    folder.LOCAL_NAME = "work";
    folder.LOCAL_RELPATH = RelPath("");
    folder.LOCAL_TYPE = "D";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(folder));
    tagRemoteRow remote;
    remote.REMOTE_ID = changed.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
    remote.REMOTE_PATH = RelPath("work/");
    remote.REMOTE_PARENTID = folder.FILE_ID;
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(remote));

    CRsyncDownloadTask download;
    const tagTaskTableRow row = RunHere(download, Row(INCDOWNLOAD, "docs/d.bin", changed));
    EXPECT_EQ(row.STATE, TASK_FINISHED);
    EXPECT_EQ(row.REL_DIR, RelPath("work/d.bin"));
    EXPECT_TRUE(testsupport::ReadFile(Path("work/d.bin")) == edited) << "the rebuilt file differs";
    EXPECT_NE(::access(Path("docs").c_str(), F_OK), 0) << "the old folder is not made again";
}

// Runs that end before anything travels, each with its reason: the cloud no longer lists the file, the
// local file is empty, the checksum request is refused, or its reply names no file.
TEST_F(IncrementalTaskTest, UploadsThatCannotStartEndWithTheirReason)
{
    const std::string old = Letters(100000, 51);
    const std::string emptyReply = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result resultCode=\"0\">"
                                   "<syncUploadFileRes><syncUploadRspList/></syncUploadFileRes></result>";
    const struct
    {
        const char* name;
        std::string local;
        bool listed;
        testsupport::FaultSpec fault;
        int reason;
    } cases[] = {
        {"not listed", Edit(old, 52), false, {}, TFR_INC_UPLOAD_DELETED},
        {"empty", "", true, {}, TFR_INC_UPLOAD_EMPTY},
        {"refused",
         Edit(old, 53),
         true,
         {.path = kTransferInterface, .action = "result", .resultCode = 9102},
         9102},
        {"no entry",
         Edit(old, 54),
         true,
         {.path = kTransferInterface, .action = "garbage", .body = emptyReply},
         TFR_NONE},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "start" + std::to_string(++index) + ".txt";
        const CloudFile file = Prepare(name, old, c.local);
        if (!c.listed) {
            tagRemoteRow remote;
            remote.REMOTE_ID = file.id;
            ASSERT_TRUE(m_db.Db().DeleteRemoteTable(remote));
        }
        if (!c.fault.action.empty()) {
            ASSERT_TRUE(m_cloud.Fault(c.fault));
        }
        CRsyncUploadTask task;
        const tagTaskTableRow row = RunHere(task, Row(INCUPLOAD, name, file));
        EXPECT_EQ(row.STATE, TASK_EXCEPTION);
        EXPECT_EQ(TaskFailDetail::Transfer(row.SYS_FAIL_REASON), TaskFailDetail::Transfer(c.reason));
        EXPECT_EQ(Find(name).digest, file.digest) << "the cloud's copy is untouched";
        ASSERT_TRUE(m_cloud.ClearFaults());
    }
}

} // namespace

// Another device saves the file after the upload checked the cloud's version and before the delta is
// signed: the signed version is not the one the two sides last agreed on, so the upload is not sent
// over it; both versions are kept by a conflict.
TEST_F(IncrementalTaskTest, AVersionSavedElsewhereBeforeTheDeltaIsSignedIsNotReplaced)
{
    const std::string old = Letters(200000, 61);
    const std::string name = "race.txt";
    const CloudFile synced = Prepare(name, old, Edit(old, 62));
    tagBaseRow base;
    base.FILE_ID = synced.id;
    base.BASE_NAME = name;
    base.BASE_RELPATH = "/" + m_folderId + "/";
    base.BASE_TYPE = "F";
    base.BASE_SIZE = synced.size;
    base.BASE_FILEVERSION = synced.version;
    ASSERT_TRUE(m_db.Db().UpdateBaseTable(base));

    CRsyncUploadTask task;
    task.SetTaskRow(Row(INCUPLOAD, name, synced));
    CTask::m_CurTaskRow = task.GetTaskRow(); // as the run sets it
    ASSERT_TRUE(task.PrepareRun()) << "the cloud still holds the version both sides agreed on";
    Json::Value write;
    write["account"] = Account();
    write["catalog_id"] = m_folderId;
    write["names"].append(name);
    write["data"] = Edit(old, 63);
    ASSERT_EQ(Control("/localcloud/control/contents", write)["result"].asInt(), 0);
    const CloudFile elsewhere = Find(name);
    ASSERT_NE(elsewhere.version, synced.version);

    task.Run();
    EXPECT_EQ(Find(name).digest, elsewhere.digest) << "the other device's version was replaced";
    const std::unique_ptr<CTask> next = HandedOver();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetTaskRow().TYPE, CLASH);
    EXPECT_EQ(next->GetTaskRow().REL_DIR, RelPath(name));
}
