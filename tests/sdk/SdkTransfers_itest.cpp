// The transfer exports against the local cloud, the way the engine uploads and downloads: the digest,
// the first step, the transfer header, the upload of a task, and the download of it back into another
// task, byte for byte; the same with an app session, whose id travels in the transfer headers and never
// reaches a log; and downloadFileEx reporting from its watcher thread.
#include "SdkCloud.h"
#include "support/Delivery.h"
#include "support/ServerTestEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

using servertest::CDelivery;

// A whole transfer may take long under the sanitizers; only a hang ends the wait.
constexpr unsigned long kWaitMs = 600000;

CDelivery<std::pair<int, std::string>> g_url;
void OnUrl(int result, const RealUrls& urls)
{
    g_url.Put({result, urls.String});
}

CDelivery<std::pair<int, std::string>> g_downloadEx;
void OnDownloadEx(int result, const tagDownloadFileExRet& ret)
{
    g_downloadEx.Put({result, ret.localPath});
}

class SdkTransfers : public sdktest::SdkCloudTest
{
protected:
    struct tagRoundTrip
    {
        std::string contentId;
        std::string uploadHeader;
    };

    // Uploads a local file of size bytes through the facade as the engine does, then downloads it back
    // into another local file, which must hold the same bytes.
    tagRoundTrip RoundTrip(const std::string& name, size_t size, unsigned seed)
    {
        tagRoundTrip trip;
        const std::string path = m_dir.File(name);
        testsupport::WriteFile(path, testsupport::RandomBytes(size, seed));
        char digest[33] = {};
        Md5CalFile(path.c_str(), digest);
        EXPECT_EQ(digest, testsupport::Md5OfFile(path));

        tagUploadContentInfo info;
        info.contentName = name;
        info.contentSize = std::to_string(size);
        info.digest = digest;
        tagPcUploadFileRequestParam request;
        request.ownerMSISDN = Account();
        request.fileCount = "1";
        request.totalSize = info.contentSize;
        request.uploadContentList = {info};
        tagPcUploadFileRequestRet first;
        EXPECT_EQ(SyncUploadFileRequest(request, first), 0);
        if (first.newContentIDList.size() != 1) {
            ADD_FAILURE() << "the first step named " << first.newContentIDList.size() << " files";
            return trip;
        }
        EXPECT_TRUE(first.newContentIDList[0].isNeedUpload);

        tagMakeUploadFileHttpHeaderParam headerParam;
        headerParam.account = Account();
        headerParam.name = name;
        headerParam.rangeStart = "0";
        headerParam.rangeEnd = std::to_string(size - 1);
        headerParam.contentSize = info.contentSize;
        headerParam.uploadTaskID = first.uploadTaskID;
        headerParam.contentLength = info.contentSize;
        tagMakeUploadFileHttpHeaderRet header;
        makeUploadFileHttpHeader(headerParam, header);
        EXPECT_FALSE(header.header.empty());
        {
            tagTaskInfo upload(path, 0, 1, 0);
            upload.strUrl = first.redirectionUrl;
            upload.strHeader = header.header;
            EXPECT_EQ(uploadFile(&upload), 0);
            EXPECT_TRUE(upload.WaitTaskEvent(kWaitMs));
            EXPECT_EQ(upload.GetTaskState(), STATUS_SUCC | STATUS_UPLOAD) << upload.strResponse;
            trip.uploadHeader = upload.strHeader;
        }
        trip.contentId = ContentIdOf(name);

        tagMakeDownloadFileHttpHeaderRet downloadHeader;
        makeDownloadFileHttpHeader({}, downloadHeader);
        tagTaskInfo download(m_dir.File("back-" + name), 0, 0, 0);
        download.strHeader = downloadHeader.header;
        DOWNLOADPARA where;
        where.MSISDN = Account();
        where.contentID = trip.contentId;
        EXPECT_EQ(pcDownloadFileRequest(where, &download), 0);
        EXPECT_TRUE(download.WaitTaskEvent(kWaitMs));
        EXPECT_EQ(download.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD) << download.strResponse;
        EXPECT_TRUE(testsupport::ReadFile(m_dir.File("back-" + name)) == testsupport::ReadFile(path))
            << "the downloaded file differs";
        return trip;
    }

    // The id of the root folder's file of that name, as a listing shows it.
    std::string ContentIdOf(const std::string& name)
    {
        tagGetDiskRet listing;
        EXPECT_EQ(SyncLs(PageParam(servertest::kRootCatalog), listing), 0);
        for (const tagContentInfo& file : listing.contentList) {
            if (file.contentName == name)
                return file.contentID;
        }
        ADD_FAILURE() << name << " is not in the root folder";
        return {};
    }

    testsupport::TempDir m_dir;
};

TEST_F(SdkTransfers, UploadedFileComesBackByteForByte)
{
    const tagRoundTrip trip = RoundTrip("photo.bin", 700000, 1);
    ASSERT_FALSE(trip.contentId.empty());
    // Without an app session the upload header carries no session line.
    EXPECT_EQ(trip.uploadHeader.find("x-app-sessionid"), std::string::npos);

    // The address alone, then the transfer of a task (the GUI's way); the session line goes with the
    // download header even while there is no session.
    DOWNLOADPARA where;
    where.MSISDN = Account();
    where.contentID = trip.contentId;
    ASSERT_EQ(getDownLoadUrl(where, reinterpret_cast<void*>(&OnUrl)), 0);
    const auto url = g_url.Take();
    ASSERT_TRUE(url);
    ASSERT_EQ(url->first, 0);
    tagMakeDownloadFileHttpHeaderRet header;
    makeDownloadFileHttpHeader({}, header);
    {
        tagTaskInfo task(m_dir.File("plain.bin"), 0, 0, 0);
        task.strUrl = url->second;
        task.strHeader = header.header;
        ASSERT_EQ(downloadFile(&task), 0);
        EXPECT_TRUE(task.WaitTaskEvent(kWaitMs));
        EXPECT_EQ(task.GetTaskState(), STATUS_SUCC | STATUS_DOWNLOAD) << task.strResponse;
        EXPECT_EQ(task.strHeader, header.header + "x-app-sessionid: \r\n");
    }
    EXPECT_EQ(testsupport::Md5OfFile(m_dir.File("plain.bin")),
              testsupport::Md5OfFile(m_dir.File("photo.bin")));

    // downloadFileEx: its own task, reported from its watcher.
    ASSERT_EQ(downloadFileEx(Account().c_str(), trip.contentId.c_str(), "", m_dir.File("ex.bin").c_str(),
                             reinterpret_cast<void*>(&OnDownloadEx)),
              0);
    const auto done = g_downloadEx.Take();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->first, 0);
    EXPECT_EQ(done->second, m_dir.File("ex.bin"));
    EXPECT_EQ(testsupport::Md5OfFile(m_dir.File("ex.bin")), testsupport::Md5OfFile(m_dir.File("photo.bin")));
}

TEST_F(SdkTransfers, AnAppSessionTravelsWithTheTransfersButNeverReachesALog)
{
    // An app session, as the safe box's sign-in opens one.
    std::string password = "safe-box-password-7";
    servertest::RememberSecret(password);
    int state = -1;
    ASSERT_EQ(CAas::setAppPwd(password, state), 0);
    ASSERT_EQ(CAas::appLogin(password, state), 0);
    ASSERT_EQ(state, 0);
    const std::string session = CAas::GetAppSessionID();
    ASSERT_EQ(session.size(), 32u);
    servertest::RememberSecret(session);

    const tagRoundTrip trip = RoundTrip("with-session.bin", 65536, 2);
    const std::string line = "x-app-sessionid: " + session + "\r\n";
    EXPECT_NE(trip.uploadHeader.find(line), std::string::npos);
    tagGetDiskRet listing;
    EXPECT_EQ(SyncLs(PageParam(servertest::kRootCatalog), listing), 0);
    EXPECT_NE(servertest::SdkLogText().find("CAas::m_strSessionID = ***(32)"), std::string::npos);
    // Every log is searched for the session id and the token when the test ends.
}

} // namespace
