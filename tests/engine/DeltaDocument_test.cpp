// The incremental upload's document and the download's ranges, from Diff2V-style block lists: the
// document byte for byte for the layouts the server reads (a matched block, a literal block with its
// bytes, a matched block placed after a literal one, no blocks), the literal ranges in block order, and
// the refusals: a source that no longer holds a literal block's bytes, a missing source, malformed
// blocks and files of 2 GiB or more, none of which leaves a document behind.
#include "engine/DeltaDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Multipart framing: this line opens each part, and the same text with two more dashes at its end
// closes the document. A document without blocks is therefore one opening line followed directly
// by the closing one.
const std::string kDelimiter = std::string("-------------------------7d9950509b4");

// Ranges are inclusive at both ends. `placed` is where the block goes in the new version, `source`
// where the same bytes lie in the old one; no file bytes are carried. The text is compared byte
// for byte, so header spelling and spacing count, including the space after "Range:" that only
// LiteralPart has.
std::string MatchedPart(const std::string& placed, const std::string& source)
{
    return "Context-Type:text/xml; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\nRange:bytes=" +
           placed + "\r\nClientSrv:1\r\n\r\n<?xml version='1.0' encoding='utf-8'?>\r\n<root>\r\n<srcRange>" +
           source + "</srcRange>\r\n</root>\r\n";
}

// `range` is the block's place in the new version, and the raw bytes follow the blank line; the
// CRLF after them belongs to the framing, not to the content.
std::string LiteralPart(const std::string& range, const std::string& bytes)
{
    return "Context-Type:application/octect-stream\r\nContent-Transfer-Encoding: 8bit\r\nRange: bytes=" +
           range + "\r\nClientSrv:0\r\n\r\n" + bytes + "\r\n";
}

class DeltaDocument : public ::testing::Test
{
protected:
    void SetUp() override { WriteFile(m_source, m_content); }

    // Declared first because the paths below are built from it, and members are initialised in
    // order of declaration.
    testsupport::TempDir m_dir;
    const std::string m_content = testsupport::RandomBytes(10000, 3);
    const std::string m_source = m_dir.File("local.bin");
    const std::string m_document = m_dir.File("outfile.txt");
};

TEST_F(DeltaDocument, NamesMatchedBlocksByRangeAndCarriesLiteralBytes)
{
    EXPECT_EQ(std::string(DELTA_BOUNDARY).size(), 34u);
    // A literal block's offset is already its place in the new version: 4096 with length 10 gives
    // 4096-4105, even with nothing before it. A matched block's offset points into the old
    // version, so its place follows from what precedes it: after literal 0-9, 50 bytes from 7000
    // land at 10-59.
    const struct
    {
        const char* name;
        std::vector<tagDiffBlock> blocks;
        std::string document;
    } cases[] = {
        {"no blocks", {}, kDelimiter + "\r\n" + kDelimiter + "--"},
        {"one matched block",
         {{DIFF_BLOCK_MATCHED, 0, 100, 0}},
         kDelimiter + "\r\n" + MatchedPart("0-99", "0-99") + kDelimiter + "--"},
        {"one literal block",
         {{DIFF_BLOCK_LITERAL, 4096, 10, 0}},
         kDelimiter + "\r\n" + LiteralPart("4096-4105", m_content.substr(4096, 10)) + kDelimiter + "--"},
        {"a matched block after a literal one takes its place in the new version",
         {{DIFF_BLOCK_LITERAL, 0, 10, 0}, {DIFF_BLOCK_MATCHED, 7000, 50, 0}},
         kDelimiter + "\r\n" + LiteralPart("0-9", m_content.substr(0, 10)) + kDelimiter + "\r\n" +
             MatchedPart("10-59", "7000-7049") + kDelimiter + "--"},
        {"a literal block longer than one piece",
         {{DIFF_BLOCK_LITERAL, 0, 10000, 0}},
         kDelimiter + "\r\n" + LiteralPart("0-9999", m_content) + kDelimiter + "--"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(CreateUploadXmlFile(c.blocks, m_source, m_document), DELTA_OK);
        // Compared inside EXPECT_TRUE so that a failure does not print up to 10000 random bytes.
        EXPECT_TRUE(ReadFile(m_document) == c.document);
    }
}

TEST_F(DeltaDocument, RefusesWhatItCannotCarryAndLeavesNoDocument)
{
    const std::string huge = m_dir.File("huge.bin");
    {
        const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Exactly the limit: the bound itself is refused already, and with no blocks in that case
        // the source's size alone decides.
        ASSERT_EQ(::ftruncate(fd, kDeltaSizeLimit), 0); // sparse: no disk space taken
        ::close(fd);
    }
    // The short read asks for bytes 9995-10004 of a 10000-byte source, five too many. The new
    // version's size is the sum of the block lengths, here limit - 1 plus 1, which reaches the
    // limit although the source is small.
    const struct
    {
        const char* name;
        std::vector<tagDiffBlock> blocks;
        std::string source;
        int result;
    } cases[] = {
        {"the source shrank after the comparison",
         {{DIFF_BLOCK_LITERAL, 9995, 10, 0}},
         m_source,
         DELTA_ERR_SHORT_READ},
        {"no source", {}, m_dir.File("gone.bin"), DELTA_ERR_OPEN},
        {"a source of 2 GiB", {}, huge, DELTA_ERR_TOO_LARGE},
        {"a new version of 2 GiB",
         {{DIFF_BLOCK_MATCHED, 0, kDeltaSizeLimit - 1, 0}, {DIFF_BLOCK_LITERAL, 0, 1, 0}},
         m_source,
         DELTA_ERR_TOO_LARGE},
        {"a block of no length", {{DIFF_BLOCK_LITERAL, 0, 0, 0}}, m_source, DELTA_ERR_BLOCKS},
        {"a negative offset", {{DIFF_BLOCK_MATCHED, -1, 10, 0}}, m_source, DELTA_ERR_BLOCKS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the short read removes it. Its 17 characters are the
        // size expected below, which shows that blocks and source are checked before the document
        // is opened for writing.
        WriteFile(m_document, "an older document");
        EXPECT_EQ(CreateUploadXmlFile(c.blocks, c.source, m_document), c.result);
        EXPECT_EQ(testsupport::SizeOf(m_document), c.result == DELTA_ERR_SHORT_READ ? -1 : 17)
            << "a document cut short is removed; one that was never begun is left alone";
    }
    // A document that cannot be created gives the same code as a source that cannot be opened.
    EXPECT_EQ(CreateUploadXmlFile({}, m_source, m_dir.File("no-folder/outfile.txt")), DELTA_ERR_OPEN);
}

TEST(DeltaRanges, AsksForTheLiteralBlocksInOrder)
{
    // The lengths before the last block add up to 8106, yet its range must start at 9000: a
    // literal range comes from the block's own offset, not from a running total.
    const std::vector<tagDiffBlock> blocks = {{DIFF_BLOCK_MATCHED, 0, 4096, 0},
                                              {DIFF_BLOCK_LITERAL, 4096, 10, 0},
                                              {DIFF_BLOCK_MATCHED, 4106, 4000, 0},
                                              {DIFF_BLOCK_LITERAL, 9000, 1, 0}};
    // Filled beforehand to show that the call replaces old ranges instead of appending to them.
    std::vector<tagDiffRange> ranges = {{1, 2}};
    ASSERT_TRUE(GetDiffRanges(blocks, ranges));
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].start, 4096);
    EXPECT_EQ(ranges[0].end, 4105);
    EXPECT_EQ(ranges[1].start, 9000);
    EXPECT_EQ(ranges[1].end, 9000);
    EXPECT_EQ(SumLiteralBytes(blocks), 11);

    // Nothing to fetch is a success with an empty list, distinct from the refusals below, which
    // return false.
    EXPECT_TRUE(GetDiffRanges({{DIFF_BLOCK_MATCHED, 0, 10, 0}}, ranges));
    EXPECT_TRUE(ranges.empty());
    // A new version of 2 GiB or more goes whole.
    EXPECT_FALSE(GetDiffRanges({{DIFF_BLOCK_LITERAL, kDeltaSizeLimit - 5, 10, 0}}, ranges));
    // The literal block itself ends at byte 4; it is the total, limit - 5 plus 5, that reaches the
    // limit.
    EXPECT_FALSE(GetDiffRanges(
        {{DIFF_BLOCK_MATCHED, 0, kDeltaSizeLimit - 5, 0}, {DIFF_BLOCK_LITERAL, 0, 5, 0}}, ranges));
    EXPECT_FALSE(GetDiffRanges({{DIFF_BLOCK_LITERAL, 0, -1, 0}}, ranges));
    EXPECT_TRUE(ranges.empty());
}

} // namespace
