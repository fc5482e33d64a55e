// The upload road against the local cloud, signed in as the demo account: a file the cloud already
// holds goes up without a body byte (instant upload); an upload the cloud cuts halfway resumes from
// the bytes the cloud kept; and files written into a bound folder reach the cloud through the
// tracker, the command thread, the runner and the pool, with their task rows finished and their sync
// base recorded.
#include "EngineUserDb.h"
#include "RunToEnd.h"
#include "engine/FileDigest.h"
#include "engine/FileSystemTracker.h"
#include "engine/FileUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/RunTask.h"
#include "engine/Task/ServerTaskShared.h"
#include "engine/Task/UploadFileTask.h"
#include "engine/tansyi.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>

namespace {

constexpr auto kWait = std::chrono::seconds(120);
constexpr int64_t kMiB = 1 << 20;

std::atomic<bool> g_loaded{false};
std::atomic<int> g_scansEnded{0};

int OnNotify(int code, void*, int*)
{
    if (code == TANSYI_NOTIFY_TASK_LOADED)
        g_loaded = true;
    if (code == TANSYI_NOTIFY_SCANRMOTEEND)
        ++g_scansEnded;
    return 0;
}

class UploadTaskTest : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        TheApp().SetCurrentAccount(Account());
        TheApp().SetNotifyCallback(&OnNotify);
        Json::Value request;
        request["account"] = Account();
        request["names"].append("Sync");
        request["type"] = 7; // a sync folder
        const Json::Value made = Control("/localcloud/control/catalogs", request);
        ASSERT_EQ(made["result"].asInt(), 0);
        m_folderId = made["catalog_ids"][0].asString();
        m_root = m_db.Dir().File("sync");
        ASSERT_EQ(::mkdir(m_root.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // Nothing of the engine may reach the user database once the fixture takes it away.
        CRunTask::GetInstance()->StopTask();
        TheApp().SetNotifyCallback(nullptr);
        SdkCloudTest::TearDown();
    }

    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        const testsupport::HttpReply reply = m_cloud.Control("POST", path, testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }

    // Makes a folder of that name on the cloud; its id.
    std::string CloudFolder(const std::string& parentId, const std::string& name)
    {
        Json::Value make;
        make["account"] = Account();
        make["parent_id"] = parentId;
        make["names"].append(name);
        return Control("/localcloud/control/catalogs", make)["catalog_ids"][0].asString();
    }

    // Saves data as the sync folder's file of that name, as another device does (a name there gets a new
    // version); the file's content id.
    std::string SaveOnCloud(const std::string& name, const std::string& data)
    {
        Json::Value request;
        request["account"] = Account();
        request["catalog_id"] = m_folderId;
        request["names"].append(name);
        request["data"] = data;
        const Json::Value made = Control("/localcloud/control/contents", request);
        EXPECT_EQ(made["result"].asInt(), 0) << name;
        return made["content_ids"][0].asString();
    }

    // The file of that name in the sync folder as the cloud holds it (result 0 when it is there).
    Json::Value CloudFile(const std::string& name)
    {
        Json::Value request;
        request["account"] = Account();
        request["catalog_id"] = m_folderId;
        request["name"] = name;
        return Control("/localcloud/control/contents/find", request);
    }

    // Upload-body bytes the cloud received for files of that name.
    int64_t BodyBytes(const std::string& name)
    {
        Json::Value request;
        request["account"] = Account();
        int64_t bytes = 0;
        // Held in a variable: a loop over a member of the temporary answer would outlive it.
        const Json::Value answer = Control("/localcloud/control/uploadtasks/bodies", request);
        for (const Json::Value& task : answer["tasks"])
            if (task["name"].asString() == name)
                bytes += task["body_bytes"].asInt64();
        return bytes;
    }

    // Runs the task as a pool job does; whether it succeeded.
    static bool RunToEnd(CUploadFileTask& task) { return enginetest::RunToEnd(task, kWait); }

    void Bind() { ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, m_folderId, m_root, "0"})); }

    tagTaskTableRow UploadRow(const std::string& name)
    {
        tagTaskTableRow row;
        row.TYPE = UPLOAD;
        row.STATE = TASK_WAITING;
        row.REL_DIR = "/" + m_folderId + "/" + name;
        row.TOTAL_SIZE = testsupport::SizeOf(m_root + "/" + name);
        return row;
    }

    // Starts the runner and waits until it has loaded the stored tasks, so that nothing is queued twice.
    void StartRunner()
    {
        g_loaded = false;
        ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
        ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load(); }, kWait));
    }

    // The stored tasks in a state, and all of them.
    size_t Tasks(int state, size_t* all = nullptr)
    {
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        if (all)
            *all = rows.size();
        return static_cast<size_t>(std::count_if(
            rows.begin(), rows.end(), [state](const tagTaskTableRow& row) { return row.STATE == state; }));
    }

    // The files f0.bin .. f<count - 1>.bin that have no task row, as a list for a failure message.
    std::string Untasked(size_t count)
    {
        std::vector<tagTaskTableRow> rows;
        m_db.Db().SelectAllTaskTable(rows);
        std::string names;
        for (size_t i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i) + ".bin";
            const std::string rel = "/" + m_folderId + "/" + name;
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const tagTaskTableRow& row) { return row.REL_DIR == rel; }))
                names += " " + name;
        }
        return names;
    }

    CEngineUserDb m_db;
    std::string m_folderId;
    std::string m_root;
};

TEST_F(UploadTaskTest, ContentTheCloudHoldsGoesUpWithoutABodyByte)
{
    Bind();
    const std::string content = testsupport::RandomBytes(200000, 7);
    testsupport::WriteFile(m_root + "/first.bin", content);
    testsupport::WriteFile(m_root + "/again.bin", content);
    for (const char* name : {"first.bin", "again.bin"}) {
        CUploadFileTask task;
        task.SetTaskRow(UploadRow(name));
        ASSERT_TRUE(task.PrepareRun());
        EXPECT_TRUE(RunToEnd(task)) << name;
        tagTaskResult result;
        task.GetJobResult(result);
        const Json::Value file = CloudFile(name);
        ASSERT_EQ(file["result"].asInt(), 0) << name;
        EXPECT_EQ(file["content_id"].asString(), result.strFileId);
        EXPECT_EQ(file["digest"].asString(), testsupport::Md5OfFile(m_root + "/" + name));
        // The task row carries the id the commit files the item under.
        EXPECT_EQ(task.GetTaskRow().FILE_ID, result.strFileId);
    }
    EXPECT_EQ(BodyBytes("first.bin"), 200000);
    EXPECT_EQ(BodyBytes("again.bin"), 0);
}

// The base's shared.bin was deleted on the cloud and another device made a new shared.bin there; the
// cloud's listing has named it here, but this side never synced it. The upload of the local edit must not
// make the edit that file's next version: it is handed over as a conflict and the cloud's file stays.
// Once the base has synced the listed file, the same upload is an ordinary new version.
TEST_F(UploadTaskTest, AnUploadDoesNotReplaceAListedCloudFileThisSideNeverSynced)
{
    Bind();
    Json::Value put;
    put["account"] = Account();
    put["catalog_id"] = m_folderId;
    put["names"].append("shared.bin");
    put["data"] = "made on another device";
    const Json::Value made = Control("/localcloud/control/contents", put);
    ASSERT_EQ(made["result"].asInt(), 0);
    const std::string theirs = made["content_ids"][0].asString();
    const std::string theirDigest = CloudFile("shared.bin")["digest"].asString();
    tagRemoteRow listed;
    listed.REMOTE_ID = theirs;
    listed.REMOTE_NAME = "shared.bin";
    listed.REMOTE_PATH = "/" + m_folderId + "/";
    listed.REMOTE_TYPE = "F";
    listed.MD5 = theirDigest;
    listed.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(listed));
    tagBaseRow old;
    old.FILE_ID = "gone-on-the-cloud";
    old.BASE_NAME = "shared.bin";
    old.BASE_RELPATH = listed.REMOTE_PATH;
    old.BASE_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(old));
    testsupport::WriteFile(m_root + "/shared.bin", "edited on this computer");

    const auto upload = [&] {
        CUploadFileTask task;
        tagTaskTableRow row = UploadRow("shared.bin");
        row.FILE_ID = old.FILE_ID;
        task.SetTaskRow(row);
        return task.PrepareRun() && RunToEnd(task);
    };
    EXPECT_FALSE(upload());
    EXPECT_EQ(CloudFile("shared.bin")["digest"].asString(), theirDigest) << "the other device's file stays";
    EXPECT_EQ(CloudFile("shared.bin")["content_id"].asString(), theirs);

    tagBaseRow synced = old;
    synced.FILE_ID = theirs;
    ASSERT_TRUE(m_db.Db().InsertBaseTable(synced));
    EXPECT_TRUE(upload());
    EXPECT_EQ(CloudFile("shared.bin")["digest"].asString(), testsupport::Md5OfFile(m_root + "/shared.bin"));
}

// This side synced moved.bin in sub; another device moved it into the sync folder, and the listing has
// named it there, before the move came down. A new file of that name made here is not that file: its
// upload is handed over as a conflict, and the moved file keeps its content on the cloud.
TEST_F(UploadTaskTest, AnUploadDoesNotReplaceACloudFileThisSideSyncedElsewhereAndTheCloudMovedOntoTheName)
{
    Bind();
    Json::Value put;
    put["account"] = Account();
    put["catalog_id"] = m_folderId;
    put["names"].append("moved.bin");
    put["data"] = "synced in sub, moved here on the cloud";
    const Json::Value made = Control("/localcloud/control/contents", put);
    ASSERT_EQ(made["result"].asInt(), 0);
    const std::string moved = made["content_ids"][0].asString();
    const std::string movedDigest = CloudFile("moved.bin")["digest"].asString();
    tagRemoteRow listed;
    listed.REMOTE_ID = moved;
    listed.REMOTE_NAME = "moved.bin";
    listed.REMOTE_PATH = "/" + m_folderId + "/";
    listed.REMOTE_TYPE = "F";
    listed.MD5 = movedDigest;
    listed.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(listed));
    tagBaseRow synced;
    synced.FILE_ID = moved;
    synced.BASE_NAME = "moved.bin";
    synced.BASE_RELPATH = "/" + m_folderId + "/sub/";
    synced.BASE_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(synced));
    testsupport::WriteFile(m_root + "/moved.bin", "made on this computer");

    CUploadFileTask task;
    task.SetTaskRow(UploadRow("moved.bin"));
    EXPECT_FALSE(task.PrepareRun() && RunToEnd(task));
    EXPECT_EQ(CloudFile("moved.bin")["digest"].asString(), movedDigest) << "the moved file keeps its content";
    EXPECT_EQ(CloudFile("moved.bin")["content_id"].asString(), moved);
}

// c.md was edited and renamed here while another device moved the cloud's file into the folder old: the
// rename has reached the cloud there, and the rows hold the item at c.md here, its cloud row in old. The
// upload of the edit, queued before the rename ran, is no file of its own: made at c.md, the item would
// stand twice on the cloud. It ends without a transfer, and the cloud's move, carried out here next,
// takes care of the edit. A file at c.md the rows no longer tie to the item (the move left the edit in
// place, a file of its own) goes up.
TEST_F(UploadTaskTest, AnUploadOfAFileTheCloudMovedAwayMakesNoSecondFileOfIt)
{
    Bind();
    const std::string oldId = CloudFolder(m_folderId, "old");
    Json::Value put;
    put["account"] = Account();
    put["catalog_id"] = oldId;
    put["names"].append("c.md");
    put["data"] = "synced at c.md, moved into old on the cloud";
    const Json::Value made = Control("/localcloud/control/contents", put);
    ASSERT_EQ(made["result"].asInt(), 0);
    const std::string item = made["content_ids"][0].asString();
    const std::string root = "/" + m_folderId + "/";
    tagRemoteRow listed;
    listed.REMOTE_ID = item;
    listed.REMOTE_NAME = "c.md";
    listed.REMOTE_PATH = root + "old/";
    listed.REMOTE_PARENTID = oldId;
    listed.REMOTE_TYPE = "F";
    listed.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(listed));
    tagBaseRow base;
    base.FILE_ID = item;
    base.BASE_NAME = "c.md";
    base.BASE_RELPATH = root;
    base.BASE_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    tagLocalRow local;
    local.FILE_ID = item;
    local.LOCAL_NAME = "c.md";
    local.LOCAL_RELPATH = root;
    local.LOCAL_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    testsupport::WriteFile(m_root + "/c.md", "edited here");

    {
        CUploadFileTask task;
        task.SetTaskRow(UploadRow("c.md"));
        const bool prepared = task.PrepareRun();
        if (prepared)
            RunToEnd(task);
        EXPECT_FALSE(prepared);
        EXPECT_TRUE(task.IsRunSuccess()) << "ended, not failed";
        tagTaskResult result;
        task.GetJobResult(result);
        EXPECT_TRUE(result.bSettled) << "nothing to commit";
        EXPECT_NE(CloudFile("c.md")["result"].asInt(), 0) << "no second file of the item";
    }

    local.FILE_ID.clear();
    ASSERT_TRUE(m_db.Db().UpdateLocalTable(local));
    CUploadFileTask task;
    task.SetTaskRow(UploadRow("c.md"));
    ASSERT_TRUE(task.PrepareRun());
    EXPECT_TRUE(RunToEnd(task));
    EXPECT_EQ(CloudFile("c.md")["digest"].asString(), testsupport::Md5OfFile(m_root + "/c.md"));
}

// The file this side synced was deleted on the cloud and another device made a new shared.bin there,
// while this side was away: the listing it holds still names the old file, so the upload is sent as the
// next version of the old one. The server would put it over the new file instead (the old one is gone):
// the upload becomes a conflict, and the other device's content stays the cloud's shared.bin.
TEST_F(UploadTaskTest, AnUploadMeantForADeletedFileDoesNotReplaceTheNewFileOfItsName)
{
    Bind();
    const std::string synced = SaveOnCloud("shared.bin", "the first version");
    tagRemoteRow listed;
    listed.REMOTE_ID = synced;
    listed.REMOTE_NAME = "shared.bin";
    listed.REMOTE_PATH = "/" + m_folderId + "/";
    listed.REMOTE_TYPE = "F";
    listed.MD5 = CloudFile("shared.bin")["digest"].asString();
    listed.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(listed));
    tagBaseRow base;
    base.FILE_ID = synced;
    base.BASE_NAME = "shared.bin";
    base.BASE_RELPATH = listed.REMOTE_PATH;
    base.BASE_TYPE = "F";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    Json::Value remove;
    remove["account"] = Account();
    remove["content_id"] = synced;
    ASSERT_EQ(Control("/localcloud/control/contents/delete", remove)["result"].asInt(), 0);
    const std::string theirs = SaveOnCloud("shared.bin", "made on another device");
    const std::string theirDigest = CloudFile("shared.bin")["digest"].asString();
    testsupport::WriteFile(m_root + "/shared.bin", "edited on this computer");

    CUploadFileTask task;
    tagTaskTableRow row = UploadRow("shared.bin");
    row.FILE_ID = synced;
    task.SetTaskRow(row);
    EXPECT_FALSE(task.PrepareRun() && RunToEnd(task));
    EXPECT_EQ(CloudFile("shared.bin")["content_id"].asString(), theirs);
    EXPECT_EQ(CloudFile("shared.bin")["digest"].asString(), theirDigest) << "the other device's file stays";
}

// Another device made shared.bin on the cloud and its push has not come: the cloud's listing never named
// it here. The local shared.bin holds bytes the cloud keeps in another file, which an upload request with
// their digest would make into shared.bin's next version at once, without a byte sent. The upload is
// handed over as a conflict instead, and the other device's content stays the cloud's shared.bin.
TEST_F(UploadTaskTest, ContentTheCloudHoldsDoesNotReplaceAFileOfThatNameThisSideNeverListed)
{
    Bind();
    SaveOnCloud("kept.bin", "bytes the cloud holds already");
    const std::string theirs = SaveOnCloud("shared.bin", "made on another device");
    const std::string theirDigest = CloudFile("shared.bin")["digest"].asString();
    testsupport::WriteFile(m_root + "/shared.bin", "bytes the cloud holds already");

    CUploadFileTask task;
    task.SetTaskRow(UploadRow("shared.bin"));
    EXPECT_FALSE(task.PrepareRun() && RunToEnd(task));
    EXPECT_EQ(CloudFile("shared.bin")["digest"].asString(), theirDigest) << "the other device's file stays";
    std::vector<tagTaskTableRow> rows;
    m_db.Db().SelectAllTaskTable(rows);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const tagTaskTableRow& row) {
        return row.TYPE == CLASH && row.FILE_ID == theirs && row.REL_DIR == UploadRow("shared.bin").REL_DIR;
    })) << "a conflict keeps both";
}

// notes.txt is synced (its base holds the cloud's version) and edited here; its upload was checked
// against the cloud and then waited its turn, and meanwhile another device saved notes.txt. The bytes
// would become the version after that save and drop it unseen: the upload is handed over as a conflict,
// and the other device's save stays the cloud's notes.txt.
TEST_F(UploadTaskTest, AVersionSavedOnTheCloudWhileTheUploadWaitedIsNotReplaced)
{
    Bind();
    const std::string id = SaveOnCloud("notes.txt", "the synced version");
    tagContentInfo synced;
    ASSERT_EQ(servertask::AskCloudFile(id, synced), 0);
    ASSERT_FALSE(synced.fileVersion.empty());
    tagRemoteRow listed;
    listed.REMOTE_ID = id;
    listed.REMOTE_NAME = "notes.txt";
    listed.REMOTE_PATH = "/" + m_folderId + "/";
    listed.REMOTE_TYPE = "F";
    listed.REMOTE_FILEVERSION = synced.fileVersion;
    listed.MD5 = CloudFile("notes.txt")["digest"].asString();
    listed.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(listed));
    tagBaseRow base;
    base.FILE_ID = id;
    base.BASE_NAME = "notes.txt";
    base.BASE_RELPATH = listed.REMOTE_PATH;
    base.BASE_TYPE = "F";
    base.BASE_FILEVERSION = synced.fileVersion;
    ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
    testsupport::WriteFile(m_root + "/notes.txt", "edited on this computer");

    CUploadFileTask task;
    tagTaskTableRow row = UploadRow("notes.txt");
    row.FILE_ID = id;
    task.SetTaskRow(row);
    ASSERT_TRUE(task.PrepareRun());
    ASSERT_EQ(SaveOnCloud("notes.txt", "saved on another device"), id);
    const std::string theirDigest = CloudFile("notes.txt")["digest"].asString();
    EXPECT_FALSE(RunToEnd(task));
    EXPECT_EQ(CloudFile("notes.txt")["digest"].asString(), theirDigest) << "the other device's save stays";
    std::vector<tagTaskTableRow> rows;
    m_db.Db().SelectAllTaskTable(rows);
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const tagTaskTableRow& conflict) {
        return conflict.TYPE == CLASH && conflict.FILE_ID == id && conflict.REL_DIR == row.REL_DIR;
    })) << "a conflict keeps both";
}

TEST_F(UploadTaskTest, UploadCutHalfwayResumesFromWhatTheCloudKept)
{
    Bind();
    const int64_t size = 20 * kMiB;
    testsupport::WriteFile(m_root + "/big.bin", testsupport::RandomBytes(static_cast<size_t>(size), 3));
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = size / 2}));
    StartRunner();
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(UploadRow("big.bin"), true));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Tasks(TASK_FINISHED) == 1; }, kWait));

    const Json::Value file = CloudFile("big.bin");
    ASSERT_EQ(file["result"].asInt(), 0);
    EXPECT_EQ(file["digest"].asString(), testsupport::Md5OfFile(m_root + "/big.bin"));
    EXPECT_EQ(file["size"].asInt64(), size);
    // The second try sent only the half the cloud did not keep.
    const int64_t sent = BodyBytes("big.bin");
    EXPECT_GE(sent, size);
    EXPECT_LT(sent, size + kMiB);
    std::vector<tagTaskTableRow> rows;
    m_db.Db().SelectAllTaskTable(rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FILE_ID, file["content_id"].asString());
    // A cut request is the network's: the try is tried again without counting.
    EXPECT_EQ(rows[0].TRYTIMES, 0);
}

// Saved smaller between the try that the cloud cut and the next: the half the cloud kept belongs to the
// size announced then. The next try lets that upload go (the bytes of the new size, sent as the old
// one, made no file on the cloud) and the one after announces and sends the file as it is now.
TEST_F(UploadTaskTest, AFileSavedToAnotherSizeSinceItsUploadBeganGoesUpAsItIsNow)
{
    Bind();
    const int64_t size = 4 * kMiB;
    testsupport::WriteFile(m_root + "/big.bin", testsupport::RandomBytes(static_cast<size_t>(size), 3));
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/storage/uploadFileServlet", .action = "cut-request", .bytes = size / 2}));
    CUploadFileTask cut;
    cut.SetTaskRow(UploadRow("big.bin"));
    ASSERT_TRUE(cut.PrepareRun());
    ASSERT_FALSE(RunToEnd(cut));
    ASSERT_FALSE(cut.GetTaskRow().TASK_ID.empty());

    testsupport::WriteFile(m_root + "/big.bin", testsupport::RandomBytes(static_cast<size_t>(size / 4), 5));
    CUploadFileTask changed;
    changed.SetTaskRow(cut.GetTaskRow());
    ASSERT_TRUE(changed.PrepareRun());
    EXPECT_FALSE(RunToEnd(changed));
    EXPECT_TRUE(changed.GetTaskRow().TASK_ID.empty());

    CUploadFileTask again;
    again.SetTaskRow(changed.GetTaskRow());
    ASSERT_TRUE(again.PrepareRun());
    EXPECT_TRUE(RunToEnd(again));
    const Json::Value file = CloudFile("big.bin");
    ASSERT_EQ(file["result"].asInt(), 0);
    EXPECT_EQ(file["digest"].asString(), testsupport::Md5OfFile(m_root + "/big.bin"));
    EXPECT_EQ(file["size"].asInt64(), size / 4);
}

// The folder was deleted here, and before that deletion went up something made it here again (a
// download into it, or the user): the cloud's folder goes, and with it the rows of everything below.
// What stands here then is nobody's but this side's: the binding is scanned again and it goes up anew.
TEST_F(UploadTaskTest, AFolderStandingHereAgainAfterItsDeletionWentUpGoesUpAnew)
{
    Bind();
    const std::string folder = CloudFolder(m_folderId, "old");
    ASSERT_FALSE(folder.empty());
    Json::Value put;
    put["account"] = Account();
    put["catalog_id"] = folder;
    put["names"].append("kept.txt");
    put["data"] = "made here again";
    ASSERT_EQ(Control("/localcloud/control/contents", put)["result"].asInt(), 0);
    Json::Value find;
    find["account"] = Account();
    find["catalog_id"] = folder;
    find["name"] = "kept.txt";
    const Json::Value cloudFile = Control("/localcloud/control/contents/find", find);
    const std::string file = cloudFile["content_id"].asString();
    ASSERT_EQ(::mkdir((m_root + "/old").c_str(), 0700), 0);
    const std::string path = m_root + "/old/kept.txt";
    testsupport::WriteFile(path, "made here again");

    // Both synced: the three tables agree on the folder and the file.
    const std::string top = "/" + m_folderId + "/";
    const std::string inOld = top + "old/";
    const auto record = [&](const std::string& id, const std::string& parent, const std::string& name,
                            const std::string& relPath, const std::string& type, const std::string& where) {
        const bool isFile = type == "F";
        tagBaseRow base;
        base.FILE_ID = id;
        base.BASE_NAME = name;
        base.BASE_RELPATH = relPath;
        base.BASE_PARENTID = parent;
        base.BASE_TYPE = type;
        base.BASE_SIZE = isFile ? testsupport::SizeOf(where) : 0;
        base.BASE_TIME = isFile ? GetFileModifyTime(where) : "";
        base.BASE_ETAG = "1";
        base.BASE_FILEVERSION = isFile ? cloudFile["version"].asString() : "";
        ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = relPath;
        local.LOCAL_PARENTID = parent;
        local.LOCAL_TYPE = type;
        local.LOCAL_SIZE = base.BASE_SIZE;
        local.LOCAL_TIME = base.BASE_TIME;
        local.MD5 = isFile ? Md5Of(where) : "";
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_PARENTID = parent;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = relPath;
        remote.REMOTE_TYPE = type;
        remote.REMOTE_SIZE = base.BASE_SIZE;
        remote.REMOTE_ETAG = "1";
        remote.REMOTE_FILEVERSION = base.BASE_FILEVERSION;
        remote.MD5 = local.MD5;
        remote.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remote));
    };
    ASSERT_NO_FATAL_FAILURE(record(folder, m_folderId, "old", top, "D", m_root + "/old"));
    ASSERT_NO_FATAL_FAILURE(record(file, folder, "kept.txt", inOld, "F", path));

    ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
    g_scansEnded = 0;
    StartRunner();
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_scansEnded.load() > 0; }, kWait));

    tagTaskTableRow remove;
    remove.TYPE = SER_DDEL;
    remove.STATE = TASK_WAITING;
    remove.REL_DIR = top + "old";
    remove.FILE_ID = folder;
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(remove, true));

    // The file goes up again as a new cloud file in a new folder of the name.
    std::string again;
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            tagRemoteRow row;
            row.REMOTE_NAME = "kept.txt";
            row.REMOTE_PATH = inOld;
            if (!m_db.Db().SelectByNameAndPath(row) || row.REMOTE_ID == file || row.TOMBSTONED == "1")
                return false;
            again = row.REMOTE_ID;
            return true;
        },
        kWait))
        << "what stood here again did not go up";
    if (!again.empty()) {
        Json::Value item;
        item["account"] = Account();
        item["id"] = again;
        EXPECT_EQ(Control("/localcloud/control/items/find", item)["digest"].asString(), Md5Of(path));
    }
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The folder of the file is renamed here after the task's check and before its transfer: the upload
// fails, as the file is gone from its path, and does not make the folder again beside the renamed one.
TEST_F(UploadTaskTest, AFileGoneWithItsRenamedFolderDoesNotMakeTheFolderAgain)
{
    Bind();
    Json::Value request;
    request["account"] = Account();
    request["parent_id"] = m_folderId;
    request["names"].append("docs");
    const Json::Value made = Control("/localcloud/control/catalogs", request);
    ASSERT_EQ(made["result"].asInt(), 0);
    tagRemoteRow docs;
    docs.REMOTE_ID = made["catalog_ids"][0].asString();
    docs.REMOTE_PARENTID = m_folderId;
    docs.REMOTE_NAME = "docs";
    docs.REMOTE_TYPE = "D";
    docs.REMOTE_PATH = "/" + m_folderId + "/";
    docs.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(docs));
    ASSERT_EQ(::mkdir((m_root + "/docs").c_str(), 0700), 0);
    testsupport::WriteFile(m_root + "/docs/note.bin", testsupport::RandomBytes(50000, 3));

    CUploadFileTask task;
    task.SetTaskRow(UploadRow("docs/note.bin"));
    ASSERT_TRUE(task.PrepareRun());
    ASSERT_EQ(::rename((m_root + "/docs").c_str(), (m_root + "/pics").c_str()), 0);
    EXPECT_FALSE(RunToEnd(task));
    EXPECT_FALSE(std::filesystem::exists(m_root + "/docs"));
    EXPECT_TRUE(std::filesystem::exists(m_root + "/pics/note.bin"));
}

TEST_F(UploadTaskTest, FilesWrittenIntoABoundFolderReachTheCloud)
{
    ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
    ASSERT_NE(CFileSystemTracker_Local::GetInstance(), nullptr);
    const std::u16string root(m_root.begin(), m_root.end());
    const std::u16string folderId(m_folderId.begin(), m_folderId.end());
    ASSERT_EQ(TANSYI_BindSyncDir(folderId.c_str(), root.c_str(), u"0", false), 0);
    StartRunner();

    constexpr size_t kFiles = 100;
    for (size_t i = 0; i < kFiles; ++i) {
        // 1 KiB to 1 MiB.
        const size_t size = 1024 + i * (kMiB - 1024) / (kFiles - 1);
        testsupport::WriteFile(m_root + "/f" + std::to_string(i) + ".bin",
                               testsupport::RandomBytes(size, static_cast<unsigned>(i)));
    }
    // A task's end is stored before its result is recorded in the sync tables: both are awaited.
    size_t all = 0;
    std::vector<tagBaseRow> base;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            base.clear();
            m_db.Db().SelectAllBaseTable(base);
            return Tasks(TASK_FINISHED, &all) == kFiles && base.size() == kFiles;
        },
        kWait))
        << Tasks(TASK_FINISHED) << " of " << all << " tasks finished, " << base.size()
        << " base rows; without a task:" << Untasked(kFiles);
    EXPECT_EQ(all, kFiles);
    for (size_t i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        const Json::Value file = CloudFile(name);
        EXPECT_EQ(file["result"].asInt(), 0) << name;
        EXPECT_EQ(file["digest"].asString(), testsupport::Md5OfFile(m_root + "/" + name)) << name;
    }
}

} // namespace
