// The sync-disk view's monitor (SyncDiskMonitor.h).
#include "SyncDiskMonitor.h"

#include "Logger/FuncTrace.h"
#include "app/ShellViews.h"
#include "platform/core/NamedMutex.h"

#include <chrono>

// Polls a named lock from one background thread and fires a callback when the lock goes from held
// to free between two looks. One mutex covers the run flag and both counters, and one condition
// variable wakes the sleeping thread as well as callers waiting for looks. After Stop has joined
// the thread, Start can run it again, and the counters carry on.
CSyncDiskMonitor::CSyncDiskMonitor(std::string lockName, std::function<void()> broadcast)
    : m_lockName(std::move(lockName)), m_broadcast(std::move(broadcast))
{
    if (!m_broadcast)
        m_broadcast = [] { CShellViews::SettingChanged(); };
}

CSyncDiskMonitor::~CSyncDiskMonitor()
{
    Stop();
}

void CSyncDiskMonitor::Start()
{
    std::lock_guard lock(m_lock);
    if (m_thread.joinable())
        return;
    m_run = true;
    m_thread = std::thread(&CSyncDiskMonitor::Run, this);
}

void CSyncDiskMonitor::Stop()
{
    {
        std::lock_guard lock(m_lock);
        m_run = false;
    }
    m_changed.notify_all();
    // A Stop made from inside the callback runs on the monitor's own thread, which cannot join
    // itself.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CSyncDiskMonitor::WaitForLooks(int looks)
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [&] { return m_looks >= looks || (!m_run && !m_thread.joinable()); });
}

int CSyncDiskMonitor::Broadcasts() const
{
    std::lock_guard lock(m_lock);
    return m_broadcasts;
}

void CSyncDiskMonitor::Run()
{
    XLOG_FUNC_TRACE("CIVDShellView2::ThreadOfMonitorNimbra");
    bool heldBefore = false;
    std::unique_lock lock(m_lock);
    while (m_run) {
        // The look and the callback run unlocked, so the callback can call Broadcasts without a
        // deadlock.
        lock.unlock();
        const bool held = plat::NamedMutex::IsHeld(m_lockName);
        const bool gone = heldBefore && !held;
        heldBefore = held;
        if (gone)
            m_broadcast(); // once per disappearance
        lock.lock();
        if (gone)
            ++m_broadcasts;
        ++m_looks;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [this] { return !m_run; });
    }
}
