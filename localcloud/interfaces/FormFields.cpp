// Form, cookie and WSSE pair readers (see FormFields.h).
#include "localcloud/interfaces/FormFields.h"

#include <cctype>

namespace localcloud {

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which Decode uses to tell a real
// escape from a plain "%".
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A non-blank character exists here, so find_last_not_of cannot return npos.
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string CFormFields::Decode(const std::string& text, bool plusIsBlank)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && plusIsBlank) {
            // Both digits must exist and be hex: "%41" becomes 4 * 16 + 1 = 65, "A". A cut-off
            // "%4" or a "%zz" is copied unchanged.
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::map<std::string, std::string> CFormFields::Parse(const std::string& body)
{
    std::map<std::string, std::string> fields;
    size_t pos = 0;
    // pos may equal the size, after a trailing "&" or for an empty body; substr then yields an
    // empty pair, which is skipped. The next pos lies past the end and stops the loop.
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        // Split first, decode afterwards, so an escaped "&" or "=" stays part of its value.
        // "a=1=2" gives "1=2", a name without "=" gets "", and emplace keeps the first of repeated
        // names.
        if (!pair.empty())
            fields.emplace(Decode(pair.substr(0, eq)),
                           eq == std::string::npos ? "" : Decode(pair.substr(eq + 1)));
        pos = end + 1;
    }
    return fields;
}

std::string CFormFields::Cookie(const std::string& header, const std::string& name)
{
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        const std::string item = Trim(header.substr(pos, end - pos));
        const size_t eq = item.find('=');
        // The first match wins and the name's case counts. The value is returned without percent
        // decoding.
        if (eq != std::string::npos && Trim(item.substr(0, eq)) == name)
            return Trim(item.substr(eq + 1));
        pos = end + 1;
    }
    return {};
}

std::map<std::string, std::string> CFormFields::QuotedPairs(const std::string& text)
{
    std::map<std::string, std::string> pairs;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eq = text.find('=', pos);
        // The quote must follow "=" directly. Anything else ends the reading, and the pairs found
        // so far are returned.
        if (eq == std::string::npos || eq + 1 >= text.size() || text[eq + 1] != '"')
            break;
        const size_t close = text.find('"', eq + 2);
        if (close == std::string::npos)
            break;
        pairs.emplace(Trim(text.substr(pos, eq - pos)), text.substr(eq + 2, close - eq - 2));
        // Searching from the closing quote lets values hold commas: in A="x,y", B="z" the first
        // value is x,y (eq 1, close 6, length 3).
        pos = text.find(',', close);
        if (pos == std::string::npos)
            break;
        ++pos;
    }
    return pairs;
}

} // namespace localcloud
