// The engine's client timer (Timer.h).
#include "engine/Timer.h"

CTimer& CTimer::Instance()
{
    static CTimer* const timer = new CTimer();
    return *timer;
}

void CTimer::SetClient(ITimerNotify* client, void* context)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pClient = client;
    m_pContext = context;
}

int CTimer::StartTimer()
{
    // Armed again after every call that is not the last: a periodic timer that stops at "done".
    m_timer.Start(m_intervalMs, m_intervalMs, [this] { OnTimer(); });
    return 0;
}

void CTimer::OnTimer()
{
    ITimerNotify* client = nullptr;
    void* context = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        client = m_pClient;
        context = m_pContext;
    }
    if (!client || client->TimerNotify(context) == 0)
        return;
    m_timer.Stop();
    client->TimerFinishNotify();
}
