// Request stamps (RequestStamp.h).
#include "app/RequestStamp.h"

#include <atomic>
#include <chrono>

// Takes the millisecond tick, or the last stamp plus one when the tick is not beyond it: last 500
// and tick 500 give 501. A result of 0, as after 4294967295, becomes 1.
uint32_t NextRequestStamp()
{
    static std::atomic<uint32_t> last{0};
    const auto now = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
    uint32_t previous = last.load();
    uint32_t next;
    // A failed exchange loads the other thread's stamp into previous, and next is worked out again
    // from it.
    do {
        next = now > previous ? now : previous + 1;
        if (next == 0)
            next = 1;
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}
