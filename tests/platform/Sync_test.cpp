// Named mutexes across processes (including a holder that dies), events (named ones across processes),
// timers and shared memory.
#include "platform/core/Event.h"
#include "platform/core/NamedEvent.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/SharedMemory.h"
#include "platform/core/Timer.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string UniqueName(const char* base)
{
    return std::string(base) + "." + std::to_string(getpid());
}

// Runs fn in a child process and returns its pid; the child exits with fn's result.
template <typename Fn> pid_t Spawn(Fn fn)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    return pid;
}

int WaitChild(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(NamedMutex, ExcludesAnotherProcessAndIsFreedWhenHolderDies)
{
    const std::string name = UniqueName("test-mutex");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = Spawn([&] {
        plat::NamedMutex m(name);
        if (m.Lock() != plat::WaitResult::Acquired)
            return 1;
        char c = 1;
        (void)!write(ready[1], &c, 1);
        pause(); // killed while holding the lock
        return 0;
    });
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    plat::NamedMutex m(name);
    EXPECT_TRUE(plat::NamedMutex::IsHeld(name));
    EXPECT_EQ(m.Lock(50), plat::WaitResult::Timeout);
    kill(child, SIGKILL);
    WaitChild(child);
    EXPECT_EQ(m.Lock(2000), plat::WaitResult::Acquired); // abandoned by the dead holder
    m.Unlock();
    EXPECT_FALSE(plat::NamedMutex::IsHeld(name));
    close(ready[0]);
    close(ready[1]);
}

TEST(NamedMutex, TwoObjectsInOneProcessExcludeEachOther)
{
    const std::string name = UniqueName("test-mutex-local");
    plat::NamedMutex a(name), b(name);
    ASSERT_TRUE(a.TryLock());
    EXPECT_FALSE(b.TryLock());
    a.Unlock();
    EXPECT_TRUE(b.TryLock());
}

TEST(NamedMutex, NamesWithSeparatorsStayInsideTheLockFolder)
{
    const std::string path = plat::NamedMutex::PathFor("Global\\..\\../x");
    EXPECT_EQ(path.find("/../"), std::string::npos);
    EXPECT_NE(path.find("/locks/"), std::string::npos);
}

TEST(Event, ManualAndAutoReset)
{
    plat::Event manual(true, false);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0)); // stays signalled
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));

    plat::Event autoEv(false, true);
    EXPECT_TRUE(autoEv.Wait(0));
    EXPECT_FALSE(autoEv.Wait(0)); // cleared by the first waiter
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    constexpr int kLongWaitMs = 60000; // ends early only when something is broken
    plat::Event ev(false, false);
    std::atomic<int> woken{0};
    std::atomic<pid_t> waiters[2] = {0, 0};
    std::vector<std::thread> threads;
    for (std::atomic<pid_t>& waiter : waiters) {
        threads.emplace_back([&, self = &waiter] {
            *self = gettid();
            woken += ev.Wait(kLongWaitMs);
        });
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        return waiters[0] && waiters[1] && testsupport::ThreadWaits(waiters[0]) &&
               testsupport::ThreadWaits(waiters[1]);
    }));
    ev.Set();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return woken > 0; }));
    // Had the first Set released both, the second would stay unconsumed.
    ev.Set();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(ev.IsSet()) << "one Set released both waiters";
}

// Sets an event when the timer's thread lets go of the callback that holds it: after that no run
// can follow.
class CReleaseSignal
{
public:
    explicit CReleaseSignal(plat::Event& released) : m_released(released) {}
    ~CReleaseSignal() { m_released.Set(); }
    CReleaseSignal(const CReleaseSignal&) = delete;
    CReleaseSignal& operator=(const CReleaseSignal&) = delete;

private:
    plat::Event& m_released;
};

TEST(Timer, OneShotPeriodicAndStopFromCallback)
{
    plat::Timer once;
    plat::Event fired;
    once.Start(10, 0, [&] { fired.Set(); });
    EXPECT_TRUE(fired.Wait(2000));

    plat::Timer periodic;
    std::atomic<int> count{0};
    plat::Event third;
    plat::Event released;
    periodic.Start(0, 5, [&, signal = std::make_shared<CReleaseSignal>(released)] {
        if (++count == 3) {
            periodic.Stop();
            third.Set();
        }
    });
    ASSERT_TRUE(third.Wait(2000));
    EXPECT_FALSE(periodic.IsActive());
    ASSERT_TRUE(released.Wait(60000)) << "the stopped timer's thread kept its callback";
    EXPECT_EQ(count.load(), 3);
}

TEST(Timer, DestroyedWhileTheCallbackThatStoppedItStillRuns)
{
    // The stopped worker ends its loop after the callback returns, when the timer may be gone (the
    // sanitizer build sees any touch of the freed timer).
    auto timer = std::make_unique<plat::Timer>();
    plat::Event stopped;
    plat::Event destroyed;
    plat::Event released;
    timer->Start(0, 1, [&, signal = std::make_shared<CReleaseSignal>(released)] {
        timer->Stop();
        stopped.Set();
        destroyed.Wait(10000);
    });
    ASSERT_TRUE(stopped.Wait(10000));
    timer.reset();
    destroyed.Set();
    ASSERT_TRUE(released.Wait(60000));
}

TEST(Timer, StopBeforeDueRunsNothing)
{
    plat::Timer t;
    std::atomic<bool> ran{false};
    plat::Event released;
    t.Start(200, 0, [&, signal = std::make_shared<CReleaseSignal>(released)] { ran = true; });
    t.Stop();
    EXPECT_TRUE(released.IsSet()) << "Stop returned while the timer's thread still held its callback";
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(t.IsActive());
}

TEST(SharedMemory, SharedBetweenProcesses)
{
    const std::string name = UniqueName("test-shm");
    plat::SharedMemory::Unlink(name);
    plat::SharedMemory shm;
    ASSERT_TRUE(shm.Create(name, 4096));
    EXPECT_TRUE(shm.CreatedNew());
    std::memcpy(shm.Data(), "hello", 6);

    const pid_t child = Spawn([&] {
        plat::SharedMemory other;
        if (!other.Create(name, 4096) || other.CreatedNew())
            return 1;
        if (std::strcmp(static_cast<char*>(other.Data()), "hello") != 0)
            return 2;
        std::memcpy(other.Data(), "world", 6);
        return 0;
    });
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_STREQ(static_cast<char*>(shm.Data()), "world");

    plat::SharedMemory tooBig;
    EXPECT_FALSE(tooBig.Create(name, 8192)); // an existing block is not grown behind its users' backs
    plat::SharedMemory::Unlink(name);
    plat::SharedMemory gone;
    EXPECT_FALSE(gone.Open(name));
}

TEST(NamedEvent, SetInOneProcessReleasesOneWaitOfAnother)
{
    const std::string name = UniqueName("test-event");
    plat::NamedEvent::Unlink(name);
    plat::NamedEvent ev;
    ASSERT_TRUE(ev.Create(name, false));
    EXPECT_FALSE(ev.Wait(0));

    // The child waits for the parent's set, answers with a set of its own, and that set is consumed
    // by exactly one wait: auto reset.
    const pid_t child = Spawn([&] {
        plat::NamedEvent other;
        if (!other.Open(name) || !other.Wait(5000))
            return 1;
        other.Set();
        return 0;
    });
    ev.Set();
    EXPECT_EQ(WaitChild(child), 0);
    EXPECT_TRUE(ev.Wait(0)) << "the child's set";
    EXPECT_FALSE(ev.Wait(0)) << "consumed by the first wait";

    ev.Set();
    ev.Set(); // a set while signalled stays one signal
    EXPECT_TRUE(ev.Wait(0));
    EXPECT_FALSE(ev.Wait(0));
    plat::NamedEvent::Unlink(name);
}
