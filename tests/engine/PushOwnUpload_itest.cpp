// The ignore-event mark of an upload, seen by two push clients of one account: the engine's own device
// ("PC-DEV-1", the session the service classes send with) and another device. An upload whose first
// step carries the mark (as every upload of the engine does) raises a push to the other device and
// none to the engine's: the bytes that arrive later carry no mark, and the change they make is still
// the first step's. "None arrived" is shown by a later change of another device, which arrives.
#include "engine/PushSink.h"
#include "engine/XmppClient.h"
#include "server/TransferCloud.h"
#include "support/DiskShaper.h"
#include "support/Json.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using testsupport::WaitUntil;

constexpr char kDomain[] = "push.tansy";

// Counts the folders a client was told of.
class CCountingSink : public IPushSink
{
public:
    void OnFolderPushed(const std::string& folderId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_folders.push_back(folderId);
    }
    void OnCalendarPushed() override {}
    int Count(const std::string& folderId) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(std::count(m_folders.begin(), m_folders.end(), folderId));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_folders;
};

class PushOwnUpload : public servertest::TransferCloud
{
protected:
    void TearDown() override
    {
        m_clients.clear();
        TransferCloud::TearDown();
    }

    void StartClient(const std::string& token, const std::string& device, IPushSink& sink)
    {
        const tagPushLogin login{m_cloud.Account(), token, device,
                                 "127.0.0.1:" + std::to_string(m_cloud.XmppPort())};
        m_clients.push_back(std::make_unique<CXmppClient>(
            "XmppClient", kDomain, [login] { return login; }, sink));
        ASSERT_TRUE(m_clients.back()->ConnectServer());
        m_clients.back()->RunClient();
    }

    // The engine's upload of one file into folderId: a marked first step, then the bytes.
    void UploadMarked(const std::string& folderId, const std::string& name)
    {
        const std::string path = MakeFile(name, "the engine's own bytes");
        tagPcUploadFileRequestParam param;
        param.ownerMSISDN = m_cloud.Account();
        param.fileCount = "1";
        param.totalSize = std::to_string(SizeOf(path));
        param.parentCatalogID = folderId;
        param.ignoreEvent = true;
        tagUploadContentInfo info;
        info.contentName = name;
        info.contentSize = param.totalSize;
        info.digest = Md5OfFile(path);
        param.uploadContentList = {info};
        tagPcUploadFileRequestRet ret;
        ASSERT_EQ(CIUploadAndDownload::PcUploadFileRequest(param, ret, false), 0);
        ASSERT_EQ(ret.newContentIDList.size(), 1u);
        ASSERT_TRUE(ret.newContentIDList[0].isNeedUpload);
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = ret.redirectionUrl;
        task.strHeader = UploadHeader(name, ret.uploadTaskID, SizeOf(path));
        ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&task), 0);
        ASSERT_TRUE(task.WaitTaskEvent(kWaitMs));
        ASSERT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_UPLOAD);
    }

    // The sinks outlive the clients that deliver to them.
    CCountingSink m_engine;
    CCountingSink m_other;
    std::vector<std::unique_ptr<CXmppClient>> m_clients;
};

TEST_F(PushOwnUpload, TheEnginesUploadIsPushedToTheOtherDeviceOnly)
{
    servertest::CDiskShaper shaper(m_cloud);
    const auto bound = shaper.MakeFolders(m_cloud.Account(), servertest::kRootCatalog, {"Docs", "Photos"});
    ASSERT_EQ(bound.size(), 2u);
    CCountingSink& engine = m_engine;
    CCountingSink& other = m_other;
    ASSERT_NO_FATAL_FAILURE(StartClient(m_token, "PC-DEV-1", engine));
    ASSERT_NO_FATAL_FAILURE(StartClient(m_cloud.IssueToken({}, "PC-DEV-2"), "PC-DEV-2", other));
    ASSERT_TRUE(WaitUntil([&] {
        const auto reply = m_cloud.Control("GET", "/localcloud/control/push?account=" + m_cloud.Account());
        return testsupport::ParseJson(reply.body)["xmpp"].asInt() >= 2;
    }));

    ASSERT_NO_FATAL_FAILURE(UploadMarked(bound[0], "report.txt"));
    ASSERT_TRUE(WaitUntil([&] { return other.Count(bound[0]) > 0; })) << "the other device hears of it";

    // A change made elsewhere, delivered after the upload's: the engine hears of that one only.
    shaper.MakeFolders(m_cloud.Account(), bound[1], {"marker"});
    ASSERT_TRUE(WaitUntil([&] { return engine.Count(bound[1]) > 0; }));
    EXPECT_EQ(engine.Count(bound[0]), 0) << "the engine was told of its own upload";
}

} // namespace
