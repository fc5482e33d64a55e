// Failed tasks waiting for their next try (RetryWait.h).
#include "engine/RetryWait.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/EngineScans.h"
#include "engine/TaskFailDetail.h"
#include "engine/TaskQueue.h"
#include "engine/Task/Task.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Keeps failed tasks in a map sorted by due time and returns them to the task queue from its own
// thread. Hold adds a task and starts the thread if none runs; Loop pushes what is due, then
// sleeps until the next due time or network check. ServiceAnswered, or a network that comes back,
// makes the network's tasks due at once. m_lock guards the map, the thread handle and the stop
// flag, while tasks are pushed and deleted outside it.
constexpr auto kDefaultFirstPause = std::chrono::milliseconds(1000);
// How often the network tracker's state is looked at while tasks are held.
constexpr auto kNetCheck = std::chrono::seconds(1);

// Read afresh for every hold, so a changed setting applies to the next failure. A missing,
// unreadable, zero or negative value gives the default.
std::chrono::milliseconds FirstPause()
{
    tagNameValueRow row;
    row.strName = RETRY_PAUSE_MS;
    CUserDB* const db = OpenUserDB();
    const long ms = db && db->SelectConfigTable(row) ? std::strtol(row.strValue.c_str(), nullptr, 10) : 0;
    return ms > 0 ? std::chrono::milliseconds(ms) : kDefaultFirstPause;
}

void Requeue(CTask* task)
{
    if (!CTaskQueue::GetInstance()->PushTask(task))
        delete task;
}

} // namespace

CRetryWait& CRetryWait::Instance()
{
    // Never destroyed, so no destructor ends the thread at exit; that takes a call of Clear.
    static CRetryWait* const wait = new CRetryWait();
    return *wait;
}

std::chrono::milliseconds CRetryWait::PauseFor(int failures, std::chrono::milliseconds first,
                                               std::chrono::milliseconds longest)
{
    std::chrono::milliseconds pause = first;
    // Stopping at the longest pause keeps a large count from overflowing. With 1 s and 600 s,
    // failure 4 waits 8 s, failure 10 waits 512 s and failure 11 is cut from 1024 s to 600 s.
    for (int i = 1; i < failures && pause < longest; ++i)
        pause *= 2;
    return std::min(pause, longest);
}

void CRetryWait::Hold(CTask* task, int failures, int reason)
{
    const std::chrono::milliseconds longest = std::chrono::seconds(CEngineScans::RemoteScanInterval());
    const std::chrono::milliseconds pause = PauseFor(failures, std::min(FirstPause(), longest), longest);
    const tagTaskTableRow row = task->GetTaskRow();
    // Logged before the task enters the map: from then on another thread may push or delete it.
    TANSY_SYNC_LOG(misc::LOG_INFO, "Task tried again in %lld ms (failure %d, reason %d): %s",
                   static_cast<long long>(pause.count()), failures, reason, row.REL_DIR.c_str());
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_held.emplace(std::chrono::steady_clock::now() + pause,
                       Held{task, reason == TFR_NETWORK || reason == TFR_SYNC_EXCEPTION});
        // Not joinable means no thread was started yet or Clear took it away, so holding works
        // again after a stop.
        if (!m_thread.joinable()) {
            m_stop = false;
            m_thread = std::thread(&CRetryWait::Loop, this);
        }
    }
    m_changed.notify_all();
}

// A map key cannot be changed, so the entries are taken out and put back under the present time.
// Those already due are left alone.
void CRetryWait::WakeNetworkHeld()
{
    const auto now = std::chrono::steady_clock::now();
    std::vector<Held> woken;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->second.network && it->first > now) {
            woken.push_back(it->second);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    for (const Held& held : woken)
        m_held.emplace(now, held);
}

void CRetryWait::ServiceAnswered()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_held.empty())
            return;
        WakeNetworkHeld();
    }
    m_changed.notify_all();
}

void CRetryWait::Loop()
{
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop) {
        const auto now = std::chrono::steady_clock::now();
        std::vector<CTask*> due;
        while (!m_held.empty() && m_held.begin()->first <= now) {
            due.push_back(m_held.begin()->second.task);
            m_held.erase(m_held.begin());
        }
        // Tasks taken out here are in no list, yet Clear does not lose them: it joins this thread,
        // which pushes them first.
        if (!due.empty()) {
            // Pushed without the lock: the queue folds renames into waiting tasks under its own.
            guard.unlock();
            for (CTask* task : due)
                Requeue(task);
            guard.lock();
            continue;
        }
        // The network tracker saw the network come back: what waits for it goes now.
        const bool netDown = InternetTrackCheckNetState() == 0;
        // Only the change from down to up wakes the tasks; while the network simply stays up, they
        // serve their full pause.
        if (m_netDown && !netDown)
            WakeNetworkHeld();
        m_netDown = netDown;
        // Tasks just woken are due already and must not wait for another round.
        if (!m_held.empty() && m_held.begin()->first <= std::chrono::steady_clock::now())
            continue;
        // The tracker is polled, so a sleep lasts at most one second: a task due in 300 ms ends it
        // then, one due in 8 s does not.
        const auto until = m_held.empty() ? now + kNetCheck : std::min(m_held.begin()->first, now + kNetCheck);
        m_changed.wait_until(guard, until);
    }
}

void CRetryWait::Clear()
{
    std::multimap<std::chrono::steady_clock::time_point, Held> held;
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        held.swap(m_held);
        // Taken out under the lock but joined after it, because Loop needs the lock to wake and
        // see m_stop.
        thread.swap(m_thread);
    }
    m_changed.notify_all();
    if (thread.joinable())
        thread.join();
    for (auto& [due, entry] : held)
        delete entry.task;
}

void CRetryWait::RemoveTasksByRemoteId(const std::string& remoteId)
{
    // The closing slash keeps folder "12" from matching tasks of "/123/".
    const std::string prefix = "/" + remoteId + "/";
    std::vector<CTask*> removed;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto it = m_held.begin(); it != m_held.end();) {
            if (it->second.task->GetTaskRow().REL_DIR.starts_with(prefix)) {
                removed.push_back(it->second.task);
                it = m_held.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CTask* task : removed)
        delete task;
}

// Leaves out tasks that Loop has taken out and is just pushing.
size_t CRetryWait::HeldCount() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_held.size();
}
