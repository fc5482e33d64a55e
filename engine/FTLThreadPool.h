// FTL::CFThreadPool: a pool of worker threads that runs jobs (FTL::CFJobBase) first in, first out by
// priority, with threads made on demand up to a maximum and let go when nothing waits. Every job of the
// pool can be paused and resumed: a paused job waits before it runs, and a running job's own wait
// (WaitToContinue) holds it; pausing a running job also pauses its parameter (a task) at once.
//
// One lock guards the waiting jobs, the running jobs and the threads; the parameter's Pause and Resume
// run under it, so they never meet a job that is being disposed of. The engine's pool lives as long as
// the process; an ended pool (tests) stops its workers, waits for them and disposes of the jobs still
// waiting.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

namespace FTL {

template <typename T> class CFThreadPool;

template <typename T> class CFJobBase
{
public:
    CFJobBase() = default;
    virtual ~CFJobBase() = default;
    CFJobBase(const CFJobBase&) = delete;
    CFJobBase& operator=(const CFJobBase&) = delete;

    // Runs the job on a worker thread.
    virtual void Run() = 0;
    // Frees the job after it ran, or when its pool ends with the job still waiting.
    virtual void Dispose() { delete this; }

    int GetJobIndex() const { return m_nJobIndex; }

    T m_JobParam{};
    int m_nJobPriority = 0;

protected:
    // Inside Run: waits while the job is paused. False when the pool is stopping.
    bool WaitToContinue() { return m_pThreadPool->WaitToContinue(*this); }
    // Inside Run: lets go of the parameter (a task handed back to its queue) under the pool's lock, so
    // that a pause never reaches it through this job again.
    T TakeJobParam() { return m_pThreadPool->TakeJobParam(*this); }

private:
    friend class CFThreadPool<T>;
    CFThreadPool<T>* m_pThreadPool = nullptr;
    int m_nJobIndex = 0;
    bool m_bPaused = false; // under the pool's lock
};

template <typename T> class CFThreadPool
{
public:
    static constexpr size_t kMaxWaitingJobs = 500;
    static constexpr auto kSubmitWait = std::chrono::milliseconds(100);

    CFThreadPool() = default;
    ~CFThreadPool();
    CFThreadPool(const CFThreadPool&) = delete;
    CFThreadPool& operator=(const CFThreadPool&) = delete;

    // Sets the thread limit; no thread is made before the first job.
    bool Start(int maxThreads);
    // Queues the job and returns its index; a worker is made when the waiting jobs outnumber the idle
    // workers and fewer than the maximum exist. False, the job still the caller's, when the pool is stopping
    // or its waiting room stays full for 100 ms.
    bool SubmitJob(CFJobBase<T>* job, int* jobIndex);
    bool GetJobCounts(int& running, int& waiting) const;
    // Waits until done(running, waiting) holds: it is asked again whenever a job ends or a worker takes
    // a waiting one, on Wake, and at the latest `look` after it was last asked (flags of the caller's
    // that the pool knows nothing of). The counts it last saw go to running and waiting.
    template <class Done>
    void WaitForJobs(Done done, std::chrono::milliseconds look, int& running, int& waiting);
    // Wakes the callers of WaitForJobs to ask their condition again.
    void Wake();
    int GetMaxThreads() const;
    bool PauseAll();
    bool ResumeAll();

private:
    friend class CFJobBase<T>;
    using WaitingKey = std::tuple<int, int, CFJobBase<T>*>; // priority, index, job

    // A worker's life; it leaves the pool's memory alone once it has counted itself out.
    void Worker();
    void WorkerLoop();
    bool WaitToContinue(CFJobBase<T>& job);
    T TakeJobParam(CFJobBase<T>& job);

    mutable std::mutex m_lock;
    std::condition_variable m_jobsChanged; // a job was queued, resumed or the pool is stopping
    std::condition_variable m_slotFreed;
    std::condition_variable m_countsChanged; // a job ended or left the waiting room (WaitForJobs)
    int m_nMaxThreads = 0;
    int m_nJobIndex = 0;
    int m_nThreads = 0;
    int m_nBusyThreads = 0;
    bool m_bStop = false;
    std::set<WaitingKey> m_waiting;
    std::map<int, CFJobBase<T>*> m_running;
    // Workers not yet out of Worker(): the pool's memory lives until this is 0. Workers are detached;
    // an ended pool waits for the count instead of joining them.
    std::atomic<int> m_nLiveThreads{0};
};

template <typename T> CFThreadPool<T>::~CFThreadPool()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_bStop = true;
    }
    m_jobsChanged.notify_all();
    m_slotFreed.notify_all();
    m_countsChanged.notify_all();
    while (m_nLiveThreads.load(std::memory_order_acquire) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const WaitingKey& key : m_waiting)
        std::get<2>(key)->Dispose();
}

template <typename T> bool CFThreadPool<T>::Start(int maxThreads)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bStop = false;
    m_nMaxThreads = maxThreads;
    return true;
}

template <typename T> bool CFThreadPool<T>::SubmitJob(CFJobBase<T>* job, int* jobIndex)
{
    std::unique_lock<std::mutex> guard(m_lock);
    if (!m_slotFreed.wait_for(guard, kSubmitWait,
                              [this] { return m_bStop || m_waiting.size() < kMaxWaitingJobs; }) ||
        m_bStop)
        return false;
    m_nJobIndex = m_nJobIndex + 1 > 0 ? m_nJobIndex + 1 : 1;
    job->m_pThreadPool = this;
    job->m_nJobIndex = m_nJobIndex;
    if (jobIndex)
        *jobIndex = m_nJobIndex;
    m_waiting.emplace(job->m_nJobPriority, job->m_nJobIndex, job);
    // A worker more while the waiting jobs outnumber the idle workers: a job never waits behind a
    // worker that is still starting while the pool is below its maximum.
    const size_t idle = static_cast<size_t>(m_nThreads - m_nBusyThreads);
    if (m_waiting.size() > idle && m_nThreads < m_nMaxThreads) {
        m_nLiveThreads.fetch_add(1);
        try {
            std::thread(&CFThreadPool::Worker, this).detach();
            ++m_nThreads;
        } catch (const std::system_error&) {
            m_nLiveThreads.fetch_sub(1); // a worker that exists takes the job when it is free
        }
    }
    guard.unlock();
    m_jobsChanged.notify_one();
    return true;
}

template <typename T> bool CFThreadPool<T>::GetJobCounts(int& running, int& waiting) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    running = static_cast<int>(m_running.size());
    waiting = static_cast<int>(m_waiting.size());
    return true;
}

template <typename T>
template <class Done>
void CFThreadPool<T>::WaitForJobs(Done done, std::chrono::milliseconds look, int& running, int& waiting)
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        running = static_cast<int>(m_running.size());
        waiting = static_cast<int>(m_waiting.size());
        if (done(running, waiting) || m_bStop)
            return;
        m_countsChanged.wait_for(guard, look);
    }
}

template <typename T> void CFThreadPool<T>::Wake()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
    }
    m_countsChanged.notify_all();
}

template <typename T> int CFThreadPool<T>::GetMaxThreads() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_nMaxThreads;
}

template <typename T> bool CFThreadPool<T>::PauseAll()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (const WaitingKey& key : m_waiting)
        std::get<2>(key)->m_bPaused = true;
    for (auto& [index, job] : m_running) {
        job->m_bPaused = true;
        if (job->m_JobParam)
            job->m_JobParam->Pause();
    }
    return true;
}

template <typename T> bool CFThreadPool<T>::ResumeAll()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (const WaitingKey& key : m_waiting)
            std::get<2>(key)->m_bPaused = false;
        for (auto& [index, job] : m_running) {
            if (job->m_JobParam)
                job->m_JobParam->Resume();
            job->m_bPaused = false;
        }
    }
    m_jobsChanged.notify_all();
    return true;
}

template <typename T> bool CFThreadPool<T>::WaitToContinue(CFJobBase<T>& job)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_jobsChanged.wait(guard, [&] { return m_bStop || !job.m_bPaused; });
    return !m_bStop;
}

template <typename T> T CFThreadPool<T>::TakeJobParam(CFJobBase<T>& job)
{
    std::lock_guard<std::mutex> guard(m_lock);
    T param = job.m_JobParam;
    job.m_JobParam = T{};
    return param;
}

template <typename T> void CFThreadPool<T>::Worker()
{
    WorkerLoop();
    m_nLiveThreads.fetch_sub(1, std::memory_order_release);
}

template <typename T> void CFThreadPool<T>::WorkerLoop()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_jobsChanged.wait(guard, [this] { return m_bStop || !m_waiting.empty(); });
        if (m_bStop)
            return;
        CFJobBase<T>* job = std::get<2>(*m_waiting.begin());
        m_waiting.erase(m_waiting.begin());
        m_running.emplace(job->m_nJobIndex, job);
        ++m_nBusyThreads;
        guard.unlock();
        m_slotFreed.notify_one();
        m_countsChanged.notify_all();

        // A paused job waits before it runs; it runs whatever ended the wait, and sees the stop itself.
        WaitToContinue(*job);
        job->Run();
        guard.lock();
        m_running.erase(job->m_nJobIndex);
        guard.unlock();
        m_countsChanged.notify_all();
        job->Dispose();
        guard.lock();
        --m_nBusyThreads;
        // The load went down: this worker goes, and a later job makes a new one.
        if (m_waiting.empty() && !m_bStop) {
            --m_nThreads;
            return;
        }
    }
}

} // namespace FTL
