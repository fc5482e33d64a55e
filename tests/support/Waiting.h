// Waiting in tests for something to happen, never for a fixed time: a condition polled up to a
// deadline that only a hang reaches, and whether a thread of this process sleeps in the kernel (blocked
// on a lock, an event or a read), so that a test can let it reach a lock before it acts.
#pragma once

#include <chrono>
#include <functional>

#include <sys/types.h>

namespace testsupport {

// True as soon as done() is; false when it still is not after timeout.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

// True while the thread tid of this process (gettid()) waits in the kernel: state S or D in
// /proc/self/task/<tid>/stat. False while it runs, and once it has ended.
bool ThreadWaits(pid_t tid);

} // namespace testsupport
