// The worker thread: stop wakes a held worker, a worker ended by its own callback (by reporting done,
// by stopping itself, or by destroying itself) leaves its owner's later calls safe, and recycled events
// come back reset. Run under ThreadSanitizer and AddressSanitizer; the loops give races a chance.
#include "engine/EventPool.h"
#include "engine/WorkThread.h"

#include "platform/core/Event.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <memory>

namespace {

constexpr int kLongWaitMs = 30000; // a wait that only ends early when something is broken

// A callback that reports each call and then waits to be let go.
struct Stepper
{
    std::atomic<int> calls{0};
    std::atomic<int> returned{0};
    std::atomic<pid_t> thread{0};      // the worker's thread id
    plat::Event called{false, false};  // auto reset: one per call
    plat::Event proceed{false, false}; // auto reset: lets one call return

    static bool Proc(void* data)
    {
        auto* self = static_cast<Stepper*>(data);
        self->thread = gettid();
        ++self->calls;
        self->called.Set();
        self->proceed.Wait();
        ++self->returned;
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
    // Once the call has returned, the next place the worker waits is the hold (or, wrongly, a call).
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return stepper.returned == 1 && testsupport::ThreadWaits(stepper.thread); }));
    EXPECT_EQ(stepper.calls, 1) << "called again while held";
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

// The worker's loop must still end after its callback deleted it: its two events come back to the
// pool only when the thread lets go of the worker's state.
TEST(WorkThread, CallbackMayDestroyItsOwnWorker)
{
    for (int i = 0; i < 50; ++i) {
        auto destroyer = std::make_unique<SelfDestroyer>();
        destroyer->self = new CWorkThread(&SelfDestroyer::Proc, destroyer.get());
        const size_t freeWhileRunning = CEventPool::Instance().FreeCount();
        destroyer->ready.Set(); // ownership passes to the callback
        const bool ended = testsupport::WaitUntil([&] {
            return destroyer->destroyed && CEventPool::Instance().FreeCount() >= freeWhileRunning + 2;
        });
        if (!ended)
            destroyer.release(); // a callback still running may yet touch it
        ASSERT_TRUE(ended) << "round " << i << ": the worker did not end after destroying itself";
    }
}

struct Gate
{
    plat::Event entered;
    plat::Event open;
    static bool Proc(void* data)
    {
        auto* gate = static_cast<Gate*>(data);
        gate->entered.Set();
        gate->open.Wait();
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
    ASSERT_TRUE(gate.entered.Wait(kLongWaitMs));
    EXPECT_FALSE(second.IsDone()) << "done while its callback still runs";
    gate.open.Set();
    EXPECT_TRUE(second.WaitDone(kLongWaitMs));
}

} // namespace
