// The runner's finished flag: a set from another thread wakes a waiter whose deadline is far off, with
// what the setter wrote before it visible; a clear flag lets the wait end at its deadline.
#include "engine/Task/RunFlag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

TEST(RunFlag, ASetFromAnotherThreadWakesTheWaiterWithTheSettersRecords)
{
    for (int round = 0; round < 200; ++round) {
        CRunFlag flag;
        int record = 0;
        std::thread setter([&] {
            record = round + 1;
            flag.store(true, std::memory_order_release);
        });
        // Far beyond any run of this test: only the set ends the wait.
        EXPECT_TRUE(flag.WaitUntil(Clock::now() + std::chrono::minutes(5)));
        EXPECT_EQ(record, round + 1);
        setter.join();
    }
}

TEST(RunFlag, AClearFlagEndsTheWaitAtItsDeadlineAndAClearedOneWaitsAgain)
{
    CRunFlag flag;
    EXPECT_FALSE(flag.WaitUntil(Clock::now()));
    flag.store(true);
    EXPECT_TRUE(flag.WaitUntil(Clock::now()));
    EXPECT_TRUE(flag.load());
    flag.store(false);
    EXPECT_FALSE(flag.WaitUntil(Clock::now() + std::chrono::milliseconds(1)));
    EXPECT_FALSE(flag.load(std::memory_order_acquire));
}

} // namespace
