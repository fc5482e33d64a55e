// Waiting on conditions in tests (see Waiting.h).
#include "support/Waiting.h"

#include "support/TempDir.h"

#include <string>
#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A poll, not a pause: the condition is checked again a millisecond later.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
