// The engine's worker thread: a callback loop with stop, suspend and resume.
#include "engine/WorkThread.h"

#include "engine/PooledEvent.h"

#include <atomic>
#include <system_error>

struct CWorkThread::State
{
    State(WorkProc p, void* data) : proc(p), userData(data) {}

    CPooledEvent done;   // set when the thread leaves its loop
    CPooledEvent resume; // a held thread waits for it
    std::atomic<bool> stop{false};
    std::atomic<bool> suspended{false};
    const WorkProc proc;
    void* const userData;
};

namespace {
// The state of the worker running on this thread, so that Stop and the destructor know when they are
// called from the worker's own callback.
thread_local const void* t_currentState = nullptr;
} // namespace

CWorkThread::CWorkThread(WorkProc proc, void* userData) : m_state(std::make_shared<State>(proc, userData))
{
    try {
        m_thread = std::thread(&CWorkThread::ThreadProc, m_state);
        m_bStarted = true;
    } catch (const std::system_error&) {
        m_state->stop = true;
        m_state->done->Set();
    }
}

CWorkThread::~CWorkThread()
{
    if (!m_thread.joinable())
        return;
    if (OnOwnThread()) {
        Stop();
        m_thread.detach();
        return;
    }
    Stop();
    m_thread.join();
}

bool CWorkThread::OnOwnThread() const
{
    return t_currentState == m_state.get();
}

bool CWorkThread::IsDone() const
{
    return m_state->done->IsSet();
}

bool CWorkThread::WaitDone(int timeoutMs) const
{
    return m_state->done->Wait(timeoutMs);
}

void CWorkThread::Stop()
{
    m_state->stop = true;
    m_state->suspended = false;
    m_state->resume->Set();
    if (!OnOwnThread())
        m_state->done->Wait();
}

void CWorkThread::Suspend()
{
    m_state->resume->Reset();
    m_state->suspended = true;
}

void CWorkThread::Resume()
{
    m_state->suspended = false;
    m_state->resume->Set();
}

void CWorkThread::ThreadProc(std::shared_ptr<State> state)
{
    t_currentState = state.get();
    if (state->suspended)
        state->resume->Wait();
    while (!state->stop) {
        if (state->proc(state->userData)) {
            state->stop = true;
            break;
        }
        if (state->suspended)
            state->resume->Wait();
    }
    t_currentState = nullptr;
    state->done->Set();
}
