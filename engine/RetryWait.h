// CRetryWait: where a task whose try failed waits before it goes back to the task queue. The pause
// doubles with each failure of the task, from the first pause (RETRY_PAUSE_MS, 1 s) up to the periodic
// listing's interval (REMOTE_SCAN_INTERVAL, 600 s), so that tries outlast an outage instead of being
// spent within a second. A task held for the network (or for a service that did not answer) goes back at
// once when the service answers again (a task that talks to the cloud ends well) or the network tracker
// sees the network come back.
//
// The held tasks are its own until they go back; a stop of the runner destroys them (their rows stay
// in T_TASK and are loaded at the next start), and so does the unbinding of their folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CTask;

class CRetryWait
{
public:
    static CRetryWait& Instance();

    CRetryWait() = default;
    ~CRetryWait() { Clear(); }
    CRetryWait(const CRetryWait&) = delete;
    CRetryWait& operator=(const CRetryWait&) = delete;

    // Holds the task for the pause of its failures-th failure in a row (1 for the first), then puts it
    // into the task queue (destroying it when the queue refuses it). reason: the try's failure reason.
    void Hold(CTask* task, int failures, int reason);
    // The service answers again: the tasks held for the network go back now.
    void ServiceAnswered();
    // Destroys the held tasks and ends the waiting thread (the runner stops).
    void Clear();
    // Destroys the held tasks of the bound folder remoteId (REL_DIR beginning with "/" + remoteId + "/").
    void RemoveTasksByRemoteId(const std::string& remoteId);
    size_t HeldCount() const;

    // The pause before the try after the failures-th failure: first * 2^(failures-1), at most longest.
    static std::chrono::milliseconds PauseFor(int failures, std::chrono::milliseconds first,
                                              std::chrono::milliseconds longest);

private:
    struct Held
    {
        CTask* task;
        bool network;
    };
    void Loop();
    void WakeNetworkHeld(); // under m_lock

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::multimap<std::chrono::steady_clock::time_point, Held> m_held;
    std::thread m_thread;
    bool m_stop = false;
    bool m_netDown = false; // the loop's own
};
