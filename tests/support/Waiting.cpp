// Waiting on conditions in tests (see Waiting.h).
#include "support/Waiting.h"

#include "support/TempDir.h"

#include <algorithm>
#include <string>
#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A poll, not a pause: the condition is checked again a millisecond later, then at periods that
    // double up to 16 ms. Many conditions list the cloud or hash files; asked a thousand times a
    // second they would take the processors from the very programs the test waits for.
    auto period = std::chrono::milliseconds(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(period);
        period = std::min(period * 2, std::chrono::milliseconds(16));
    }
    return true;
}

bool ThreadWaits(pid_t tid)
{
    // "tid (name) S ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const std::string stat = ReadFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    return state == 'S' || state == 'D';
}

} // namespace testsupport
