// ThreadPool: a few worker threads that run queued jobs first in, first out. The drive's thumbnail
// pre-download (PreDownloadTbimg.h) runs on one with two workers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

class ThreadPool
{
public:
    using JobFunction = void (*)(void* argument);

    // Starts that many workers (0: two).
    explicit ThreadPool(int workers = 0);
    // Lets the workers finish the queue, then ends them.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // n > 0 starts n workers; n <= 0 asks min(workers, -n) of them to end after their current job.
    // The number of workers that have begun running so far.
    int AdjustSize(int n);
    // Queues the job and wakes one worker.
    void Call(JobFunction function, void* argument);

    int Workers() const { return m_workers; }
    int Busy() const { return m_busy; }
    // Jobs queued or running.
    int Pending();
    // Waits until no job is queued or running.
    void WaitIdle();

private:
    struct Job
    {
        JobFunction function;
        void* argument;
    };
    void Worker();

    std::mutex m_jobLock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_queue;
    int m_running = 0;
    int m_shrink = 0;
    bool m_stop = false;

    std::mutex m_workerLock;
    std::list<std::thread> m_threads;
    std::atomic<int> m_workers{0};
    std::atomic<int> m_busy{0};
};
