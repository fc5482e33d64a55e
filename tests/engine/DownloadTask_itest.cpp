// The download road against the local cloud, signed in as the demo account: a cloud file lands in its
// bound folder with the cloud's digest and its time recorded; a download cut halfway resumes from its
// temporary file, also from a server that ignores the range; bytes of an older version are never
// resumed into a newer one; content that arrives damaged never takes the file's place; a differing
// local file is kept as a conflict backup; a local duplicate is copied only when it holds the cloud's
// content; a file the cloud renamed while its download was queued is recorded where it was put, so the
// comparison renames it; a file whose folder was renamed since goes where the folder is now, and makes
// no folder when its folder is gone here (the change not told yet, or its cloud rename still to run); a
// download given up for an item the cloud replaced, listed elsewhere or listed in a new version while it
// ran, brings the cloud's file by a fresh scan; and no task writes outside its bound folder.
#include "EngineUserDb.h"
#include "RunToEnd.h"
#include "engine/AnalyzeTask.h"
#include "engine/ConflictName.h"
#include "engine/FileUtil.h"
#include "engine/TansyiApp.h"
#include "engine/Task/DownloadFileTask.h"
#include "engine/Task/RunTask.h"
#include "engine/TaskFilter.h"
#include "engine/TrackFilter.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <tuple>

namespace {

constexpr auto kWait = std::chrono::seconds(120);
constexpr const char* kServlet = "/storage/downloadFileServlet";
constexpr size_t kSize = 3 << 20;
constexpr int64_t kCut = 1 << 20;
// A change-clock distance far past any write's echo window.
constexpr int64_t kLongAfter = 60000;

std::atomic<bool> g_loaded{false};
// A temporary file to look for when a download's end is reported failed (set before the runner starts),
// and what was found there then: 0 nothing reported yet, 1 gone, 2 still there.
std::string g_givenUpTemp;
std::atomic<int> g_tempAtFailure{0};
// How many scans of the bindings (local, then the cloud's listing and the comparison) have ended.
std::atomic<int> g_scansEnded{0};
// Called once when a download's last try reports progress (set before the task is queued): what the
// cloud's listing tells while that try runs.
std::function<void()> g_whileLastTryRuns;

bool Exists(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0;
}

int OnNotify(int code, void* param, int*)
{
    if (code == TANSYI_NOTIFY_TASK_LOADED)
        g_loaded = true;
    if (code == TANSYI_NOTIFY_SCANRMOTEEND)
        ++g_scansEnded;
    const auto* row = static_cast<const tagTaskTableRow*>(param);
    if (code == TANSYI_NOTIFY_TASK_PROGRESS && row && row->TYPE == DOWNLOAD && row->TRYTIMES == 2 &&
        g_whileLastTryRuns) {
        g_whileLastTryRuns();
        g_whileLastTryRuns = nullptr;
    }
    if (code == TANSYI_NOTIFY_TASK_STATE && row && row->TYPE == DOWNLOAD && row->STATE == TASK_FAILED &&
        !g_givenUpTemp.empty())
        g_tempAtFailure = Exists(g_givenUpTemp) ? 2 : 1;
    return 0;
}

// Text content (the control route takes a JSON string), the same for the same seed.
std::string Content(size_t size, unsigned seed)
{
    std::string text = testsupport::RandomBytes(size, seed);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>('a' + static_cast<unsigned char>(c) % 26); });
    return text;
}

struct CloudFile
{
    std::string id;
    std::string digest;
    int64_t size = 0;
};

class DownloadTaskTest : public sdktest::SdkCloudTest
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
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, m_folderId, m_root, "0"}));
    }
    void TearDown() override
    {
        CRunTask::GetInstance()->StopTask();
        TheApp().SetNotifyCallback(nullptr);
        g_givenUpTemp.clear();
        g_whileLastTryRuns = nullptr;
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

    // The base and the local table record the cloud file under name in the sync folder: synced here once.
    void SyncedHere(const CloudFile& file, const std::string& name)
    {
        tagBaseRow base;
        base.FILE_ID = file.id;
        base.BASE_NAME = name;
        base.BASE_RELPATH = "/" + m_folderId + "/";
        base.BASE_TYPE = "F";
        ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
        tagLocalRow local;
        local.FILE_ID = file.id;
        local.LOCAL_NAME = name;
        local.LOCAL_RELPATH = base.BASE_RELPATH;
        local.LOCAL_TYPE = "F";
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
    }

    // Puts the file into the sync folder on the cloud (a name that exists gets a new version) and
    // records it in T_SYNC_REMOTE as a listing would.
    CloudFile Put(const std::string& name, const std::string& data, const std::string& version = "1")
    {
        Json::Value request;
        request["account"] = Account();
        request["catalog_id"] = m_folderId;
        request["names"].append(name);
        request["data"] = data;
        EXPECT_EQ(Control("/localcloud/control/contents", request)["result"].asInt(), 0);
        Json::Value find;
        find["account"] = Account();
        find["catalog_id"] = m_folderId;
        find["name"] = name;
        const Json::Value found = Control("/localcloud/control/contents/find", find);
        CloudFile file{found["content_id"].asString(), found["digest"].asString(), found["size"].asInt64()};
        tagRemoteRow remote;
        remote.REMOTE_ID = file.id;
        remote.REMOTE_PARENTID = m_folderId;
        remote.REMOTE_NAME = name;
        remote.REMOTE_TYPE = "F";
        remote.REMOTE_SIZE = file.size;
        remote.REMOTE_PATH = "/" + m_folderId + "/";
        remote.REMOTE_ETAG = "etag-" + version;
        remote.REMOTE_FILEVERSION = version;
        remote.MD5 = file.digest;
        remote.TOMBSTONED = "0";
        tagRemoteRow stored = remote;
        EXPECT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(stored) ? m_db.Db().UpdateRemoteTable(remote)
                                                                 : m_db.Db().InsertRemoteTable(remote));
        return file;
    }

    tagTaskTableRow DownloadRow(const std::string& name, const CloudFile& file) const
    {
        tagTaskTableRow row;
        row.TYPE = DOWNLOAD;
        row.STATE = TASK_WAITING;
        row.REL_DIR = "/" + m_folderId + "/" + name;
        row.FILE_ID = file.id;
        row.TOTAL_SIZE = file.size;
        return row;
    }

    // Runs the task as a pool job does; whether it succeeded.
    static bool RunToEnd(CDownloadFileTask& task) { return enginetest::RunToEnd(task, kWait); }

    // A first try of the row that the cloud cuts after kCut bytes; the row as the try left it, with
    // its temporary file holding those bytes.
    tagTaskTableRow CutTry(const tagTaskTableRow& row)
    {
        EXPECT_TRUE(m_cloud.Fault({.path = kServlet, .action = "cut", .bytes = kCut}));
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_FALSE(RunToEnd(task));
        EXPECT_EQ(testsupport::SizeOf(Temp(row)), kCut);
        EXPECT_FALSE(Exists(Path(row)));
        return task.GetTaskRow();
    }

    std::string Path(const tagTaskTableRow& row) const
    {
        return m_root + row.REL_DIR.substr(m_folderId.size() + 1);
    }
    std::string Temp(const tagTaskTableRow& row) const { return CDownloadFileTask::TempPath(Path(row)); }

    CEngineUserDb m_db;
    std::string m_folderId;
    std::string m_root;
};

TEST_F(DownloadTaskTest, DownloadLandsWithTheCloudsDigestAndItsTimeRecorded)
{
    const CloudFile file = Put("report.txt", Content(kSize, 1));
    g_loaded = false;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load(); }, kWait));
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(DownloadRow("report.txt", file), true));
    std::vector<tagTaskTableRow> tasks;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            tasks.clear();
            m_db.Db().SelectAllTaskTable(tasks);
            return tasks.size() == 1 && tasks[0].STATE == TASK_FINISHED;
        },
        kWait));

    const std::string path = m_root + "/report.txt";
    EXPECT_EQ(testsupport::Md5OfFile(path), file.digest);
    EXPECT_FALSE(Exists(CDownloadFileTask::TempPath(path)));
    EXPECT_EQ(testsupport::Tree(m_root), std::set<std::string>{"report.txt"});
    tagLocalRow local;
    local.FILE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CLocalT::SelectByFileId(local));
    EXPECT_EQ(local.LOCAL_TIME, GetFileModifyTime(path)) << "the next scan must not see a change";
    EXPECT_EQ(local.LOCAL_SIZE, file.size);
    EXPECT_EQ(local.MD5, file.digest);
    tagBaseRow base;
    base.FILE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_TIME, local.LOCAL_TIME);
    EXPECT_EQ(base.BASE_FILEVERSION, "1");
}

// The cloud renamed e.txt to b.txt after its download was queued, and the listing has recorded the new
// name. The download puts the file at e.txt, where its row says; its rows record it there, so that the
// comparison renames it here. Recorded under the cloud's name, the file at e.txt would be known to no row.
TEST_F(DownloadTaskTest, AFileTheCloudRenamedWhileItsDownloadWaitedIsRecordedWhereItWasPut)
{
    const CloudFile file = Put("e.txt", Content(4096, 5));
    const tagTaskTableRow row = DownloadRow("e.txt", file);
    Json::Value rename;
    rename["account"] = Account();
    rename["id"] = file.id;
    rename["name"] = "b.txt";
    ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
    tagRemoteRow listed;
    listed.REMOTE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listed));
    listed.REMOTE_NAME = "b.txt";
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listed));

    g_loaded = false;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load(); }, kWait));
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(row, true));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            tagLocalRow local;
            local.FILE_ID = file.id;
            return m_db.Db().CLocalT::SelectByFileId(local) && !local.MD5.empty();
        },
        kWait));
    EXPECT_EQ(testsupport::Md5OfFile(m_root + "/e.txt"), file.digest);
    tagLocalRow local;
    local.FILE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CLocalT::SelectByFileId(local));
    EXPECT_EQ(local.LOCAL_NAME, "e.txt");
    EXPECT_EQ(local.LOCAL_TIME, GetFileModifyTime(m_root + "/e.txt"));
    tagBaseRow base;
    base.FILE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CBaseT::SelectByFileId(base));
    EXPECT_EQ(base.BASE_NAME, "e.txt");
    EXPECT_EQ(base.BASE_PARENTID, m_folderId);

    CRunTask::GetInstance()->StopTask();
    std::vector<tagTaskTableRow> queued;
    CAnalyzeTask::GetInstance()->SetTaskSink([&](const tagTaskTableRow& task) {
        queued.push_back(task);
        return true;
    });
    EXPECT_TRUE(CAnalyzeTask::GetInstance()->AnalyzeTask());
    CAnalyzeTask::GetInstance()->SetTaskSink(nullptr);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].TYPE, FRENAMED);
    EXPECT_EQ(queued[0].REL_DIR, row.REL_DIR);
    EXPECT_EQ(queued[0].NEW_DIR, "/" + m_folderId + "/b.txt");
}

// The user wrote f.txt as the cloud's f.txt came to be downloaded there; the cloud renamed the file to
// b.txt while the download's tries failed, and the comparison queued the user's file to go up and the
// cloud's to come down at b.txt. That download waits (or has brought the file there already): this one,
// tried again, puts nothing at f.txt, where the user's file stays as it is, with no copy moved aside.
TEST_F(DownloadTaskTest, ADownloadOfAFileAnotherDownloadBringsWhereTheCloudListsItPutsNothingHere)
{
    int seed = 20;
    for (const bool broughtAlready : {false, true}) {
        const std::string name = broughtAlready ? "g.log" : "f.txt";
        const std::string renamed = broughtAlready ? "h.log" : "b.txt";
        const CloudFile file = Put(name, Content(4096, ++seed));
        Json::Value rename;
        rename["account"] = Account();
        rename["id"] = file.id;
        rename["name"] = renamed;
        ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
        tagRemoteRow listed;
        listed.REMOTE_ID = file.id;
        ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listed));
        listed.REMOTE_NAME = renamed;
        ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listed));
        if (broughtAlready) {
            ASSERT_NO_FATAL_FAILURE(SyncedHere(file, renamed));
        } else {
            tagTaskTableRow there = DownloadRow(renamed, file);
            ASSERT_TRUE(m_db.Db().InsertTaskTable(there));
        }
        const std::string users = m_root + "/" + name;
        testsupport::WriteFile(users, "the user's own");

        CDownloadFileTask task;
        task.SetTaskRow(DownloadRow(name, file));
        EXPECT_TRUE(RunToEnd(task)) << name;
        EXPECT_TRUE(testsupport::ReadFile(users) == "the user's own") << name;
        EXPECT_EQ(testsupport::Tree(m_root), std::set<std::string>{name});
        ::unlink(users.c_str());
    }
}

// The folder the download was queued into was renamed since (here, the cloud rename told and made; or
// on the cloud, carried out here): the cloud's row puts the file in the folder where it stands now, and
// the file goes there. Made again under its old name, the folder would stand beside the renamed one and
// both be taken for the one cloud folder. While the old folder still stands, or the cloud's folder is
// not here yet, the file goes where its row says, as before.
TEST_F(DownloadTaskTest, AFileWhoseFolderWasRenamedSinceItsDownloadWasQueuedFollowsTheFolder)
{
    const struct Case
    {
        const char* name;
        bool queuedFolderHere; // the folder the row names stands here still
        bool cloudFolderHere;  // the cloud's folder stands here, recorded in the local table
        const char* expected;  // where the file goes, below the case's own folder
    } cases[] = {
        {"renamed", false, true, "old/f.txt"},
        {"both-here", true, true, "pics/f.txt"},
        {"new-from-cloud", false, false, "pics/f.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caseId = CloudFolder(m_folderId, c.name);
        const std::string oldId = CloudFolder(caseId, "old");
        const std::string caseRel = "/" + m_folderId + "/" + c.name + "/";
        const std::string caseDir = m_root + "/" + c.name + "/";
        ASSERT_TRUE(std::filesystem::create_directory(caseDir));
        const std::string content = Content(5000, 21);
        Json::Value put;
        put["account"] = Account();
        put["catalog_id"] = oldId;
        put["names"].append("f.txt");
        put["data"] = content;
        const std::string fileId = Control("/localcloud/control/contents", put)["content_ids"][0].asString();

        const auto remoteRow = [](const std::string& id, const std::string& parent, const std::string& path,
                                  const std::string& name, const char* type) {
            tagRemoteRow row;
            row.REMOTE_ID = id;
            row.REMOTE_PARENTID = parent;
            row.REMOTE_PATH = path;
            row.REMOTE_NAME = name;
            row.REMOTE_TYPE = type;
            row.TOMBSTONED = "0";
            return row;
        };
        ASSERT_TRUE(
            m_db.Db().InsertRemoteTable(remoteRow(caseId, m_folderId, "/" + m_folderId + "/", c.name, "D")));
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(remoteRow(oldId, caseId, caseRel, "old", "D")));
        tagRemoteRow file = remoteRow(fileId, oldId, caseRel + "old/", "f.txt", "F");
        file.REMOTE_SIZE = static_cast<int64_t>(content.size());
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(file));
        for (const auto& [id, parent, rel, name] :
             {std::tuple(caseId, m_folderId, "/" + m_folderId + "/", std::string(c.name)),
              std::tuple(oldId, caseId, caseRel, std::string("old"))}) {
            if (id == oldId && !c.cloudFolderHere)
                continue;
            tagLocalRow folder;
            folder.FILE_ID = id;
            folder.LOCAL_PARENTID = parent;
            folder.LOCAL_RELPATH = rel;
            folder.LOCAL_NAME = name;
            folder.LOCAL_TYPE = "D";
            ASSERT_TRUE(m_db.Db().InsertLocalTable(folder));
        }
        if (c.cloudFolderHere)
            ASSERT_TRUE(std::filesystem::create_directory(caseDir + "old"));
        if (c.queuedFolderHere)
            ASSERT_TRUE(std::filesystem::create_directory(caseDir + "pics"));

        tagTaskTableRow row;
        row.TYPE = DOWNLOAD;
        row.STATE = TASK_WAITING;
        row.REL_DIR = caseRel + "pics/f.txt";
        row.FILE_ID = fileId;
        CTaskFilter::GetInstance()->AddFilter(row);
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_TRUE(RunToEnd(task));
        CTaskFilter::GetInstance()->RemoveFilter(task.GetTaskRow());
        tagTaskResult result;
        task.GetJobResult(result);
        ASSERT_TRUE(CTask::CommitTask(task.GetTaskRow(), result));

        std::set<std::string> expectedTree = {c.expected};
        if (c.cloudFolderHere)
            expectedTree.insert("old");
        if (c.queuedFolderHere || std::string(c.expected).rfind("pics/", 0) == 0)
            expectedTree.insert("pics");
        EXPECT_EQ(testsupport::Tree(caseDir), expectedTree);
        EXPECT_TRUE(testsupport::ReadFile(caseDir + c.expected) == content) << "the cloud's content there";
        tagLocalRow local;
        local.FILE_ID = fileId;
        ASSERT_TRUE(m_db.Db().CLocalT::SelectByFileId(local));
        EXPECT_EQ(local.LOCAL_RELPATH + local.LOCAL_NAME, caseRel + c.expected)
            << "recorded where it was put";
    }
}

// The cloud wrote f.txt into docs, and here docs is gone: renamed to old before the tracker told, with the
// cloud's row still naming docs; deleted here while the cloud renamed it to work, its rename here still
// to come; or renamed to old and told, its cloud rename still to run, while a scan has swept its rows
// (also those of a folder sub in it that holds the file; also when the cloud renamed it to work
// meanwhile), or a new docs made here since; or deleted here after the last sync, a scan having swept
// its rows before the tracker told (only the sync base still records it there). The download
// makes no folder and writes into none (docs would stand beside old and both be taken for the one cloud
// folder; work would bring back what the user deleted; the new docs is not the cloud's): it commits
// nothing and leaves the file to the comparison after the folder's change.
TEST_F(DownloadTaskTest, AFileWhoseFolderIsGoneHereMakesNoFolder)
{
    // The local table records the folder at docs; its cloud rename to the name here waits; or only the
    // sync base records it at docs (synced there, its rows swept since).
    enum class Known
    {
        LocalRow,
        RenameWaits,
        BaseOnly
    };
    const struct Case
    {
        const char* name;
        const char* cloudName; // the cloud's name of the folder
        const char* here;      // what stands here instead of it
        std::set<std::string> tree;
        Known known;     // what records the folder that was at docs
        const char* sub; // the folder in it that holds the file, or none
        bool remade;     // the user made a new docs since
    } cases[] = {
        {"renamed", "docs", "old", {"old"}, Known::LocalRow, nullptr, false},
        {"deleted-while-the-cloud-renamed-it", "work", nullptr, {}, Known::LocalRow, nullptr, false},
        {"renamed-and-told-rows-swept", "docs", "old", {"old"}, Known::RenameWaits, nullptr, false},
        {"renamed-and-told-rows-swept-file-below",
         "docs",
         "old",
         {"old", "old/sub"},
         Known::RenameWaits,
         "sub",
         false},
        {"renamed-and-told-name-made-anew",
         "docs",
         "old",
         {"docs", "old"},
         Known::RenameWaits,
         nullptr,
         true},
        {"renamed-and-told-rows-swept-cloud-renamed-it",
         "work",
         "old",
         {"old"},
         Known::RenameWaits,
         nullptr,
         false},
        {"deleted-not-told-rows-swept", "docs", nullptr, {}, Known::BaseOnly, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string caseId = CloudFolder(m_folderId, c.name);
        const std::string docsId = CloudFolder(caseId, c.cloudName);
        const std::string holderId = c.sub ? CloudFolder(docsId, c.sub) : docsId;
        const std::string content = Content(5000, 22);
        Json::Value put;
        put["account"] = Account();
        put["catalog_id"] = holderId;
        put["names"].append("f.txt");
        put["data"] = content;
        const std::string fileId = Control("/localcloud/control/contents", put)["content_ids"][0].asString();

        const std::string caseRel = "/" + m_folderId + "/" + c.name + "/";
        const std::string caseDir = m_root + "/" + c.name;
        ASSERT_TRUE(std::filesystem::create_directory(caseDir));
        if (c.here)
            ASSERT_TRUE(std::filesystem::create_directory(caseDir + "/" + c.here));
        if (c.here && c.sub)
            ASSERT_TRUE(std::filesystem::create_directory(caseDir + "/" + c.here + "/" + c.sub));
        if (c.remade)
            ASSERT_TRUE(std::filesystem::create_directory(caseDir + "/docs"));
        tagRemoteRow folder;
        folder.REMOTE_ID = docsId;
        folder.REMOTE_PARENTID = caseId;
        folder.REMOTE_PATH = caseRel;
        folder.REMOTE_NAME = c.cloudName;
        folder.REMOTE_TYPE = "D";
        folder.TOMBSTONED = "0";
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(folder));
        std::string holderRel = caseRel + c.cloudName + "/";
        if (c.sub) {
            tagRemoteRow sub = folder;
            sub.REMOTE_ID = holderId;
            sub.REMOTE_PARENTID = docsId;
            sub.REMOTE_PATH = holderRel;
            sub.REMOTE_NAME = c.sub;
            ASSERT_TRUE(m_db.Db().InsertRemoteTable(sub));
            holderRel += std::string(c.sub) + "/";
        }
        tagRemoteRow file = folder;
        file.REMOTE_ID = fileId;
        file.REMOTE_PARENTID = holderId;
        file.REMOTE_PATH = holderRel;
        file.REMOTE_NAME = "f.txt";
        file.REMOTE_TYPE = "F";
        file.REMOTE_SIZE = static_cast<int64_t>(content.size());
        ASSERT_TRUE(m_db.Db().InsertRemoteTable(file));
        if (c.known == Known::LocalRow) {
            tagLocalRow local;
            local.FILE_ID = docsId;
            local.LOCAL_PARENTID = caseId;
            local.LOCAL_RELPATH = caseRel;
            local.LOCAL_NAME = "docs";
            local.LOCAL_TYPE = "D";
            ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
        } else if (c.known == Known::BaseOnly) {
            tagBaseRow base;
            base.FILE_ID = docsId;
            base.BASE_PARENTID = caseId;
            base.BASE_RELPATH = caseRel;
            base.BASE_NAME = "docs";
            base.BASE_TYPE = "D";
            ASSERT_TRUE(m_db.Db().InsertBaseTable(base));
        } else {
            tagTaskTableRow rename;
            rename.TYPE = SER_DRENAMED;
            rename.STATE = TASK_WAITING;
            rename.REL_DIR = caseRel + "docs";
            rename.NEW_DIR = caseRel + c.here;
            rename.FILE_ID = docsId;
            ASSERT_TRUE(m_db.Db().InsertTaskTable(rename));
        }

        tagTaskTableRow row;
        row.TYPE = DOWNLOAD;
        row.STATE = TASK_WAITING;
        row.REL_DIR = file.REMOTE_PATH + "f.txt";
        row.FILE_ID = fileId;
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_TRUE(RunToEnd(task)) << "settled, not a failure to try again";
        tagTaskResult result;
        task.GetJobResult(result);
        EXPECT_TRUE(result.bSettled);
        ASSERT_TRUE(CTask::CommitTask(task.GetTaskRow(), result));

        EXPECT_EQ(testsupport::Tree(caseDir), c.tree);
        tagLocalRow placed;
        placed.FILE_ID = fileId;
        EXPECT_FALSE(m_db.Db().CLocalT::SelectByFileId(placed)) << "nothing recorded as in step";
    }
}

// Every try brings bytes that are not the cloud's (a cut transfer is the network's, and is tried until it
// passes): after the last one the task is given up, and its temporary file goes with it, since
// nothing would resume it and it would stay hidden in the folder for good. It is gone by the time the
// failure is reported and stored, so whoever sees the failed task (or a process ending right after)
// never finds it left behind. The tables held the item in step (its local file was moved aside before
// the download); with nothing at its place they no longer do, so that the next comparison brings the
// cloud's file.
TEST_F(DownloadTaskTest, ADownloadGivenUpLeavesNoTemporaryFileAndNoItemInStep)
{
    const CloudFile file = Put("given-up.txt", Content(kSize, 9));
    ASSERT_NO_FATAL_FAILURE(SyncedHere(file, "given-up.txt"));
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "corrupt", .count = 0}));
    const tagTaskTableRow row = DownloadRow("given-up.txt", file);
    g_givenUpTemp = Temp(row);
    g_tempAtFailure = 0;
    g_loaded = false;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load(); }, kWait));
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(row, true));
    std::vector<tagTaskTableRow> tasks;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            tasks.clear();
            m_db.Db().SelectAllTaskTable(tasks);
            return tasks.size() == 1 && tasks[0].STATE == TASK_FAILED;
        },
        kWait));
    EXPECT_EQ(g_tempAtFailure.load(), 1) << "the failure was reported with the temporary file still there";
    EXPECT_TRUE(testsupport::Tree(m_root).empty()) << "neither the file nor its temporary file";
    // The job stores the row's end before it forgets the unplaced item.
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            tagBaseRow stillBase;
            stillBase.BASE_NAME = "given-up.txt";
            stillBase.BASE_RELPATH = "/" + m_folderId + "/";
            tagLocalRow stillLocal;
            stillLocal.LOCAL_NAME = stillBase.BASE_NAME;
            stillLocal.LOCAL_RELPATH = stillBase.BASE_RELPATH;
            return !m_db.Db().CBaseT::SelectByPathAndName(stillBase) &&
                   !m_db.Db().CLocalT::SelectByPathAndName(stillLocal);
        },
        kWait));
    ASSERT_TRUE(m_cloud.ClearFaults());
}

// The user moved a file onto the place of a download while its last try ran; every try failed before it
// put anything there. The move, told after the task ended, is the user's: taken for the download's echo,
// the file would stay here only, never to reach the cloud.
TEST_F(DownloadTaskTest, AFileMovedOntoTheNameOfAFailingDownloadIsTheUsers)
{
    const CloudFile file = Put("f.txt", Content(kSize, 21));
    // Bytes that are not the cloud's, after a pause in which each try reports its progress.
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "corrupt", .ms = 1500, .count = 0}));
    testsupport::WriteFile(m_root + "/mine.txt", "the user's own words");
    TrackChange moved;
    moved.type = FCHG_RNAME;
    moved.Parent = m_root;
    moved.OldName = "mine.txt";
    moved.NewName = "f.txt";
    g_whileLastTryRuns = [&] {
        std::filesystem::rename(m_root + "/mine.txt", m_root + "/f.txt");
        moved.tick = TrackFilter::GetChgsTickCount();
    };
    g_loaded = false;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load(); }, kWait));
    const tagTaskTableRow row = DownloadRow("f.txt", file);
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(row, true));
    // The job's last step ends the write; the path holds no write under way from then on.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            std::vector<tagTaskTableRow> tasks;
            m_db.Db().SelectAllTaskTable(tasks);
            return tasks.size() == 1 && tasks[0].STATE == TASK_FAILED &&
                   !TrackFilter::IsEngineWriting(Path(row), TrackFilter::GetChgsTickCount() + kLongAfter);
        },
        kWait));
    ASSERT_TRUE(m_cloud.ClearFaults());
    ASSERT_NE(moved.tick, 0) << "the last try never ran";
    EXPECT_EQ(testsupport::ReadFile(Path(row)), "the user's own words");
    EXPECT_EQ(TrackFilter::UserFilterCallBack(moved), 0) << "the user's move was taken for the download's";
}

// The cloud deleted the item while its download waited and wrote a new file at its place; the comparison
// that listed the new file met the waiting download there and queued nothing. Given up, the download
// has its binding scanned again, and that comparison brings the new file down.
TEST_F(DownloadTaskTest, ADownloadGivenUpForAnItemTheCloudReplacedBringsTheNewFile)
{
    // The runner's start scans and compares every binding; that scan ends before the tables hold
    // anything, so only a scan after the download can bring the new file.
    ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
    g_loaded = false;
    g_scansEnded = 0;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load() && g_scansEnded.load() > 0; }, kWait));

    const CloudFile first = Put("e.txt", Content(4096, 11));
    ASSERT_NO_FATAL_FAILURE(SyncedHere(first, "e.txt"));
    Json::Value remove;
    remove["account"] = Account();
    remove["content_ids"].append(first.id);
    ASSERT_EQ(Control("/localcloud/control/items/delete", remove)["result"].asInt(), 0);
    tagRemoteRow gone;
    gone.REMOTE_ID = first.id;
    ASSERT_TRUE(m_db.Db().DeleteRemoteTable(gone));
    const CloudFile second = Put("e.txt", Content(4096, 12));
    ASSERT_NE(second.id, first.id);

    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(DownloadRow("e.txt", first), true));
    const std::string target = m_root + "/e.txt";
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Exists(target) && testsupport::Md5OfFile(target) == second.digest; }, kWait))
        << "the cloud's new file did not come down";
}

// The cloud wrote a new version of the file while its download's last try ran; the listing that told it
// met the running download and queued nothing. Given up, the download has its binding scanned again, and
// that comparison brings the new version down.
TEST_F(DownloadTaskTest, ADownloadGivenUpWhileTheCloudListedANewVersionBringsIt)
{
    ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
    g_loaded = false;
    g_scansEnded = 0;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load() && g_scansEnded.load() > 0; }, kWait));

    // The tables know the first version; the cloud holds the second, listed only during the last try.
    const CloudFile first = Put("c.md", Content(kSize, 13));
    tagRemoteRow listedFirst;
    listedFirst.REMOTE_ID = first.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listedFirst));
    const CloudFile second = Put("c.md", Content(kSize / 2, 14), "2");
    ASSERT_EQ(second.id, first.id);
    tagRemoteRow listedSecond;
    listedSecond.REMOTE_ID = second.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listedSecond));
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listedFirst));
    // Every try of the task brings damaged bytes (after a pause in which it reports its progress).
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "corrupt", .ms = 1500, .count = 3}));
    g_whileLastTryRuns = [&] { EXPECT_TRUE(m_db.Db().UpdateRemoteTable(listedSecond)); };

    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(DownloadRow("c.md", first), true));
    const std::string target = m_root + "/c.md";
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Exists(target) && testsupport::Md5OfFile(target) == second.digest; }, kWait))
        << "the cloud's new version did not come down";
}

// The cloud saved the file again after the listing here: the download fetches the version the listing
// named, of the size and digest it recorded, not the current one (cut to the listed size, or longer than
// it, whose bytes would be neither version and fail every try). Its result names the version fetched,
// so that the commit keeps a newer listing for the comparison.
TEST_F(DownloadTaskTest, ADownloadFetchesTheVersionTheListingNamedThoughTheCloudSavedAnotherSince)
{
    struct Case
    {
        const char* name;
        size_t secondSize;
    };
    unsigned seed = 40;
    for (const Case& c : {Case{"shorter since", kSize / 2}, Case{"longer since", kSize + 4096}}) {
        SCOPED_TRACE(c.name);
        const std::string name = std::string(c.name).substr(0, 6) + ".txt";
        const CloudFile first = Put(name, Content(kSize, ++seed));
        tagRemoteRow listed;
        listed.REMOTE_ID = first.id;
        ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listed));
        const CloudFile second = Put(name, Content(c.secondSize, ++seed), "2");
        ASSERT_EQ(second.id, first.id);
        ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listed));

        const tagTaskTableRow row = DownloadRow(name, first);
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_TRUE(RunToEnd(task));
        EXPECT_EQ(testsupport::Md5OfFile(Path(row)), first.digest);
        tagTaskResult result;
        task.GetJobResult(result);
        EXPECT_EQ(result.strFileVersion, "1");
        EXPECT_EQ(result.strMd5, first.digest);
    }
}

// The listing names a version the cloud keeps no more (its history cut): the try fails, and the row is
// brought to the file's current version, which the next try fetches.
TEST_F(DownloadTaskTest, AVersionTheCloudKeepsNoMoreIsFetchedAsTheCurrentOneNextTime)
{
    const CloudFile file = Put("h.txt", Content(4096, 50), "7");
    const tagTaskTableRow row = DownloadRow("h.txt", file);
    CDownloadFileTask gone;
    gone.SetTaskRow(row);
    EXPECT_FALSE(RunToEnd(gone));
    EXPECT_FALSE(Exists(Path(row)));
    tagRemoteRow remote;
    remote.REMOTE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_FILEVERSION, "1");

    CDownloadFileTask again;
    again.SetTaskRow(gone.GetTaskRow());
    EXPECT_TRUE(RunToEnd(again));
    EXPECT_EQ(testsupport::Md5OfFile(Path(row)), file.digest);
}

// The cloud renamed the file while its download's tries failed (this side's rename of its folder going
// up does the same); the listing moved its rows, and no comparison queued it at the new name. Given up,
// the download has its binding scanned again, and that comparison brings the file down where it is.
TEST_F(DownloadTaskTest, ADownloadGivenUpForAnItemTheCloudListsElsewhereBringsItThere)
{
    ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
    g_loaded = false;
    g_scansEnded = 0;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load() && g_scansEnded.load() > 0; }, kWait));

    const CloudFile file = Put("b.txt", Content(kSize, 15));
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "cut", .bytes = 4096, .count = 3}));
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(DownloadRow("e.txt", file), true));
    const std::string target = m_root + "/b.txt";
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return Exists(target) && testsupport::Md5OfFile(target) == file.digest; }, kWait))
        << "the file did not come down at the cloud's name";
    EXPECT_FALSE(Exists(m_root + "/e.txt"));
}

// The cloud moved the file into a folder while the user changed it here, and its move here failed (the
// user had renamed the folder meanwhile): the comparison queued the cloud's file to come down into the
// folder, and the changed file stays where it was. The download's rows name the item in the folder now;
// the file left behind has none, and the binding is scanned again so that it goes up as its own.
TEST_F(DownloadTaskTest, AChangedFileLeftWhereTheDownloadedItemWasGoesUpAsItsOwn)
{
    ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
    g_loaded = false;
    g_scansEnded = 0;
    ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_loaded.load() && g_scansEnded.load() > 0; }, kWait));

    const CloudFile file = Put("b.txt", Content(4096, 16));
    ASSERT_NO_FATAL_FAILURE(SyncedHere(file, "b.txt"));
    const std::string changed = Content(3000, 17);
    testsupport::WriteFile(m_root + "/b.txt", changed);
    const std::string oldId = CloudFolder(m_folderId, "old");
    ASSERT_TRUE(std::filesystem::create_directory(m_root + "/old"));
    tagRemoteRow folder;
    folder.REMOTE_ID = oldId;
    folder.REMOTE_PARENTID = m_folderId;
    folder.REMOTE_PATH = "/" + m_folderId + "/";
    folder.REMOTE_NAME = "old";
    folder.REMOTE_TYPE = "D";
    folder.TOMBSTONED = "0";
    ASSERT_TRUE(m_db.Db().InsertRemoteTable(folder));
    tagBaseRow folderBase;
    folderBase.FILE_ID = oldId;
    folderBase.BASE_NAME = "old";
    folderBase.BASE_RELPATH = folder.REMOTE_PATH;
    folderBase.BASE_PARENTID = m_folderId;
    folderBase.BASE_TYPE = "D";
    ASSERT_TRUE(m_db.Db().InsertBaseTable(folderBase));
    tagLocalRow folderHere;
    folderHere.FILE_ID = oldId;
    folderHere.LOCAL_NAME = "old";
    folderHere.LOCAL_RELPATH = folder.REMOTE_PATH;
    folderHere.LOCAL_PARENTID = m_folderId;
    folderHere.LOCAL_TYPE = "D";
    ASSERT_TRUE(m_db.Db().InsertLocalTable(folderHere));
    Json::Value move;
    move["account"] = Account();
    move["target_id"] = oldId;
    move["content_ids"].append(file.id);
    ASSERT_EQ(Control("/localcloud/control/items/move", move)["result"].asInt(), 0);
    tagRemoteRow listed;
    listed.REMOTE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listed));
    listed.REMOTE_PARENTID = oldId;
    listed.REMOTE_PATH = "/" + m_folderId + "/old/";
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listed));

    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(DownloadRow("old/b.txt", file), true));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] { return testsupport::Md5OfFile(m_root + "/old/b.txt") == file.digest; }, kWait))
        << "the cloud's file did not come down into the folder";
    Json::Value find;
    find["account"] = Account();
    find["catalog_id"] = m_folderId;
    find["name"] = "b.txt";
    const std::string changedDigest = testsupport::Md5OfFile(m_root + "/b.txt");
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            const testsupport::HttpReply reply =
                m_cloud.Control("POST", "/localcloud/control/contents/find", testsupport::JsonText(find));
            return reply.status == 200 &&
                   testsupport::ParseJson(reply.body)["digest"].asString() == changedDigest;
        },
        kWait))
        << "the changed file left in place did not go up";
    EXPECT_EQ(testsupport::ReadFile(m_root + "/b.txt"), changed);
}

// A try cut halfway leaves its bytes in the temporary file; the next try asks only for the rest, also
// when the server then answers the whole file instead of the range.
TEST_F(DownloadTaskTest, CutDownloadResumesFromItsTemporaryFile)
{
    for (const bool ignoreRange : {false, true}) {
        SCOPED_TRACE(ignoreRange ? "server ignores the range" : "server honours the range");
        const std::string name = ignoreRange ? "ignored.txt" : "ranged.txt";
        const CloudFile file = Put(name, Content(kSize, ignoreRange ? 2 : 3));
        const tagTaskTableRow row = CutTry(DownloadRow(name, file));
        if (ignoreRange) {
            ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "ignore-range"}));
        }

        CDownloadFileTask again;
        again.SetTaskRow(row);
        again.Run();
        EXPECT_EQ(again.GetTaskRow().DEALED_SIZE, kCut) << "resumed from the temporary file's size";
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                again.QueryProcess();
                return again.IsRunFinished();
            },
            kWait));
        EXPECT_TRUE(again.IsRunSuccess());
        EXPECT_EQ(testsupport::Md5OfFile(Path(row)), file.digest);
        EXPECT_FALSE(Exists(Temp(row)));
    }
}

// A temporary file whose bytes belong to another content (an older version of the same size, or one
// whose content is unknown) is never continued: the file is fetched whole.
TEST_F(DownloadTaskTest, TemporaryFileOfAnotherVersionIsNotResumed)
{
    const CloudFile first = Put("notes.txt", Content(kSize, 4));
    const tagTaskTableRow cut = CutTry(DownloadRow("notes.txt", first));
    const CloudFile second = Put("notes.txt", Content(kSize, 5), "2");
    ASSERT_EQ(second.id, first.id);
    ASSERT_NE(second.digest, first.digest);

    struct Case
    {
        const char* name;
        std::string mark;
    };
    for (const Case& c : {Case{"older version", cut.FILE_VERSION}, Case{"unknown content", ""}}) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(Temp(cut), Content(kSize, 4).substr(0, kCut));
        tagTaskTableRow row = cut;
        row.FILE_VERSION = c.mark;
        CDownloadFileTask task;
        task.SetTaskRow(row);
        task.Run();
        EXPECT_EQ(task.GetTaskRow().DEALED_SIZE, 0) << "started over";
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] {
                task.QueryProcess();
                return task.IsRunFinished();
            },
            kWait));
        EXPECT_TRUE(task.IsRunSuccess());
        EXPECT_EQ(testsupport::Md5OfFile(Path(row)), second.digest);
        ASSERT_EQ(::unlink(Path(row).c_str()), 0);
    }
}

// Damaged content of the right size never takes the file's place: the try fails, its temporary file is
// gone, and the next try fetches the file whole. A complete temporary file with the wrong content is
// fetched again in the same way.
TEST_F(DownloadTaskTest, DamagedContentIsNeverMovedIntoPlace)
{
    const CloudFile file = Put("photo.txt", Content(kSize, 6));
    const tagTaskTableRow row = DownloadRow("photo.txt", file);
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "corrupt"}));
    CDownloadFileTask damaged;
    damaged.SetTaskRow(row);
    EXPECT_FALSE(RunToEnd(damaged));
    EXPECT_FALSE(Exists(Path(row)));
    EXPECT_FALSE(Exists(Temp(row)));
    EXPECT_FALSE(damaged.GetTaskFailDetail().HasError()) << "the pool's retry decides";

    // A complete temporary file of this content whose bytes are wrong.
    const tagTaskTableRow stored = damaged.GetTaskRow();
    std::string wrong = Content(kSize, 6);
    wrong[kSize / 2] ^= 1;
    testsupport::WriteFile(Temp(row), wrong);
    CDownloadFileTask retry;
    retry.SetTaskRow(stored);
    EXPECT_TRUE(RunToEnd(retry));
    EXPECT_EQ(testsupport::Md5OfFile(Path(row)), file.digest);
    EXPECT_FALSE(Exists(Temp(row)));
}

// The remote row knows the file's id but neither its digest nor its size now (the cloud saved a longer
// version since the size was recorded; a rename's commit wrote the row without a digest): the download
// asks the cloud what the file holds, fetches all of it and checks it. Fetched by the stale size, the
// file would be cut short, taken for the cloud's and sent back up over the longer version.
TEST_F(DownloadTaskTest, ADownloadWithoutAKnownDigestAsksTheCloudAndFetchesTheWholeFile)
{
    const CloudFile shorter = Put("notes.txt", Content(kSize / 4, 8));
    const CloudFile longer = Put("notes.txt", Content(kSize, 9), "2");
    ASSERT_EQ(longer.id, shorter.id);
    tagRemoteRow remote;
    remote.REMOTE_ID = longer.id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
    remote.MD5.clear();
    remote.REMOTE_SIZE = shorter.size;
    ASSERT_TRUE(m_db.Db().UpdateRemoteTable(remote));

    CDownloadFileTask task;
    task.SetTaskRow(DownloadRow("notes.txt", shorter));
    EXPECT_TRUE(RunToEnd(task));
    EXPECT_EQ(testsupport::Md5OfFile(m_root + "/notes.txt"), longer.digest);
    tagTaskResult result;
    task.GetJobResult(result);
    EXPECT_EQ(result.strMd5, longer.digest);
    EXPECT_EQ(result.nSize, longer.size);
}

// What is at the target already: a differing file is moved to its conflict-backup name and kept, the
// same content stays as it is, and an empty file is replaced.
TEST_F(DownloadTaskTest, LocalFileAtTheTargetIsNeverLost)
{
    struct Case
    {
        const char* name;
        std::string local;
        bool backup;
    };
    const std::string cloud = Content(200000, 7);
    const Case cases[] = {
        {"edited.txt", "edited locally meanwhile", true},
        {"same.txt", cloud, false},
        {"empty.txt", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudFile file = Put(c.name, cloud);
        const tagTaskTableRow row = DownloadRow(c.name, file);
        testsupport::WriteFile(Path(row), c.local);
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_TRUE(RunToEnd(task));
        EXPECT_EQ(testsupport::ReadFile(Path(row)), cloud);
        EXPECT_FALSE(Exists(Temp(row)));
    }
    const std::set<std::string> tree = testsupport::Tree(m_root);
    std::vector<std::string> backups;
    std::copy_if(tree.begin(), tree.end(), std::back_inserter(backups),
                 [](const std::string& name) { return IsConflictName(name); });
    ASSERT_EQ(backups.size(), 1u) << testing::PrintToString(tree);
    EXPECT_EQ(backups[0].rfind("edited(", 0), 0u) << backups[0];
    EXPECT_EQ(backups[0].substr(backups[0].size() - 4), ".txt");
    EXPECT_EQ(testsupport::ReadFile(m_root + "/" + backups[0]), "edited locally meanwhile");
    EXPECT_EQ(tree.size(), 4u) << testing::PrintToString(tree);
}

// Two downloads of one file were queued while its first was running (the cloud swapped two names and
// two listings told it); the second runs after the first brought the file and the user edited it. The
// version it brings is the one the last sync left here: the edit stays where it is, with no conflict copy
// and nothing fetched. A version the base does not record still comes down over a conflict copy.
TEST_F(DownloadTaskTest, ADownloadOfTheVersionSyncedHereLeavesTheUsersEditInPlace)
{
    const CloudFile file = Put("swapped.txt", "the cloud's version", "1");
    const tagTaskTableRow row = DownloadRow("swapped.txt", file);
    ASSERT_NO_FATAL_FAILURE(SyncedHere(file, "swapped.txt"));
    tagBaseRow base;
    base.FILE_ID = file.id;
    ASSERT_TRUE(m_db.Db().CBaseT::SelectByFileId(base));
    base.BASE_FILEVERSION = "1";
    base.BASE_ETAG = "etag-1";
    ASSERT_TRUE(m_db.Db().UpdateBaseTable(base));
    testsupport::WriteFile(Path(row), "edited by the user since");
    // Nothing is fetched: a fetch would fail.
    ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "status", .status = 500, .count = 0}));
    CDownloadFileTask task;
    task.SetTaskRow(row);
    EXPECT_TRUE(RunToEnd(task));
    EXPECT_EQ(testsupport::ReadFile(Path(row)), "edited by the user since");
    EXPECT_EQ(testsupport::Tree(m_root), (std::set<std::string>{"swapped.txt"}));
    ASSERT_TRUE(m_cloud.ClearFaults());

    // The cloud saved a newer version since: it comes down, and the edit is kept beside it.
    const CloudFile newer = Put("swapped.txt", "the cloud's newer version", "2");
    CDownloadFileTask again;
    again.SetTaskRow(DownloadRow("swapped.txt", newer));
    EXPECT_TRUE(RunToEnd(again));
    EXPECT_EQ(testsupport::ReadFile(Path(row)), "the cloud's newer version");
    EXPECT_EQ(testsupport::Tree(m_root).size(), 2u) << testing::PrintToString(testsupport::Tree(m_root));
}

// The runner keeps a download's path on the file filter's write list until the task has committed,
// which takes a while after the file is in place. A user's save or deletion in that while is the user's
// change, not the download's echo: it must reach the cloud. Also when the content was there already.
TEST_F(DownloadTaskTest, AChangeOfThePlacedFileBeforeTheTaskEndedIsTheUsers)
{
    const std::string cloud = Content(20000, 9);
    for (const bool already : {false, true}) {
        for (const bool deleted : {false, true}) {
            const std::string name =
                std::string(already ? "there" : "new") + (deleted ? "-del.txt" : "-save.txt");
            SCOPED_TRACE(name);
            const tagTaskTableRow row = DownloadRow(name, Put(name, cloud));
            if (already)
                testsupport::WriteFile(Path(row), cloud);
            CTaskFilter::GetInstance()->AddFilter(row);
            CDownloadFileTask task;
            task.SetTaskRow(row);
            EXPECT_TRUE(RunToEnd(task));
            if (deleted)
                std::filesystem::remove(Path(row));
            else
                testsupport::WriteFile(Path(row), "the user's save");
            CTaskFilter::GetInstance()->RemoveFilter(row);
            TrackChange change;
            change.type = deleted ? FCHG_DEL : FCHG_MOD3;
            change.tick = TrackFilter::GetChgsTickCount();
            change.Parent = m_root;
            change.OldName = name;
            EXPECT_EQ(TrackFilter::UserFilterCallBack(change), 0);
        }
    }
}

// A local file recorded with the cloud's digest is copied instead of downloaded, but only when the
// copy holds the cloud's content: a file changed within the same second and size is not used.
TEST_F(DownloadTaskTest, LocalDuplicateIsUsedOnlyWithTheCloudsContent)
{
    const std::string cloud = Content(200000, 8);
    struct Case
    {
        const char* name;
        std::string duplicate;
        bool downloads;
    };
    const Case cases[] = {
        {"copied.txt", cloud, false},
        {"stale.txt", Content(200000, 9), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudFile file = Put(c.name, cloud);
        const std::string source = m_root + "/dup-" + c.name;
        testsupport::WriteFile(source, c.duplicate);
        tagLocalRow local;
        local.FILE_ID = "dup-" + file.id;
        local.LOCAL_NAME = "dup-" + std::string(c.name);
        local.LOCAL_RELPATH = "/" + m_folderId + "/";
        local.LOCAL_TYPE = "F";
        local.LOCAL_SIZE = static_cast<int64_t>(c.duplicate.size());
        local.LOCAL_TIME = GetFileModifyTime(source);
        local.MD5 = file.digest; // stale for the second case: same time, same size, other bytes
        ASSERT_TRUE(m_db.Db().InsertLocalTable(local));
        if (!c.downloads) {
            ASSERT_TRUE(m_cloud.Fault({.path = kServlet, .action = "status", .status = 503, .count = 0}));
        }

        const tagTaskTableRow row = DownloadRow(c.name, file);
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_TRUE(RunToEnd(task));
        EXPECT_EQ(testsupport::ReadFile(Path(row)), cloud);
        EXPECT_EQ(testsupport::ReadFile(source), c.duplicate) << "the duplicate stays as it was";
        ASSERT_TRUE(m_cloud.ClearFaults());
        ASSERT_TRUE(m_db.Db().DeleteLocalTable(local));
    }
}

// The file at the target itself, recorded with the cloud's digest that it no longer holds (changed
// within the same second, same size): not taken as done, downloaded, and its bytes kept as a backup.
TEST_F(DownloadTaskTest, TargetRecordedWithAStaleDigestIsDownloadedAndKept)
{
    const std::string cloud = Content(200000, 11);
    const std::string edited = Content(200000, 12);
    const CloudFile file = Put("plan.txt", cloud);
    const tagTaskTableRow row = DownloadRow("plan.txt", file);
    testsupport::WriteFile(Path(row), edited);
    tagLocalRow local;
    local.FILE_ID = file.id;
    local.LOCAL_NAME = "plan.txt";
    local.LOCAL_RELPATH = "/" + m_folderId + "/";
    local.LOCAL_TYPE = "F";
    local.LOCAL_SIZE = static_cast<int64_t>(edited.size());
    local.LOCAL_TIME = GetFileModifyTime(Path(row));
    local.MD5 = file.digest;
    ASSERT_TRUE(m_db.Db().InsertLocalTable(local));

    CDownloadFileTask task;
    task.SetTaskRow(row);
    EXPECT_TRUE(RunToEnd(task));
    EXPECT_EQ(testsupport::ReadFile(Path(row)), cloud);
    const std::set<std::string> tree = testsupport::Tree(m_root);
    ASSERT_EQ(tree.size(), 2u) << testing::PrintToString(tree);
    const auto backup = std::find_if(tree.begin(), tree.end(), IsConflictName);
    ASSERT_NE(backup, tree.end()) << testing::PrintToString(tree);
    EXPECT_EQ(testsupport::ReadFile(m_root + "/" + *backup), edited);
}

TEST_F(DownloadTaskTest, PathLeavingTheBoundFolderWritesNothing)
{
    const CloudFile file = Put("escape.txt", Content(1000, 10));
    for (const std::string& relDir :
         {"/" + m_folderId + "/../escape.txt", std::string("/unbound/escape.txt")}) {
        SCOPED_TRACE(relDir);
        tagTaskTableRow row = DownloadRow("escape.txt", file);
        row.REL_DIR = relDir;
        CDownloadFileTask task;
        task.SetTaskRow(row);
        EXPECT_FALSE(RunToEnd(task));
        EXPECT_TRUE(task.GetTaskFailDetail().HasError());
    }
    EXPECT_FALSE(Exists(m_db.Dir().File("escape.txt")));
    EXPECT_TRUE(testsupport::Tree(m_root).empty());
}

} // namespace
