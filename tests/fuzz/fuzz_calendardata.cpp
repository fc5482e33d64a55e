// libFuzzer target of the local cloud's iCalendar check (CCalendarData, what a CalDAV PUT may store):
// any text as an event's body, empty values included. Aborts when what was accepted and stored is
// refused when it comes back (a client that writes back what it read must be taken), or comes back
// with another UID.
#include "localcloud/interfaces/CalendarData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string uid;
    std::string stored;
    std::string why;
    if (localcloud::CCalendarData::Check(text, uid, stored, why) != 0) {
        Check(!why.empty());
        return 0;
    }
    Check(!uid.empty() && !stored.empty());
    std::string again;
    std::string storedAgain;
    Check(localcloud::CCalendarData::Check(stored, again, storedAgain, why) == 0);
    Check(again == uid);
    localcloud::CCalendarData::Overlaps(stored, 0, 4102444800);
    return 0;
}
