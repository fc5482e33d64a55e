// The sync-disk view's monitor: every 500 ms it asks whether the program still holds its state-file
// lock ("EVENT_OF_SYNCDIR_CONFIG_NAME"); when the lock was held at the previous look and is gone now,
// every host window is asked once to reread (CShellViews::SettingChanged), so the overlays of a program
// that went away disappear. A program that never took the lock, or still holds it, causes nothing.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CSyncDiskMonitor
{
public:
    static constexpr int kPeriodMs = 500;

    // broadcast: what a disappearance sends (null: CShellViews::SettingChanged).
    explicit CSyncDiskMonitor(std::string lockName, std::function<void()> broadcast = nullptr);
    // Stops and joins the thread.
    ~CSyncDiskMonitor();
    CSyncDiskMonitor(const CSyncDiskMonitor&) = delete;
    CSyncDiskMonitor& operator=(const CSyncDiskMonitor&) = delete;

    void Start();
    void Stop();
    // Waits until the thread has looked at least `looks` times in all (for tests: no sleeping).
    void WaitForLooks(int looks);
    int Broadcasts() const;

private:
    void Run();

    std::string m_lockName;
    std::function<void()> m_broadcast;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_run = false;
    int m_looks = 0;
    int m_broadcasts = 0;
    std::thread m_thread;
};
