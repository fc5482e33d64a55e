// The MMS message headers: fields read into the header set with their value rules, the message types
// the parser refuses, and the fields each message type requires.
#include "automation/mms/CMMSPduParser.h"

#include <gtest/gtest.h>

namespace {

using Octets = std::vector<uint8_t>;

// The length leaves out the terminator, so the zero octet that ends a text on the wire is added by
// hand.
Octets Text(const char* text)
{
    Octets out(text, text + std::char_traits<char>::length(text));
    out.push_back(0);
    return out;
}

Octets Join(std::initializer_list<Octets> parts)
{
    Octets out;
    for (const Octets& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Parses the headers on construction. The members are initialised in the order they are declared:
// the parser must exist before begin can point into its buffer, and cursor must be set before
// parseHeaders moves it. Reordering them would break the constructor.
struct Headers
{
    CMMSPduParser parser;
    CMMSPduParser::Cursor begin;
    CMMSPduParser::Cursor cursor;
    // False when parseHeaders refuses the message type. Missing fields do not clear it;
    // checkMandatoryHeader reports those.
    bool ok;

    explicit Headers(Octets bytes) : begin(parser.LoadBuffer(std::move(bytes))), cursor(begin), ok(parser.parseHeaders(cursor)) {}
    const CPduHeaderSet& Set() const { return parser.Headers(); }
};

TEST(MmsHeaders, FieldsAndTheirValueRules)
{
    Headers h(Join({{0x8C, 0x84, 0x8D, 0x95},                      // m-retrieve-conf, version 1.5
                    {0x96}, Text("first"), {0x96}, Text("second"),  // two subjects
                    {0x97}, Text("13800138000/TYPE=PLMN"),           // To with its address type
                    {0x97}, Text("a/b/TYPE=PLMN"), {0x97}, Text("/x"),
                    {0x89, 0x01, 0x81},                              // From: insert-address-token
                    {0x99, 0xC5, 0x92, 0x89, 0x8F, 0x83},            // retrieve status, response status, priority
                    {0x20, 0x41},                                    // a textual field name: two octets
                    {0xFF},                                          // 0xFF inside the data: one octet
                    {0x85, 0x01, 0x2A},                              // Date
                    {0x84, 0x83},                                    // Content-Type ends the headers
                    Text("body")}));
    ASSERT_TRUE(h.ok);
    // The octet 0x95 stands for 0x15, version 1.5, and is replaced by 0x12.
    EXPECT_EQ(h.Set().octetOf(0x8D), 0x12) << "an unknown version is kept as 1.2";
    // Both subjects were sent; asking for a single value gives the first.
    EXPECT_EQ(h.Set().encodedOf(0x96).Text(), "first");
    const auto to = h.Set().encodedListOf(0x97);
    ASSERT_EQ(to.size(), 3u);
    // Only a trailing /TYPE= part is cut off. The slash inside a/b and the one that opens /x
    // belong to the address and stay.
    EXPECT_EQ(to[0].Text(), "13800138000");
    EXPECT_EQ(to[1].Text(), "a/b");
    EXPECT_EQ(to[2].Text(), "/x");
    EXPECT_EQ(h.Set().encodedOf(0x89).Text(), "insert-address-token");
    // The status octets sent were 0xC5 and 0x89. Values the parser does not keep as they are get
    // folded into a general code, here 0xC0 and 0xE0, whereas the priority below is dropped and
    // reads as -1.
    EXPECT_EQ(h.Set().octetOf(0x99), 0xC0);
    EXPECT_EQ(h.Set().octetOf(0x92), 0xE0);
    EXPECT_EQ(h.Set().octetOf(0x8F), -1) << "priority 0x83 is not stored";
    // One length octet, 0x01, then 0x2A, which is 42.
    EXPECT_EQ(h.Set().longOf(0x85), 42);
    EXPECT_EQ(h.Set().textOf(0x84), "text/plain");
    // Reading the cursor as a C string works because Text closed the body with a zero octet.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.cursor)), "body") << "the body follows the Content-Type";
    EXPECT_TRUE(CMMSPduParser::checkMandatoryHeader(h.Set()));
}

TEST(MmsHeaders, UnreadTypesAndMissingFields)
{
    // An unread type fails in parseHeaders itself. The messages in the table below get through
    // that step and are judged by the mandatory check alone.
    EXPECT_FALSE(Headers({0x8C, 0x8A, 0x8D, 0x92}).ok) << "m-forward-conf";

    struct Case
    {
        const char* what;
        Octets bytes;
        bool passes;
    };
    // Each failing row breaks one requirement. The From field of the m-send-req holds only the
    // token 0x81 and no address, and that is enough to count as present.
    const Case cases[] = {
        {"m-retrieve-conf without a version", {0x8C, 0x84, 0x85, 0x01, 0x01, 0x84, 0x83}, false},
        {"m-retrieve-conf without Date", {0x8C, 0x84, 0x8D, 0x92, 0x84, 0x83}, false},
        {"m-retrieve-conf", {0x8C, 0x84, 0x8D, 0x92, 0x85, 0x01, 0x01, 0x84, 0x83}, true},
        {"m-send-req with an insert-address-token",
         Join({{0x8C, 0x80, 0x8D, 0x92, 0x98}, Text("T1"), {0x89, 0x01, 0x81, 0x84, 0x83}}), true},
        {"m-delivery-ind", Join({{0x8C, 0x86, 0x8D, 0x92, 0x85, 0x01, 0x01, 0x8B}, Text("id"), {0x95, 0x81, 0x97}, Text("1")}),
         true},
        {"m-notification-ind with class 0x84",
         Join({{0x8C, 0x82, 0x8D, 0x92, 0x83}, Text("http://x"), {0x88, 0x03, 0x80, 0x01, 0x01, 0x8A, 0x84, 0x8E, 0x01, 0x01, 0x98},
               Text("T")}),
         false},
        {"no message type", {0x8D, 0x92}, false},
    };
    for (const Case& c : cases) {
        Headers h(c.bytes);
        // Even a message without a type parses, so a caller that skips checkMandatoryHeader would
        // take it for complete.
        EXPECT_TRUE(h.ok) << c.what;
        EXPECT_EQ(CMMSPduParser::checkMandatoryHeader(h.Set()), c.passes) << c.what;
    }
}

TEST(MmsHeaders, TruncatedFieldsStopAtTheEnd)
{
    // Every field cut short: the loop ends at the end octet, never past it.
    for (const uint8_t code : {0x81, 0x83, 0x84, 0x85, 0x87, 0x89, 0x8A, 0xA0, 0xA1, 0xA4, 0xAA, 0xB2, 0xB3}) {
        // Four ways to be cut short: no value at all, a length quote without its length, a length
        // of 5 with one octet behind it, and a quoted length whose last octet, 0x80, still
        // announces another.
        for (const Octets& tail : {Octets{}, Octets{0x1F}, Octets{0x05, 0x80}, Octets{0x1F, 0x84, 0x80}}) {
            Octets bytes{code};
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            Headers h(bytes);
            // A truncated field is no reason for refusal: parsing stops and still reports success.
            EXPECT_TRUE(h.ok);
            // The cursor may rest on the end octet but must not pass it, since nothing behind it
            // belongs to the buffer.
            EXPECT_LE(h.cursor, h.parser.End()) << int(code);
        }
    }
}

} // namespace
