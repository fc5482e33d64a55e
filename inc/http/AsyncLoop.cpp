// The multi thread and completion threads of the transport (see AsyncLoop.h).
#include "inc/http/AsyncLoop.h"

#include "service/Log.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Carries out HTTP jobs on one thread that drives a curl multi handle and on worker threads that
// run the completions. Submit gives a job to the shared map, which owns it, and queues it; the
// multi thread performs the transfer and passes the job with its result code to a worker. The
// worker calls OnDone and then either queues the job again or destroys it. The first Submit starts
// the threads, and Stop joins them, after which a later Submit starts a new set.
constexpr int kPollMs = 1000;

// Set by the multi thread and the workers. Stop tests it because Halt joins those threads, and a
// thread cannot join itself.
thread_local bool t_onLoopThread = false;

struct CLoopState
{
    // A loop still running when the process ends (no ShutDown) is stopped here: its threads must not
    // outlive the objects they use.
    ~CLoopState() { Halt(); }

    // Stops and joins the threads, then frees the jobs and the multi handle; once only.
    void Halt()
    {
        // Not joinable means that the threads were never started or that an earlier Halt has
        // finished.
        if (!m_loop.joinable())
            return;
        {
            std::lock_guard lock(m_lockAsyncHttp);
            // Changed under the lock so that a worker between testing its condition and going to
            // sleep cannot miss the notification.
            m_stopping = true;
        }
        m_doneCv.notify_all();
        // Ends curl_multi_poll early; otherwise the join could wait for the rest of kPollMs.
        curl_multi_wakeup(m_multi);
        m_loop.join();
        for (std::thread& worker : m_workers)
            worker.join();
        // No thread touches the jobs any more: free them (their handles are out of the multi handle).
        m_mapHttp.clear();
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
    }

    std::mutex m_lockAsyncHttp; // guards everything below but the threads
    // The owner of each job. The two queues below hold plain pointers into it, so an entry may be
    // erased only when neither queue nor the multi handle still uses the job.
    std::map<CAsyncJob*, std::unique_ptr<CAsyncJob>> m_mapHttp;
    std::deque<CAsyncJob*> m_toAdd;
    std::deque<std::pair<CAsyncJob*, int>> m_done;
    std::condition_variable m_doneCv;
    bool m_stopping = false;
    CURLM* m_multi = nullptr;
    std::thread m_loop;
    std::vector<std::thread> m_workers;
};

std::mutex g_startLock;              // guards g_state
std::shared_ptr<CLoopState> g_state; // the running loop; a stopping one until its threads ended
std::mutex g_stopLock;               // one Stop at a time

void RunMulti(CLoopState& state)
{
    t_onLoopThread = true;
    // Handles now attached to the multi handle, kept so that a stop can detach them. Only this
    // thread uses it, so it needs no lock.
    std::vector<CAsyncJob*> inMulti;
    for (;;) {
        std::deque<CAsyncJob*> adds;
        {
            std::lock_guard lock(state.m_lockAsyncHttp);
            if (state.m_stopping)
                break;
            // Taking the whole queue at once lets the curl calls below run without the lock.
            adds.swap(state.m_toAdd);
        }
        for (CAsyncJob* job : adds) {
            CURL* curl = job->Request().Handle();
            // Leads from a finished easy handle back to its job further down.
            curl_easy_setopt(curl, CURLOPT_PRIVATE, job);
            if (curl_multi_add_handle(state.m_multi, curl) != CURLM_OK) {
                std::lock_guard lock(state.m_lockAsyncHttp);
                // A handle that cannot be added still goes to a worker, so the job gets its OnDone
                // and is released like the others.
                state.m_done.emplace_back(job, CURLE_FAILED_INIT);
                state.m_doneCv.notify_one();
                continue;
            }
            inMulti.push_back(job);
        }
        int running = 0;
        curl_multi_perform(state.m_multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(state.m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CAsyncJob* job = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&job));
            // Copied first, because the message is no longer valid once its handle is removed.
            const int code = message->data.result;
            // Detached before a worker sees the job, so OnDone can work with the handle and a
            // repeat can add it again.
            curl_multi_remove_handle(state.m_multi, message->easy_handle);
            std::erase(inMulti, job);
            std::lock_guard lock(state.m_lockAsyncHttp);
            state.m_done.emplace_back(job, code);
            state.m_doneCv.notify_one();
        }
        curl_multi_poll(state.m_multi, nullptr, 0, kPollMs, nullptr);
    }
    // Transfers cut off by a stop are only detached: their OnDone is not called, and Halt frees
    // the jobs.
    for (CAsyncJob* job : inMulti)
        curl_multi_remove_handle(state.m_multi, job->Request().Handle());
}

void RunCompletions(CLoopState& state)
{
    t_onLoopThread = true;
    for (;;) {
        std::pair<CAsyncJob*, int> next;
        {
            std::unique_lock lock(state.m_lockAsyncHttp);
            state.m_doneCv.wait(lock, [&] { return state.m_stopping || !state.m_done.empty(); });
            // Stopping takes precedence over finished jobs still in m_done; those are freed
            // without a completion.
            if (state.m_stopping)
                return;
            next = state.m_done.front();
            state.m_done.pop_front();
        }
        CAsyncJob* job = next.first;
        // Cleared before OnDone, so only a request made for this round leads to another send.
        job->ClearSendAgain();
        // An exception leaving a thread function would end the process. Caught here, it also lets
        // the job reach the requeue or release below.
        try {
            job->OnDone(next.second);
        } catch (const std::exception& e) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAsyncLoop::RunCompletions",
                                  "Execption Error [%s]", e.what());
        } catch (...) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAsyncLoop::RunCompletions",
                                  "Execption Error [unknown]");
        }
        // Declared outside the locked block, so the job is destroyed after the lock is released.
        std::unique_ptr<CAsyncJob> finished;
        {
            std::lock_guard lock(state.m_lockAsyncHttp);
            if (job->WantsSendAgain() && !state.m_stopping) {
                state.m_toAdd.push_back(job);
            } else {
                auto it = state.m_mapHttp.find(job);
                finished = std::move(it->second);
                state.m_mapHttp.erase(it);
            }
        }
        if (!finished)
            curl_multi_wakeup(state.m_multi);
    }
}

std::shared_ptr<CLoopState> Running()
{
    std::lock_guard start(g_startLock);
    // This may be a loop that is already stopping, so Submit has to test m_stopping under the
    // loop's own lock.
    if (g_state != nullptr)
        return g_state;
    auto state = std::make_shared<CLoopState>();
    state->m_multi = curl_multi_init();
    if (state->m_multi == nullptr)
        return nullptr;
    curl_multi_setopt(state->m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, CAsyncLoop::kConnectionsPerHost);
    state->m_loop = std::thread(RunMulti, std::ref(*state));
    for (int i = 0; i < CAsyncLoop::kWorkers; ++i)
        state->m_workers.emplace_back(RunCompletions, std::ref(*state));
    g_state = state;
    return state;
}

} // namespace

// On -1 the caller still owns the job; on 0 the pointer is empty, and the job may already have
// been completed and destroyed on a worker.
int CAsyncLoop::Submit(std::unique_ptr<CAsyncJob>& job)
{
    if (!job || job->Request().Handle() == nullptr)
        return -1;
    const std::shared_ptr<CLoopState> state = Running();
    if (state == nullptr)
        return -1;
    CAsyncJob* raw = job.get();
    {
        std::lock_guard lock(state->m_lockAsyncHttp);
        if (state->m_stopping)
            return -1; // the transport is shutting down
        state->m_mapHttp.emplace(raw, std::move(job));
        state->m_toAdd.push_back(raw);
    }
    curl_multi_wakeup(state->m_multi);
    return 0;
}

void CAsyncLoop::Stop()
{
    if (t_onLoopThread) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CAsyncLoop::Stop",
                              "ShutDown from a transport thread ignored");
        return;
    }
    std::lock_guard stop(g_stopLock);
    std::shared_ptr<CLoopState> state;
    {
        // g_startLock is released before Halt joins the threads. A completion that calls Submit or
        // LiveJobs needs that lock, and holding it here would deadlock the join.
        std::lock_guard start(g_startLock);
        state = g_state;
    }
    if (state == nullptr)
        return;
    state->Halt();
    std::lock_guard start(g_startLock);
    // Cleared only after the threads have ended, so no second loop starts beside the old one.
    g_state = nullptr;
}

size_t CAsyncLoop::LiveJobs()
{
    std::shared_ptr<CLoopState> state;
    {
        std::lock_guard start(g_startLock);
        state = g_state;
    }
    if (state == nullptr)
        return 0;
    std::lock_guard lock(state->m_lockAsyncHttp);
    // Counts jobs that are queued, in transfer or in their completion, as an entry leaves the map
    // only after OnDone.
    return state->m_mapHttp.size();
}

bool CAsyncLoop::OnLoopThread()
{
    return t_onLoopThread;
}
