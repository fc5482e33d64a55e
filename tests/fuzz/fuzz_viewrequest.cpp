// libFuzzer target of the sync report the program sends every cloud view ("code;count;file;id;..." in
// UTF-16) and of the share marks' state table. Besides a crash, the run aborts when a report with
// fewer than three fields is taken, the file name of an accepted one does not end inside its record,
// a syncing id is empty or holds a ';', or a share mark gives a state outside 0 to 12.
#include "vdrive/IVDShellView.h"
#include "vdrive/VDViewMessages.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::u16string report(reinterpret_cast<const char16_t*>(data), size / 2);
    VDSyncStateRecord record;
    std::vector<std::u16string> syncing;
    const bool ok = CIVDShellView::ParseSyncReport(report, record, syncing);
    size_t separators = 0;
    for (char16_t unit : report)
        separators += unit == u';';
    if (ok && separators < 2)
        std::abort();
    if (ok) {
        if (record.name[std::size(record.name) - 1] != 0)
            std::abort();
        for (const std::u16string& id : syncing)
            if (id.empty() || id.find(u';') != std::u16string::npos)
                std::abort();
    }
    if (size >= 2)
        for (int mark = 0; mark <= 2; ++mark) {
            const int state = CIVDShellView::ShareOverlayState(static_cast<int8_t>(data[0]), mark);
            if (state < 0 || state > 12)
                std::abort();
        }
    return 0;
}
