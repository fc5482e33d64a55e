// The finished flag of the task running on the runner thread: set from any thread (the task's code, an
// SDK callback on the service library's threads), it wakes the runner at once, so a task that takes a
// millisecond does not hold the runner for a whole poll.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class CRunFlag
{
public:
    bool load(std::memory_order order = std::memory_order_seq_cst) const { return m_value.load(order); }
    // A setter writes its records first and stores true last (release); the waiter reads them after it
    // saw the flag (acquire).
    void store(bool value, std::memory_order order = std::memory_order_seq_cst);
    // Waits until the flag is set or `until` has come; whether it is set (read with acquire order).
    bool WaitUntil(std::chrono::steady_clock::time_point until);

private:
    std::atomic<bool> m_value{false};
    std::mutex m_lock;
    std::condition_variable m_set;
};
