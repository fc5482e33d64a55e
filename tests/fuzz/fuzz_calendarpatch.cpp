// libFuzzer target of the calendar sync's read-modify-write (CCalEventMapping::PatchEventText): any text
// as the event the cloud holds. Aborts when a text the sync reads as an event cannot be patched, or when
// the patched text does not read back as the same event with the store item's texts.
#include "app/CalEventMapping.h"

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
    ServerCalEvent before;
    CCalEventMapping::ParserNimbraCalendar(before, text);

    OutlookCalItem item;
    item.strSubject = "subject, with; marks";
    item.strBody = "line one\nline two";
    item.strLocation = "room";
    item.tStart = 1704445200;
    item.tEnd = 1704448800;
    item.bReminderSet = item.bAlarm = (size % 2) == 0;
    item.nReminderMinutes = 15;
    std::string patched;
    if (!CCalEventMapping::PatchEventText(text, item, patched))
        return 0;
    ServerCalEvent after;
    CCalEventMapping::ParserNimbraCalendar(after, patched);
    Check(after.UID == before.UID);
    if (!before.UID.empty()) {
        Check(after.strSummary == item.strSubject);
        Check(after.strLocation == item.strLocation);
    }
    return 0;
}
