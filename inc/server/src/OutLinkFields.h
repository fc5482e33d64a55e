// Field readers of CIOutLink's replies (IOutLink.cpp, IOutLinkOpen.cpp): the fields of a link record or
// of a link's folder and file entries may come in any order, so each is searched among all children of
// its element; numbers follow the C library's decimal conversion.
#pragma once

#include "platform/markup/Markup.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

namespace outlinkfields {

// The text of the main element's child name, searched from its first child; "" without one.
inline std::string Text(CMarkup& xml, const char* name)
{
    xml.ResetChildPos();
    return xml.FindChildElem(name) ? xml.GetChildData() : std::string();
}

// Leading blanks, an optional sign, the leading digits; 0 without digits; saturated at the type's
// bounds rather than wrapping.
inline int64_t Int64(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        if (value > (kMax - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : kMax;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

inline int Int(const std::string& text)
{
    const int64_t value = Int64(text);
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace outlinkfields
