// Change bursts to refreshes (RefreshBurst.h).
#include "app/RefreshBurst.h"

// One optional start time holds the whole state: OnChange sets it, and OnWake clears it once the
// window has passed. With 1500 ms, a change at 0 and another at 1600 give one refresh, and the
// second opens no new burst.
bool CRefreshBurst::OnChange(Clock::time_point now)
{
    if (!m_start) {
        m_start = now;
        return false;
    }
    return OnWake(now);
}

bool CRefreshBurst::OnWake(Clock::time_point now)
{
    if (!m_start || now - *m_start < m_window)
        return false;
    m_start.reset();
    return true;
}

std::optional<CRefreshBurst::Clock::time_point> CRefreshBurst::Deadline() const
{
    if (!m_start)
        return std::nullopt;
    return *m_start + m_window;
}
