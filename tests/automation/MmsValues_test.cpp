// The MMS parser's value primitives on byte strings: what each reads, where the cursor ends, the end
// sign 0xFF, and lengths that would run past the end of the data.
#include "automation/mms/CMMSPduParser.h"
#include "automation/mms/MmsContentTypes.h"

#include <gtest/gtest.h>

namespace {

// A parser loaded with the given octets and a cursor at their start. The parser is declared first
// because begin points into the buffer it holds.
struct Bytes
{
    CMMSPduParser parser;
    CMMSPduParser::Cursor begin;
    CMMSPduParser::Cursor cursor;

    explicit Bytes(std::vector<uint8_t> bytes) : begin(parser.LoadBuffer(std::move(bytes))), cursor(begin) {}
    // Octets consumed so far, counting length octets, quotes and terminators as well as the value.
    long Moved() const { return cursor - begin; }
};

TEST(MmsValues, Numbers)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // The five readers share this signature, so one table can drive them all through a member
        // pointer.
        int (CMMSPduParser::*read)(CMMSPduParser::Cursor&) const;
        int value;
        long moved;
    };
    const auto L = &CMMSPduParser::parseLongInteger;
    const auto U = &CMMSPduParser::parseUintvar;
    const auto V = &CMMSPduParser::parseValueLength;
    const auto S = &CMMSPduParser::parseShortInteger;
    const auto I = &CMMSPduParser::parseIntegerValue;
    // A failed read returns -1 but does not always leave the cursor where it was: nine octets of
    // long integer move it by 0, six octets of uintvar by 5. Callers cannot count on retrying from
    // the same place. Worked values: 0x81 0x00 as uintvar is 1 * 128 + 0 = 128, and a short
    // integer keeps the low seven bits, so 0x85 gives 5.
    const Case cases[] = {
        {"long 0x02 0x01 0x00", {0x02, 0x01, 0x00}, L, 256, 3},
        {"long of nine octets", {0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9}, L, -1, 0},
        {"long of five octets keeps the low 32 bits", {0x05, 0x01, 0x02, 0x03, 0x04, 0x05}, L, 0x02030405, 6},
        {"long with 0xFF inside the data", {0x01, 0xFF, 0x00}, L, 255, 2},
        {"long into the end octet", {0x03, 0x01}, L, -1, 2},
        {"long at an end sign", {0xFF}, L, -1, 0},
        {"uintvar 0x81 0x00", {0x81, 0x00}, U, 128, 2},
        {"uintvar 0xFF 0x7F", {0xFF, 0x7F}, U, -1, 0},
        {"uintvar of six octets", {0x81, 0x81, 0x81, 0x81, 0x81, 0x01}, U, -1, 5},
        {"uintvar above the int range", {0x8F, 0xFF}, U, -1, 1},
        {"value length 0x1F 0x81 0x00", {0x1F, 0x81, 0x00}, V, 128, 3},
        {"value length 30", {0x1E}, V, 30, 1},
        {"value length 0x20", {0x20}, V, -1, 1},
        {"short integer 0x85", {0x85}, S, 5, 1},
        {"short integer below 0x80", {0x05}, S, 5, 1},
        {"short integer 0xFF", {0xFF, 0x01}, S, -1, 0},
        {"integer value short", {0x83}, I, 3, 1},
        {"integer value long", {0x01, 0x2A}, I, 42, 2},
        {"integer value 0xFF inside", {0xFF, 0x01}, I, -1, 1},
        {"integer value at the end octet", {}, I, -1, 0},
    };
    for (const Case& c : cases) {
        // A fresh parser for each row, so no cursor or buffer carries over from the row before.
        Bytes b(c.bytes);
        EXPECT_EQ((b.parser.*c.read)(b.cursor), c.value) << c.what;
        EXPECT_EQ(b.Moved(), c.moved) << c.what;
    }
}

TEST(MmsValues, Texts)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // 0 reads a Text-string, whose leading 0x7F is dropped; 1 reads a Quoted-string, whose
        // leading 0x22 is dropped.
        int kind;
        std::string text;
        long moved;
    };
    // The distance moved includes octets that do not reach the result: 0x41 0x01 0x42 0x00 yields
    // two characters but moves the cursor by 4. Without a closing zero the text read so far is
    // discarded, although the cursor has gone through it.
    const Case cases[] = {
        {"Text-string with its quote", {0x7F, 0x41, 0x00}, 0, "A", 3},
        {"Quoted-string", {0x22, 0x41, 0x00}, 1, "A", 3},
        {"a control octet is dropped", {0x41, 0x01, 0x42, 0x00}, 0, "AB", 4},
        {"tab, line feed and high octets are kept", {0x09, 0x0A, 0xE4, 0x00}, 0, "\t\n\xE4", 4},
        {"no zero before the end", {0x41, 0x42}, 0, "", 2},
        {"an end sign first", {0xFF, 0x41, 0x00}, 0, "", 0},
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        EXPECT_EQ(b.parser.parseText(b.cursor, c.kind), c.text) << c.what;
        EXPECT_EQ(b.Moved(), c.moved) << c.what;
    }

    Bytes skip({1, 2, 3});
    // The three calls share one cursor. After this one a single octet is left, so the skip of 5
    // further down must fail.
    EXPECT_EQ(skip.parser.skipOctets(skip.cursor, 2), 2);
    // A skip of nothing counts as a failure too, so a caller with a length of 0 has to handle that
    // before calling.
    EXPECT_EQ(skip.parser.skipOctets(skip.cursor, 0), -1);
    EXPECT_EQ(skip.parser.skipOctets(skip.cursor, 5), -1);
    EXPECT_EQ(skip.cursor, skip.parser.End()) << "a skip past the end stops on the end octet";
}

TEST(MmsValues, EncodedStrings)
{
    // The length 3 covers the charset, the letter and the closing zero. The charset is the low
    // seven bits of 0xEA, 106, the registered number of UTF-8.
    Bytes utf8({0x03, 0xEA, 0x41, 0x00});
    const CEncodedString a = utf8.parser.parseEncodedString(utf8.cursor);
    EXPECT_EQ(a.Charset(), 106);
    EXPECT_EQ(a.Text(), "A");

    // A length of 0 does not stop the charset from being read: 0x83 gives 3.
    Bytes zero({0x00, 0x83, 0x42, 0x00});
    EXPECT_EQ(zero.parser.parseEncodedString(zero.cursor).Charset(), 3);

    // An octet that can open a text means there is no length or charset in front, and the charset
    // falls back to 106.
    Bytes plain({0x41, 0x00});
    const CEncodedString p = plain.parser.parseEncodedString(plain.cursor);
    EXPECT_EQ(p.Charset(), 106);
    EXPECT_EQ(p.Text(), "A");

    Bytes end({0xFF});
    EXPECT_TRUE(end.parser.parseEncodedString(end.cursor).IsEmpty());
    EXPECT_EQ(end.Moved(), 0);
}

TEST(MmsValues, ContentTypes)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string type;
    };
    // A constrained type is an index in the low seven bits: 0x83 is entry 3, while 0xD3 is entry
    // 83, one past the last. In the general form that same octet is taken as the first character
    // of a text instead.
    const Case cases[] = {
        {"constrained 0x83", {0x83}, "text/plain"},
        {"constrained 0x9C", {0x9C}, "image/**"},
        {"constrained 0xD3 is beyond the table", {0xD3}, "*/**"},
        {"textual", {'t', 'e', 'x', 't', '/', 'x', 0x00}, "text/x"},
        {"general form with media octet 0x05", {0x02, 0x05, 0x00}, "*/**"},
        {"general form with a textual media", {0x04, 'a', '/', 'b', 0x00}, "a/b"},
        {"general form whose length falls short of its media", {0x01, 'a', '/', 'b', 0x00}, "*/**"},
        {"general form with an index beyond the table read as text", {0x04, 0xD3, 'x', 0x00, 0x00}, "\xD3x"},
    };
    for (const Case& c : cases) {
        Bytes b(c.bytes);
        CMMSPduParser::Parameters parameters;
        EXPECT_EQ(b.parser.parseContentType(b.cursor, &parameters), c.type) << c.what;
    }

    // The length 0x1B is 27: one octet of media, 1 + 7 for the start parameter and 1 + 17 for the
    // type parameter. The final 0x42 lies outside it and marks where the cursor must stop.
    Bytes related({0x1B, 0xB3, 0x8A, 0x3C, 0x73, 0x6D, 0x69, 0x6C, 0x3E, 0x00, 0x89, 0x61, 0x70, 0x70,
                   0x6C, 0x69, 0x63, 0x61, 0x74, 0x69, 0x6F, 0x6E, 0x2F, 0x73, 0x6D, 0x69, 0x6C, 0x00, 0x42});
    CMMSPduParser::Parameters parameters;
    EXPECT_EQ(related.parser.parseContentType(related.cursor, &parameters), "application/vnd.wap.multipart.related");
    // The table is not keyed by the octets on the wire: start arrives as 0x8A and is stored under
    // 0x99, and type arrives as 0x89 and is stored under 0x83.
    EXPECT_EQ(parameters[0x99], "<smil>");
    EXPECT_EQ(parameters[0x83], "application/smil");
    EXPECT_EQ(*related.cursor, 0x42) << "the cursor ends behind the value";

    Bytes skipped({0x1B, 0xB3, 0x8A, 0x3C, 0x73, 0x6D, 0x69, 0x6C, 0x3E, 0x00, 0x89, 0x61, 0x70, 0x70,
                   0x6C, 0x69, 0x63, 0x61, 0x74, 0x69, 0x6F, 0x6E, 0x2F, 0x73, 0x6D, 0x69, 0x6C, 0x00, 0x42});
    EXPECT_EQ(skipped.parser.parseContentType(skipped.cursor, nullptr), "application/vnd.wap.multipart.related");
    EXPECT_EQ(*skipped.cursor, 0x42) << "without a table the parameters are skipped";

    // Charset 0x81 0xEA is kept as octal text; a second charset leaves the first.
    Bytes charset({0x05, 0x83, 0x81, 0xEA, 0x81, 0x84});
    CMMSPduParser::Parameters found;
    EXPECT_EQ(charset.parser.parseContentType(charset.cursor, &found), "text/plain");
    // The low seven bits of 0xEA are 106, which is 152 in octal. The second charset would have
    // given 4.
    EXPECT_EQ(found[0x81], "152");

    // A length far past the end: the parameters stop at the end octet.
    Bytes runaway({0x1F, 0x84, 0x80, 0x00, 0x83, 0x97, 'n', 0x00});
    CMMSPduParser::Parameters named;
    // The octets 0x84 0x80 0x00 declare 4 * 128 * 128 = 65536 octets, far more than the buffer
    // holds. The name parameter that is really there is still read.
    runaway.parser.parseContentType(runaway.cursor, &named);
    EXPECT_EQ(named[0x97], "n");
    EXPECT_LE(runaway.cursor, runaway.parser.End());

    // An end sign as the first octet: empty, and never past the end octet.
    Bytes end({});
    EXPECT_EQ(end.parser.parseContentType(end.cursor, nullptr), "");
    EXPECT_EQ(end.cursor, end.parser.End());

    // Index 0x52, or 82, is the last entry of the table. Index 83 and the entries beyond the end
    // have no name and fall back to the wildcard.
    EXPECT_STREQ(mms::WellKnownContentType(0x52), "application/mikey");
    EXPECT_STREQ(mms::WellKnownContentType(0x22), "application/vnd.wap.multipart.*");
    EXPECT_STREQ(mms::WellKnownContentType(83), "*/**");
}

} // namespace
