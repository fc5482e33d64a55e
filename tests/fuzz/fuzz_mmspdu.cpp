// libFuzzer target of the automation module's MMS parser over outside bytes, in two runs per input.
// First a walk that reads value after value with the reader each octet of a small selector picks, as
// the header and body readers do: the run aborts when a reader leaves the cursor outside the buffer.
// Then the input after the selector, stored as an MMS file in a folder of its own, goes through Parse:
// the run aborts when the MMS file changed, a listed file is not a file of the folder, or the folder
// holds anything besides the MMS file and the listed files (a temporary file left, a part elsewhere).
#include "FuzzHome.h"

#include "automation/mms/CMMSPduParser.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

void WalkReaders(const uint8_t* data, size_t size)
{
    const uint8_t selector = data[0];
    CMMSPduParser parser;
    CMMSPduParser::Cursor cursor = parser.LoadBuffer(std::vector<uint8_t>(data + 1, data + size));
    const CMMSPduParser::Cursor begin = cursor;
    for (int step = 0; cursor < parser.End() && step < 4096; ++step) {
        const CMMSPduParser::Cursor before = cursor;
        CMMSPduParser::Parameters parameters;
        switch ((selector >> (step % 4 * 2) & 3) + (*cursor & 4)) {
        case 0:
            parser.parseContentType(cursor, &parameters);
            break;
        case 1:
            parser.parseEncodedString(cursor);
            break;
        case 2:
            parser.parseValueLength(cursor);
            break;
        case 3:
            parser.parseContentType(cursor, nullptr);
            break;
        case 4:
            parser.parseIntegerValue(cursor);
            break;
        case 5:
            parser.parseText(cursor, step & 1);
            break;
        case 6:
            parser.parseUintvar(cursor);
            break;
        default:
            parser.parseLongInteger(cursor);
            break;
        }
        if (cursor < begin || cursor > parser.End())
            std::abort();
        // A reader that stood still: move on one octet (over a 0xFF inside the data as well).
        if (cursor == before && parser.readOctet(cursor) == 0xFF)
            ++cursor;
    }
}

void ParseFile(const std::string& message)
{
    namespace fs = std::filesystem;
    static const std::string outer = fuzzhome::Home() + "/mms";
    static const std::string folder = outer + "/inbox";
    static const std::string mms = folder + "/msg.mms";
    fs::create_directories(folder);
    fuzzhome::WriteFile(mms, message);

    CMMSPduParser parser;
    std::vector<std::string> list;
    const bool parsed = parser.Parse(mms.c_str(), list);
    if (!parsed && !list.empty())
        std::abort();
    if (fuzzhome::ReadFile(mms) != message)
        std::abort();
    std::set<std::string> listed;
    for (const std::string& path : list) {
        const std::string name = path.substr(folder.size() + 1);
        if (path.compare(0, folder.size() + 1, folder + "/") != 0 || name.find('/') != std::string::npos ||
            !fs::is_regular_file(fs::symlink_status(path)) || !listed.insert(name).second)
            std::abort();
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "msg.mms" && !listed.count(name))
            std::abort();
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(outer))
        if (entry.path().filename() != "inbox")
            std::abort();
    fs::remove_all(folder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    WalkReaders(data, size);
    ParseFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
