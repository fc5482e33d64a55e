// The BOSH clients' back-off on the clock it describes: against a service that refuses every sign-in, a
// client (100 ms doubling, capped at 5 minutes) asks for at most 10 sessions in the first minute and
// for fewer in every later minute, and a session that works starts the doubling over.
#include "engine/PushBackoff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Sessions asked for in each minute of a run of that many minutes, every session refused at once: one
// at the start, the next after each pause.
std::vector<int> SessionsPerMinute(CPushBackoff& backoff, int minutes)
{
    std::vector<int> perMinute(static_cast<size_t>(minutes), 0);
    for (int64_t at = 0; at < int64_t{minutes} * 60000; at += backoff.NextPauseMs())
        ++perMinute[static_cast<size_t>(at / 60000)];
    return perMinute;
}

TEST(PushBackoff, ARefusingServiceIsAskedTenTimesInTheFirstMinuteAndLessLater)
{
    CPushBackoff backoff(100, 5 * 60 * 1000);
    const std::vector<int> perMinute = SessionsPerMinute(backoff, 60);
    EXPECT_LE(perMinute[0], 10);
    for (size_t minute = 1; minute < perMinute.size(); ++minute)
        EXPECT_LT(perMinute[minute], perMinute[0]) << "minute " << minute;
    // At the cap: one session in five minutes, no more.
    int lastQuarter = 0;
    for (size_t minute = 45; minute < 60; ++minute)
        lastQuarter += perMinute[minute];
    EXPECT_EQ(lastQuarter, 3);
}

TEST(PushBackoff, DoublesToTheCapAndStartsOverAfterASessionWorked)
{
    CPushBackoff backoff(100, 1000);
    const int expected[] = {100, 200, 400, 800, 1000, 1000};
    for (const int pause : expected)
        EXPECT_EQ(backoff.NextPauseMs(), pause);
    EXPECT_EQ(backoff.Failures(), 6);
    backoff.Reset();
    EXPECT_EQ(backoff.Failures(), 0);
    EXPECT_EQ(backoff.NextPauseMs(), 100);
    EXPECT_EQ(backoff.NextPauseMs(), 200);
}

} // namespace
