// Running a transfer task in a test as a pool job runs it: Run, then its progress polled until it has
// finished.
#pragma once

#include "engine/Task/Task.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <chrono>

namespace enginetest {

// Whether the task succeeded; a task that does not finish within `wait` fails the test.
inline bool RunToEnd(CTask& task, std::chrono::milliseconds wait)
{
    task.Run();
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            task.QueryProcess();
            return task.IsRunFinished();
        },
        wait));
    return task.IsRunSuccess();
}

} // namespace enginetest
