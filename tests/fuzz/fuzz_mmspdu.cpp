// libFuzzer target of the MMS parser's value readers over outside bytes: a walk that reads value after
// value with the reader each octet of a small selector picks, as the header and body readers do.
// Besides a crash (AddressSanitizer sees any read past the buffer), the run aborts when a reader leaves
// the cursor outside the buffer.
#include "automation/mms/CMMSPduParser.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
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
    return 0;
}
