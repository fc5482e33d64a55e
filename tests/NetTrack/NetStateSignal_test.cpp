// The network flag and its attached event: an event is told only of changes, attaching resets it and
// replaces the one before, a closed run's stores are ignored, and a client may detach and drop its
// event while the tracker thread is setting it (run under AddressSanitizer and ThreadSanitizer).
#include "inc/NetTrack/NetStateSignal.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

TEST(NetStateSignal, TellsTheAttachedEventOfChangesOnly)
{
    std::atomic<long> flag{1};
    CNetStateSignal signal(flag);
    const uint64_t run = signal.Open();
    auto event = std::make_shared<plat::Event>(false, false);
    event->Set();
    EXPECT_EQ(signal.Attach(event), 0u);
    EXPECT_FALSE(event->Wait(0)); // attaching resets it

    EXPECT_FALSE(signal.Store(1, run));
    EXPECT_FALSE(event->Wait(0));
    EXPECT_TRUE(signal.Store(0, run));
    EXPECT_EQ(signal.Load(), 0);
    EXPECT_TRUE(event->Wait(0));

    // Another event replaces the first; a null one only detaches.
    auto second = std::make_shared<plat::Event>(false, false);
    signal.Attach(second);
    EXPECT_TRUE(signal.Store(1, run));
    EXPECT_TRUE(second->Wait(0));
    EXPECT_FALSE(event->Wait(0));
    EXPECT_EQ(signal.Attach(nullptr), 0u);
    EXPECT_TRUE(signal.Store(0, run));
    EXPECT_FALSE(second->Wait(0));
}

TEST(NetStateSignal, AClosedRunCannotChangeTheFlag)
{
    std::atomic<long> flag{1};
    CNetStateSignal signal(flag);
    auto event = std::make_shared<plat::Event>(false, false);
    signal.Attach(event);
    const uint64_t first = signal.Open();
    ASSERT_TRUE(signal.Store(0, first));
    ASSERT_TRUE(event->Wait(0));

    signal.Close();
    EXPECT_EQ(flag, 1);
    EXPECT_FALSE(event->Wait(0)); // the shut-down's reset is not a change clients are told of
    EXPECT_FALSE(signal.Store(0, first));
    EXPECT_EQ(flag, 1);

    const uint64_t second = signal.Open();
    EXPECT_FALSE(signal.Store(0, first));
    EXPECT_TRUE(signal.Store(0, second));
    EXPECT_EQ(flag, 0);
}

TEST(NetStateSignal, DetachingWhileTheTrackerSetsTheEventIsSafe)
{
    std::atomic<long> flag{1};
    CNetStateSignal signal(flag);
    const uint64_t run = signal.Open();
    std::atomic<bool> done{false};
    std::thread tracker([&] {
        for (int i = 0; i < 20000; ++i)
            signal.Store(i % 2, run);
        done = true;
    });
    // The client's only reference ends right after each detach.
    int rounds = 0;
    while (!done || rounds < 100) {
        auto event = std::make_shared<plat::Event>(false, false);
        signal.Attach(event);
        signal.DeAttach();
        ++rounds;
    }
    tracker.join();
    EXPECT_GE(rounds, 100);
}

} // namespace
