// Cutting an XMPP stream into pieces: whatever the network's read boundaries, every stanza comes out
// whole and in order, and the stream's open and close are told apart from stanzas.
#include "platform/markup/XmppStreamReader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using EPiece = CXmppStreamReader::EPiece;

const std::string kStream =
    "<?xml version='1.0'?><stream:stream from='push.tansy' id='1' "
    "xmlns='jabber:client:simplified' xmlns:stream='http://etherx.jabber.org/streams' "
    "version='1.0'><stream:features><mechanisms><mechanism>TOKEN</mechanism>"
    "</mechanisms></stream:features>\r\n<success heartbeat='300'/>"
    "<iq id='2' type='result'/><message to='a@d/r' note='a > b'><event><eventid>8"
    "</eventid><items><item><data><itemIDList>100</itemIDList></data></item></items>"
    "</event></message><!-- a comment --><message><body><![CDATA[</message>]]></body>"
    "</message></stream:stream>";

std::vector<std::pair<EPiece, std::string>> Expected()
{
    return {
        {EPiece::StreamOpen, kStream.substr(21, kStream.find("<stream:features>") - 21)},
        {EPiece::Stanza,
         "<stream:features><mechanisms><mechanism>TOKEN</mechanism></mechanisms></stream:features>"},
        {EPiece::Stanza, "<success heartbeat='300'/>"},
        {EPiece::Stanza, "<iq id='2' type='result'/>"},
        {EPiece::Stanza, "<message to='a@d/r' note='a > b'><event><eventid>8</eventid><items><item><data>"
                         "<itemIDList>100</itemIDList></data></item></items></event></message>"},
        {EPiece::Stanza, "<message><body><![CDATA[</message>]]></body></message>"},
        {EPiece::StreamClose, "</stream:stream>"},
    };
}

std::vector<std::pair<EPiece, std::string>> Drain(CXmppStreamReader& reader)
{
    std::vector<std::pair<EPiece, std::string>> pieces;
    std::string text;
    for (EPiece kind = reader.Next(text); kind != EPiece::None; kind = reader.Next(text))
        pieces.emplace_back(kind, text);
    return pieces;
}

TEST(XmppStreamReader, EveryReadBoundaryGivesTheSamePieces)
{
    // One read, then every cut into two reads, then one byte per read.
    for (size_t cut = 0; cut <= kStream.size(); ++cut) {
        CXmppStreamReader reader;
        reader.Feed(kStream.substr(0, cut));
        auto pieces = Drain(reader);
        reader.Feed(kStream.substr(cut));
        for (auto& piece : Drain(reader))
            pieces.push_back(piece);
        ASSERT_EQ(pieces, Expected()) << "cut at " << cut;
    }
    CXmppStreamReader reader;
    std::vector<std::pair<EPiece, std::string>> pieces;
    for (char c : kStream) {
        reader.Feed(std::string(1, c));
        for (auto& piece : Drain(reader))
            pieces.push_back(piece);
    }
    EXPECT_EQ(pieces, Expected());
}

TEST(XmppStreamReader, BrokenStreamsAreReported)
{
    const std::string cases[] = {
        "</message>",                                                 // an end without a start
        "<message>" + std::string(CXmppStreamReader::kMaxPiece, 'x'), // beyond the size limit
    };
    for (const std::string& text : cases) {
        CXmppStreamReader reader;
        reader.Feed(text);
        std::string piece;
        EXPECT_EQ(reader.Next(piece), EPiece::Broken) << text.substr(0, 40);
    }
}

// A peer that sends a large stanza a few bytes at a time (as a slow or hostile one does) must not make
// the reader examine what it has seen already on every read.
TEST(XmppStreamReader, ADrippedStanzaIsExaminedOnce)
{
    const std::string open = "<stream:stream to='push.tansy' version='1.0'>";
    const std::string stanza = "<message><body>" + std::string(980 * 1024, 'x') + "</body></message>";
    const std::string stream = open + stanza;
    CXmppStreamReader reader;
    std::vector<std::pair<EPiece, std::string>> pieces;
    for (size_t at = 0; at < stream.size(); at += 64) {
        reader.Feed(stream.substr(at, 64));
        for (auto& piece : Drain(reader))
            pieces.push_back(piece);
    }
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].first, EPiece::StreamOpen);
    EXPECT_EQ(pieces[1], std::make_pair(EPiece::Stanza, stanza));
    EXPECT_EQ(reader.Scanned(), stream.size());
}

// The size limit holds for a piece however it arrives: whole in one read, or still incomplete; a piece
// within it passes, and the limit applies to what comes after a change of it.
TEST(XmppStreamReader, APieceBeyondItsLimitBreaksTheStream)
{
    const auto message = [](size_t size) {
        const std::string frame = "<message></message>";
        return "<message>" + std::string(size - frame.size(), 'x') + "</message>";
    };
    struct Case
    {
        std::string feed;
        EPiece expected;
    };
    const Case cases[] = {
        {message(4096), EPiece::Stanza},
        {message(4097), EPiece::Broken},
        {message(4097).substr(0, 4097 - 10), EPiece::None}, // incomplete, within the limit so far
        {message(8000).substr(0, 5000), EPiece::Broken},    // incomplete, beyond it already
        {"<!--" + std::string(5000, '-'), EPiece::Broken},  // a comment counts too
        {"  \r\n" + std::string(5000, ' ') + "<iq/>", EPiece::Stanza}, // blanks between pieces do not
    };
    for (const Case& c : cases) {
        CXmppStreamReader reader;
        reader.SetMaxPiece(4096);
        reader.Feed(c.feed);
        std::string piece;
        EXPECT_EQ(reader.Next(piece), c.expected) << c.feed.substr(0, 40);
    }
    CXmppStreamReader reader;
    reader.SetMaxPiece(64);
    reader.Feed("<auth>x</auth>" + message(200));
    std::string piece;
    EXPECT_EQ(reader.Next(piece), EPiece::Stanza);
    reader.SetMaxPiece(256);
    EXPECT_EQ(reader.Next(piece), EPiece::Stanza);
    EXPECT_EQ(piece, message(200));
}

} // namespace
