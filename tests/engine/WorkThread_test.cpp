// The worker thread: stop wakes a held worker, a worker ended by its own callback (by reporting done,
// by stopping itself, or by destroying itself) leaves its owner's later calls safe, and recycled events
// come back reset. Run under ThreadSanitizer and AddressSanitizer; the loops give races a chance.
#include "engine/EventPool.h"
#include "engine/WorkThread.h"

#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

constexpr int kLongWaitMs = 30000; // a wait that only ends early when something is broken

// A callback that reports each call and then waits to be let go.
struct Stepper
{
    std::atomic<int> calls{0};
    plat::Event called{false, false};  // auto reset: one per call
    plat::Event proceed{false, false}; // auto reset: lets one call return

    static bool Proc(void* data)
    {
        auto* self = static_cast<Stepper*>(data);
        ++self->calls;
        self->called.Set();
        self->proceed.Wait();
        return false;
    }
};

TEST(WorkThread, StopWakesASuspendedWorkerWithoutAnotherCall)
{
    Stepper stepper;
    CWorkThread worker(&Stepper::Proc, &stepper);
    ASSERT_TRUE(worker.IsStarted());
    ASSERT_TRUE(stepper.called.Wait(kLongWaitMs));
    worker.Suspend();
    stepper.proceed.Set(); // the call under way finishes; the worker then holds
    worker.Stop();
    EXPECT_TRUE(worker.IsDone());
    EXPECT_EQ(stepper.calls, 1);
}

TEST(WorkThread, SuspendHoldsTheNextCallUntilResume)
{
    Stepper stepper;
    CWorkThread worker(&Stepper::Proc, &stepper);
    ASSERT_TRUE(stepper.called.Wait(kLongWaitMs));
    worker.Suspend();
    stepper.proceed.Set();
    EXPECT_FALSE(stepper.called.Wait(100)) << "called again while held";
    worker.Resume();
    ASSERT_TRUE(stepper.called.Wait(kLongWaitMs));
    EXPECT_EQ(stepper.calls, 2);
    worker.Suspend();
    stepper.proceed.Set();
    worker.Stop();
    EXPECT_EQ(stepper.calls, 2);
}

bool DoneAtOnce(void*)
{
    return true;
}

TEST(WorkThread, WorkerEndedByItsCallbackIsStoppedAndDestroyedSafelyByItsOwner)
{
    for (int i = 0; i < 200; ++i) {
        auto worker = std::make_unique<CWorkThread>(&DoneAtOnce, nullptr);
        if (i % 2 == 0) {
            ASSERT_TRUE(worker->WaitDone(kLongWaitMs));
        }
        // Odd rounds race the owner's stop against the callback's own end.
        worker->Stop();
        EXPECT_TRUE(worker->IsDone());
        worker.reset();
    }
}

struct SelfStopper
{
    std::atomic<CWorkThread*> self{nullptr};
    plat::Event ready;
    std::atomic<int> calls{0};

    static bool Proc(void* data)
    {
        auto* s = static_cast<SelfStopper*>(data);
        s->ready.Wait();
        ++s->calls;
        s->self.load()->Stop(); // from its own callback: must not wait for itself
        return false;
    }
};

TEST(WorkThread, CallbackStoppingItsOwnWorkerEndsTheLoop)
{
    for (int i = 0; i < 50; ++i) {
        SelfStopper stopper;
        auto worker = std::make_unique<CWorkThread>(&SelfStopper::Proc, &stopper);
        stopper.self = worker.get();
        stopper.ready.Set();
        ASSERT_TRUE(worker->WaitDone(kLongWaitMs));
        worker->Stop();
        worker.reset();
        EXPECT_EQ(stopper.calls, 1);
    }
}

struct SelfDestroyer
{
    std::atomic<CWorkThread*> self{nullptr};
    plat::Event ready;
    // A plain flag: the callback's last touch of this object is one store, so the test may drop it
    // as soon as it sees the flag.
    std::atomic<bool> destroyed{false};

    static bool Proc(void* data)
    {
        auto* s = static_cast<SelfDestroyer*>(data);
        s->ready.Wait();
        delete s->self.load();
        s->destroyed = true;
        return false;
    }
};

TEST(WorkThread, CallbackMayDestroyItsOwnWorker)
{
    for (int i = 0; i < 50; ++i) {
        SelfDestroyer destroyer;
        destroyer.self = new CWorkThread(&SelfDestroyer::Proc, &destroyer);
        destroyer.ready.Set(); // ownership passes to the callback
        while (!destroyer.destroyed)
            std::this_thread::yield();
    }
}

struct Gate
{
    plat::Event open;
    static bool Proc(void* data)
    {
        static_cast<Gate*>(data)->open.Wait();
        return true;
    }
};

TEST(WorkThread, RecycledEventsComeBackReset)
{
    {
        CWorkThread first(&DoneAtOnce, nullptr);
        ASSERT_TRUE(first.WaitDone(kLongWaitMs)); // its done event is set now
    }
    ASSERT_GE(CEventPool::Instance().FreeCount(), 2u);
    Gate gate;
    CWorkThread second(&Gate::Proc, &gate); // takes the first worker's events
    EXPECT_FALSE(second.IsDone()) << "a signalled event from the pool would end the next worker at once";
    EXPECT_FALSE(second.WaitDone(50));
    gate.open.Set();
    EXPECT_TRUE(second.WaitDone(kLongWaitMs));
}

} // namespace
