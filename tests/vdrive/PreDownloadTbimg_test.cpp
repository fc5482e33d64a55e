// The thumbnail pre-download without a server: the worker pool, the thumbnail folders made of server
// text, which files of a listing are fetched, and the addresses and names that are refused.
#include "vdrive/PreDownloadTbimg.h"
#include "vdrive/ThreadPool.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The documents folder in a temporary folder, an account and a view's thumbnail map of the test's own.
class PreDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
        PreDownloadTbimg::SetAccount("13900000002");
        PreDownloadTbimg::SetBreviaryMap(&m_map, &m_mapLock);
    }
    void TearDown() override
    {
        PreDownloadTbimg::SetAccount("");
        PreDownloadTbimg::SetBreviaryMap(nullptr, nullptr);
        unsetenv("XDG_DOCUMENTS_DIR");
    }

    std::string Root() const { return m_docs.Path() + "/Tansy/13900000002/DownloadFile"; }

    static tagContentInfo File(const std::string& id, const std::string& name, const std::string& url)
    {
        tagContentInfo file;
        file.contentID = id;
        file.contentName = name;
        file.thumbnailURL = url;
        file.updateTime = "20260101000000";
        return file;
    }

    testsupport::TempDir m_docs;
    PreDownloadTbimg::BreviaryMap m_map;
    std::mutex m_mapLock;
};

TEST_F(PreDownload, ThumbnailFoldersAreMadeOfPlainFolderNamesOnly)
{
    struct Case
    {
        std::string display;
        std::string expected; // below Root(); "-" for refused
    };
    for (const Case& c : {Case{"Brindle云盘/收到的分享/B/C", "/Brindle云盘/收到的分享/B/C"},
                          Case{"Brindle云盘/收到的分享/", "/Brindle云盘/收到的分享"}, Case{"", "-"},
                          Case{"Brindle云盘/../../x", "-"}, Case{"Brindle云盘/./x", "-"},
                          Case{"Brindle云盘//x", "-"}, Case{"Brindle云盘/a\\b", "-"},
                          Case{std::string("Brindle云盘/a\nb"), "-"}}) {
        const std::string path = PreDownloadTbimg::GetBreviaryPath(c.display);
        EXPECT_EQ(path, c.expected == "-" ? std::string() : Root() + c.expected) << c.display;
    }
    // An account that is no plain name gets no folder.
    PreDownloadTbimg::SetAccount("../other");
    EXPECT_EQ(PreDownloadTbimg::GetBreviaryPath("Brindle云盘"), "");
}

TEST_F(PreDownload, AListingYieldsTheThumbnailsNotThereYet)
{
    tagGetDiskRet listing;
    listing.contentList = {File("a", "a.jpg", "https://h/t?a"), File("zero", "z.jpg", "0"),
                           File("none", "n.jpg", ""), File("b", "README", "https://h/t?b")};
    std::vector<tagBreviary> list;
    ASSERT_TRUE(PreDownloadTbimg::GenerateBngRUL(listing, "Brindle云盘/docs", list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].info.contentID, "b"); // last file first
    EXPECT_EQ(list[1].info.contentID, "a");
    EXPECT_EQ(list[0].folder, Root() + "/Brindle云盘/docs/");

    // Known with the same time and present on disk: not fetched again; its file gone: fetched again.
    std::filesystem::create_directories(Root() + "/Brindle云盘/docs");
    std::ofstream(Root() + "/Brindle云盘/docs/a.jpg") << "jpg";
    m_map["a"] = "20260101000000";
    ASSERT_TRUE(PreDownloadTbimg::GenerateBngRUL(listing, "Brindle云盘/docs", list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].info.contentID, "b");
    // A changed update time is a changed file.
    m_map["a"] = "older";
    ASSERT_TRUE(PreDownloadTbimg::GenerateBngRUL(listing, "Brindle云盘/docs", list));
    EXPECT_EQ(list.size(), 2u);
    // A folder path that is refused yields nothing.
    EXPECT_FALSE(PreDownloadTbimg::GenerateBngRUL(listing, "Brindle云盘/..", list));
    EXPECT_TRUE(list.empty());
}

TEST_F(PreDownload, NamesAndAddressesThatCouldLeaveTheFolderAreNeverFetched)
{
    const std::string folder = Root() + "/Brindle云盘/docs/";
    const std::vector<tagBreviary> list = {
        {File("../x", "x.jpg", "http://127.0.0.1:1/t"), folder},
        {File("y", "y.j/../../../z", "http://127.0.0.1:1/t"), folder},
        {File("f", "f.jpg", "file:///etc/passwd"), folder},
        {File("g", "g.jpg", "ftp://127.0.0.1/t"), folder},
    };
    PreDownloadTbimg::DoDownLoadBreviaryFiles(list);
    // Nothing was made, not even the folder.
    EXPECT_FALSE(std::filesystem::exists(Root()));
    EXPECT_TRUE(m_map.empty());
}

TEST_F(PreDownload, AFailedDownloadLeavesNoTemporaryFile)
{
    const std::string folder = Root() + "/Brindle云盘/docs/";
    // A port nobody listens on: the transfer ends failed, twice.
    PreDownloadTbimg::DoDownLoadBreviaryFiles({{File("c", "c.png", "http://127.0.0.1:1/t"), folder}});
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(folder + "c.tmp"));
    EXPECT_FALSE(std::filesystem::exists(folder + "c.png"));
    EXPECT_TRUE(m_map.empty());
}

TEST_F(PreDownload, NothingIsQueuedWithoutAnAccount)
{
    PreDownloadTbimg::SetAccount("");
    struct CountingJob : ThreadJob
    {
        void DoJob(IDownloadPara*) override { ++Runs(); }
        static std::atomic<int>& Runs()
        {
            static std::atomic<int> runs{0};
            return runs;
        }
    };
    PreDownloadTbimgThreadPool::Queue(new CountingJob, new DownloadPara("c", tagGetDiskRet()));
    PreDownloadTbimgThreadPool::GetInstance()->WaitIdle();
    EXPECT_EQ(CountingJob::Runs(), 0);
    PreDownloadTbimg::SetAccount("13900000002");
    PreDownloadTbimgThreadPool::Queue(new CountingJob, new DownloadPara("c", tagGetDiskRet()));
    PreDownloadTbimgThreadPool::GetInstance()->WaitIdle();
    EXPECT_EQ(CountingJob::Runs(), 1);
}

TEST(ThreadPool, JobsRunFirstInFirstOutAndWorkersShrink)
{
    struct Record
    {
        std::mutex lock;
        std::vector<int> order;
    } record;
    struct Arg
    {
        Record* record;
        int n;
    };
    {
        ThreadPool pool(1);
        std::vector<Arg> args;
        for (int i = 0; i < 50; ++i)
            args.push_back({&record, i});
        for (Arg& arg : args)
            pool.Call(
                [](void* p) {
                    auto* a = static_cast<Arg*>(p);
                    std::lock_guard lock(a->record->lock);
                    a->record->order.push_back(a->n);
                },
                &arg);
        pool.WaitIdle();
        ASSERT_EQ(record.order.size(), 50u);
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(record.order[i], i);
        EXPECT_EQ(pool.Pending(), 0);
    }

    // Two workers by default, more on demand, fewer on request; the queue is finished at the end.
    std::atomic<int> runs{0};
    {
        ThreadPool pool;
        pool.AdjustSize(2);
        for (int i = 0; i < 200; ++i)
            pool.Call([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &runs);
        pool.AdjustSize(-3);
        pool.WaitIdle();
    }
    EXPECT_EQ(runs, 200);
}

} // namespace
