// Eight threads at once through the facade: ls (asynchronous, kind 5001), SyncLs (blocking) and getFile
// (asynchronous, kind 2000), each kind with a callback function of its own. Every SyncLs and getFile
// re-initialises the class it uses while the other threads' requests are in flight. Each callback must
// get its own kind's record: the ls callback the folder's page with its thread's user pointer, the
// getFile callback the file its thread asked for. The suite also runs under ThreadSanitizer.
#include "SdkCloud.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 10;
constexpr size_t kFiles = 6;

// What the callbacks received, by the user pointer (ls) or the file id (getFile).
struct CTally
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<void*, int> pages;
    std::map<std::string, int> files;
    int wrong = 0;

    // Waits until done() holds; false when only a hang would take longer.
    template <class Done> bool WaitFor(Done done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(2), done);
    }
};

CTally g_tally;

void OnLsPage(int result, const tagGetDiskRet& ret)
{
    std::lock_guard<std::mutex> lock(g_tally.mutex);
    if (result != 0 || ret.contentList.size() != kFiles)
        ++g_tally.wrong;
    ++g_tally.pages[ret.pUser];
    g_tally.changed.notify_all();
}

void OnFileRecord(int result, const tagGetContentInfoRet& ret)
{
    std::lock_guard<std::mutex> lock(g_tally.mutex);
    if (result != 0)
        ++g_tally.wrong;
    ++g_tally.files[ret.contentInfo.contentID];
    g_tally.changed.notify_all();
}

class SdkConcurrency : public sdktest::SdkCloudTest
{
};

TEST_F(SdkConcurrency, EightThreadsEachCallbackGetsItsOwnKindsRecord)
{
    const std::string folder = MakeFolder(servertest::kRootCatalog, "busy");
    const std::vector<std::string> files =
        PutFiles(folder, {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"});
    ASSERT_EQ(files.size(), kFiles);

    {
        // A repeated run may find its markers at the addresses of the run before.
        std::lock_guard<std::mutex> lock(g_tally.mutex);
        g_tally.pages.clear();
        g_tally.files.clear();
        g_tally.wrong = 0;
    }
    std::atomic<int> failures{0};
    int markers[kThreads] = {};
    const auto lister = [&](int t) {
        for (int round = 1; round <= kRounds; ++round) {
            if (ls(PageParam(folder), reinterpret_cast<void*>(&OnLsPage), &markers[t]) != 0 ||
                !g_tally.WaitFor([&] { return g_tally.pages[&markers[t]] == round; }))
                ++failures;
        }
    };
    const auto syncLister = [&] {
        for (int round = 1; round <= kRounds; ++round) {
            tagGetDiskRet ret;
            if (SyncLs(PageParam(folder), ret) != 0 || ret.contentList.size() != kFiles)
                ++failures;
        }
    };
    const auto reader = [&](const std::string& file) {
        tagGetContentInfoParam param;
        param.contentID = file;
        param.ownerMSISDN = Account();
        for (int round = 1; round <= kRounds; ++round) {
            if (getFile(param, reinterpret_cast<void*>(&OnFileRecord)) != 0 ||
                !g_tally.WaitFor([&] { return g_tally.files[file] == round; }))
                ++failures;
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        if (t % 3 == 0)
            threads.emplace_back(lister, t);
        else if (t % 3 == 1)
            threads.emplace_back(syncLister);
        else
            threads.emplace_back(reader, files[static_cast<size_t>(t) % kFiles]);
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failures.load(), 0);
    std::lock_guard<std::mutex> lock(g_tally.mutex);
    EXPECT_EQ(g_tally.wrong, 0);
    for (int t = 0; t < kThreads; t += 3)
        EXPECT_EQ(g_tally.pages[&markers[t]], kRounds) << "lister " << t;
    EXPECT_EQ(g_tally.pages.size(), 3u); // no page reached a callback without its own user pointer
    EXPECT_EQ(g_tally.files.size(), 2u);
    for (int t = 2; t < kThreads; t += 3)
        EXPECT_EQ(g_tally.files[files[static_cast<size_t>(t) % kFiles]], kRounds) << "reader " << t;
}

} // namespace
