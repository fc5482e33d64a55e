// The worker pool (ThreadPool.h).
#include "ThreadPool.h"

#include <algorithm>

// Zero stands for two workers. A negative count reaches the shrinking branch while no worker runs,
// so none starts.
ThreadPool::ThreadPool(int workers)
{
    AdjustSize(workers == 0 ? 2 : workers);
}

ThreadPool::~ThreadPool()
{
    {
        // Setting the flag under m_jobLock keeps a worker that has just tested its wait condition
        // from missing the wake-up below.
        std::lock_guard lock(m_jobLock);
        m_stop = true;
    }
    m_wake.notify_all();
    std::lock_guard lock(m_workerLock);
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
}

int ThreadPool::AdjustSize(int n)
{
    if (n > 0) {
        std::lock_guard lock(m_workerLock);
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back(&ThreadPool::Worker, this);
    } else if (n < 0) {
        {
            std::lock_guard lock(m_jobLock);
            // With 2 workers running and n = -5 this adds min(2, 5) = 2 requests.
            m_shrink += std::min<int>(m_workers, -n);
        }
        m_wake.notify_all();
    }
    return m_workers;
}

void ThreadPool::Call(JobFunction function, void* argument)
{
    {
        std::lock_guard lock(m_jobLock);
        m_queue.push_back({function, argument});
    }
    m_wake.notify_one();
}

int ThreadPool::Pending()
{
    std::lock_guard lock(m_jobLock);
    // A job moves from the queue to m_running under this same lock, so it is counted exactly once.
    return static_cast<int>(m_queue.size()) + m_running;
}

void ThreadPool::WaitIdle()
{
    std::unique_lock lock(m_jobLock);
    m_idle.wait(lock, [&] { return m_queue.empty() && m_running == 0; });
}

void ThreadPool::Worker()
{
    ++m_workers;
    std::unique_lock lock(m_jobLock);
    for (;;) {
        m_wake.wait(lock, [&] { return m_shrink > 0 || m_stop || !m_queue.empty(); });
        // A shrink request comes before stopping and before queued jobs, which stay for the other
        // workers.
        if (m_shrink > 0) {
            --m_shrink;
            break;
        }
        if (m_queue.empty()) {
            // Stopping ends a worker only here, with the queue empty, so jobs queued earlier still
            // run.
            if (m_stop)
                break;
            continue;
        }
        const Job job = m_queue.front();
        m_queue.pop_front();
        ++m_running;
        // The job runs unlocked, so other workers can take jobs and the job itself may use Call.
        lock.unlock();
        ++m_busy;
        job.function(job.argument);
        --m_busy;
        lock.lock();
        --m_running;
        if (m_queue.empty() && m_running == 0)
            m_idle.notify_all();
    }
    --m_workers;
}
