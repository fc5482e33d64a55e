// Answers of the SDK tied to the run that sent their request: a fake runner-thread task sends nothing
// and keeps the callback it would have sent, so the test delivers answers itself, late or on time.
#include "EngineUserDb.h"
#include "engine/Task/CallbackSlots.h"
#include "engine/Task/Task.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

struct tagFakeAnswer
{
    int value = 0;
};
using AnswerFn = void (*)(int, const tagFakeAnswer&);

std::atomic<void*> g_sent{nullptr};
std::atomic<int> g_handled{0};

class CFakeRequestTask : public CTask
{
public:
    static void Answered(int code, const tagFakeAnswer&)
    {
        ++g_handled;
        m_bRunSuccess.store(code == 0);
        m_bRunFinished.store(true, std::memory_order_release);
    }
    bool Run() override
    {
        g_sent = AwaitCallback<&CFakeRequestTask::Answered>();
        return true;
    }
};

void Deliver(void* callback, int code)
{
    reinterpret_cast<AnswerFn>(callback)(code, tagFakeAnswer{});
}

class CallbackSlotsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_sent = nullptr;
        g_handled = 0;
    }
    void TearDown() override { CTask::SetCallbackTimeLimit(m_limit); }

    CEngineUserDb m_db;
    const std::chrono::milliseconds m_limit = CTask::CallbackTimeLimit();
};

TEST_F(CallbackSlotsTest, AnAnswerAfterItsRunGaveUpFinishesNoLaterRun)
{
    // The first run stops waiting; its answer is still owed.
    CTask::SetCallbackTimeLimit(std::chrono::milliseconds(20));
    CFakeRequestTask first;
    first.WaitUntilDone(true);
    EXPECT_EQ(first.GetTaskRow().STATE, TASK_EXCEPTION);
    void* const late = g_sent.load();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(CCallbackSlots::OwedCount(), 1u);

    // The next run waits for its own answer; the late one comes meanwhile.
    CTask::SetCallbackTimeLimit(std::chrono::minutes(1));
    g_sent = nullptr;
    CFakeRequestTask second;
    std::thread runner([&] { second.WaitUntilDone(true); });
    ASSERT_TRUE(testsupport::WaitUntil([] { return g_sent.load() != nullptr; }));
    void* const own = g_sent.load();
    EXPECT_NE(own, late) << "each request has a callback of its own";
    Deliver(late, 0);
    EXPECT_EQ(g_handled.load(), 0);
    EXPECT_FALSE(CTask::m_bRunFinished.load());
    EXPECT_EQ(CCallbackSlots::OwedCount(), 0u);

    Deliver(own, 0);
    runner.join();
    EXPECT_EQ(g_handled.load(), 1);
    EXPECT_EQ(second.GetTaskRow().STATE, TASK_FINISHED);
    Deliver(own, 0); // a repeated answer is nobody's
    EXPECT_EQ(g_handled.load(), 1);
}

TEST_F(CallbackSlotsTest, SlotsOwedAreReusedOldestFirstAndAClaimedAnswerIsKept)
{
    const void* const handler = reinterpret_cast<const void*>(&CFakeRequestTask::Answered);
    std::vector<size_t> owed;
    for (size_t i = 0; i < CCallbackSlots::kSlots; ++i) {
        CCallbackSlots::NewRun();
        owed.push_back(CCallbackSlots::Await(handler));
        EXPECT_TRUE(CCallbackSlots::Abandon());
    }
    EXPECT_EQ(std::set<size_t>(owed.begin(), owed.end()).size(), CCallbackSlots::kSlots);
    // With every slot owed, the one owed longest goes out again; its old answer is then taken for the
    // new request (nothing tells them apart), the rest are dropped.
    CCallbackSlots::NewRun();
    const size_t reused = CCallbackSlots::Await(handler);
    EXPECT_EQ(reused, owed.front());
    for (size_t i = 1; i < owed.size(); ++i)
        EXPECT_FALSE(CCallbackSlots::Claim(handler, owed[i]));
    EXPECT_TRUE(CCallbackSlots::Claim(handler, reused));
    // Claimed before the time limit struck: the run is not given up, its answer is being handled.
    EXPECT_FALSE(CCallbackSlots::Abandon());
    EXPECT_EQ(CCallbackSlots::OwedCount(), 0u);
    // Another handler's answer never counts for this run.
    CCallbackSlots::NewRun();
    const size_t slot = CCallbackSlots::Await(handler);
    EXPECT_FALSE(CCallbackSlots::Claim(&g_handled, slot));
    EXPECT_TRUE(CCallbackSlots::Abandon());
    EXPECT_FALSE(CCallbackSlots::Claim(handler, slot)); // owed: dropped
    EXPECT_EQ(CCallbackSlots::OwedCount(), 0u);
}

} // namespace
