// Offline tasks, the log upload and the feedback against the local cloud: a web address holding "&" and
// "<" is listed back exactly as added (blocking and through the dispatcher), tasks change state, a log
// file is announced and uploaded to the address the announcement gives, and a feedback text holding
// "&token=x" arrives whole, without touching the token the form carries.
#include "TransferCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/ServerCallBack.h"

namespace {

using servertest::TransferCloud;

const char* const kAddress = "http://web.example/get?a=1&b=<2>&c=\"3\"";

servertest::CDelivery<std::pair<int, GETOFFLINERET>> g_listed;
void OnListed(int result, const GETOFFLINERET& ret)
{
    g_listed.Put({result, ret});
}

class OfflineFeedbackCloud : public TransferCloud
{
};

TEST_F(OfflineFeedbackCloud, OfflineAddressesArriveIntactAndChangeState)
{
    ADDOFFLINERET added;
    ASSERT_EQ(CIUploadAndDownload::addOffLineTask({m_cloud.Account(), kAddress}, added, false), 0);
    ASSERT_EQ(
        CIUploadAndDownload::addOffLineTask({m_cloud.Account(), "http://web.example/b.iso"}, added, false),
        0);

    GETOFFLINERET listed;
    ASSERT_EQ(CIUploadAndDownload::getOffLine({m_cloud.Account(), 0, 0, 0}, listed, false), 1); // complete
    ASSERT_EQ(listed.offLine.size(), 2u);
    EXPECT_EQ(listed.offLine[0].decodeUrl, kAddress);
    EXPECT_EQ(listed.offLine[0].ctnName, "get");
    EXPECT_EQ(listed.offLine[1].ctnName, "b.iso");
    EXPECT_EQ(listed.offLine[0].state, "1");

    UPDATEOFFLINEPARA update;
    update.MSISDN = m_cloud.Account();
    update.offline = {listed.offLine[1]};
    update.state = 3;
    UPDATEOFFLINERET updated;
    EXPECT_EQ(CIUploadAndDownload::updateOffLineTask(update, updated, false), 0);
    update.offline[0].contentID = "20000000000000000000";
    update.offline[0].urlHash.clear();
    EXPECT_EQ(CIUploadAndDownload::updateOffLineTask(update, updated, false), 204029400);

    // The asynchronous listing of the tasks in state 3, through the dispatcher's kind 4002.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnListed), EN_OFFLINE_GET);
    GETOFFLINERET async;
    async.lpFunction = &OnListed;
    ASSERT_EQ(CIUploadAndDownload::getOffLine({m_cloud.Account(), 3, 1, 10}, async, true), 0);
    const auto delivered = g_listed.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 1);
    ASSERT_EQ(delivered->second.offLine.size(), 1u);
    EXPECT_EQ(delivered->second.offLine[0].decodeUrl, "http://web.example/b.iso");
}

TEST_F(OfflineFeedbackCloud, LogUploadAndFeedbackKeepTheirFields)
{
    const std::string log = MakeFile("logs 1.zip", testsupport::RandomBytes(200000, 21));
    tagUploadLogRequestParam announce;
    announce.product = "brindle";
    announce.tokenType = "chirrup";
    announce.token = m_token;
    announce.fileName = "logs 1.zip";
    announce.fileSize = std::to_string(SizeOf(log));
    announce.uploadType = "pc";
    announce.serverUrl = m_cloud.HttpsUrl();
    tagUploadLogRequestRet where;
    ASSERT_EQ(CIUploadAndDownload::UploadLogFileRequest(announce, where, false), 0);
    ASSERT_FALSE(where.fileId.empty());
    const size_t task = where.url.find("&taskID=");
    ASSERT_NE(task, std::string::npos);
    EXPECT_EQ(where.url.substr(task + 8, 24), where.taskId);

    tagTaskInfo upload(log, 0, 1, 0);
    upload.strUrl = where.url;
    upload.strHeader = UploadHeader("logs 1.zip", where.taskId, SizeOf(log));
    ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&upload), 0);
    ASSERT_TRUE(upload.WaitTaskEvent(kWaitMs));
    EXPECT_EQ(upload.GetTaskState(), STATUS_SUCC | STATUS_UPLOAD);

    tagFeedbackParam feedback;
    feedback.product = "brindle";
    feedback.clientType = "PC";
    feedback.clientVersion = "4.6.0680";
    feedback.os = "Linux 6";
    feedback.title = "用户反馈问题";
    feedback.content = "sync stops & restarts&token=x&fileId=y";
    feedback.fileId = where.fileId;
    feedback.tokenType = "chirrup";
    feedback.token = m_token;
    feedback.contentType = "0";
    feedback.serverUrl = m_cloud.HttpsUrl();
    EXPECT_EQ(CIUploadAndDownload::FeedBack(feedback, false), 0);
    // A token the server does not know is refused: so the one above was not overridden by the text.
    tagFeedbackParam stranger = feedback;
    stranger.token = "x";
    EXPECT_EQ(CIUploadAndDownload::FeedBack(stranger, false), 200000401);

    const Json::Value stored = Control("GET", "/localcloud/control/feedback");
    ASSERT_EQ(stored["feedback"].size(), 1u);
    EXPECT_EQ(stored["feedback"][0]["content"].asString(), feedback.content);
    EXPECT_EQ(stored["feedback"][0]["title"].asString(), feedback.title);
    EXPECT_EQ(stored["feedback"][0]["fileId"].asString(), where.fileId);
    EXPECT_EQ(stored["feedback"][0]["account"].asString(), m_cloud.Account());
    ASSERT_EQ(stored["files"].size(), 1u);
    EXPECT_EQ(stored["files"][0]["md5"].asString(), Md5OfFile(log));
    EXPECT_EQ(stored["files"][0]["name"].asString(), "logs 1.zip");
}

} // namespace
