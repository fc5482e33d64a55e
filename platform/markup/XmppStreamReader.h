// CXmppStreamReader (the push client and the local cloud's push server): cuts the bytes of an XMPP stream
// into its top-level pieces, however the network delivered them. A stanza split over several reads waits in
// the buffer until its end arrives; several stanzas in one read come out one by one, in order. The XML
// declaration is skipped; the stream's open tag and its close are pieces of their own.
#pragma once

#include <string>

class CXmppStreamReader
{
public:
    enum class EPiece
    {
        None,        // no complete piece buffered
        StreamOpen,  // the peer's "<stream:stream ...>" open tag
        StreamClose, // "</stream:stream>"
        Stanza,      // one complete top-level element
        Broken,      // the stream cannot be read on (no markup, or a piece beyond the size limit)
    };

    // A top-level element larger than this ends the stream: no push stanza comes near it.
    static constexpr size_t kMaxPiece = 1 << 20;

    void Feed(const std::string& bytes) { m_buffer += bytes; }
    // The next complete piece into text (the stanza's markup for Stanza).
    EPiece Next(std::string& text);
    void Clear() { m_buffer.clear(); }

private:
    // The end of the markup construct ("<...>") starting at start, quotes respected; npos when incomplete.
    size_t TagEnd(size_t start) const;
    // The element whose start tag ends at firstTagEnd, once its end tag is buffered.
    EPiece NextStanza(std::string& text, size_t firstTagEnd);

    std::string m_buffer;
};
