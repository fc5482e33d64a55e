// Header blocks as the transport handles them: filling existing lines (never adding one), the lines
// handed to libcurl, removing lines, and reading values (and a range's first byte) from a raw reply
// head.
#include "inc/http/HttpHeaderBlock.h"

#include <gtest/gtest.h>

namespace {

struct SetValueCase
{
    const char* block;
    const char* name;
    const char* value;
    bool changed;
    const char* expected;
};

TEST(HttpHeaderBlockTest, SetValueFillsOnlyLinesTheBlockHolds)
{
    const SetValueCase cases[] = {
        {"a: 1\r\nx-deviceID: old\r\nb: 2\r\n", "x-deviceID:", "dev9", true,
         "a: 1\r\nx-deviceID: dev9\r\nb: 2\r\n"},
        {"x-deviceID:\r\n", "x-deviceID:", "dev9", true, "x-deviceID: dev9\r\n"},
        {"a: 1\r\n", "x-deviceID:", "dev9", false, "a: 1\r\n"},
        // A line without its end is left alone: only whole lines are rewritten.
        {"x-deviceID: old", "x-deviceID:", "dev9", false, "x-deviceID: old"},
        {"x-orvenna-channelSrc: 1\r\n", "x-orvenna-channelSrc:", "0", true, "x-orvenna-channelSrc: 0\r\n"},
        {"", "x-deviceID:", "dev9", false, ""},
    };
    for (const SetValueCase& c : cases) {
        std::string block = c.block;
        EXPECT_EQ(CHttpHeaderBlock::SetValue(block, c.name, c.value), c.changed) << c.block;
        EXPECT_EQ(block, c.expected) << c.block;
    }
}

TEST(HttpHeaderBlockTest, LongValuesAreWrittenWhole)
{
    std::string block = "x-deviceID: \r\n";
    const std::string value(300, 'd');
    ASSERT_TRUE(CHttpHeaderBlock::SetValue(block, "x-deviceID:", value));
    EXPECT_EQ(block, "x-deviceID: " + value + "\r\n");
}

TEST(HttpHeaderBlockTest, ToLinesKeepsEmptyValuesAndDropsBlankLines)
{
    const auto lines = CHttpHeaderBlock::ToLines(
        "Content-Type: text/xml\r\n\r\nx-deviceID:\r\nx-EventID:IGNORE_EVENT\nLast: v");
    const std::vector<std::string> expected = {"Content-Type: text/xml", "x-deviceID;",
                                               "x-EventID:IGNORE_EVENT", "Last: v"};
    EXPECT_EQ(lines, expected);
}

TEST(HttpHeaderBlockTest, RemoveLineMatchesTheNameInAnyCase)
{
    std::string block = "Range: bytes=0-9\r\ncontent-length: 10\r\nContent-Length-Extra: x\r\nA: b\r\n";
    EXPECT_TRUE(CHttpHeaderBlock::RemoveLine(block, "Content-Length"));
    EXPECT_EQ(block, "Range: bytes=0-9\r\nContent-Length-Extra: x\r\nA: b\r\n");
    EXPECT_FALSE(CHttpHeaderBlock::RemoveLine(block, "Content-Length"));
    EXPECT_TRUE(CHttpHeaderBlock::HasLine(block, "a"));
    EXPECT_FALSE(CHttpHeaderBlock::HasLine(block, "Content-Length"));
}

TEST(HttpHeaderBlockTest, ReplyValueReadsTheLastHeaderOfThatName)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Encoding:  gzip \r\ncontent-encoding: GZIP\r\n"
                             "Content-Length: 5\r\n\r\n";
    EXPECT_EQ(CHttpHeaderBlock::ReplyValue(head, "Content-Encoding"), "GZIP");
    EXPECT_EQ(CHttpHeaderBlock::ReplyValue(head, "content-length"), "5");
    EXPECT_EQ(CHttpHeaderBlock::ReplyValue(head, "Location"), "");
}

TEST(HttpHeaderBlockTest, ContentRangeGivesFirstLastAndTotalOfAWellFormedRange)
{
    const struct
    {
        const char* line;
        bool read;
        int64_t first = 0;
        int64_t last = 0;
        int64_t total = 0;
    } cases[] = {
        {"Content-Range: bytes 100-199/1000", true, 100, 199, 1000},
        {"content-range:bytes 0-0/1", true, 0, 0, 1},
        {"Content-Range: bytes 4294967296-4294967299/*", true, 4294967296, 4294967299, -1},
        {"Content-Range: bytes */1000", false},
        {"Content-Range: items 1-2/3", false},
        {"Content-Range: bytes -5-9/10", false},
        {"Content-Range: bytes 99999999999999999999-1/2", false},
        {"Content-Range: bytes 12", false},
        {"Content-Range: bytes 12-", false},
        {"Content-Range: bytes 12-20", false},
        {"Content-Range: bytes 20-12/100", false}, // ends before it starts
        {"Content-Range: bytes 0-100/100", false}, // ends past the total
        {"Content-Range: bytes 0-99/100x", false},
        {"Content-Range: bytes 0-99/-100", false},
        {"Content-Length: 10", false},
    };
    for (const auto& c : cases) {
        int64_t first = -7;
        int64_t last = -7;
        int64_t total = -7;
        ASSERT_EQ(CHttpHeaderBlock::ContentRange(
                      "HTTP/1.1 206 Partial\r\n" + std::string(c.line) + "\r\n\r\n", first, last, total),
                  c.read)
            << c.line;
        if (!c.read)
            continue;
        EXPECT_EQ(first, c.first) << c.line;
        EXPECT_EQ(last, c.last) << c.line;
        EXPECT_EQ(total, c.total) << c.line;
    }
}

} // namespace
