// The engine's client timer: a client that answers "not done" three times and then "done" is called
// four times and then told the timer finished.
#include "engine/Timer.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class CCountingClient : public ITimerNotify
{
public:
    int TimerNotify(void* context) override
    {
        EXPECT_EQ(context, this);
        return ++m_calls == 4 ? 1 : 0;
    }
    void TimerFinishNotify() override
    {
        ++m_finishes;
        m_finished.Set();
    }

    std::atomic<int> m_calls{0};
    std::atomic<int> m_finishes{0};
    plat::Event m_finished;
};

TEST(Timer, CallsTheClientUntilItIsDone)
{
    CTimer timer(10);
    CCountingClient client;
    timer.SetClient(&client, &client);
    ASSERT_EQ(timer.StartTimer(), 0);
    ASSERT_TRUE(client.m_finished.Wait(30000)); // a deadline, not a measure
    timer.StopTimer();
    EXPECT_EQ(client.m_calls.load(), 4);
    EXPECT_EQ(client.m_finishes.load(), 1);
}

} // namespace
