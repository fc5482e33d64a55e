// The MMS multipart body (CMMSPduParser.h): its entries into parts, each part's header fields, and the
// root part. Every length from the file is compared with the bytes left: an entry that does not fit
// ends the body, and the parts read before it stay.
#include "CMMSPduParser.h"

#include "MmsContentTypes.h"

#include <algorithm>

// Splits the body into parts and picks the one to show first. An entry is two lengths, a header
// area that opens with the content type, and the data; parseMultipartBody moves one shared cursor
// through them and hands the rest of the header area to parsePartHeaderFields. isRootPart then
// compares the finished part with m_start and m_type, so parseHeaders must have run before, on the
// same buffer. A count of -1 or 0 gives an empty body.
CPduBody CMMSPduParser::parseMultipartBody(Cursor& cursor) const
{
    CPduBody body;
    if (!cursor)
        return body;
    const int count = parseUintvar(cursor);
    for (int entry = 0; entry < count; ++entry) {
        const int headersLength = parseUintvar(cursor);
        const int dataLength = parseUintvar(cursor);
        if (headersLength < 0 || dataLength < 0 || headersLength > m_end - cursor)
            break;
        const Cursor headersEnd = cursor + headersLength;

        CPduPart part;
        Parameters parameters;
        std::string type = parseContentType(cursor, &parameters);
        part.setHeader(CPduPart::kContentType, type.empty() ? mms::WellKnownContentType(0) : type);
        if (const auto name = parameters.find(0x97); name != parameters.end())
            part.setHeader(CPduPart::kName, name->second);
        if (const auto charset = parameters.find(0x81); charset != parameters.end())
            part.setHeader(CPduPart::kCharset, charset->second);

        // What the content type left of the header area: with headersLength 10 and a 3-octet type,
        // 7 octets of fields remain. Below zero, the type ran past its area and the data can no
        // longer be located.
        const ptrdiff_t remaining = headersEnd - cursor;
        if (remaining < 0 ||
            (remaining > 0 && !parsePartHeaderFields(cursor, part, static_cast<int>(remaining))))
            break;
        if (dataLength > m_end - cursor)
            break;
        if (dataLength > 0) {
            part.setData(std::vector<uint8_t>(cursor, cursor + dataLength));
            cursor += dataLength;
        }
        // A root part goes in front of those already read, so of several matches the last one ends
        // up first.
        if (isRootPart(part))
            body.addPartFirst(std::move(part));
        else
            body.addPart(std::move(part));
    }
    return body;
}

bool CMMSPduParser::parsePartHeaderFields(Cursor& cursor, CPduPart& part, int length) const
{
    if (!cursor || length < 1)
        return false;
    const Cursor first = cursor;
    // A Content-Disposition's own length never takes the cursor past the part's header area.
    const Cursor areaEnd = first + std::min<ptrdiff_t>(length, m_end - first);
    int64_t remaining = length;
    while (remaining > 0) {
        if (cursor == m_end)
            return false;
        const uint8_t code = *cursor++;
        --remaining;
        // The value of such a code has no known length, so the rest of the area is passed over.
        // skipOctets fails for a count of 0, which makes a code on the last octet return false.
        if (code < 0x20)
            return skipOctets(cursor, static_cast<int>(remaining)) >= 0;
        switch (code) {
        case 0x8E:
            if (const std::string location = parseText(cursor, 0); !location.empty())
                part.setHeader(CPduPart::kContentLocation, location);
            break;
        case 0xC0:
            part.setContentId(parseText(cursor, 1));
            break;
        case 0xAE:
        case 0xC5: {
            const int valueLength = parseValueLength(cursor);
            const Cursor mark = cursor;
            // Without a usable length the value ends at mark, and both checks against valueEnd
            // below do nothing.
            const Cursor valueEnd = valueLength < 0                 ? mark
                                    : valueLength <= areaEnd - mark ? mark + valueLength
                                                                    : areaEnd;
            const int token = cursor == m_end ? -1 : *cursor++;
            std::string disposition;
            if (token == 0x80) {
                disposition = "from-data";
            } else if (token == 0x81) {
                disposition = "attachment";
            } else if (token == 0x82) {
                disposition = "inline";
            } else {
                // No known token, so the octet is the first character of a textual disposition and
                // must be read again.
                cursor = mark;
                disposition = parseText(cursor, 0);
            }
            part.setHeader(CPduPart::kDisposition, disposition);
            if (cursor < valueEnd && *cursor++ == 0x98)
                part.setHeader(CPduPart::kFilename, parseText(cursor, 0));
            // Passes over parameters that were not read. The cursor is never moved back when a
            // text ran beyond valueEnd.
            if (cursor < valueEnd)
                cursor = valueEnd;
            break;
        }
        default:
            if (code >= 0x80) {
                if (skipOctets(cursor, static_cast<int>(remaining)) < 0)
                    return false;
                remaining = 0;
                continue;
            }
            // A field with a textual name: the rest of the name, then its value.
            parseText(cursor, 0);
            parseText(cursor, 0);
            break;
        }
        // The readers do not report how much they took, so the rest is counted from the cursor. A
        // field that overruns makes it negative, the loop ends and the result is false.
        remaining = length - (cursor - first);
    }
    return remaining == 0;
}

bool CMMSPduParser::isRootPart(const CPduPart& part) const
{
    if (m_start.empty() && m_type.empty())
        return false;
    const std::string contentId = part.header(CPduPart::kContentId);
    if (!m_start.empty() && !contentId.empty() && contentId == m_start)
        return true;
    const std::string type = part.header(CPduPart::kContentType);
    // Also reached when the content ids differ: a matching type alone is enough.
    return !m_type.empty() && !type.empty() && type == m_type;
}
