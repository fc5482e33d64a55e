// CTimer: the engine's one-shot timer that calls a client once per interval until the client says it
// is done; the version download task polls its transfer with it. One timer serves the whole engine, so
// one client at a time. The calls come on the timer's own thread.
#pragma once

#include "platform/core/Timer.h"

#include <mutex>

// The client's side of the timer.
class ITimerNotify
{
public:
    // Not 0: the client is done and the timer stops.
    virtual int TimerNotify(void* context) = 0;
    // Called once after the call that said done.
    virtual void TimerFinishNotify() = 0;

protected:
    ~ITimerNotify() = default;
};

class CTimer
{
public:
    static constexpr int kDefaultIntervalMs = 1000;

    explicit CTimer(int intervalMs = kDefaultIntervalMs) : m_intervalMs(intervalMs) {}
    // Stops the timer; a call under way finishes first.
    ~CTimer() { m_timer.Stop(); }
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // The engine's timer.
    static CTimer& Instance();

    void SetClient(ITimerNotify* client, void* context);
    // Cancels a running timer and starts it afresh: the first call one interval from now. 0.
    int StartTimer();
    // Stops the timer without calling the client.
    void StopTimer() { m_timer.Stop(); }

private:
    void OnTimer();

    const int m_intervalMs;
    plat::Timer m_timer;
    std::mutex m_lock; // the client and its context
    ITimerNotify* m_pClient = nullptr;
    void* m_pContext = nullptr;
};
