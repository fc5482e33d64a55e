// Fixture of the transfer tasks' integration tests: the SDK signed in to a local cloud as the demo
// account (SdkCloudTest), the engine's user database (CEngineUserDb), and a cloud sync folder "Sync"
// bound to a local folder. Files are put on the cloud through its control routes (a name that exists
// gets a new version) and recorded in T_SYNC_REMOTE as a listing would record them.
#pragma once

#include "EngineUserDb.h"
#include "engine/TansyiApp.h"
#include "engine/Task/RunTask.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/stat.h>

namespace enginetest {

// Text content (the control route takes a JSON string), the same for the same seed.
inline std::string Letters(size_t size, unsigned seed)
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
    std::string version;
    std::string etag;
};

class SyncFolderCloud : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        TheApp().SetCurrentAccount(Account());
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
        // Nothing of the engine may reach the user database once the fixture takes it away.
        CRunTask::GetInstance()->StopTask();
        TheApp().SetNotifyCallback(nullptr);
        SdkCloudTest::TearDown();
    }

    // Starts the runner and waits until it has loaded the stored tasks.
    static void StartRunner()
    {
        Loaded() = false;
        TheApp().SetNotifyCallback(&OnNotify);
        ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
        ASSERT_TRUE(testsupport::WaitUntil([] { return Loaded().load(); }, std::chrono::seconds(60)));
    }

    // The command thread, its scans and the runner, once the first scan of the binding has ended.
    static void RunWithScans()
    {
        ASSERT_TRUE(TheApp().InitCTansyiEventProcesser());
        TheApp().SetNotifyCallback(&OnNotify);
        Loaded() = false;
        ScansEnded() = 0;
        ASSERT_TRUE(CRunTask::GetInstance()->RunTask());
        ASSERT_TRUE(testsupport::WaitUntil([] { return Loaded().load() && ScansEnded().load() > 0; }));
    }

    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        const testsupport::HttpReply reply = m_cloud.Control("POST", path, testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }

    // The file of that name in the sync folder (or in the cloud folder folderId) as the cloud holds it
    // now; an empty id when there is none.
    CloudFile Find(const std::string& name, const std::string& folderId = {})
    {
        Json::Value find;
        find["account"] = Account();
        find["catalog_id"] = folderId.empty() ? m_folderId : folderId;
        find["name"] = name;
        const Json::Value found = Control("/localcloud/control/contents/find", find);
        return {found["content_id"].asString(), found["digest"].asString(), found["size"].asInt64(),
                found["version"].asString(), found["etag"].asString()};
    }

    // Puts the file into the sync folder on the cloud and records it in T_SYNC_REMOTE.
    CloudFile Put(const std::string& name, const std::string& data)
    {
        Json::Value request;
        request["account"] = Account();
        request["catalog_id"] = m_folderId;
        request["names"].append(name);
        request["data"] = data;
        EXPECT_EQ(Control("/localcloud/control/contents", request)["result"].asInt(), 0);
        const CloudFile file = Find(name);
        Record(name, file);
        return file;
    }

    // Records the cloud file in T_SYNC_REMOTE as a listing would.
    void Record(const std::string& name, const CloudFile& file)
    {
        tagRemoteRow remote;
        remote.REMOTE_ID = file.id;
        remote.REMOTE_PARENTID = m_folderId;
        remote.REMOTE_NAME = name;
        remote.REMOTE_TYPE = "F";
        remote.REMOTE_SIZE = file.size;
        remote.REMOTE_PATH = "/" + m_folderId + "/";
        remote.REMOTE_ETAG = file.etag;
        remote.REMOTE_FILEVERSION = file.version;
        remote.MD5 = file.digest;
        remote.TOMBSTONED = "0";
        tagRemoteRow stored = remote;
        EXPECT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(stored) ? m_db.Db().UpdateRemoteTable(remote)
                                                                 : m_db.Db().InsertRemoteTable(remote));
    }

    static std::atomic<bool>& Loaded()
    {
        static std::atomic<bool> loaded{false};
        return loaded;
    }
    // How many scans of the bindings (local, then the cloud's listing and the comparison) have ended.
    static std::atomic<int>& ScansEnded()
    {
        static std::atomic<int> ended{0};
        return ended;
    }
    static int OnNotify(int code, void*, int*)
    {
        if (code == TANSYI_NOTIFY_TASK_LOADED)
            Loaded() = true;
        if (code == TANSYI_NOTIFY_SCANRMOTEEND)
            ++ScansEnded();
        return 0;
    }

    std::string RelPath(const std::string& name) const { return "/" + m_folderId + "/" + name; }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }

    CEngineUserDb m_db;
    std::string m_folderId;
    std::string m_root;
};

} // namespace enginetest
