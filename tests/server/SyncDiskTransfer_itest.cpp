// The sync disk's delta transfers against the local cloud: a 10 MB file with one kilobyte changed goes
// up as a delta (checksum list from syncUploadFile, Diff2V, the engine's multipart document posted by
// SyncUploadServlet) and the cloud's new version equals the local file; the old local copy then comes
// back up to date through syncDownloadFile, Diff2V and SyncDownloadServlet's ranges. Only the changed
// bytes travel; a used delta address is refused, a broken document stores nothing, and a delta built on
// a version another device has replaced since is refused. The documents
// and the rebuild are the engine's own (CreateUploadXmlFile, GetDiffRanges, CDeltaPatcher).
#include "TransferCloud.h"

#include "engine/DeltaDocument.h"
#include "engine/DeltaPatcher.h"
#include "platform/rsync/Diff2V.h"

#include <optional>

namespace {

using servertest::TransferCloud;

constexpr size_t kTenMegabytes = 10u << 20;
constexpr size_t kChangedAt = 5000000;
const std::string kBoundary = CIUploadAndDownload::kDeltaBoundary;

class SyncDiskCloud : public TransferCloud
{
protected:
    void SetUp() override
    {
        TransferCloud::SetUp();
        m_old = testsupport::RandomBytes(kTenMegabytes, 11);
        m_new = m_old;
        m_new.replace(kChangedAt, 1024, testsupport::RandomBytes(1024, 12));
        m_contentId = UploadWhole("delta.bin", MakeFile("delta.bin", m_old));
        ASSERT_FALSE(m_contentId.empty());
    }

    // syncUploadFile for the file's new local content (announced with its size unless size says
    // otherwise); the one reply entry.
    SyncUlDlRsp AskUpload(const std::optional<std::string>& size = std::nullopt)
    {
        SyncUploadFileParam param;
        param.localPaths = {Local("checksum.up")};
        param.account = m_cloud.Account();
        tagUploadContentInfo info;
        info.contentID = m_contentId;
        info.contentName = "delta.bin";
        info.contentSize = size.value_or(std::to_string(m_new.size()));
        param.uploadFileInfoList = {info};
        param.syncType = 1;
        param.ignoreEvent = true;
        static SyncFileRsp s_rsp;
        static int s_result;
        s_result = -100;
        EXPECT_EQ(CIUploadAndDownload::syncUploadFile(
                      param, [](int result, const SyncFileRsp& rsp) { s_result = result, s_rsp = rsp; },
                      false, nullptr),
                  0);
        EXPECT_EQ(s_result, 0);
        EXPECT_EQ(s_rsp.rspList.size(), 1u);
        if (s_rsp.rspList.empty())
            return SyncUlDlRsp();
        // A delta address's ticket is as secret as a token: no log may hold it.
        EXPECT_TRUE(servertest::RememberQueryValue(s_rsp.rspList[0].redirectionUrl, "token"));
        return s_rsp.rspList[0];
    }

    // The blocks of the local file's content (local.bin) against the checksum list of the entry.
    void LocalBlocks(const SyncUlDlRsp& entry, std::vector<tagDiffBlock>& blocks)
    {
        ASSERT_EQ(plat::Diff2V(0, entry.localPath, std::stoll(entry.fileSize), Local("local.bin"), blocks,
                               std::stoll(entry.chunkSize)),
                  0);
    }

    // The engine's document for blocks of the local file's content (at `local`).
    std::string Document(const std::vector<tagDiffBlock>& blocks, const std::string& local = {})
    {
        EXPECT_EQ(
            CreateUploadXmlFile(blocks, local.empty() ? Local("local.bin") : local, Local("outfile.txt")),
            DELTA_OK);
        return testsupport::ReadFile(Local("outfile.txt"));
    }

    int PostDocument(const SyncUlDlRsp& entry, const std::string& document, std::string& contentId,
                     const std::string& boundary = kBoundary)
    {
        MakeFile("outfile.txt", document);
        SyncUploadServletPara param{entry.redirectionUrl, boundary, Local("outfile.txt"), true};
        static std::string s_content;
        s_content.clear();
        const int result = CIUploadAndDownload::SyncUploadServlet(
            param, [](int, const SyncUploadServletRsp& rsp) { s_content = rsp.contentID; }, false, nullptr);
        contentId = s_content;
        return result;
    }

    // A document of `times` matched blocks, each the whole stored content: small, naming a version
    // `times` as large as the file.
    std::string Expanding(int times)
    {
        std::vector<tagDiffBlock> blocks;
        for (int i = 0; i < times; ++i)
            blocks.push_back({DIFF_BLOCK_MATCHED, 0, static_cast<int64_t>(kTenMegabytes), 0});
        return Document(blocks);
    }

    std::string m_old;
    std::string m_new;
    std::string m_contentId;
};

TEST_F(SyncDiskCloud, ChangedKilobyteGoesUpAsADeltaAndComesBackDown)
{
    MakeFile("local.bin", m_new);
    const SyncUlDlRsp entry = AskUpload();
    EXPECT_EQ(entry.contentID, m_contentId);
    EXPECT_EQ(entry.fileSize, std::to_string(kTenMegabytes));
    EXPECT_EQ(entry.localPath, Local("checksum.up"));
    ASSERT_FALSE(entry.redirectionUrl.empty());

    std::vector<tagDiffBlock> blocks;
    ASSERT_NO_FATAL_FAILURE(LocalBlocks(entry, blocks));
    const std::string document = Document(blocks);
    EXPECT_LT(document.size(), 64u * 1024) << "only the changed blocks travel";
    std::string contentId;
    ASSERT_EQ(PostDocument(entry, document, contentId), 0);
    EXPECT_EQ(contentId, m_contentId);
    const Json::Value stored = FindContent("delta.bin");
    const std::string md5 = Md5OfFile(Local("local.bin"));
    EXPECT_EQ(stored.get("digest", "").asString(), md5);
    EXPECT_EQ(stored.get("size", 0).asInt64(), static_cast<Json::Int64>(m_new.size()));
    EXPECT_EQ(Md5OfFile(BlobPath(md5)), md5);
    // The address served its one delta.
    std::string again;
    EXPECT_EQ(PostDocument(entry, document, again), 200000401);

    // Another machine still holds the old content: it catches up by ranges.
    MakeFile("old.bin", m_old);
    SyncDownloadFilePara down;
    down.localPaths = {Local("checksum.down")};
    down.account = m_cloud.Account();
    down.downloadFileInfoList = {{m_contentId, "2"}};
    down.ignoreEvent = true;
    static SyncFileRsp s_rsp;
    ASSERT_EQ(CIUploadAndDownload::syncDownloadFile(
                  down, [](int, const SyncFileRsp& rsp) { s_rsp = rsp; }, false, nullptr),
              0);
    ASSERT_EQ(s_rsp.rspList.size(), 1u);
    const SyncUlDlRsp item = s_rsp.rspList[0];
    EXPECT_TRUE(servertest::RememberQueryValue(item.redirectionUrl, "token"));
    EXPECT_EQ(item.fileVersion, "2");
    ASSERT_EQ(plat::Diff2V(1, item.localPath, std::stoll(item.fileSize), Local("old.bin"), blocks,
                           std::stoll(item.chunkSize)),
              0);
    SyncDownloadServletPara ranges;
    ranges.localFile = Local("answer.txt");
    ranges.url = item.redirectionUrl;
    ranges.completed = true;
    ranges.ignoreEvent = true;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges.diffRangeList));
    EXPECT_LT(SumLiteralBytes(blocks), 64 * 1024);
    static int s_result;
    s_result = -100;
    ASSERT_EQ(
        CIUploadAndDownload::SyncDownloadServlet(
            ranges, [](int result, const SyncDownloadServletRsp&) { s_result = result; }, false, nullptr),
        0);
    EXPECT_EQ(s_result, 0);
    ASSERT_EQ(CDeltaPatcher().ApplyDelta(blocks, Local("old.bin"), Local("answer.txt"), kBoundary, md5),
              DELTA_OK);
    EXPECT_TRUE(testsupport::ReadFile(Local("old.bin")) == m_new)
        << "the rebuilt file differs from the cloud's new version";
}

TEST_F(SyncDiskCloud, BrokenDocumentsStoreNothing)
{
    MakeFile("local.bin", m_new);
    const SyncUlDlRsp entry = AskUpload();
    std::vector<tagDiffBlock> blocks;
    ASSERT_NO_FATAL_FAILURE(LocalBlocks(entry, blocks));
    const std::string good = Document(blocks);
    const struct
    {
        const char* name;
        std::string document;
        std::string boundary;
    } broken[] = {
        {"cut short", good.substr(0, good.size() / 2), kBoundary},
        {"another boundary", good, "other"},
        {"a block the stored copy does not have",
         Document({{DIFF_BLOCK_MATCHED, static_cast<int64_t>(kTenMegabytes) - 10, 20, 0}}), kBoundary},
        {"not the announced size", Document({{DIFF_BLOCK_LITERAL, 0, 10, 0}}), kBoundary},
        {"a few bytes naming thirty times the announced size", Expanding(30), kBoundary},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        std::string contentId;
        EXPECT_EQ(PostDocument(entry, b.document, contentId, b.boundary), 200000400);
        EXPECT_EQ(FindContent("delta.bin").get("digest", "").asString(), Md5OfFile(Local("delta.bin")));
    }
    // The ranges of a delta download must lie inside the file.
    SyncDownloadFilePara down;
    down.localPaths = {Local("checksum.down")};
    down.account = m_cloud.Account();
    down.downloadFileInfoList = {{m_contentId, ""}};
    static SyncFileRsp s_rsp;
    ASSERT_EQ(CIUploadAndDownload::syncDownloadFile(
                  down, [](int, const SyncFileRsp& rsp) { s_rsp = rsp; }, false, nullptr),
              0);
    ASSERT_EQ(s_rsp.rspList.size(), 1u);
    SyncDownloadServletPara ranges;
    ranges.localFile = Local("answer.txt");
    ranges.url = s_rsp.rspList[0].redirectionUrl;
    ranges.diffRangeList = {{static_cast<int64_t>(kTenMegabytes), static_cast<int64_t>(kTenMegabytes) + 5}};
    EXPECT_NE(CIUploadAndDownload::SyncDownloadServlet(ranges, nullptr, false, nullptr), 0);
}

// The new version is bounded while it is built, by the size announced and by the quota's room: a
// delta without a size, or announcing more than the quota leaves, is refused and stores nothing.
TEST_F(SyncDiskCloud, ADeltaWithoutItsSizeOrPastTheQuotaStoresNothing)
{
    MakeFile("local.bin", m_new);
    const std::string stored = FindContent("delta.bin").get("digest", "").asString();
    const struct
    {
        const char* name;
        std::string size;
        int expected;
    } cases[] = {
        {"no size announced", "", 200000400},
        {"more than the quota leaves", std::to_string(int64_t(64) << 30), 204009424},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SyncUlDlRsp entry = AskUpload(c.size);
        std::vector<tagDiffBlock> blocks;
        ASSERT_NO_FATAL_FAILURE(LocalBlocks(entry, blocks));
        std::string contentId;
        EXPECT_EQ(PostDocument(entry, Document(blocks), contentId), c.expected);
        EXPECT_EQ(FindContent("delta.bin").get("digest", "").asString(), stored);
    }
    EXPECT_TRUE(testsupport::Tree(m_cloud.DataDir() + "/tmp").empty()) << "nothing left in the cloud's tmp/";
}

// Another device saved a new version of the file after the checksum list was handed out: a delta built
// on the old content would silently replace that version with the local edit. The cloud refuses it
// (the client then finds a version it has not seen, and keeps both as a conflict).
TEST_F(SyncDiskCloud, ADeltaBuiltOnAVersionReplacedSinceIsRefused)
{
    MakeFile("local.bin", m_new);
    const SyncUlDlRsp entry = AskUpload();
    std::vector<tagDiffBlock> blocks;
    ASSERT_NO_FATAL_FAILURE(LocalBlocks(entry, blocks));
    const std::string document = Document(blocks);

    Json::Value other;
    other["account"] = m_cloud.Account();
    other["names"].append("delta.bin");
    other["data"] = "another device's version";
    ASSERT_EQ(Control("POST", "/localcloud/control/contents", other)["result"].asInt(), 0);
    const std::string othersDigest = FindContent("delta.bin").get("digest", "").asString();

    std::string contentId;
    EXPECT_EQ(PostDocument(entry, document, contentId), 204029402);
    EXPECT_EQ(FindContent("delta.bin").get("digest", "").asString(), othersDigest);
}

} // namespace
