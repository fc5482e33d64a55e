// The conflict task against the local cloud, signed in as the demo account, for a cloud file that
// T_SYNC_REMOTE does not know: the server is asked for the file, which is registered and downloaded
// into the item's place, while the local version, set aside, goes up as a file of its own, so that
// the cloud ends with both contents. A server error ends the task with its reason and loses nothing.
#include "EngineUserDb.h"
#include "engine/TansyiApp.h"
#include "engine/Task/ConflictTask.h"
#include "engine/Task/UploadFileTask.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

constexpr auto kWait = std::chrono::seconds(120);

class ConflictTaskCloud : public sdktest::SdkCloudTest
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
        std::filesystem::create_directories(m_root);
        ASSERT_TRUE(m_db.Db().InsertSyncDirTable({0, m_folderId, m_root, "0"}));
    }

    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        const testsupport::HttpReply reply = m_cloud.Control("POST", path, testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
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

    std::string Stored(const std::string& name) const { return "/" + m_folderId + "/" + name; }

    // A cloud file and a local file of the same name, each with content of its own.
    std::string ChangedOnBothSides(const std::string& name)
    {
        const std::vector<std::string> ids = m_disk.MakeFiles(Account(), m_folderId, {name}, "cloud version");
        EXPECT_EQ(ids.size(), 1u);
        testsupport::WriteFile(m_root + "/" + name, "local version, edited meanwhile");
        return ids.empty() ? std::string() : ids[0];
    }

    tagTaskTableRow RunConflict(const std::string& name, const std::string& fileId)
    {
        tagTaskTableRow row;
        row.TYPE = CLASH;
        row.STATE = TASK_WAITING;
        row.REL_DIR = Stored(name);
        row.FILE_ID = fileId;
        CConflictTask task;
        task.SetTaskRow(row);
        task.WaitUntilDone(true); // returns once the server's answer is handled
        return task.GetTaskRow();
    }

    std::vector<tagTaskTableRow> Queued(int type)
    {
        std::vector<tagTaskTableRow> rows, found;
        m_db.Db().SelectAllTaskTable(rows);
        for (const tagTaskTableRow& row : rows)
            if (row.TYPE == type)
                found.push_back(row);
        return found;
    }

    // The one name in the bound folder other than name.
    std::string CopyOf(const std::string& name)
    {
        std::string copy;
        for (const auto& entry : std::filesystem::directory_iterator(m_root))
            if (entry.path().filename() != name) {
                EXPECT_TRUE(copy.empty()) << copy;
                copy = entry.path().filename().string();
            }
        return copy;
    }

    CEngineUserDb m_db;
    std::string m_folderId;
    std::string m_root = m_db.Dir().File("sync");
};

TEST_F(ConflictTaskCloud, ACloudFileTheTablesDoNotKnowIsAskedForAndBothVersionsReachTheCloud)
{
    const std::string id = ChangedOnBothSides("report.doc");
    const tagTaskTableRow ended = RunConflict("report.doc", id);
    EXPECT_EQ(ended.STATE, TASK_FINISHED);

    const std::string copy = CopyOf("report.doc");
    EXPECT_TRUE(std::regex_match(
        copy, std::regex(R"(report\(冲突备份 \d{4}-\d{2}-\d{2} \d{2}：\d{2}：\d{2}\)\.doc)")))
        << copy;
    EXPECT_FALSE(std::filesystem::exists(m_root + "/report.doc")) << "the download's place is free";
    EXPECT_EQ(testsupport::ReadFile(m_root + "/" + copy), "local version, edited meanwhile");

    // Registered from the server's answer.
    tagRemoteRow remote;
    remote.REMOTE_ID = id;
    ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(remote.REMOTE_NAME, "report.doc");
    EXPECT_EQ(remote.REMOTE_PATH, "/" + m_folderId + "/");
    EXPECT_EQ(remote.REMOTE_PARENTID, m_folderId);
    EXPECT_EQ(remote.REMOTE_TYPE, "F");
    EXPECT_EQ(remote.REMOTE_SIZE, 13);

    const std::vector<tagTaskTableRow> downloads = Queued(DOWNLOAD);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].REL_DIR, Stored("report.doc"));
    EXPECT_EQ(downloads[0].FILE_ID, id);
    EXPECT_EQ(downloads[0].TOTAL_SIZE, 13);
    const std::vector<tagTaskTableRow> uploads = Queued(UPLOAD);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].REL_DIR, Stored(copy));

    // The queued upload puts the local version up beside the cloud's own.
    CUploadFileTask upload;
    upload.SetTaskRow(uploads[0]);
    ASSERT_TRUE(upload.PrepareRun());
    upload.Run();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            upload.QueryProcess();
            return upload.IsRunFinished();
        },
        kWait));
    EXPECT_TRUE(upload.IsRunSuccess());
    const Json::Value copyOnCloud = CloudFile(copy);
    ASSERT_EQ(copyOnCloud["result"].asInt(), 0);
    EXPECT_EQ(copyOnCloud["digest"].asString(), testsupport::Md5OfFile(m_root + "/" + copy));
    const Json::Value original = CloudFile("report.doc");
    ASSERT_EQ(original["result"].asInt(), 0);
    EXPECT_EQ(original["content_id"].asString(), id);
    EXPECT_EQ(original["size"].asInt64(), 13);
}

TEST_F(ConflictTaskCloud, AServerErrorEndsTheTaskWithItsReasonAndLosesNothing)
{
    const std::string id = ChangedOnBothSides("notes.txt");
    ASSERT_TRUE(m_cloud.Fault(
        {.path = "/devapp/IContent", .root = "getContentInfo", .action = "result", .resultCode = 9438}));
    const tagTaskTableRow ended = RunConflict("notes.txt", id);
    EXPECT_EQ(ended.STATE, TASK_EXCEPTION);
    EXPECT_EQ(ended.SYS_FAIL_REASON, 9438);

    const std::string copy = CopyOf("notes.txt");
    EXPECT_EQ(testsupport::ReadFile(m_root + "/" + copy), "local version, edited meanwhile");
    // The set-aside copy still goes up; nothing is to come down.
    ASSERT_EQ(Queued(UPLOAD).size(), 1u);
    EXPECT_EQ(Queued(UPLOAD)[0].REL_DIR, Stored(copy));
    EXPECT_TRUE(Queued(DOWNLOAD).empty());
    tagRemoteRow remote;
    remote.REMOTE_ID = id;
    EXPECT_FALSE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
    EXPECT_EQ(CloudFile("notes.txt")["size"].asInt64(), 13);
}

} // namespace
