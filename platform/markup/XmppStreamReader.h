// CXmppStreamReader (the push client and the local cloud's push server): cuts the bytes of an XMPP stream
// into its top-level pieces, however the network delivered them. A stanza split over several reads waits in
// the buffer until its end arrives; several stanzas in one read come out one by one, in order. The XML
// declaration is skipped; the stream's open tag and its close are pieces of their own.
//
// The reader keeps its place between reads: every byte is examined once, so a large stanza that arrives
// in small pieces costs time in proportion to its size, not to its size times the number of reads.
#pragma once

#include <cstdint>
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

    void Feed(const std::string& bytes);
    // The next complete piece into text (the stanza's markup for Stanza). Once Broken, always Broken
    // until Clear().
    EPiece Next(std::string& text);
    void Clear();
    // The largest piece taken from now on (a peer that has not signed in yet has no reason to send a
    // large one); the piece being read counts too.
    void SetMaxPiece(size_t bytes) { m_maxPiece = bytes; }
    // Bytes examined since the start (or the last Clear): each byte of the stream once.
    uint64_t Scanned() const { return m_scanned; }

private:
    // Where the markup construct begun at m_tag ends, seen at its character `at`; false while it goes on.
    bool ConstructEnds(size_t at);
    // The piece a construct (from start to its '>' at end) completes, or None when the piece goes on.
    EPiece Complete(size_t start, size_t end, std::string& text);
    bool Starts(size_t at, size_t before, const char* prefix) const;

    std::string m_buffer;
    size_t m_head = 0;                // the first byte still needed: the start of the current piece
    size_t m_at = 0;                  // the next byte to examine
    size_t m_tag = std::string::npos; // the '<' of the construct being read
    char m_quote = 0;                 // the quote of an attribute value being read, or 0
    int m_depth = 0;                  // open elements of the stanza being read
    bool m_broken = false;
    size_t m_maxPiece = kMaxPiece;
    uint64_t m_scanned = 0;
};
