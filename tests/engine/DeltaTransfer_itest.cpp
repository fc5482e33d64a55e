// Incremental transfers of a large file against the local cloud, through the SDK's sync-disk exports and
// the engine's delta helpers as the incremental tasks use them: a 50 MiB file with 1 MiB changed goes up
// with under 2 MiB of literal bytes and the cloud's new version has the local MD5; a copy elsewhere that
// still holds the old content catches up by ranges under 2 MiB and ends with the same MD5.
#include "engine/DeltaDocument.h"
#include "engine/DeltaPatcher.h"
#include "sdk/SdkCloud.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

constexpr size_t kFileSize = 50u << 20;
constexpr size_t kChangeSize = 1u << 20;
constexpr int64_t kMostLiteral = 2 << 20;

int g_result = -999;
SyncFileRsp g_fileRsp;
void OnSyncFile(int result, const SyncFileRsp& rsp)
{
    g_result = result;
    g_fileRsp = rsp;
}
void OnUploadServlet(int result, const SyncUploadServletRsp&)
{
    g_result = result;
}
void OnDownloadServlet(int result, const SyncDownloadServletRsp&)
{
    g_result = result;
}

class DeltaTransfer : public sdktest::SdkCloudTest
{
protected:
    // One incremental upload of the file at path over the cloud's content; the literal bytes it sent.
    int64_t DeltaUp(const std::string& contentId, const std::string& path)
    {
        SyncUploadFileParam ask;
        ask.localPaths = {m_dir.File("checksum.up")};
        ask.account = Account();
        tagUploadContentInfo info;
        info.contentID = contentId;
        info.contentName = "big.bin";
        info.contentSize = std::to_string(testsupport::SizeOf(path));
        ask.uploadFileInfoList = {info};
        ask.syncType = 1;
        ask.ignoreEvent = true;
        EXPECT_EQ(SyncUploadFile(ask, reinterpret_cast<void*>(&OnSyncFile), nullptr), 0);
        EXPECT_EQ(g_fileRsp.rspList.size(), 1u);
        if (g_fileRsp.rspList.empty())
            return -1;
        const SyncUlDlRsp entry = g_fileRsp.rspList[0];
        std::vector<tagDiffBlock> blocks;
        EXPECT_EQ(plat::Diff2V(0, entry.localPath, std::stoll(entry.fileSize), path, blocks,
                               std::stoll(entry.chunkSize)),
                  0);
        const std::string document = m_dir.File("outfile.txt");
        EXPECT_EQ(CreateUploadXmlFile(blocks, path, document), DELTA_OK);
        const SyncUploadServletPara post{entry.redirectionUrl, DELTA_BOUNDARY, document, true};
        g_result = -999;
        EXPECT_EQ(SyncUploadServlet(post, reinterpret_cast<void*>(&OnUploadServlet), nullptr), 0);
        EXPECT_EQ(g_result, 0);
        return SumLiteralBytes(blocks);
    }

    std::string CloudDigest() const
    {
        Json::Value in;
        in["account"] = Account();
        in["name"] = "big.bin";
        bool parsed = false;
        const Json::Value found = testsupport::ParseJson(
            m_cloud.Control("POST", "/localcloud/control/contents/find", testsupport::JsonText(in)).body,
            &parsed);
        EXPECT_TRUE(parsed);
        return found.get("digest", "").asString();
    }

    testsupport::TempDir m_dir;
};

TEST_F(DeltaTransfer, AChangedMebibyteOfFiftyTravelsAloneBothWays)
{
    const std::string old = testsupport::RandomBytes(kFileSize, 81);
    std::string changed = old;
    changed.replace(20u << 20, kChangeSize, testsupport::RandomBytes(kChangeSize, 82));
    const std::vector<std::string> ids = m_disk.MakeFiles(Account(), servertest::kRootCatalog, {"big.bin"});
    ASSERT_EQ(ids.size(), 1u);
    const std::string local = m_dir.File("big.bin");
    // The cloud first gets the old content (all of it travels, as nothing matches the stub).
    testsupport::WriteFile(local, old);
    ASSERT_EQ(DeltaUp(ids[0], local), static_cast<int64_t>(kFileSize));
    ASSERT_EQ(CloudDigest(), testsupport::Md5OfFile(local));

    testsupport::WriteFile(local, changed);
    const int64_t literal = DeltaUp(ids[0], local);
    EXPECT_GE(literal, static_cast<int64_t>(kChangeSize));
    EXPECT_LT(literal, kMostLiteral);
    EXPECT_LT(testsupport::SizeOf(m_dir.File("outfile.txt")), kMostLiteral + 64 * 1024);
    const std::string md5 = testsupport::Md5OfFile(local);
    EXPECT_EQ(CloudDigest(), md5);

    // Another machine still holds the old content.
    const std::string stale = m_dir.File("stale.bin");
    testsupport::WriteFile(stale, old);
    SyncDownloadFilePara ask;
    ask.localPaths = {m_dir.File("checksum.down")};
    ask.account = Account();
    ask.downloadFileInfoList = {{ids[0], ""}};
    ask.ignoreEvent = true;
    g_fileRsp = {};
    ASSERT_EQ(SyncDownloadFile(ask, reinterpret_cast<void*>(&OnSyncFile), nullptr), 0);
    ASSERT_EQ(g_fileRsp.rspList.size(), 1u);
    const SyncUlDlRsp item = g_fileRsp.rspList[0];
    std::vector<tagDiffBlock> blocks;
    ASSERT_EQ(
        plat::Diff2V(1, item.localPath, std::stoll(item.fileSize), stale, blocks, std::stoll(item.chunkSize)),
        0);
    EXPECT_LT(SumLiteralBytes(blocks), kMostLiteral);
    SyncDownloadServletPara ranges;
    ranges.localFile = m_dir.File("answer.txt");
    ranges.url = item.redirectionUrl;
    ranges.completed = true;
    ranges.ignoreEvent = true;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges.diffRangeList));
    g_result = -999;
    ASSERT_EQ(SyncDownloadServlet(ranges, reinterpret_cast<void*>(&OnDownloadServlet), nullptr), 0);
    ASSERT_EQ(g_result, 0);
    EXPECT_LT(testsupport::SizeOf(ranges.localFile), kMostLiteral + 64 * 1024);
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, stale, ranges.localFile, {}, md5), DELTA_OK);
    EXPECT_EQ(testsupport::Md5OfFile(stale), md5);
}

} // namespace
