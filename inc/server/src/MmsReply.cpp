// CMmsReply: where the XML part of a message reply ends (see MmsReply.h). One forward pass over the
// markup, no recursion and no parsing of names: depth counts start and end tags only.
#include "inc/server/src/MmsReply.h"

namespace {

constexpr size_t kNone = std::string::npos;

// Just past the first closing at or after from; kNone when there is none.
size_t Past(const std::string& text, size_t from, const char* closing)
{
    const size_t at = text.find(closing, from);
    return at == kNone ? kNone : at + std::char_traits<char>::length(closing);
}

// Just past the ">" that ends the tag opened at from, quoted attribute values stepped over.
size_t TagEnd(const std::string& text, size_t from)
{
    char quote = 0;
    for (size_t at = from + 1; at < text.size(); ++at) {
        const char c = text[at];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return at + 1;
        }
    }
    return kNone;
}

} // namespace

size_t CMmsReply::XmlLength(const std::string& text)
{
    int depth = 0;
    for (size_t at = text.find('<'); at != kNone; at = text.find('<', at)) {
        if (text.compare(at, 4, "<!--") == 0) {
            at = Past(text, at + 4, "-->");
        } else if (text.compare(at, 9, "<![CDATA[") == 0) {
            at = Past(text, at + 9, "]]>");
        } else if (text.compare(at, 2, "<?") == 0) {
            at = Past(text, at + 2, "?>");
        } else if (text.compare(at, 2, "<!") == 0) {
            at = Past(text, at + 2, ">"); // a document type declaration
        } else {
            const size_t end = TagEnd(text, at);
            if (end == kNone)
                break;
            if (text[at + 1] == '/')
                --depth;
            else if (text[end - 2] != '/')
                ++depth;
            if (depth <= 0)
                return end;
            at = end;
        }
        if (at == kNone)
            break;
    }
    return text.size();
}
