// XML 1.0 characters (see XmlChars.h).
#include "localcloud/store/XmlChars.h"

#include <cstring>

namespace localcloud {

namespace {

// Sections whose text pugixml does not decode: what starts with the first opener ends with its closer.
struct CVerbatim
{
    const char* opener;
    const char* closer;
};
constexpr CVerbatim kVerbatim[] = {{"<![CDATA[", "]]>"}, {"<!--", "-->"}, {"<?", "?>"}};

// The length of a reference to NUL at xml[at] ("&#" then one or more zeros, decimal or after 'x'/'X',
// then ';'), 0 when there is none.
size_t NulReferenceAt(const std::string& xml, size_t at)
{
    if (xml.compare(at, 2, "&#") != 0)
        return 0;
    size_t i = at + 2;
    if (i < xml.size() && (xml[i] == 'x' || xml[i] == 'X'))
        ++i;
    const size_t digits = i;
    while (i < xml.size() && xml[i] == '0')
        ++i;
    return i > digits && i < xml.size() && xml[i] == ';' ? i + 1 - at : 0;
}

} // namespace

bool CXmlChars::Allowed(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == 0xED && next >= 0xA0)
            return false; // U+D800..U+DFFF
        if (c == 0xEF && next == 0xBF && i + 2 < text.size() &&
            (text[i + 2] == '\xBE' || text[i + 2] == '\xBF'))
            return false; // U+FFFE, U+FFFF
    }
    return true;
}

bool CXmlChars::MarkNulReferences(const std::string& xml, std::string& out)
{
    std::string marked;
    size_t copied = 0;
    for (size_t at = xml.find_first_of("&<"); at != std::string::npos; at = xml.find_first_of("&<", at)) {
        if (xml[at] == '<') {
            const CVerbatim* section = nullptr;
            for (const CVerbatim& verbatim : kVerbatim)
                if (!section && xml.compare(at, std::strlen(verbatim.opener), verbatim.opener) == 0)
                    section = &verbatim;
            const size_t end = section ? xml.find(section->closer, at) : std::string::npos;
            if (section && end == std::string::npos)
                break;
            at = section ? end + std::strlen(section->closer) : at + 1;
            continue;
        }
        const size_t length = NulReferenceAt(xml, at);
        if (length == 0) {
            ++at;
            continue;
        }
        marked.append(xml, copied, at - copied).append("&#xFFFF;");
        at += length;
        copied = at;
    }
    if (copied == 0)
        return false;
    out = marked.append(xml, copied, std::string::npos);
    return true;
}

} // namespace localcloud
