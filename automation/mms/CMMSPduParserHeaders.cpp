// The MMS message headers (CMMSPduParser.h): every field code of MMS 1.x, read with the value readers
// and kept in the header set, and the fields each message type requires.
#include "CMMSPduParser.h"

#include "automation/CFileLogger.h"

#include <ctime>
#include <initializer_list>

namespace {

// An address "digits/TYPE=PLMN" keeps the part before its last "/" (a "/" in front stays).
void CutAddressType(CEncodedString& value)
{
    std::string text = value.Text();
    // What follows the slash is not looked at: "a/b/TYPE=PLMN" becomes "a/b", and "/TYPE=PLMN"
    // stays whole because its slash is at 0.
    const size_t slash = text.rfind('/');
    if (!text.empty() && slash != std::string::npos && slash > 0)
        value.SetText(text.substr(0, slash));
}

// Presence is IsPresent's, so a text field that was stored empty counts as missing.
bool AllPresent(const CPduHeaderSet& headers, std::initializer_list<int> codes)
{
    for (const int code : codes)
        if (!headers.IsPresent(code))
            return false;
    return true;
}

} // namespace

// Reads code and value pairs until Content-Type or the end octet, filling m_headers and, from
// Content-Type, m_start and m_type. On true after a Content-Type, the cursor stands behind its
// value, where parseMultipartBody starts. False means a null cursor or a message type that is not
// handled; missing fields are left to checkMandatoryHeader.
bool CMMSPduParser::parseHeaders(Cursor& cursor)
{
    if (!cursor)
        return false;
    while (cursor < m_end) {
        // On an octet of 0xFF the cursor does not move; the default case then steps over it, which
        // keeps the loop from standing still.
        const int code = readOctet(cursor);
        switch (code) {
        case 0x81:
        case 0x82:
        case 0x97: {
            CEncodedString value = parseEncodedString(cursor);
            CutAddressType(value);
            m_headers.appendEncoded(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case TO, encodeValue data is %s!", value.Text().c_str());
            break;
        }
        case 0x83:
        case 0x8B:
        case 0x98:
        case 0x9E:
        case 0xB7:
        case 0xB8:
        case 0xB9:
        case 0xBD:
        case 0xBE: {
            const std::string value = parseText(cursor, 0);
            m_headers.storeText(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case CONTENT_LOCATION, lvalue is %s!", value.c_str());
            break;
        }
        case 0x84: {
            Parameters parameters;
            const std::string type = parseContentType(cursor, &parameters);
            if (!type.empty())
                m_headers.storeText(code, type);
            // A missing parameter yields an empty string here, which also replaces the value of an
            // earlier message. With both empty, isRootPart picks no part and the parts keep their
            // file order.
            m_start = parameters[0x99];
            m_type = parameters[0x83];
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case CONTENT_TYPE, value is %s!", type.c_str());
            // Content-Type closes the headers. Reading on would take the body's entry count for a
            // field code.
            return true;
        }
        case 0x85:
        case 0x8E:
        case 0x9F: {
            const int value = parseLongInteger(cursor);
            m_headers.storeLong(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case MESSAGE_SIZE, value is %d!", value);
            break;
        }
        case 0x86:
        case 0x8F:
        case 0x90:
        case 0x91:
        case 0x92:
        case 0x94:
        case 0x95:
        case 0x99:
        case 0x9B:
        case 0x9C:
        case 0xA2:
        case 0xA3:
        case 0xA5:
        case 0xA7:
        case 0xA9:
        case 0xAB:
        case 0xB1:
        case 0xB4:
        case 0xBA:
        case 0xBB:
        case 0xBC:
        case 0xBF: {
            const int value = readOctet(cursor);
            // The result is not used: a value the field's rule rejects leaves the code absent, and
            // parsing goes on with the next field.
            m_headers.storeOctet(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case RESPONSE_STATUS, cvalue is %c", value);
            break;
        }
        case 0x87:
        case 0x88:
        case 0x9D: {
            // The length is read to get past it; the token and the integer behind it mark where
            // the value ends.
            parseValueLength(cursor);
            const int token = readOctet(cursor);
            // Held in 64 bits so that adding the current time cannot overflow. With token 0x81 and
            // 3600 the stored time is one hour from now; with another token the number is stored
            // as it came.
            int64_t value = parseLongInteger(cursor);
            if (token == 0x81) // relative to now
                value += static_cast<int64_t>(std::time(nullptr));
            m_headers.storeLong(code, static_cast<int>(static_cast<uint32_t>(value)));
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case REPLY_CHARGING_DEADLINE, token is %c, value is %lld!",
                             token, static_cast<long long>(value));
            break;
        }
        case 0x89: {
            parseValueLength(cursor);
            const int token = readOctet(cursor);
            // Stands in for the sender unless token 0x80 announces an address. From thus counts as
            // present for the message types that require it.
            CEncodedString value("insert-address-token");
            if (token == 0x80) {
                value = parseEncodedString(cursor);
                CutAddressType(value);
            }
            m_headers.storeEncoded(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case FROM, fromToken is %c!", token);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case FROM, Encoded-string is %s!", value.Text().c_str());
            break;
        }
        case 0x8A: {
            // A class is either one token octet or a text, and the first octet tells which, so the
            // position is kept for a second reading.
            const Cursor mark = cursor;
            const int v = readOctet(cursor);
            static const char* const kClasses[] = {"personal", "advertisement", "informational", "auto"};
            std::string text;
            // 0x80 gives "personal" and 0x83 gives "auto". Above 0x83 the text stays empty and
            // nothing is stored.
            if (v >= 0x80 && v <= 0x83) {
                text = kClasses[v - 0x80];
            } else if (v < 0x80) {
                // The octet just read is the first of the text; without going back the class would
                // lose it.
                cursor = mark;
                text = parseText(cursor, 0);
            }
            if (!text.empty())
                m_headers.storeText(code, text);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case MESSAGE_CLASS, messageClass is %c and %s!", v,
                             text.c_str());
            break;
        }
        case 0x8C: {
            const int type = readOctet(cursor);
            // Ends the parse before the type is stored, although the header set itself would take
            // values up to 0x97.
            if (type >= 0x89 && type <= 0x97)
                return false;
            m_headers.storeOctet(code, type);
            break;
        }
        case 0x8D: {
            // The high bit is dropped: 0x92 becomes 0x12. The header set replaces a version
            // outside 0x10 to 0x13 by 0x12, and that includes the -1 of a failed read.
            const int version = parseShortInteger(cursor);
            m_headers.storeOctet(code, version);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case MMS_VERSION, version is %d!", version);
            break;
        }
        case 0x93:
        case 0x96:
        case 0x9A:
        case 0xA6:
        case 0xB5:
        case 0xB6: {
            const CEncodedString value = parseEncodedString(cursor);
            m_headers.storeEncoded(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case RESPONSE_TEXT, encodeValue data is %s!", value.Text().c_str());
            break;
        }
        case 0xA0: {
            // The length and the integer in front of the address are read in this order to reach
            // it, then dropped.
            parseValueLength(cursor);
            parseIntegerValue(cursor);
            const CEncodedString value = parseEncodedString(cursor);
            m_headers.storeEncoded(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case PREVIOUSLY_SENT_BY, encodestr is %s!", value.Text().c_str());
            break;
        }
        case 0xA1: {
            parseValueLength(cursor);
            parseIntegerValue(cursor);
            const int value = parseLongInteger(cursor);
            m_headers.storeLong(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case PREVIOUSLY_SENT_DATE, value is %d!", value);
            break;
        }
        // Nothing is stored for this field; its three pieces are read so that the cursor lands on
        // the next field code.
        case 0xA4:
            parseValueLength(cursor);
            readOctet(cursor);
            parseEncodedString(cursor);
            break;
        case 0xAA:
        case 0xAC:
            // Passed over without storing: a length, one token octet and an integer. The test for
            // 0xFF keeps the cursor from moving beyond the end octet.
            parseValueLength(cursor);
            if (*cursor != 0xFF)
                ++cursor;
            parseIntegerValue(cursor);
            break;
        case 0xAD:
        case 0xAF:
        case 0xB3: {
            const int value = parseIntegerValue(cursor);
            m_headers.storeLong(code, value);
            MOSSEL_LOG_DEBUG("CMMSPduParser::parseHeaders, case LIMIT, value is %d!", value);
            break;
        }
        case 0xB2:
            // Without a parameter map the content type's parameters are skipped as one block, and
            // the type is dropped.
            parseContentType(cursor, nullptr);
            break;
        default:
            // X-Mms-Attributes, Content, Additional-headers, textual names and codes outside the set:
            // one more octet is passed over (never the end octet).
            if (cursor < m_end)
                ++cursor;
            break;
        }
    }
    // The end came without a Content-Type, which is normal for message types that carry no body.
    return true;
}

// Expects a set that parseHeaders has filled. The version is required for all types, then the
// message type selects its own list.
bool CMMSPduParser::checkMandatoryHeader(const CPduHeaderSet& headers)
{
    if (!headers.IsPresent(0x8D))
        return false;
    // An absent message type reads as -1 and falls to the default, so it is refused like an
    // unknown one.
    switch (headers.octetOf(0x8C)) {
    case 0x80:
        return AllPresent(headers, {0x84, 0x89, 0x98});
    case 0x81:
        return AllPresent(headers, {0x92, 0x98});
    case 0x82:
        // The longest list together with 0x88: one absent code of the five is enough for false.
        return AllPresent(headers, {0x83, 0x88, 0x8A, 0x8E, 0x98});
    case 0x83:
        return AllPresent(headers, {0x95, 0x98});
    case 0x84:
        return AllPresent(headers, {0x84, 0x85});
    case 0x85:
        return AllPresent(headers, {0x98});
    case 0x86:
        return AllPresent(headers, {0x85, 0x8B, 0x95, 0x97});
    case 0x87:
        return AllPresent(headers, {0x89, 0x8B, 0x9B, 0x97});
    case 0x88:
        return AllPresent(headers, {0x85, 0x89, 0x8B, 0x9B, 0x97});
    default:
        return false;
    }
}
