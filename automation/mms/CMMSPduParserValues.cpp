// The MMS parser's value primitives and content types (CMMSPduParser.h).
#include "CMMSPduParser.h"

#include "MmsContentTypes.h"

#include "automation/CFileLogger.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns octets of the loaded message into integers, texts and content types, moving the caller's
// cursor as it reads. LoadBuffer comes first: it appends an octet of 0xFF and points m_end at it,
// so a reader may look at the cursor's octet even at the end. The number readers answer -1 on
// failure and the text readers an empty string. parseContentType builds on them and passes what
// follows the media type to parseContentTypeParameters.
constexpr uint8_t kEnd = 0xFF;
// Five groups of 7 bits give 35 bits, enough for a 32-bit number; more octets are refused.
constexpr int kMaxUintvarOctets = 5;

// Drops control characters except tab, line feed and carriage return. Octets from 0x80 up stay, so
// multi-octet characters come through whole.
bool Kept(uint8_t octet)
{
    return (octet >= 0x20 && octet <= 0x7E) || octet >= 0x80 || octet == 0x09 || octet == 0x0A || octet == 0x0D;
}

// The first value for a code stays, as emplace does not replace. A null map means the caller does
// not want parameters.
void Store(CMMSPduParser::Parameters* parameters, uint8_t code, std::string value)
{
    if (parameters)
        parameters->emplace(code, std::move(value));
}

} // namespace

// Moves past a 0xFF that lies within the data, but never past the appended one at m_end.
void CMMSPduParser::StepOverEndSign(Cursor& cursor) const
{
    if (cursor != m_end)
        ++cursor;
}

// Cursors point into m_buffer, so those from an earlier call must not be used after this one. For
// empty input the returned cursor equals m_end.
CMMSPduParser::Cursor CMMSPduParser::LoadBuffer(std::vector<uint8_t> bytes)
{
    m_buffer = std::move(bytes);
    m_buffer.push_back(kEnd);
    m_end = m_buffer.data() + m_buffer.size() - 1;
    return m_buffer.data();
}

// 0xFF as a result can mean a null cursor, the end or a data octet of that value; in none of these
// cases does the cursor move.
int CMMSPduParser::readOctet(Cursor& cursor) const
{
    if (!cursor || *cursor == kEnd)
        return kEnd;
    return *cursor++;
}

int CMMSPduParser::parseShortInteger(Cursor& cursor) const
{
    if (!cursor || *cursor == kEnd)
        return -1;
    return *cursor++ & 0x7F;
}

// A count octet, then that many octets, high one first: 02 01 2C gives 300. A first octet above 8
// is no count and stays unread.
int CMMSPduParser::parseLongInteger(Cursor& cursor) const
{
    if (!cursor || *cursor == kEnd || *cursor > 8)
        return -1;
    const int count = *cursor++;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (cursor == m_end) {
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseLongInteger, count is %d, the %d byte is EOF!", count, i);
            return -1;
        }
        // With counts of 5 to 8 the upper octets are shifted out and the low 32 bits remain.
        value = (value << 8) | *cursor++;
    }
    return static_cast<int>(value);
}

// Seven bits per octet, the high bit saying that another follows: 81 00 gives 128.
int CMMSPduParser::parseUintvar(Cursor& cursor) const
{
    if (!cursor)
        return -1;
    uint64_t value = 0;
    for (int i = 0; i < kMaxUintvarOctets; ++i) {
        if (*cursor == kEnd)
            return -1;
        const uint8_t octet = *cursor++;
        value = (value << 7) | (octet & 0x7F);
        // Larger values would turn negative as int, so they are reported as a failure instead.
        if (!(octet & 0x80))
            return value <= INT32_MAX ? static_cast<int>(value) : -1;
    }
    return -1;
}

// Up to 30 the octet is the length itself; 31 announces a uintvar, so 1F 81 00 gives 128. An octet
// above 31 is consumed although the result is -1.
int CMMSPduParser::parseValueLength(Cursor& cursor) const
{
    if (!cursor || *cursor == kEnd)
        return -1;
    const uint8_t octet = *cursor++;
    if (octet <= 30)
        return octet;
    if (octet == 31)
        return parseUintvar(cursor);
    return -1;
}

int CMMSPduParser::parseIntegerValue(Cursor& cursor) const
{
    if (!cursor)
        return -1;
    if (*cursor == kEnd) {
        StepOverEndSign(cursor);
        return -1;
    }
    // The high bit selects the form: 85 gives 5, and 02 01 00 gives 256.
    return *cursor >= 0x80 ? parseShortInteger(cursor) : parseLongInteger(cursor);
}

std::string CMMSPduParser::parseText(Cursor& cursor, int kind) const
{
    if (!cursor || *cursor == kEnd)
        return {};
    // Removes one leading mark: the opening quote for kind 1, or for kind 0 the 0x7F set before a
    // text that starts with a high octet.
    if ((kind == 1 && *cursor == 0x22) || (kind == 0 && *cursor == 0x7F))
        ++cursor;
    return collectText(cursor);
}

// The closing zero is consumed but not returned. A text that meets m_end without one counts as cut
// off: the result is empty and the cursor stays at the end.
std::string CMMSPduParser::collectText(Cursor& cursor) const
{
    if (!cursor)
        return {};
    std::string text;
    while (cursor != m_end) {
        const uint8_t octet = *cursor++;
        if (octet == 0)
            return text;
        if (Kept(octet))
            text.push_back(static_cast<char>(octet));
    }
    return {};
}

// A count beyond the end moves the cursor to m_end and still fails. A count of 0 fails without
// moving.
int CMMSPduParser::skipOctets(Cursor& cursor, int count) const
{
    if (!cursor || count <= 0)
        return -1;
    if (m_end - cursor < count) {
        cursor = m_end;
        return -1;
    }
    cursor += count;
    return count;
}

CEncodedString CMMSPduParser::parseEncodedString(Cursor& cursor) const
{
    CEncodedString value;
    if (!cursor || *cursor == kEnd)
        return value;
    // No text starts this low, so it is a length with a charset behind it: 04 EA 61 62 00 gives
    // charset 106 and "ab".
    if (*cursor <= 0x1F) {
        parseValueLength(cursor);
        const int charset = parseShortInteger(cursor);
        if (charset != 0)
            value.SetCharset(charset);
    }
    value.SetText(parseText(cursor, 0));
    return value;
}

std::string CMMSPduParser::parseContentType(Cursor& cursor, Parameters* parameters) const
{
    if (!cursor)
        return {};
    if (*cursor == kEnd) {
        StepOverEndSign(cursor);
        return {};
    }
    const uint8_t first = *cursor;
    if (first >= 0x20 && first <= 0x7F)
        return parseText(cursor, 0);
    if (first >= 0x80)
        return mms::WellKnownContentType(parseShortInteger(cursor)); // beyond the table: "*/**"

    const int length = parseValueLength(cursor);
    // The declared length counts from here, and the cursor returns here when the index is not in
    // the table.
    const Cursor media = cursor;
    if (*cursor == kEnd) {
        StepOverEndSign(cursor);
        return {};
    }
    std::string type;
    if (*cursor >= 0x20 && *cursor <= 0x7F) {
        type = parseText(cursor, 0);
    } else if (*cursor >= 0x80) {
        const int index = parseShortInteger(cursor);
        if (index >= 0 && static_cast<size_t>(index) < mms::kWellKnownTypeCount) {
            type = mms::WellKnownContentType(index);
        } else {
            // Not a known index, so the same octets are taken as a text.
            cursor = media;
            type = parseText(cursor, 0);
        }
    } else {
        return mms::WellKnownContentType(0);
    }
    // Counted from the media octet; a length that runs past the end is cut by the primitives below.
    const int64_t remaining = (media - m_buffer.data()) + static_cast<int64_t>(length) - (cursor - m_buffer.data());
    if (remaining > 0) {
        if (parameters)
            parseContentTypeParameters(cursor, parameters, remaining);
        else
            skipOctets(cursor, static_cast<int>(std::min<int64_t>(remaining, INT32_MAX)));
    }
    // Negative when the media type alone is longer than declared or the length was unreadable; the
    // type is then replaced by the table's entry 0.
    return remaining >= 0 ? type : mms::WellKnownContentType(0);
}

// Codes with the same meaning share one key: 0x89 is stored as 0x83, 0x8A as 0x99 and 0x85 as
// 0x97, so callers look up one code for each.
void CMMSPduParser::parseContentTypeParameters(Cursor& cursor, Parameters* parameters, int64_t length) const
{
    if (!cursor)
        return;
    const Cursor start = cursor;
    while (cursor - start < length) {
        if (*cursor == kEnd)
            break;
        const uint8_t code = *cursor++;
        switch (code) {
        case 0x81: {
            const uint8_t next = *cursor;
            if ((next >= 0x21 && next <= 0x7E) || next == 0x00) {
                Store(parameters, 0x81, parseText(cursor, 0));
            } else {
                char octal[8];
                std::snprintf(octal, sizeof octal, "%o", static_cast<unsigned>(parseIntegerValue(cursor)) & 0xFF);
                Store(parameters, 0x81, octal);
            }
            break;
        }
        case 0x83:
        case 0x89:
            if (*cursor > 0x7F) {
                const int index = parseShortInteger(cursor);
                // An index outside the table, or the -1 of a read at the end, stores nothing.
                if (index >= 0 && static_cast<size_t>(index) < mms::kWellKnownTypeCount)
                    Store(parameters, 0x83, mms::WellKnownContentType(index));
            } else if (std::string text = parseText(cursor, 0); !text.empty()) {
                Store(parameters, 0x83, std::move(text));
            }
            break;
        case 0x8A:
        case 0x99:
            if (std::string text = parseText(cursor, 0); !text.empty())
                Store(parameters, 0x99, std::move(text));
            break;
        case 0x85:
        case 0x97:
            if (std::string text = parseText(cursor, 0); !text.empty())
                Store(parameters, 0x97, std::move(text));
            break;
        default: {
            // The size of an unknown parameter's value cannot be told, so the rest of the block is
            // skipped and later parameters are lost.
            const int64_t left = length - (cursor - start);
            if (skipOctets(cursor, static_cast<int>(std::min<int64_t>(left, INT32_MAX))) > 0)
                return;
            break;
        }
        }
    }
}
