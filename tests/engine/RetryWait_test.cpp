// Failed tasks waiting for their next try: the pause doubles from the first up to the longest; a task
// held for the network goes back to the queue at once when the service answers again, one held for
// another reason keeps its pause; a stop destroys what is held.
#include "engine/RetryWait.h"
#include "engine/Task/Task.h"
#include "engine/TaskFailDetail.h"
#include "engine/TaskQueue.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

class CHeldTask : public CTask
{
public:
    CHeldTask(int id, const std::string& relDir)
    {
        tagTaskTableRow row;
        row.ID = id;
        row.TYPE = UPLOAD;
        row.STATE = TASK_EXCEPTION;
        row.REL_DIR = relDir;
        SetTaskRow(row);
    }
    bool Run() override { return true; }
};

TEST(RetryWait, PausesDoubleFromTheFirstUpToTheLongest)
{
    const struct
    {
        int failures;
        long long ms;
    } cases[] = {{1, 1000}, {2, 2000}, {3, 4000}, {9, 256000}, {10, 512000}, {11, 600000}, {60, 600000}};
    for (const auto& c : cases)
        EXPECT_EQ(CRetryWait::PauseFor(c.failures, milliseconds(1000), milliseconds(600000)).count(), c.ms)
            << c.failures;
    EXPECT_EQ(CRetryWait::PauseFor(1, milliseconds(50), milliseconds(20)).count(), 20);
}

TEST(RetryWait, TheServiceAnsweringSendsWhatWaitsForTheNetworkBackAtOnce)
{
    CRetryWait wait;
    CTaskQueue* const queue = CTaskQueue::GetInstance();
    while (!queue->IsEmpty())
        delete queue->PopTask(); // what tests before this one in the process left
    // Their tenth failure in a row: minutes of pause, were nothing to wake them.
    wait.Hold(new CHeldTask(1, "/f/net.txt"), 10, TFR_NETWORK);
    wait.Hold(new CHeldTask(2, "/f/full.txt"), 10, TFR_DISK_FULL);
    wait.Hold(new CHeldTask(3, "/g/other.txt"), 10, TFR_NETWORK);
    EXPECT_EQ(wait.HeldCount(), 3u);
    EXPECT_TRUE(queue->IsEmpty());

    // The binding of /g/ goes: its held task with it.
    wait.RemoveTasksByRemoteId("g");
    EXPECT_EQ(wait.HeldCount(), 2u);

    wait.ServiceAnswered();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !queue->IsEmpty(); }));
    CTask* const back = queue->PopTask();
    EXPECT_EQ(back->GetTaskRow().REL_DIR, "/f/net.txt");
    delete back;
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(wait.HeldCount(), 1u) << "the full disk's task keeps its pause";

    wait.Clear();
    EXPECT_EQ(wait.HeldCount(), 0u);
}

} // namespace
