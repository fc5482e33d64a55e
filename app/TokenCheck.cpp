// The token upkeep's thread (TokenCheck.h).
#include "app/TokenCheck.h"

#include "app/TrayEvents.h"

#include "platform/misc/TextLog.h"

using misc::LOG_INFO;

namespace {

uint64_t TokenClockMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

CTokenCheck::CTokenCheck() : m_clock(&TokenClockMs) {}

CTokenCheck::~CTokenCheck()
{
    Stop();
}

// Half the lifetime less five minutes, but at least kMinRefreshSecs: 7200 s gives 3300, while 0
// gives -300 and is raised to 60. The interval counts from this call, so each new token must be
// reported here.
void CTokenCheck::SetExpireTime(int64_t expireSecs)
{
    const int64_t secs = expireSecs / 2 - 300;
    m_nRefreshSecs = static_cast<int>(secs < kMinRefreshSecs ? kMinRefreshSecs : secs);
    m_tokenTick = Now();
}

bool CTokenCheck::IsDue() const
{
    const uint64_t elapsed = Now() - m_tokenTick.load();
    // With 3300 s a refresh is due after more than 3298000 ms. Before the first SetExpireTime the
    // seconds are 0, the unsigned subtraction wraps to a huge value, and nothing is due.
    return elapsed > static_cast<uint64_t>(m_nRefreshSecs.load()) * 1000 - 2000;
}

bool CTokenCheck::Begin()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    if (m_bRunning)
        return false;
    // A thread that ended by itself is gathered before the next one starts.
    if (m_thread.joinable())
        m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bStop = false;
    }
    // Set before the thread exists; set afterwards, it could overwrite the false that a quickly
    // ending Run stores.
    m_bRunning = true;
    m_thread = std::thread(&CTokenCheck::Run, this);
    return true;
}

void CTokenCheck::Stop()
{
    std::lock_guard<std::mutex> life(m_lifeLock);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Changed under m_lock, so that Wait cannot test the flag, miss the wake-up and sleep a
        // whole period.
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CTokenCheck::Wait()
{
    std::unique_lock<std::mutex> lock(m_lock);
    return !m_wake.wait_for(lock, m_period, [this] { return m_bStop; });
}

void CTokenCheck::Run()
{
    TANSY_LOG(LOG_INFO, "TokenCheck In!");
    for (;;) {
        if (IsDue()) {
            int result = m_refresh();
            if (result > 0) {
                TANSY_LOG(LOG_INFO, "TokenCheck Nimbra Closed 1.");
                if (result == kServiceClosed) {
                    m_post(TRAY_EVENT_SERVICE_CLOSED);
                    break;
                }
                // Any other positive code, an expired token included, gets a second try one period
                // later; only that answer can post the expiry.
                if (!Wait())
                    break;
                result = m_refresh();
                if (result == kTokenExpiredA || result == kTokenExpiredB) {
                    TANSY_LOG(LOG_INFO, "TokenCheck Token OverTime, iRet:%d", result);
                    m_post(TRAY_EVENT_LOGIN_EXPIRED);
                    break;
                }
                if (result == kServiceClosed) {
                    TANSY_LOG(LOG_INFO, "TokenCheck Nimbra Closed 2.");
                    m_post(TRAY_EVENT_SERVICE_CLOSED);
                    break;
                }
            }
        }
        if (!Wait())
            break;
    }
    // The ended thread stays joinable until Begin or Stop gathers it.
    m_bRunning = false;
    TANSY_LOG(LOG_INFO, "TokenCheck Out!");
}
