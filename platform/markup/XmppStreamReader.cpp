// Cutting an XMPP stream into pieces (XmppStreamReader.h).
#include "platform/markup/XmppStreamReader.h"

namespace {

constexpr char kStreamTag[] = "stream:stream";

bool StartsWith(const std::string& text, size_t at, const char* prefix)
{
    return text.compare(at, std::char_traits<char>::length(prefix), prefix) == 0;
}

// Whether the tag at start names the stream element ("<stream:stream" followed by a blank or ">").
bool IsStreamTag(const std::string& text, size_t nameAt)
{
    if (!StartsWith(text, nameAt, kStreamTag))
        return false;
    const size_t after = nameAt + sizeof(kStreamTag) - 1;
    return after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '\t' ||
                                   text[after] == '\r' || text[after] == '\n' || text[after] == '/');
}

} // namespace

size_t CXmppStreamReader::TagEnd(size_t start) const
{
    if (StartsWith(m_buffer, start, "<!--")) {
        const size_t end = m_buffer.find("-->", start + 4);
        return end == std::string::npos ? end : end + 2;
    }
    if (StartsWith(m_buffer, start, "<![CDATA[")) {
        const size_t end = m_buffer.find("]]>", start + 9);
        return end == std::string::npos ? end : end + 2;
    }
    char quote = 0;
    for (size_t i = start + 1; i < m_buffer.size(); ++i) {
        const char c = m_buffer[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string::npos;
}

CXmppStreamReader::EPiece CXmppStreamReader::Next(std::string& text)
{
    text.clear();
    for (;;) {
        // Text between top-level pieces (blanks, line ends) carries nothing.
        const size_t start = m_buffer.find('<');
        if (start == std::string::npos) {
            m_buffer.clear();
            return EPiece::None;
        }
        m_buffer.erase(0, start);
        const size_t end = TagEnd(0);
        if (end == std::string::npos)
            return m_buffer.size() > kMaxPiece ? EPiece::Broken : EPiece::None;
        if (StartsWith(m_buffer, 0, "<?") || StartsWith(m_buffer, 0, "<!")) {
            m_buffer.erase(0, end + 1); // the declaration, a comment: nothing to hand on
            continue;
        }
        const bool closing = StartsWith(m_buffer, 0, "</");
        if (IsStreamTag(m_buffer, closing ? 2 : 1)) {
            text = m_buffer.substr(0, end + 1);
            m_buffer.erase(0, end + 1);
            return closing ? EPiece::StreamClose : EPiece::StreamOpen;
        }
        if (closing)
            return EPiece::Broken;
        return NextStanza(text, end);
    }
}

CXmppStreamReader::EPiece CXmppStreamReader::NextStanza(std::string& text, size_t firstTagEnd)
{
    int depth = m_buffer[firstTagEnd - 1] == '/' ? 0 : 1;
    size_t at = firstTagEnd + 1;
    while (depth > 0) {
        at = m_buffer.find('<', at);
        if (at == std::string::npos)
            break;
        const size_t end = TagEnd(at);
        if (end == std::string::npos)
            break;
        const bool special = StartsWith(m_buffer, at, "<?") || StartsWith(m_buffer, at, "<!");
        if (StartsWith(m_buffer, at, "</"))
            --depth;
        else if (!special && m_buffer[end - 1] != '/')
            ++depth;
        at = end + 1;
    }
    if (depth > 0)
        return m_buffer.size() > kMaxPiece ? EPiece::Broken : EPiece::None;
    text = m_buffer.substr(0, at);
    m_buffer.erase(0, at);
    return EPiece::Stanza;
}
