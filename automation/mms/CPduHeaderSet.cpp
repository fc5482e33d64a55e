// The header set (CPduHeaderSet.h) and the value rules of its octet fields.
#include "CPduHeaderSet.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Keeps the fields of one message and decides which values may enter. Octets pass through Checked,
// which accepts, replaces or refuses them; the other store methods test the code against a list
// and silently ignore a foreign one. The lists do not overlap, so a long, text, encoded string or
// list code belongs to one table. The getters return copies, and IsPresent asks all five tables.
bool OneOf(int code, std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool In(int value, int low, int high)
{
    return value >= low && value <= high;
}

// The value stored for code, or -1 when the field's rule rejects value.
int Checked(int code, int value)
{
    // Two-valued fields: 0x80 and 0x81 pass, anything else is refused.
    if (OneOf(code, {0x86, 0x90, 0x91, 0x94, 0x9B, 0xA2, 0xA7, 0xA9, 0xAB, 0xB1, 0xBB, 0xBC, 0xBF}))
        return In(value, 0x80, 0x81) ? value : -1;
    switch (code) {
    case 0x8F:
        return In(value, 0x80, 0x82) ? value : -1;
    case 0x95:
    case 0xBA:
        return In(value, 0x80, 0x87) ? value : -1;
    case 0x9C:
        return In(value, 0x80, 0x83) ? value : -1;
    case 0xA3:
        return In(value, 0x80, 0x84) ? value : -1;
    case 0xB4:
        return value == 0x80 ? value : -1;
    case 0x8C:
        return In(value, 0x80, 0x97) ? value : -1;
    case 0x8D:
        // Replaced rather than refused, so a message with an odd version still has one.
        return In(value, 0x10, 0x13) ? value : 0x12;
    case 0x92:
        // Unlisted codes fall back to the general one of their range: 0xD0 becomes 0xC0, while
        // 0xEC and 0x89 become 0xE0.
        if (In(value, 0xC5, 0xDF))
            return 0xC0;
        return In(value, 0x80, 0x88) || In(value, 0xC0, 0xC4) || In(value, 0xE0, 0xEB) ? value : 0xE0;
    case 0x99:
        // Same fallback with narrower ranges: 0xC2 stays, 0xC3 becomes 0xC0, 0xE4 becomes 0xE0.
        if (In(value, 0xC3, 0xDF))
            return 0xC0;
        return value == 0x80 || In(value, 0xC0, 0xC2) || In(value, 0xE0, 0xE3) ? value : 0xE0;
    case 0xA5:
        if (In(value, 0xC2, 0xDF))
            return 0xC0;
        return value == 0x80 || In(value, 0xC0, 0xC1) || In(value, 0xE0, 0xE4) ? value : 0xE0;
    // A code without a rule keeps its value; storeOctet still refuses a negative one.
    default:
        return value;
    }
}

} // namespace

// The value kept can differ from the one passed: after storing 0xD0 for 0x92, octetOf gives 0xC0.
int CPduHeaderSet::storeOctet(int code, int value)
{
    const int checked = Checked(code, value);
    if (checked < 0)
        return -1;
    m_octets.emplace(code, checked);
    return 0;
}

void CPduHeaderSet::storeLong(int code, int value)
{
    if (OneOf(code, {0x85, 0x87, 0x88, 0x8E, 0x9D, 0x9F, 0xA1, 0xAD, 0xAF, 0xB3}))
        m_longs.emplace(code, value);
}

void CPduHeaderSet::storeText(int code, const std::string& value)
{
    if (OneOf(code, {0x83, 0x84, 0x8A, 0x8B, 0x98, 0x9E, 0xB7, 0xB8, 0xB9, 0xBD, 0xBE}))
        m_texts.emplace(code, value);
}

void CPduHeaderSet::storeEncoded(int code, const CEncodedString& value)
{
    if (OneOf(code, {0x89, 0x93, 0x96, 0x9A, 0xA0, 0xA4, 0xA6, 0xB5, 0xB6}))
        m_encoded.emplace(code, value);
}

void CPduHeaderSet::appendEncoded(int code, const CEncodedString& value)
{
    if (OneOf(code, {0x81, 0x82, 0x97}))
        m_lists[code].push_back(value);
}

int CPduHeaderSet::octetOf(int code) const
{
    const auto it = m_octets.find(code);
    return it == m_octets.end() ? -1 : it->second;
}

// A stored value can itself be -1, so IsPresent is needed to tell it from an absent code.
int CPduHeaderSet::longOf(int code) const
{
    const auto it = m_longs.find(code);
    return it == m_longs.end() ? -1 : it->second;
}

std::string CPduHeaderSet::textOf(int code) const
{
    const auto it = m_texts.find(code);
    return it == m_texts.end() ? std::string() : it->second;
}

CEncodedString CPduHeaderSet::encodedOf(int code) const
{
    const auto it = m_encoded.find(code);
    return it == m_encoded.end() ? CEncodedString() : it->second;
}

std::vector<CEncodedString> CPduHeaderSet::encodedListOf(int code) const
{
    const auto it = m_lists.find(code);
    return it == m_lists.end() ? std::vector<CEncodedString>() : it->second;
}

// An empty text or encoded string counts as absent even though its entry exists in the table.
bool CPduHeaderSet::IsPresent(int code) const
{
    return m_octets.count(code) || m_longs.count(code) || !textOf(code).empty() || !encodedOf(code).IsEmpty() ||
           !encodedListOf(code).empty();
}

// Needed before the set is reused: stored values are not replaced, so those of the earlier message
// would win and its address lists would grow.
void CPduHeaderSet::clear()
{
    m_octets.clear();
    m_longs.clear();
    m_texts.clear();
    m_encoded.clear();
    m_lists.clear();
}
