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

TEST(HttpHeaderBlockTest, ContentRangeStartIsTheFirstByteOrMinusOne)
{
    const struct
    {
        const char* line;
        int64_t first;
    } cases[] = {
        {"Content-Range: bytes 100-199/1000", 100},
        {"content-range:bytes 0-0/1", 0},
        {"Content-Range: bytes 4294967296-4294967299/*", 4294967296},
        {"Content-Range: bytes */1000", -1},
        {"Content-Range: items 1-2/3", -1},
        {"Content-Range: bytes -5-9/10", -1},
        {"Content-Range: bytes 99999999999999999999-1/2", -1},
        {"Content-Range: bytes 12", -1},
        {"Content-Length: 10", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CHttpHeaderBlock::ContentRangeStart("HTTP/1.1 206 Partial\r\n" + std::string(c.line) +
                                                      "\r\n\r\n"),
                  c.first)
            << c.line;
}

} // namespace
