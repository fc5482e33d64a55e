// The transfer pool: its size from config.ini and the processor count, and the pool's own rules:
// workers made as jobs need them up to the maximum, jobs taken in submission order, paused jobs held
// before they run and running ones paused through their task, and what is left disposed of when a pool
// ends; a wait on its counts woken by the jobs' ends and by Wake.
#include "engine/FTLPool.h"
#include "engine/Task/Task.h"
#include "platform/core/Event.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

TEST(FTLPool, SizeFromConfigurationAndProcessors)
{
    testsupport::TempDir dir;
    const struct
    {
        const char* config; // null: no config.ini
        unsigned processors;
        int threads;
    } cases[] = {
        {nullptr, 1, 4},
        {nullptr, 3, 6},
        {nullptr, 16, 8},
        {"[PoolThreadNum]\nNum=0\n", 1, 4},
        {"[PoolThreadNum]\nNum=3\n", 16, 4},
        {"[PoolThreadNum]\nNum=5\n", 1, 5},
        {"[PoolThreadNum]\nNum=12\n", 1, 8},
        {"[PoolThreadNum]\nNum=-1\n", 2, 8}, // clamped as an unsigned number
        {"[PoolThreadNum]\nNum=many\n", 2, 4},
        {"[Other]\nNum=6\n", 2, 4},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File("config.ini");
        std::remove(path.c_str());
        if (c.config)
            testsupport::WriteFile(path, c.config);
        EXPECT_EQ(FTLPool::ThreadCount(path, c.processors), c.threads)
            << (c.config ? c.config : "no file") << " / " << c.processors;
    }
}

// A task whose job only records what the pool does with it.
class CProbeTask : public CTask
{
public:
    bool Run() override { return true; }
    bool Pause() override
    {
        ++m_pauses;
        return true;
    }
    bool Resume() override
    {
        ++m_resumes;
        return true;
    }
    std::atomic<int> m_pauses{0};
    std::atomic<int> m_resumes{0};
};

// A job that records the order jobs start in and, when told, holds until released.
struct tagJobLog
{
    std::mutex lock;
    std::vector<int> started;
    std::atomic<int> disposed{0};
    plat::Event release{true, false};
};

class CProbeJob : public FTL::CFJobBase<CTask*>
{
public:
    CProbeJob(tagJobLog& log, int id, bool hold) : m_log(log), m_id(id), m_hold(hold)
    {
        m_JobParam = &m_task;
    }
    void Run() override
    {
        {
            std::lock_guard<std::mutex> guard(m_log.lock);
            m_log.started.push_back(m_id);
        }
        if (m_hold)
            m_log.release.Wait();
        WaitToContinue();
    }
    void Dispose() override
    {
        ++m_log.disposed;
        delete this;
    }
    CProbeTask m_task;

private:
    tagJobLog& m_log;
    const int m_id;
    const bool m_hold;
};

template <typename Predicate> bool WaitFor(Predicate done)
{
    for (int i = 0; i < 3000; ++i) { // 30 s: a deadline, not a measure
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(FTLThreadPool, WorkersUpToTheMaximum)
{
    tagJobLog log;
    FTL::CFThreadPool<CTask*> pool;
    ASSERT_TRUE(pool.Start(2));
    int index = 0;
    for (int id = 1; id <= 6; ++id) {
        ASSERT_TRUE(pool.SubmitJob(new CProbeJob(log, id, true), &index));
        EXPECT_EQ(index, id);
    }
    int running = 0;
    int waiting = 0;
    ASSERT_TRUE(WaitFor([&] {
        pool.GetJobCounts(running, waiting);
        return running == 2;
    }));
    EXPECT_EQ(waiting, 4);
    log.release.Set();
    ASSERT_TRUE(WaitFor([&] { return log.disposed == 6; }));
}

TEST(FTLThreadPool, JobsAreTakenInSubmissionOrder)
{
    tagJobLog log;
    FTL::CFThreadPool<CTask*> pool;
    ASSERT_TRUE(pool.Start(1));
    for (int id = 1; id <= 5; ++id)
        ASSERT_TRUE(pool.SubmitJob(new CProbeJob(log, id, id == 1), nullptr));
    log.release.Set();
    ASSERT_TRUE(WaitFor([&] { return log.disposed == 5; }));
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.started, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A wait on the pool's counts is woken by the jobs' ends and by Wake, not by its own look (an hour
// here): the runner waits on it instead of looking every millisecond.
TEST(FTLThreadPool, WaitForJobsWakesWhenJobsEndAndOnWake)
{
    tagJobLog log;
    FTL::CFThreadPool<CTask*> pool;
    ASSERT_TRUE(pool.Start(1));
    for (int id = 1; id <= 3; ++id)
        ASSERT_TRUE(pool.SubmitJob(new CProbeJob(log, id, true), nullptr));
    auto idle = std::async(std::launch::async, [&] {
        int running = -1;
        int waiting = -1;
        pool.WaitForJobs([](int busy, int queued) { return busy == 0 && queued == 0; }, std::chrono::hours(1),
                         running, waiting);
        return running + waiting;
    });
    log.release.Set();
    ASSERT_EQ(idle.wait_for(std::chrono::seconds(30)), std::future_status::ready); // a deadline, not a measure
    EXPECT_EQ(idle.get(), 0);

    std::atomic<bool> told{false};
    auto flagged = std::async(std::launch::async, [&] {
        int running = 0;
        int waiting = 0;
        pool.WaitForJobs([&](int, int) { return told.load(); }, std::chrono::hours(1), running, waiting);
    });
    told = true;
    pool.Wake();
    EXPECT_EQ(flagged.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(FTLThreadPool, PausedJobsWaitAndRunningOnesArePausedThroughTheirTask)
{
    tagJobLog log;
    FTL::CFThreadPool<CTask*> pool;
    ASSERT_TRUE(pool.Start(1));
    auto* running = new CProbeJob(log, 1, true);
    ASSERT_TRUE(pool.SubmitJob(running, nullptr));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(log.lock);
        return log.started.size() == 1;
    }));
    ASSERT_TRUE(pool.PauseAll());
    EXPECT_EQ(running->m_task.m_pauses.load(), 1);
    auto* held = new CProbeJob(log, 2, false);
    ASSERT_TRUE(pool.SubmitJob(held, nullptr));
    log.release.Set(); // the first job now holds in its own wait until resumed
    ASSERT_TRUE(pool.ResumeAll());
    ASSERT_TRUE(WaitFor([&] { return log.disposed == 2; }));
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.started, (std::vector<int>{1, 2}));
}

TEST(FTLThreadPool, EndingPoolStopsAPausedJobAndDisposesOfWaitingOnes)
{
    tagJobLog log;
    {
        FTL::CFThreadPool<CTask*> pool;
        ASSERT_TRUE(pool.Start(1));
        ASSERT_TRUE(pool.SubmitJob(new CProbeJob(log, 1, true), nullptr));
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> guard(log.lock);
            return log.started.size() == 1;
        }));
        ASSERT_TRUE(pool.PauseAll());
        for (int id = 2; id <= 4; ++id)
            ASSERT_TRUE(pool.SubmitJob(new CProbeJob(log, id, false), nullptr));
        log.release.Set(); // the first job now holds in its own wait, paused
    }
    EXPECT_EQ(log.disposed.load(), 4);
    std::lock_guard<std::mutex> guard(log.lock);
    EXPECT_EQ(log.started, std::vector<int>{1});
}

} // namespace
