// Cutting an XMPP stream into pieces (XmppStreamReader.h).
#include "platform/markup/XmppStreamReader.h"

#include <cstring>

namespace {

// Matched byte for byte, prefix included; an element written any other way is counted as an
// ordinary stanza.
constexpr char kStreamTag[] = "stream:stream";
constexpr char kCommentOpen[] = "<!--";
constexpr char kCdataOpen[] = "<![CDATA[";

// The byte after the tag name must be one of these, so "<stream:streams>" is not taken for the
// stream's open tag.
bool IsBlankOrEnd(char c)
{
    return c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/';
}

} // namespace

void CXmppStreamReader::Feed(const std::string& bytes)
{
    // What earlier pieces used goes once it is most of the buffer, so each byte moves a bounded
    // number of times.
    if (m_head > 0 && m_head >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_head);
        // m_at and m_tag are offsets into m_buffer and move with it. An unset m_tag must stay
        // npos, or it would look like a construct under way.
        m_at -= m_head;
        if (m_tag != std::string::npos)
            m_tag -= m_head;
        m_head = 0;
    }
    m_buffer += bytes;
}

void CXmppStreamReader::Clear()
{
    // The limit set through SetMaxPiece outlives the reset; everything else, m_broken and the scan
    // count included, returns to its starting value.
    const size_t maxPiece = m_maxPiece;
    *this = CXmppStreamReader();
    m_maxPiece = maxPiece;
}

bool CXmppStreamReader::Starts(size_t at, size_t before, const char* prefix) const
{
    // `before` is exclusive and must not lie below `at`, because the subtraction is unsigned.
    const size_t length = std::strlen(prefix);
    return before - at >= length && m_buffer.compare(at, length, prefix) == 0;
}

bool CXmppStreamReader::ConstructEnds(size_t at)
{
    const char c = m_buffer[at];
    if (c != '>' && c != '"' && c != '\'')
        return false;
    // Quotes and '>' belong to neither opening, so one that is complete before `at` names the construct.
    const size_t open = std::strlen(kCommentOpen);
    // The closing dashes must come after the opening ones: in "<!-->" the '>' is at offset 4 and
    // ends nothing, while in "<!---->" it is at offset 6 and does.
    if (Starts(m_tag, at, kCommentOpen))
        return c == '>' && at >= m_tag + open + 2 && m_buffer.compare(at - 2, 2, "--") == 0;
    const size_t cdata = std::strlen(kCdataOpen);
    if (Starts(m_tag, at, kCdataOpen))
        return c == '>' && at >= m_tag + cdata + 2 && m_buffer.compare(at - 2, 2, "]]") == 0;
    // Inside a quoted value only the same quote counts, so the first '>' in <a b="x>y"> does not
    // end the tag. m_quote is a member because the value may continue in the next read.
    if (m_quote) {
        if (c == m_quote)
            m_quote = 0;
        return false;
    }
    if (c != '>') {
        m_quote = c;
        return false;
    }
    return true;
}

CXmppStreamReader::EPiece CXmppStreamReader::Complete(size_t start, size_t end, std::string& text)
{
    const char second = m_buffer[start + 1];
    const bool special = second == '?' || second == '!';
    const bool closing = second == '/';
    const bool empty = m_buffer[end - 1] == '/';
    // The stream's own tags never change m_depth, so the elements inside the stream are still
    // top-level pieces.
    if (m_depth == 0) {
        if (special) {
            m_head = end + 1; // the declaration, a comment: nothing to hand on
            return EPiece::None;
        }
        const size_t name = start + (closing ? 2 : 1);
        const size_t after = name + std::strlen(kStreamTag);
        if (Starts(name, end + 1, kStreamTag) && after <= end && IsBlankOrEnd(m_buffer[after])) {
            text = m_buffer.substr(start, end + 1 - start);
            m_head = end + 1;
            return closing ? EPiece::StreamClose : EPiece::StreamOpen;
        }
        if (closing) {
            m_broken = true;
            return EPiece::Broken;
        }
        // A top-level element such as "<a/>" is whole already and goes on to the stanza code with
        // the depth still 0.
        if (!empty) {
            m_depth = 1;
            return EPiece::None;
        }
    } else if (closing) {
        --m_depth;
    } else if (!special && !empty) {
        ++m_depth;
    }
    // For "<a><b/></a>" the depth goes 1, 1, 0, and the last '>' completes the stanza.
    if (m_depth > 0)
        return EPiece::None;
    // Cut from m_head, the '<' of the outermost element; start is only the '<' of the last tag.
    text = m_buffer.substr(m_head, end + 1 - m_head);
    m_head = end + 1;
    return EPiece::Stanza;
}

CXmppStreamReader::EPiece CXmppStreamReader::Next(std::string& text)
{
    text.clear();
    while (!m_broken && m_at < m_buffer.size()) {
        const size_t at = m_at++;
        ++m_scanned;
        const bool inPiece = m_depth > 0 || m_tag != std::string::npos;
        // The size includes the byte just taken, so a piece of exactly m_maxPiece bytes passes and
        // one more breaks the stream. Text between pieces is not counted.
        if (inPiece && m_at - m_head > m_maxPiece) {
            m_broken = true;
            break;
        }
        if (m_tag == std::string::npos) {
            if (m_buffer[at] == '<') {
                m_tag = at;
                // Only a top-level '<' moves the start of the piece; nested tags leave it at the
                // outermost element.
                if (m_depth == 0)
                    m_head = at;
            } else if (m_depth == 0) {
                m_head = m_at; // text between top-level pieces (blanks, line ends) carries nothing
            }
            continue;
        }
        if (!ConstructEnds(at))
            continue;
        const size_t start = m_tag;
        m_tag = std::string::npos;
        if (const EPiece piece = Complete(start, at, text); piece != EPiece::None)
            return piece;
    }
    return m_broken ? EPiece::Broken : EPiece::None;
}
