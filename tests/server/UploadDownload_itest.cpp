// CIUploadAndDownload's uploads and downloads against the local cloud over loopback: a 5 MB file through
// the blocking first step and the transfer (the cloud's blob has its MD5), the same content again (no
// upload needed), downloads into a transfer record and through downloadFileEx, an upload the cloud
// drops after ten parts resumed from the progress the task query reports, a task deleted, a server's
// -1 on the first step, and the download of an older version.
#include "TransferCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/ServerCallBack.h"
#include "inc/toolsHelp/ToolsHelp.h"
#include "support/Json.h"

#include <curl/curl.h>

#include <fstream>
#include <sys/resource.h>

namespace {

using servertest::TransferCloud;

constexpr long long kFiveMegabytes = 5LL << 20;
constexpr unsigned kPart = 61440;

class UploadDownloadCloud : public TransferCloud
{
protected:
    // Downloads the content into a transfer record the way the engine does (header, asynchronous first
    // step, wait on the record); the record's final status.
    unsigned DownloadInto(const std::string& contentId, const std::string& path)
    {
        tagMakeDownloadFileHttpHeaderParam headerParam;
        tagMakeDownloadFileHttpHeaderRet header;
        CIUploadAndDownload::MakeDownloadFileHttpHeader(headerParam, header);
        tagTaskInfo task(path, 0, 0, 0);
        task.strHeader = header.header;
        DOWNLOADPARA param;
        param.MSISDN = m_cloud.Account();
        param.contentID = contentId;
        EXPECT_EQ(CIUploadAndDownload::pcDownloadFileRequest(param, &task, true), 0);
        EXPECT_TRUE(task.WaitTaskEvent(kWaitMs));
        return task.GetTaskState();
    }
};

TEST_F(UploadDownloadCloud, UploadOnceThenDedupeThenDownloadIdentical)
{
    const std::string path = MakeFile("five.bin", testsupport::RandomBytes(kFiveMegabytes, 1));
    const std::string md5 = Md5OfFile(path);
    tagPcUploadFileRequestRet first;
    ASSERT_EQ(FirstStep("five.bin", path, first), 0);
    ASSERT_EQ(first.newContentIDList.size(), 1u);
    EXPECT_TRUE(first.newContentIDList[0].isNeedUpload);
    EXPECT_EQ(first.redirectionUrl, m_cloud.HttpUrl() + "/storage/uploadFileServlet");
    tagTaskInfo upload(path, 0, 1, 0);
    upload.strUrl = first.redirectionUrl;
    upload.strHeader = UploadHeader("five.bin", first.uploadTaskID, kFiveMegabytes);
    ASSERT_EQ(CHttpX::AsyncUploadHttpFile(&upload), 0);
    ASSERT_TRUE(upload.WaitTaskEvent(kWaitMs));
    EXPECT_EQ(upload.GetTaskState(), STATUS_SUCC | STATUS_UPLOAD);
    const Json::Value stored = FindContent("five.bin");
    EXPECT_EQ(stored.get("digest", "").asString(), md5);
    EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);

    // The same content under another name: the cloud holds it already, no byte is sent.
    tagPcUploadFileRequestRet again;
    ASSERT_EQ(FirstStep("copy.bin", path, again), 0);
    ASSERT_EQ(again.newContentIDList.size(), 1u);
    EXPECT_FALSE(again.newContentIDList[0].isNeedUpload);
    EXPECT_EQ(again.newContentIDList[0].fileVersion, "1");
    EXPECT_EQ(FindContent("copy.bin").get("content_id", "").asString(), again.newContentIDList[0].contentID);

    const std::string contentId = stored.get("content_id", "").asString();
    EXPECT_EQ(DownloadInto(contentId, Local("back.bin")), STATUS_SUCC | STATUS_DOWNLOAD);
    EXPECT_EQ(Md5OfFile(Local("back.bin")), md5);
}

servertest::CDelivery<std::pair<int, std::string>> g_downloadEx;
void OnDownloadEx(int result, const tagDownloadFileExRet& ret)
{
    g_downloadEx.Put({result, ret.localPath});
}

TEST_F(UploadDownloadCloud, DownloadFileExReplacesTheFileAndReportsFromItsWatcher)
{
    const std::string path = MakeFile("small.bin", testsupport::RandomBytes(300000, 2));
    const std::string contentId = UploadWhole("small.bin", path);
    ASSERT_FALSE(contentId.empty());
    // A longer file stands where the download goes: nothing of it may stay behind the new bytes.
    MakeFile("target.bin", testsupport::RandomBytes(900000, 3));
    ASSERT_EQ(CIUploadAndDownload::downloadFileEx(m_cloud.Account(), contentId, "", Local("target.bin"),
                                                  &OnDownloadEx),
              0);
    const auto done = g_downloadEx.Take();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->first, 0);
    EXPECT_EQ(done->second, Local("target.bin"));
    EXPECT_EQ(Md5OfFile(Local("target.bin")), Md5OfFile(path));

    // A file that is not there: -1 from the watcher, nothing created elsewhere.
    ASSERT_EQ(CIUploadAndDownload::downloadFileEx(m_cloud.Account(), "20099999999999999999", "",
                                                  Local("none.bin"), &OnDownloadEx),
              0);
    const auto missing = g_downloadEx.Take();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->first, -1);
}

TEST_F(UploadDownloadCloud, DroppedRangedUploadResumesFromTheReportedProgress)
{
    const std::string path = MakeFile("resume.bin", testsupport::RandomBytes(kFiveMegabytes, 4));
    const std::string md5 = Md5OfFile(path);
    tagPcUploadFileRequestRet first;
    ASSERT_EQ(FirstStep("resume.bin", path, first), 0);
    // Ten parts arrive, then every part finds the connection dropped (libcurl itself retries a request
    // once when a reused connection dies).
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/storage/uploadFileServlet", .action = "drop", .count = 0, .skip = 10}));
    const std::string header = UploadHeader("resume.bin", first.uploadTaskID, kFiveMegabytes);
    {
        tagTaskInfo task(path, 0, 1, 0);
        task.strUrl = first.redirectionUrl;
        task.strHeader = header;
        ASSERT_EQ(CHttpX::AsyncUploadFilePartially(&task), 0);
        ASSERT_TRUE(task.WaitTaskEvent(kWaitMs));
        EXPECT_NE(task.GetTaskState() & STATUS_FAILED, 0u);
    }
    ASSERT_TRUE(m_cloud.ClearFaults());
    tagSyncUploadTaskInfoPara query;
    query.account = m_cloud.Account();
    query.taskList = {{first.uploadTaskID, first.newContentIDList.at(0).contentID, ""}};
    std::vector<tagUploadTaskInfo> tasks;
    ASSERT_EQ(CIUploadAndDownload::syncUploadTaskInfo(query, tasks, nullptr), 0);
    ASSERT_EQ(tasks.size(), 1u);
    ASSERT_EQ(tasks[0].fileUploadInfos.size(), 1u);
    EXPECT_EQ(tasks[0].uploadURL, first.redirectionUrl);
    const uint64_t held = std::stoull(tasks[0].fileUploadInfos[0].pgs);
    EXPECT_EQ(held, 10ULL * kPart);

    tagTaskInfo resumed(path, 0, 1, 0);
    resumed.strUrl = tasks[0].uploadURL;
    resumed.strHeader = header;
    resumed.ullDoneSize = held;
    ASSERT_EQ(CHttpX::AsyncUploadFilePartially(&resumed), 0);
    ASSERT_TRUE(resumed.WaitTaskEvent(kWaitMs));
    EXPECT_EQ(resumed.GetTaskState(), STATUS_SUCC);
    EXPECT_EQ(FindContent("resume.bin").get("digest", "").asString(), md5);
    EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);

    // Complete now: the task query no longer lists it.
    tasks.clear();
    ASSERT_EQ(CIUploadAndDownload::syncUploadTaskInfo(query, tasks, nullptr), 0);
    EXPECT_TRUE(tasks.empty());
}

TEST_F(UploadDownloadCloud, TaskDeletedAndFailuresReported)
{
    const std::string path = MakeFile("gone.bin", testsupport::RandomBytes(1000, 5));
    tagPcUploadFileRequestRet first;
    ASSERT_EQ(FirstStep("gone.bin", path, first), 0);
    EXPECT_EQ(CIUploadAndDownload::delUploadTask(m_cloud.Account(), first.uploadTaskID, "gone.bin", "",
                                                 nullptr, false),
              0);
    EXPECT_EQ(CIUploadAndDownload::delUploadTask(m_cloud.Account(), first.uploadTaskID, "gone.bin", "",
                                                 nullptr, false),
              204029400); // not there any more
    tagSyncUploadTaskInfoPara query;
    query.account = m_cloud.Account();
    std::vector<tagUploadTaskInfo> tasks;
    ASSERT_EQ(CIUploadAndDownload::syncUploadTaskInfo(query, tasks, nullptr), 0);
    EXPECT_TRUE(tasks.empty());

    // A server's -1 on the blocking first step is a failure, not an empty success.
    ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/IUploadAndDownload",
                               .root = "pcUploadFileRequest",
                               .action = "result",
                               .resultCode = -1}));
    tagPcUploadFileRequestRet refused;
    EXPECT_EQ(FirstStep("gone.bin", path, refused), -1);
    EXPECT_TRUE(refused.uploadTaskID.empty());
    // A name the cloud cannot hold.
    EXPECT_EQ(FirstStep("bad/name", path, refused), 204009134);
}

// The gzip form of bytes, as the transport packs a part.
std::string Gzip(const std::string& raw)
{
    std::string packed(raw.size() / 100 + (1 << 20), '\0');
    unsigned long length = packed.size();
    const int rc = CToolsHelp::gzcompress(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                                          reinterpret_cast<unsigned char*>(packed.data()), &length, true);
    EXPECT_EQ(rc, 0);
    packed.resize(rc == 0 ? length : 0);
    return packed;
}

// A gzip part unpacks no further than its file has left: a small body that stands for a huge file is
// refused without being written out. The cloud may only write files of up to 16 MiB here, so writing
// out the unpacked 64 MiB would end it (SIGXFSZ).
TEST_F(UploadDownloadCloud, GzipPartUnpacksNoFurtherThanItsFile)
{
    const std::string data = testsupport::RandomBytes(100000, 9);
    const std::string path = MakeFile("packed.bin", data);
    tagPcUploadFileRequestRet first;
    ASSERT_EQ(FirstStep("packed.bin", path, first), 0);
    ASSERT_EQ(first.newContentIDList.size(), 1u);
    ASSERT_TRUE(first.newContentIDList[0].isNeedUpload);

    const auto pid = static_cast<pid_t>(testsupport::ParseJson(m_cloud.StartupLine())["pid"].asInt());
    rlimit files{};
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, nullptr, &files), 0);
    files.rlim_cur = 16 << 20;
    ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &files, nullptr), 0);

    testsupport::HttpRequest part;
    part.method = "POST";
    part.url = first.redirectionUrl;
    part.headers = {testsupport::BasicAuthHeader(m_cloud.Account(), m_token, false),
                    "UploadtaskID: " + first.uploadTaskID, "Content-Type: name=packed.bin",
                    "Range: bytes=0-99999", "Content-Encoding: gzip, deflate"};
    part.body = Gzip(std::string(64 << 20, '\0'));
    ASSERT_LT(part.body.size(), 1u << 20);
    const testsupport::HttpReply bomb = m_cloud.Send(part);
    ASSERT_TRUE(bomb.Ok()) << bomb.error;
    EXPECT_NE(bomb.body.find("<resultCode>200000400</resultCode>"), std::string::npos) << bomb.body;
    EXPECT_TRUE(FindContent("packed.bin").get("content_id", "").asString().empty());

    // The file's own bytes packed are taken.
    part.body = Gzip(data);
    const testsupport::HttpReply taken = m_cloud.Send(part);
    ASSERT_TRUE(taken.Ok()) << taken.error;
    EXPECT_NE(taken.body.find("<resultCode>0</resultCode>"), std::string::npos) << taken.body;
    EXPECT_EQ(FindContent("packed.bin").get("digest", "").asString(), Md5OfFile(path));
}

TEST_F(UploadDownloadCloud, OlderVersionDownloadsThroughItsAddress)
{
    const std::string first = testsupport::RandomBytes(200000, 6);
    const std::string contentId = UploadWhole("doc.bin", MakeFile("doc.bin", first));
    ASSERT_FALSE(contentId.empty());
    ASSERT_EQ(UploadWhole("doc.bin", MakeFile("doc.bin", testsupport::RandomBytes(150000, 7))), contentId);

    tagDownloadRequestParam param;
    param.MSISDN = m_cloud.Account();
    param.contentID = contentId;
    param.fileVersion = "1";
    tagDownloadRequestRet ret;
    ASSERT_EQ(CIUploadAndDownload::downloadRequest(param, ret, false), 0);
    ASSERT_FALSE(ret.String.empty());
    EXPECT_TRUE(ret.item.empty());
    // The address carries its own ticket: no session header is needed.
    tagTaskInfo task(Local("v1.bin"), 0, 0, 0);
    task.strUrl = ret.String;
    ASSERT_EQ(CHttpX::SyncDownLoadHttpFileEx(&task, "GET"), 0);
    EXPECT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD);
    EXPECT_EQ(testsupport::ReadFile(Local("v1.bin")), first);

    param.fileVersion = "9";
    EXPECT_EQ(CIUploadAndDownload::downloadRequest(param, ret, false), 204029400);
}

// A cloud that holds at most 1 MiB of a request body in memory still takes a whole upload of several:
// upload bodies go to disk as they arrive.
class SmallMemoryCloud : public UploadDownloadCloud
{
protected:
    testsupport::LocalCloudOptions CloudOptions() const override
    {
        const std::string config = m_dir.File("cloud.json");
        std::ofstream(config) << "{\"max_body_bytes\": 1048576}";
        return {.extraArgs = {"--config", config}};
    }
};

TEST_F(SmallMemoryCloud, WholeUploadLargerThanTheBodyLimit)
{
    const std::string path = MakeFile("large.bin", testsupport::RandomBytes(3 << 20, 8));
    EXPECT_EQ(UploadWhole("large.bin", path).size(), 20u);
    EXPECT_EQ(FindContent("large.bin").get("digest", "").asString(), Md5OfFile(path));
    // An XML request of that size is still refused: only uploads are spooled.
    testsupport::HttpRequest request;
    request.method = "POST";
    request.url = m_cloud.HttpUrl() + "/devapp/IUploadAndDownload";
    request.headers = {testsupport::BasicAuthHeader(m_cloud.Account(), m_token)};
    request.body = "<x>" + std::string(2 << 20, 'a') + "</x>";
    const testsupport::HttpReply big = m_cloud.Send(request);
    // The cloud answers 413 and closes; when that close lands while the client is still sending, the
    // client sees the connection reset instead of the answer. Either way nothing was taken.
    if (big.curlCode == CURLE_OK)
        EXPECT_EQ(big.status, 413);
    else
        EXPECT_TRUE(big.curlCode == CURLE_SEND_ERROR || big.curlCode == CURLE_RECV_ERROR) << big.error;
}

} // namespace
