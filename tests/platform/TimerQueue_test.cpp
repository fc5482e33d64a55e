// The timer queue and the serial queue: order of runs, setting a timer again, cancelling and removing
// a timer from its own function, and a queue that refuses work once stopped. Where a test must show that
// something did not run, a later timer of the same queue is the witness: the queue runs timers in the
// order they fall due, so once the witness ran, an earlier run would have happened.
#include "platform/core/Event.h"
#include "platform/core/SerialQueue.h"
#include "platform/core/TimerQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kLongWaitMs = 30000; // only a broken queue takes this long

TEST(TimerQueue, RunsTimersInDueOrderAndPeriodically)
{
    plat::TimerQueue queue;
    std::mutex lock;
    std::vector<char> order;
    plat::Event done;
    std::atomic<int> ticks{0};
    const auto late = queue.Add([&] {
        std::lock_guard guard(lock);
        order.push_back('L');
        done.Set();
    });
    const auto early = queue.Add([&] {
        std::lock_guard guard(lock);
        order.push_back('E');
    });
    const auto periodic = queue.Add([&] { ++ticks; });
    queue.Set(late, 300, 0);
    queue.Set(early, 10, 0);
    queue.Set(periodic, 0, 20);
    ASSERT_TRUE(done.Wait(kLongWaitMs));
    queue.Remove(periodic);
    std::lock_guard guard(lock);
    EXPECT_EQ(order, (std::vector<char>{'E', 'L'}));
    EXPECT_GE(ticks.load(), 2);
}

TEST(TimerQueue, SetAgainPostponesAndCancelFromItsOwnFunctionStopsAPeriodicTimer)
{
    plat::TimerQueue queue;
    std::atomic<int> runs{0};
    plat::TimerQueue::Id periodic = 0;
    periodic = queue.Add([&] {
        ++runs;
        queue.Cancel(periodic);
    });
    std::atomic<bool> postponedRan{false};
    const auto postponed = queue.Add([&] { postponedRan = true; });
    plat::Event witnessed;
    const auto witness = queue.Add([&] { witnessed.Set(); });

    queue.Set(postponed, 50, 0);
    queue.Set(postponed, 60000, 0); // set again: the first due time no longer counts
    queue.Set(periodic, 0, 10);
    queue.Set(witness, 200, 0);
    ASSERT_TRUE(witnessed.Wait(kLongWaitMs));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(postponedRan.load());
}

TEST(TimerQueue, RemoveFromItsOwnFunctionAndFromAnotherThread)
{
    plat::TimerQueue queue;
    plat::Event removed;
    plat::TimerQueue::Id self = 0;
    self = queue.Add([&] {
        queue.Remove(self); // must not wait for itself
        removed.Set();
    });
    queue.Set(self, 0, 5);
    ASSERT_TRUE(removed.Wait(kLongWaitMs));

    plat::Event entered;
    plat::Event release;
    std::atomic<bool> finished{false};
    const auto busy = queue.Add([&] {
        entered.Set();
        release.Wait(kLongWaitMs);
        finished = true;
    });
    queue.Set(busy, 0, 0);
    ASSERT_TRUE(entered.Wait(kLongWaitMs));
    std::atomic<bool> finishedFirst{false};
    std::thread remover([&] {
        queue.Remove(busy); // returns only once the run under way has ended
        finishedFirst = finished.load();
    });
    release.Set();
    remover.join();
    EXPECT_TRUE(finishedFirst.load());
}

TEST(SerialQueue, RunsInOrderAndRefusesWorkOnceStopped)
{
    std::vector<int> seen;
    plat::Event last;
    plat::SerialQueue queue;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(queue.Post([&seen, i] { seen.push_back(i); }));
    ASSERT_TRUE(queue.Post([&] { last.Set(); }));
    ASSERT_TRUE(last.Wait(kLongWaitMs));
    queue.Stop();
    EXPECT_FALSE(queue.Post([] {}));
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

} // namespace
