// Change bursts, on a clock of the test's own: a change every 500 ms for 10 s is answered by a refresh
// about every 1500 ms (not one per change, not only one at the end), a lone change by one refresh at
// its deadline, and no change by none.
#include "app/RefreshBurst.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = CRefreshBurst::Clock;

// Runs the burst logic as the server's loop does: each change wakes it, and so does the deadline.
std::vector<Clock::duration> RefreshTimes(const std::vector<Clock::duration>& changes, Clock::duration until)
{
    const Clock::time_point t0{};
    CRefreshBurst burst(1500ms);
    std::vector<Clock::duration> refreshes;
    size_t next = 0;
    for (;;) {
        const auto deadline = burst.Deadline();
        const bool changeFirst = next < changes.size() && (!deadline || t0 + changes[next] < *deadline);
        if (!changeFirst && !deadline)
            break;
        const Clock::time_point now = changeFirst ? t0 + changes[next] : *deadline;
        if (now - t0 > until)
            break;
        if (burst.OnWake(now))
            refreshes.push_back(now - t0);
        if (changeFirst && burst.OnChange(t0 + changes[next++]))
            refreshes.push_back(now - t0);
    }
    return refreshes;
}

} // namespace

TEST(CRefreshBurst, AChangeEvery500msFor10sRefreshesAboutEvery1500ms)
{
    std::vector<Clock::duration> changes;
    for (auto t = 0ms; t < 10s; t += 500ms)
        changes.push_back(t);
    const auto refreshes = RefreshTimes(changes, 20s);
    const std::vector<Clock::duration> expected{1500ms, 3000ms, 4500ms, 6000ms, 7500ms, 9000ms, 10500ms};
    EXPECT_EQ(refreshes, expected);
}

TEST(CRefreshBurst, ALoneChangeRefreshesOnceAtItsDeadlineAndNoChangeNever)
{
    EXPECT_EQ(RefreshTimes({200ms}, 20s), std::vector<Clock::duration>{1700ms});
    EXPECT_TRUE(RefreshTimes({}, 20s).empty());

    CRefreshBurst burst(1500ms);
    const Clock::time_point t0{};
    EXPECT_FALSE(burst.OnWake(t0 + 10s)) << "a wake-up without a change";
    EXPECT_FALSE(burst.OnChange(t0));
    EXPECT_FALSE(burst.OnWake(t0 + 1499ms));
    EXPECT_TRUE(burst.OnChange(t0 + 2s)) << "a change after the deadline refreshes at once";
    EXPECT_FALSE(burst.Deadline().has_value());
}
