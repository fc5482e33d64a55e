// What the upload windows' integration tests share: the SDK signed in to a local cloud as the demo
// account (SdkCloudTest), the program's skin and error texts, the signed-in account in g_CurUser, a
// cloud folder "Up" to upload into, and readers of the cloud's side: a file as the cloud holds it, the
// upload bodies it received, the pending upload tasks, a folder's tree and how many requests reached
// the client-facing routes.
#pragma once

#include "LoginWindow.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "SkinTest.h"
#include "skin/SkinObjRes.h"
#include "skin/UIMsgEvent.h"
#include "support/QtApp.h"

#include "app/LoginUserInfo.h"
#include "app/OneClickMultiUploadDlg.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

namespace apptest {

// Pumps the GUI thread's events, windows' deferred deletions included, until the condition holds (or
// the deadline passes).
template <typename Condition> bool SettleUntil(Condition condition)
{
    return WaitUntil([&] {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return condition();
    });
}

// A window that keeps the program's messages it receives (the notify window of caller 6).
class MessageRecorder : public QWidget
{
public:
    std::vector<unsigned> messages;
    std::u16string contentId; // the text of message 1280

protected:
    void customEvent(QEvent* event) override
    {
        const CUIMsgEvent* msg = CUIMsgEvent::From(event);
        if (!msg)
            return;
        messages.push_back(msg->Msg());
        if (msg->Msg() == 1280 && msg->LParam())
            contentId = reinterpret_cast<const char16_t*>(msg->LParam());
    }
};

class UploadCloudTest : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
        InitErrorCodeText();
        g_CurUser.strMobileNum = Utf8ToWide(Account());
        Json::Value request;
        request["account"] = Account();
        request["names"].append("Up");
        const Json::Value made = Control("/localcloud/control/catalogs", request);
        ASSERT_EQ(made["result"].asInt(), 0);
        m_folderId = made["catalog_ids"][0].asString();
    }
    void TearDown() override
    {
        // Upload threads end before the cloud goes, so that none reaches the next test's.
        EXPECT_TRUE(SettleUntil([] { return COneClickMultiUploadDlg::RunningThreads() == 0; }));
        Pump();
        FreeSkin();
        g_CurUser = {};
        SdkCloudTest::TearDown();
    }

    Json::Value Control(const std::string& path, const Json::Value& body)
    {
        const testsupport::HttpReply reply = m_cloud.Control("POST", path, testsupport::JsonText(body));
        EXPECT_TRUE(reply.Ok() && reply.status == 200) << path << ": " << reply.body;
        return testsupport::ParseJson(reply.body);
    }

    // The file as the cloud holds it in a folder (result 0 when it is there): content_id, digest, size.
    Json::Value CloudFile(const std::string& name, const std::string& folderId)
    {
        Json::Value request;
        request["account"] = Account();
        request["catalog_id"] = folderId;
        request["name"] = name;
        return Control("/localcloud/control/contents/find", request);
    }

    // Upload-body bytes (and parts: one per transfer) the cloud received for files of that name.
    int64_t BodyBytes(const std::string& name, int* parts = nullptr)
    {
        Json::Value request;
        request["account"] = Account();
        int64_t bytes = 0;
        if (parts)
            *parts = 0;
        const Json::Value answer = Control("/localcloud/control/uploadtasks/bodies", request);
        for (const Json::Value& task : answer["tasks"])
            if (task["name"].asString() == name) {
                bytes += task["body_bytes"].asInt64();
                if (parts)
                    *parts += task["parts"].asInt();
            }
        return bytes;
    }

    // The upload tasks the cloud still keeps for the account.
    size_t PendingTasks()
    {
        tagSyncUploadTaskInfoPara param;
        param.account = Account();
        std::vector<tagUploadTaskInfo> tasks;
        EXPECT_EQ(getUploadTaskInfoN(param, tasks, nullptr), 0);
        return tasks.size();
    }

    // Every folder ("a/") and file ("a/b.txt") below the folder, as relative paths.
    std::set<std::string> Tree(const std::string& folderId, const std::string& prefix = {})
    {
        std::set<std::string> tree;
        tagGetDiskRet page;
        EXPECT_EQ(SyncLs(PageParam(folderId), page), 0);
        for (const tagContentInfo& file : page.contentList)
            tree.insert(prefix + file.contentName);
        for (const tagCatalogInfo& folder : page.catalogList) {
            tree.insert(prefix + folder.catalogName + "/");
            for (const std::string& below : Tree(folder.catalogID, prefix + folder.catalogName + "/"))
                tree.insert(below);
        }
        return tree;
    }

    // Counts the requests that reach the upload, folder and transfer routes from now on.
    void WatchRequests()
    {
        for (const char* path : {"/devapp/*", "/storage/*"})
            ASSERT_TRUE(m_cloud.Fault({.path = path, .action = "delay", .ms = 1, .count = 0}));
    }
    int WatchedRequests()
    {
        const testsupport::HttpReply reply = m_cloud.Control("GET", "/localcloud/control/faults");
        int hits = 0;
        for (const Json::Value& rule : testsupport::ParseJson(reply.body)["faults"])
            hits += rule["hits"].asInt();
        return hits;
    }

    testsupport::TempDir m_dir;
    std::string m_folderId;
};

} // namespace apptest
