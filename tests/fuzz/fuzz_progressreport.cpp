// The upgrader's progress report as the program's download window reads it from another process
// (ParseProgressReport): "name,version,done,total" ended by a NUL inside the bytes sent.
//   bytes after the first NUL never change what is read, and without a NUL nothing is;
//   an accepted report has no comma in its texts, and written again it reads back the same.
#include "platform/core/TextCodec.h"
#include "upgrade/ProgressText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool Same(const tagProgressReport& a, const tagProgressReport& b)
{
    return a.fileName == b.fileName && a.version == b.version && a.done == b.done && a.total == b.total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tagProgressReport report;
    const bool accepted = ParseProgressReport(bytes, report);
    const size_t end = bytes.find('\0');
    if (end == std::string::npos) {
        if (accepted)
            std::abort();
        return 0;
    }
    tagProgressReport head;
    if (ParseProgressReport(bytes.substr(0, end + 1) + "tail,1,2,3", head) != accepted ||
        (accepted && !Same(head, report)))
        std::abort();
    if (!accepted)
        return 0;
    if (report.fileName.find(',') != std::string::npos || report.version.find(',') != std::string::npos ||
        report.fileName.empty() || report.version.empty())
        std::abort();
    const std::string again = plat::TextCodec::Utf8ToAnsi(report.fileName + "," + report.version) + "," +
                              std::to_string(report.done) + "," + std::to_string(report.total) + '\0';
    tagProgressReport back;
    if (!ParseProgressReport(again, back) || !Same(back, report))
        std::abort();
    return 0;
}
