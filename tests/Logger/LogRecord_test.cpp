// How Write, Write2 and the trace compose a record: the text limit with its "..." and suffix, the
// hex dump rows, the raw dump, and the level in the head.
#include "Logger/LogRecord.h"
#include "Logger/XLogSystem.h"

#include <gtest/gtest.h>

#include <string>

namespace XLOGGER {
namespace {

// The text tests fill a CLogRecord through SetText, SetDump or SetFormatted and compare Text()
// with a string built by hand, so each limit is pinned to the byte. A setter replaces what the
// record held before, which lets one record serve several checks. The head is filled by the
// constructor, and Size() counts its 28 bytes together with the text.
TEST(LogRecordTest, LongTextIsCutToTheLimitEndingInDotsAndSuffix)
{
    const std::string text(6000, 'x');
    CLogRecord record(1);
    record.SetText(text.c_str(), "a.cpp", 7);
    const std::string_view got = record.Text();
    ASSERT_EQ(got.size(), 5092u);
    const std::string tail = "... [a.cpp 7]";
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail);
    // The tail takes 13 of the 5092 bytes, 3 for the dots and 10 for the suffix, which leaves 5079
    // of the original 6000.
    EXPECT_EQ(got.substr(0, 5079), std::string(5079, 'x'));
    EXPECT_EQ(record.Size(), 28u + 5092u);
}

TEST(LogRecordTest, SuffixAndTheCutAtTheEdge)
{
    const std::string suffix = " [a.cpp 7]"; // 10 bytes
    struct Case
    {
        size_t textLength;
        // The suffix counts towards the limit, and a total that just reaches the limit is already
        // cut: 5081 + 10 = 5091 stays whole, while 5082 + 10 = 5092 loses its end to the dots.
        bool cut;
    } cases[] = {{5, false}, {5092 - 10 - 1, false}, {5092 - 10, true}, {5092, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textLength);
        const std::string text(c.textLength, 'y');
        CLogRecord record(2);
        record.SetText(text.c_str(), "a.cpp", 7);
        const std::string expected = c.cut ? std::string(5092 - 10 - 3, 'y') + "..." + suffix : text + suffix;
        EXPECT_EQ(record.Text(), expected);
    }
}

TEST(LogRecordTest, NullSourceFileGivesNoSuffix)
{
    CLogRecord record(1);
    record.SetText("plain", nullptr, 12);
    EXPECT_EQ(record.Text(), "plain");
    // Without a source file a long text is cut plainly at 5092 bytes, with no dots to mark the
    // loss.
    const std::string text(6000, 'z');
    record.SetText(text.c_str(), nullptr, 0);
    EXPECT_EQ(record.Text(), std::string(5092, 'z'));
}

TEST(LogRecordTest, OverlongSourceNameIsCutNotOverrun)
{
    const std::string name(1000, 'n');
    CLogRecord record(1);
    record.SetText("t", name.c_str(), 1);
    // The name keeps its first 259 characters; the line number and the closing bracket still
    // follow it.
    EXPECT_EQ(record.Text(), "t [" + std::string(259, 'n') + " 1]");
}

TEST(LogRecordTest, DumpOfTwentyBytesIsTwoRowsAndTheSuffix)
{
    unsigned char data[20];
    for (int i = 0; i < 20; ++i)
        data[i] = static_cast<unsigned char>(i < 16 ? 'A' + i : (i == 16 ? 0x00 : (i == 17 ? 0x7F : 'q')));
    CLogRecord record(1);
    record.SetDump(data, sizeof(data), false, "d.cpp", 3);
    const std::string row1 = "\r\n0x0000  41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP";
    // A missing byte leaves three blanks, so the character column stays aligned: 4 missing in the
    // first half give 12, 8 in the second give 24. Both rows are therefore 76 bytes long.
    const std::string row2 = "\r\n0x0010  00 7F 71 71 " + std::string(12, ' ') + " " + std::string(24, ' ') +
                             " " + "..qq" + std::string(12, ' ');
    ASSERT_EQ(row1.size(), 76u);
    ASSERT_EQ(row2.size(), 76u);
    EXPECT_EQ(record.Text(), row1 + row2 + " [d.cpp 3]");
}

TEST(LogRecordTest, LongDumpStopsAt67RowsWithTheSuffixReplacingItsEnd)
{
    // 2000 bytes would need 125 rows, but 67 rows of 76 bytes are exactly 5092. The 13 bytes of
    // dots and suffix overwrite the end of row 67.
    std::string data(2000, 'k');
    CLogRecord record(1);
    record.SetDump(data.data(), static_cast<unsigned>(data.size()), false, "d.cpp", 3);
    const std::string_view got = record.Text();
    ASSERT_EQ(got.size(), 5092u);
    EXPECT_EQ(got.substr(got.size() - 13), "... [d.cpp 3]");
    EXPECT_EQ(got.substr(66 * 76, 10), "\r\n0x0420  "); // row 67 starts at data offset 1056
}

TEST(LogRecordTest, RawDumpIsTheBytesWithoutSuffix)
{
    std::string data(6000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    CLogRecord record(1);
    record.SetDump(data.data(), static_cast<unsigned>(data.size()), true, "d.cpp", 3);
    EXPECT_EQ(record.Text(), data.substr(0, 5092));
    record.SetDump(data.data(), 5, true, "d.cpp", 3);
    EXPECT_EQ(record.Text(), data.substr(0, 5));
}

TEST(LogRecordTest, HeadCarriesLevelProcessAndThread)
{
    struct Case
    {
        int level;
        // Levels 0 to 4 are kept; a value on either side of that range is recorded as 1.
        uint32_t recorded;
    } cases[] = {{0, 0}, {4, 4}, {9, 1}, {-1, 1}, {5, 1}};
    for (const Case& c : cases) {
        CLogRecord record(c.level);
        EXPECT_EQ(record.Head().level, c.recorded) << c.level;
        EXPECT_EQ(record.Head().processId, CurrentProcessId());
        EXPECT_EQ(record.Head().threadId, CurrentThreadId());
        EXPECT_GE(record.Head().time.wYear, 2024);
        EXPECT_LE(record.Head().time.wMilliseconds, 999);
    }
}

TEST(LogRecordTest, TraceTextStopsAt997Bytes)
{
    const std::string name(2000, 'f');
    CLogRecord record(1);
    // Uncut, this would be 2012 bytes, so the limit falls inside the long name.
    record.SetFormatted("1|%s|%s|%d|%ld", name.c_str(), "x.cpp", 1, 2L);
    EXPECT_EQ(record.Text().size(), 997u);
    EXPECT_EQ(record.Text().substr(0, 3), "1|f");
}

} // namespace
} // namespace XLOGGER
