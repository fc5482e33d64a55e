// SideBarSyncState: what the task-list window tells the virtual drive's side bar about syncing (state,
// count, speed text, the sync folders joined by ";"), and CSideBarQueue, the hand-over from the window
// to the side-bar notifier, which passes each record on to the application (SetSideBarSyncIconState)
// away from the GUI thread. The window pushes; the notifier takes. Any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

struct SideBarSyncState
{
    int nState = 0;
    int nCount = 0;
    std::string strSpeed;
    std::string strDirs;

    bool operator==(const SideBarSyncState&) const = default;
};

class CSideBarQueue
{
public:
    void Push(SideBarSyncState state)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(std::move(state));
        }
        m_wake.notify_one();
    }

    // The oldest record, or none when the queue is empty.
    std::optional<SideBarSyncState> TryTake()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_queue.empty())
            return std::nullopt;
        SideBarSyncState state = std::move(m_queue.front());
        m_queue.pop_front();
        return state;
    }

    // Waits for a record; none once Close was called and the queue is empty.
    std::optional<SideBarSyncState> Take()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_bClosed || !m_queue.empty(); });
        if (m_queue.empty())
            return std::nullopt;
        SideBarSyncState state = std::move(m_queue.front());
        m_queue.pop_front();
        return state;
    }

    void Close()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bClosed = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<SideBarSyncState> m_queue;
    bool m_bClosed = false;
};
