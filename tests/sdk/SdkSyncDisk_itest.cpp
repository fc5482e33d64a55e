// The exports the sync engine runs its versions, virtual folders, folder changes and delta transfers
// through, against the local cloud: versions listed, restored and listed again, and a file binned
// through the virtual folder, each answer on a transport thread with the caller's user pointer; the
// changes since a sync token asked with the current session, the safe box's app session included; a
// changed file going up as a delta and the old copy catching up by ranges, every answer on the caller's
// own thread before the export returns; and the blocking transfers refusing a null callback without
// sending anything.
#include "SdkCloud.h"
#include "engine/DeltaDocument.h"
#include "engine/DeltaPatcher.h"
#include "server/CatalogProbe.h"
#include "support/Delivery.h"
#include "support/Json.h"
#include "support/ServerTestEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using servertest::CDelivery;
using servertest::kRootCatalog;

const char* const kRecycleBin = "00019700101000000054";

struct tagAnswer
{
    int result = -999;
    void* user = nullptr;
    std::thread::id thread;
};

std::vector<std::string> VersionNumbers(const std::vector<tagGetContentInfoRet>& list)
{
    std::vector<std::string> numbers;
    for (const tagGetContentInfoRet& entry : list)
        numbers.push_back(entry.contentInfo.fileVersion);
    return numbers;
}

CDelivery<std::pair<tagAnswer, std::vector<std::string>>> g_versions;
void OnVersions(int result, std::vector<tagGetContentInfoRet>& list, void* user)
{
    g_versions.Put({{result, user, std::this_thread::get_id()}, VersionNumbers(list)});
}
CDelivery<tagAnswer> g_managed;
void OnManaged(int result, const tagMgtFileVersionRet& ret)
{
    g_managed.Put({result, ret.pUser, std::this_thread::get_id()});
}
CDelivery<tagAnswer> g_binned;
void OnBinned(int result, const MgtVirDirInfoRsp& rsp)
{
    g_binned.Put({result, rsp.pUser, std::this_thread::get_id()});
}
CDelivery<std::pair<tagAnswer, tagSyncDirFileInfoRet>> g_changes;
void OnChanges(int result, const tagSyncDirFileInfoRet& ret)
{
    g_changes.Put({{result, ret.pUser, std::this_thread::get_id()}, ret});
}
CDelivery<int> g_safeBox;
void OnSafeBox(int result, int&)
{
    g_safeBox.Put(result);
}

// The form-D answers: on the caller's thread, before the export returns.
tagAnswer g_fileAnswer;
SyncFileRsp g_fileRsp;
void OnSyncFile(int result, const SyncFileRsp& rsp)
{
    g_fileAnswer = {result, rsp.pUser, std::this_thread::get_id()};
    g_fileRsp = rsp;
}
tagAnswer g_upAnswer;
std::string g_upContent;
void OnUploadServlet(int result, const SyncUploadServletRsp& rsp)
{
    g_upAnswer = {result, rsp.pUser, std::this_thread::get_id()};
    g_upContent = rsp.contentID;
}
tagAnswer g_downAnswer;
void OnDownloadServlet(int result, const SyncDownloadServletRsp& rsp)
{
    g_downAnswer = {result, rsp.pUser, std::this_thread::get_id()};
}
// Never given to an export before the registration test.
void OnDownloadServletOnce(int, const SyncDownloadServletRsp&) {}

class SdkSyncDisk : public sdktest::SdkCloudTest
{
protected:
    // An answer from a transport thread for the user pointer given.
    static void ExpectAnsweredElsewhere(const tagAnswer& answer, void* user)
    {
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.user, user);
        EXPECT_NE(answer.thread, std::this_thread::get_id());
    }
    // An answer from the caller's own thread for the user pointer given.
    static void ExpectAnsweredHere(const tagAnswer& answer, void* user)
    {
        EXPECT_EQ(answer.result, 0);
        EXPECT_EQ(answer.user, user);
        EXPECT_EQ(answer.thread, std::this_thread::get_id());
    }

    std::vector<std::string> Versions(const std::string& file, void* user)
    {
        tagGetContentInfoParam param;
        param.contentID = file;
        param.ownerMSISDN = Account();
        EXPECT_EQ(GetFileVerInfo(param, reinterpret_cast<void*>(&OnVersions), user), 0);
        const auto answer = g_versions.Take();
        if (!answer) {
            ADD_FAILURE() << "no versions";
            return {};
        }
        ExpectAnsweredElsewhere(answer->first, user);
        return answer->second;
    }

    // The checksum-list requests of the transfers: an upload of size bytes over a stored file, the
    // download of one of its versions.
    SyncUploadFileParam UploadAsk(const std::string& contentId, const std::string& name, size_t size) const
    {
        SyncUploadFileParam param;
        param.localPaths = {m_dir.File("checksum.up")};
        param.account = Account();
        tagUploadContentInfo info;
        info.contentID = contentId;
        info.contentName = name;
        info.contentSize = std::to_string(size);
        param.uploadFileInfoList = {info};
        param.syncType = 1;
        return param;
    }
    SyncDownloadFilePara DownloadAsk(const std::string& contentId, const std::string& version) const
    {
        SyncDownloadFilePara param;
        param.localPaths = {m_dir.File("checksum.down")};
        param.account = Account();
        param.downloadFileInfoList = {{contentId, version}};
        return param;
    }

    // Hits of the cloud's fault rules, in the order they were made.
    std::vector<int> FaultHits() const
    {
        bool parsed = false;
        const Json::Value answer =
            testsupport::ParseJson(m_cloud.Control("GET", "/localcloud/control/faults").body, &parsed);
        EXPECT_TRUE(parsed);
        std::vector<int> hits;
        for (const Json::Value& rule : answer["faults"])
            hits.push_back(rule["hits"].asInt());
        return hits;
    }

    // Letters only, so that the content travels as a control route's JSON text.
    static std::string Letters(size_t size, unsigned seed)
    {
        std::mt19937 random(seed);
        std::string text(size, 'a');
        for (char& c : text)
            c = static_cast<char>('a' + random() % 26);
        return text;
    }

    testsupport::TempDir m_dir;
};

TEST_F(SdkSyncDisk, VersionsAndTheVirtualFolderAnswerOnATransportThreadWithTheUserPointer)
{
    const std::string file = PutFiles(kRootCatalog, {"notes.txt"})[0];
    ASSERT_EQ(PutFiles(kRootCatalog, {"notes.txt"})[0], file) << "a second version of the same file";
    int marker = 0;
    EXPECT_EQ(Versions(file, &marker), (std::vector<std::string>{"2", "1"}));

    // Version 1 restored becomes version 3.
    tagMgtFileVersionParam restore;
    restore.account = Account();
    tagContentInfo older;
    older.contentID = file;
    older.fileVersion = "1";
    restore.liteFileVerInfoList = {older};
    restore.opr = "1";
    ASSERT_EQ(MgtFileVersionInfo(restore, reinterpret_cast<void*>(&OnManaged), &marker), 0);
    const auto managed = g_managed.Take();
    ASSERT_TRUE(managed);
    ExpectAnsweredElsewhere(*managed, &marker);
    EXPECT_EQ(Versions(file, nullptr), (std::vector<std::string>{"3", "2", "1"}));

    // Into the recycle bin, asynchronously, then a refusal in the blocking form.
    MgtVirDirInfoReq bin;
    bin.account = Account();
    bin.virCatalogID = kRecycleBin;
    bin.contentIDList = {file};
    bin.opr = 2;
    ASSERT_EQ(MgtVirDirInfo(bin, reinterpret_cast<void*>(&OnBinned), &marker), 0);
    const auto binned = g_binned.Take();
    ASSERT_TRUE(binned);
    ExpectAnsweredElsewhere(*binned, &marker);
    EXPECT_TRUE(Names(kRootCatalog).empty());
    bin.opr = 7;
    MgtVirDirInfoRsp rsp;
    EXPECT_EQ(SyncMgtVirDirInfo(bin, rsp), 200000400);
}

TEST_F(SdkSyncDisk, ChangesSinceATokenAreAskedWithTheCurrentSession)
{
    int marker = 0;
    tagSyncDirFileInfoParam param;
    param.account = Account();
    ASSERT_EQ(SyncDirFileInfo(param, reinterpret_cast<void*>(&OnChanges), &marker), 0);
    auto changes = g_changes.Take();
    ASSERT_TRUE(changes);
    ExpectAnsweredElsewhere(changes->first, &marker);
    const std::string token = changes->second.syncToken;
    EXPECT_FALSE(token.empty());

    // The safe box opens an app session; the next call hands it to the folder class with the session.
    const std::string password = "safe-box-password-5";
    servertest::RememberSecret(password);
    ASSERT_EQ(SetSafeBoxPassword(password.c_str(), reinterpret_cast<void*>(&OnSafeBox)), 0);
    ASSERT_EQ(g_safeBox.Take(), std::optional<int>(0));
    ASSERT_EQ(LoginSafeBox(password.c_str(), reinterpret_cast<void*>(&OnSafeBox)), 0);
    ASSERT_EQ(g_safeBox.Take(), std::optional<int>(0));
    const std::string session = CAas::GetAppSessionID();
    ASSERT_EQ(session.size(), 32u);
    servertest::RememberSecret(session);
    const std::string line = "x-app-sessionid: " + session + "\r\n";
    EXPECT_EQ(CCatalogProbe::Session().m_strHttpHeader.find(line), std::string::npos);

    const std::string folder = MakeFolder(kRootCatalog, "later");
    param.syncToken = token;
    ASSERT_EQ(SyncDirFileInfo(param, reinterpret_cast<void*>(&OnChanges), &marker), 0);
    changes = g_changes.Take();
    ASSERT_TRUE(changes);
    ExpectAnsweredElsewhere(changes->first, &marker);
    ASSERT_EQ(changes->second.catalogInfoList.size(), 1u);
    EXPECT_EQ(changes->second.catalogInfoList[0].catalogID, folder);
    EXPECT_TRUE(changes->second.contentInfoList.empty());
    EXPECT_NE(CCatalogProbe::Session().m_strHttpHeader.find(line), std::string::npos);
    // Every log is searched for the session id and the password when the test ends.
}

TEST_F(SdkSyncDisk, AChangedFileGoesUpAsADeltaAndTheOldCopyCatchesUpByRanges)
{
    constexpr size_t kSize = 256 * 1024;
    const std::string old = Letters(kSize, 21);
    std::string changed = old;
    changed.replace(100000, 1024, Letters(1024, 22));
    const std::vector<std::string> ids = m_disk.MakeFiles(Account(), kRootCatalog, {"delta.txt"}, old);
    ASSERT_EQ(ids.size(), 1u);
    const std::string contentId = ids[0];
    const std::string local = m_dir.File("local.txt");
    testsupport::WriteFile(local, changed);
    const std::string boundary = CIUploadAndDownload::kDeltaBoundary;
    int marker = 0;

    const SyncUploadFileParam up = UploadAsk(contentId, "delta.txt", changed.size());
    ASSERT_EQ(SyncUploadFile(up, reinterpret_cast<void*>(&OnSyncFile), &marker), 0);
    ExpectAnsweredHere(g_fileAnswer, &marker);
    ASSERT_EQ(g_fileRsp.rspList.size(), 1u);
    const SyncUlDlRsp entry = g_fileRsp.rspList[0];
    EXPECT_TRUE(servertest::RememberQueryValue(entry.redirectionUrl, "token")) << "a delta address's ticket";
    EXPECT_EQ(entry.localPath, up.localPaths[0]);

    std::vector<tagDiffBlock> blocks;
    ASSERT_EQ(plat::Diff2V(0, entry.localPath, std::stoll(entry.fileSize), local, blocks,
                           std::stoll(entry.chunkSize)),
              0);
    ASSERT_EQ(CreateUploadXmlFile(blocks, local, m_dir.File("outfile.txt")), DELTA_OK);
    const SyncUploadServletPara document{entry.redirectionUrl, boundary, m_dir.File("outfile.txt"), false};
    ASSERT_EQ(SyncUploadServlet(document, reinterpret_cast<void*>(&OnUploadServlet), &marker), 0);
    ExpectAnsweredHere(g_upAnswer, &marker);
    EXPECT_EQ(g_upContent, contentId);

    // Another machine still holds the old content.
    const std::string stale = m_dir.File("stale.txt");
    testsupport::WriteFile(stale, old);
    const SyncDownloadFilePara down = DownloadAsk(contentId, "2");
    g_fileRsp = {};
    ASSERT_EQ(SyncDownloadFile(down, reinterpret_cast<void*>(&OnSyncFile), &marker), 0);
    ExpectAnsweredHere(g_fileAnswer, &marker);
    ASSERT_EQ(g_fileRsp.rspList.size(), 1u);
    const SyncUlDlRsp item = g_fileRsp.rspList[0];
    EXPECT_TRUE(servertest::RememberQueryValue(item.redirectionUrl, "token"));
    ASSERT_EQ(
        plat::Diff2V(1, item.localPath, std::stoll(item.fileSize), stale, blocks, std::stoll(item.chunkSize)),
        0);
    SyncDownloadServletPara ranges;
    ranges.localFile = m_dir.File("answer.txt");
    ranges.url = item.redirectionUrl;
    ranges.completed = true;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges.diffRangeList));
    ASSERT_EQ(SyncDownloadServlet(ranges, reinterpret_cast<void*>(&OnDownloadServlet), &marker), 0);
    ExpectAnsweredHere(g_downAnswer, &marker);
    ASSERT_EQ(CDeltaPatcher().ApplyDelta(blocks, stale, ranges.localFile, boundary), DELTA_OK);
    EXPECT_TRUE(testsupport::ReadFile(stale) == changed)
        << "the rebuilt file differs from the cloud's new version";
}

TEST_F(SdkSyncDisk, ABlockingTransferWithoutACallbackSendsNothing)
{
    // Rules that only count what reaches the cloud.
    const std::string echo = "/localcloud/echo";
    ASSERT_TRUE(
        m_cloud.Fault({.path = "/devapp/IUploadAndDownload", .action = "delay", .ms = 1, .count = 0}));
    ASSERT_TRUE(m_cloud.Fault({.path = echo, .action = "delay", .ms = 1, .count = 0}));
    const std::string file = PutFiles(kRootCatalog, {"kept.txt"})[0];
    const std::string document = m_dir.File("document.txt");
    testsupport::WriteFile(document, "--b\r\n--b--");
    int marker = 0;

    const SyncUploadFileParam up = UploadAsk(file, "kept.txt", 1);
    const SyncDownloadFilePara down = DownloadAsk(file, "1");
    const SyncUploadServletPara servletUp{m_cloud.HttpUrl() + echo, "b", document, false};
    SyncDownloadServletPara servletDown;
    servletDown.localFile = m_dir.File("answer.txt");
    servletDown.url = m_cloud.HttpUrl() + echo;
    servletDown.diffRangeList = {{0, 0}};

    EXPECT_EQ(SyncUploadFile(up, nullptr, &marker), -1);
    EXPECT_EQ(SyncDownloadFile(down, nullptr, &marker), -1);
    EXPECT_EQ(SyncUploadServlet(servletUp, nullptr, &marker), -1);
    EXPECT_EQ(SyncDownloadServlet(servletDown, nullptr, &marker), -1);
    EXPECT_EQ(FaultHits(), (std::vector<int>{0, 0}));
    EXPECT_EQ(testsupport::SizeOf(up.localPaths[0]), -1) << "no checksum list written";
    EXPECT_EQ(testsupport::SizeOf(servletDown.localFile), -1) << "no answer written";

    // The same requests with a callback do reach the cloud.
    SyncUploadFile(up, reinterpret_cast<void*>(&OnSyncFile), &marker);
    SyncDownloadServlet(servletDown, reinterpret_cast<void*>(&OnDownloadServlet), &marker);
    EXPECT_EQ(FaultHits(), (std::vector<int>{1, 1}));
}

TEST_F(SdkSyncDisk, AServletBindsItsCallbackToItsKindForGood)
{
    SyncDownloadServletPara ranges;
    ranges.localFile = m_dir.File("answer.txt");
    ranges.url = m_cloud.HttpUrl() + "/localcloud/echo";
    void* const callback = reinterpret_cast<void*>(&OnDownloadServletOnce);
    SyncDownloadServlet(ranges, callback, nullptr);
    AddCallBack(callback, EN_CATALOG_LS);
    EXPECT_NE(servertest::SdkLogText().find("stays registered as " +
                                            std::to_string(EN_SYNC_DOWNLOAD_SERVLET) + "; " +
                                            std::to_string(EN_CATALOG_LS) + " ignored"),
              std::string::npos);
}

} // namespace
