// Thumbnails from the local cloud: a folder listed by the catalog cache's prefetch queues its
// pictures' thumbnails on the pool, which fetches them through the SDK into the account's thumbnail
// tree; an unchanged folder listed again fetches nothing; names the server sends that would lead out of
// the tree write nothing.
#include "vdrive/PreDownloadTbimg.h"
#include "vdrive/ThreadPool.h"
#include "vdrive/VDCache.h"

#include "sdk/SdkCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

namespace {

using servertest::kRootCatalog;

class ThumbnailCloud : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
        PreDownloadTbimg::SetAccount(Account());
        PreDownloadTbimg::SetBreviaryMap(&m_map, &m_mapLock);
        ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_ASYNC, false, "", Account()), VDCACHE_OK);
    }
    void TearDown() override
    {
        Settle();
        m_cache.Destroy();
        PreDownloadTbimg::SetAccount("");
        PreDownloadTbimg::SetBreviaryMap(nullptr, nullptr);
        unsetenv("XDG_DOCUMENTS_DIR");
        SdkCloudTest::TearDown();
    }

    void Settle()
    {
        EXPECT_TRUE(testsupport::WaitUntil([] { return CVDCache::RequestsOutstanding() == 0; }));
        PreDownloadTbimgThreadPool::GetInstance()->WaitIdle();
    }

    // Prefetches the folder (and its subtree) and waits until its thumbnails were handled.
    void Prefetch(const std::string& folder)
    {
        ASSERT_EQ(m_cache.PrefetchAllCatalog(kRootCatalog + std::string("/") + folder, folder, false), VDCACHE_OK);
        Settle();
    }

    int ThumbnailsServed()
    {
        const std::string text = testsupport::ReadFile(m_cloud.LogFile());
        int count = 0;
        for (size_t at = text.find("/storage/thumbnail"); at != std::string::npos;
             at = text.find("/storage/thumbnail", at + 1))
            ++count;
        return count;
    }

    std::string Root() const { return m_docs.Path() + "/Tansy/" + Account() + "/DownloadFile/Brindle云盘"; }

    testsupport::TempDir m_docs;
    PreDownloadTbimg::BreviaryMap m_map;
    std::mutex m_mapLock;
    CVDCache& m_cache = *CVDCache::GetInstance();
};

TEST_F(ThumbnailCloud, PicturesOfAListedFolderLandInTheThumbnailTreeOnce)
{
    const std::string folder = MakeFolder(kRootCatalog, "photos");
    const std::vector<std::string> ids = PutFiles(folder, {"photo.jpg", "notes.txt"});
    ASSERT_EQ(ids.size(), 2u);
    // The display path names the folder once the walk above it has met it.
    m_cache.AddLocalCatalogInfo(folder, LocalCatalogInfo("photos", kRootCatalog));
    Prefetch(folder);

    const std::string local = Root() + "/photos/";
    EXPECT_TRUE(std::filesystem::is_regular_file(local + ids[0] + ".jpg"));
    EXPECT_GT(std::filesystem::file_size(local + ids[0] + ".jpg"), 0u);
    EXPECT_FALSE(std::filesystem::exists(local + ids[0] + ".tmp"));
    EXPECT_FALSE(std::filesystem::exists(local + ids[1] + ".txt")); // no thumbnail of a text
    {
        std::lock_guard lock(m_mapLock);
        EXPECT_EQ(m_map.count(ids[0]), 1u);
    }
    // The cloud writes its log line once the reply has gone out: wait for it.
    ASSERT_TRUE(testsupport::WaitUntil([this] { return ThumbnailsServed() == 1; }));
    const int served = 1;

    // The same folder again: nothing fetched. Its file deleted: fetched again.
    Prefetch(folder);
    EXPECT_EQ(ThumbnailsServed(), served);
    std::filesystem::remove(local + ids[0] + ".jpg");
    Prefetch(folder);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return ThumbnailsServed() == served + 1; }));
    EXPECT_TRUE(std::filesystem::is_regular_file(local + ids[0] + ".jpg"));
}

TEST_F(ThumbnailCloud, AFileWithoutExtensionAndNamesThatWouldLeaveTheTree)
{
    const std::string folder = MakeFolder(kRootCatalog, "photos");
    const std::vector<std::string> ids = PutFiles(folder, {"photo.jpg"});
    ASSERT_EQ(ids.size(), 1u);
    tagGetDiskRet listing;
    ASSERT_EQ(SyncLs(PageParam(folder), listing), 0);
    ASSERT_EQ(listing.contentList.size(), 1u);
    const tagContentInfo photo = listing.contentList[0];
    ASSERT_FALSE(photo.thumbnailURL.empty());

    // The server's name without a suffix: the thumbnail is the bare id.
    tagGetDiskRet readme = listing;
    readme.contentList[0].contentName = "README";
    std::vector<tagBreviary> list;
    ASSERT_TRUE(PreDownloadTbimg::GenerateBngRUL(readme, "Brindle云盘/readme", list));
    PreDownloadTbimg::DoDownLoadBreviaryFiles(list);
    EXPECT_TRUE(std::filesystem::is_regular_file(Root() + "/readme/" + photo.contentID));

    // An id "../x" or a folder name holding "/.." writes nothing anywhere.
    tagGetDiskRet escaping = listing;
    escaping.contentList[0].contentID = "../x";
    ASSERT_TRUE(PreDownloadTbimg::GenerateBngRUL(escaping, "Brindle云盘/esc", list));
    PreDownloadTbimg::DoDownLoadBreviaryFiles(list);
    EXPECT_FALSE(std::filesystem::exists(Root() + "/esc"));
    EXPECT_FALSE(std::filesystem::exists(Root() + "/x"));
    EXPECT_FALSE(PreDownloadTbimg::GenerateBngRUL(listing, "Brindle云盘/a/../../..", list));
    m_cache.AddLocalCatalogInfo(folder, LocalCatalogInfo("a/../../../..", kRootCatalog));
    ASSERT_TRUE(testsupport::WaitUntil([this] { return ThumbnailsServed() == 1; })); // README's
    const int before = 1;
    Prefetch(folder);
    EXPECT_EQ(ThumbnailsServed(), before);
    EXPECT_FALSE(std::filesystem::exists(m_docs.Path() + "/Tansy/" + Account() + "/photo"));
}

} // namespace
