// An in-process event with the two reset kinds the callers use: manual reset stays signalled until
// Reset, auto reset releases one waiter and clears itself.
#pragma once

#include <condition_variable>
#include <mutex>

namespace plat {

class Event
{
public:
    static constexpr int kInfinite = -1;

    explicit Event(bool manualReset = true, bool initialState = false)
        : m_manual(manualReset), m_signalled(initialState)
    {
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // True when signalled within timeoutMs (kInfinite: waits for ever; 0: only looks).
    bool Wait(int timeoutMs = kInfinite);
    bool IsSet() const;

private:
    const bool m_manual;
    mutable std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_signalled;
};

} // namespace plat
