// A window's local endpoint served on the GUI thread (WndEndpoint.h).
#include "skin/WndEndpoint.h"

#include "skin/GuiCalls.h"

#include <condition_variable>
#include <mutex>

// What the endpoint's thread and the GUI thread share; it outlives a Close that leaves calls queued.
struct CWndEndpoint::Shared
{
    Handler handler;
    std::mutex lock;
    std::condition_variable answered;
    // Written under the lock by Close on the GUI thread, which is why the queued call there may
    // read it without the lock.
    bool closing = false;
};

namespace {

struct Call
{
    bool done = false;
    // The sender's answer when Close ends the wait before the handler has replied.
    int result = -1;
};

} // namespace

int CWndEndpoint::Open(const std::string& className, const std::string& title, Handler onGuiThread)
{
    Close();
    auto shared = std::make_shared<Shared>();
    shared->handler = std::move(onGuiThread);
    const int rc = m_endpoint.Open(className, title, [shared](const plat::CopyData& msg) {
        auto call = std::make_shared<Call>();
        CGuiCalls::Post([shared, call, msg] {
            if (shared->closing)
                return;
            // Runs without the lock, so a handler that calls Close does not block on a mutex its
            // own thread holds.
            const int result = shared->handler(msg);
            std::lock_guard<std::mutex> lock(shared->lock);
            call->result = result;
            call->done = true;
            shared->answered.notify_all();
        });
        std::unique_lock<std::mutex> lock(shared->lock);
        shared->answered.wait(lock, [&] { return call->done || shared->closing; });
        return call->result;
    });
    if (rc == 0)
        m_shared = std::move(shared);
    return rc;
}

void CWndEndpoint::Close()
{
    if (m_shared) {
        std::lock_guard<std::mutex> lock(m_shared->lock);
        m_shared->closing = true;
        m_shared->answered.notify_all();
    }
    // The lock is released by now and closing is set, so a waiting endpoint thread can wake and
    // return before the endpoint is closed.
    m_endpoint.Close();
    m_shared.reset();
}
