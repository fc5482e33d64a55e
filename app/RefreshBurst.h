// CRefreshBurst: when a burst of item changes is answered by one refresh of the overlay cache and the
// views. The first change starts a burst; the refresh follows when the window (1500 ms) has passed since
// that first change: at the deadline, or at a further change that comes later than the deadline. A
// burst of changes every 500 ms is so answered about every 1500 ms, not once per change and not only
// once at the end. The caller owns the clock: times are given, never read here.
#pragma once

#include <chrono>
#include <optional>

class CRefreshBurst
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CRefreshBurst(Clock::duration window) : m_window(window) {}

    // A change at `now`; true when the refresh is due now (the burst then ends).
    bool OnChange(Clock::time_point now);
    // Any wake-up at `now`; true when the open burst's deadline has passed (the burst then ends).
    bool OnWake(Clock::time_point now);
    // The open burst's deadline, none while no burst is open.
    std::optional<Clock::time_point> Deadline() const;

private:
    Clock::duration m_window;
    std::optional<Clock::time_point> m_start;
};
