// The delta upload document read in-process: a good document builds the new version; a block whose
// range overflows, or that names bytes the stored content does not have, is refused with nothing left
// behind.
#include "localcloud/interfaces/DeltaFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

using localcloud::CDeltaFiles;

namespace {

constexpr const char* kBoundary = "B";
constexpr const char* kLargest = "9223372036854775807";

std::string Literal(const std::string& range, const std::string& bytes)
{
    return "Context-Type:application/octect-stream\r\nContent-Transfer-Encoding: 8bit\r\nRange: bytes=" +
           range + "\r\nClientSrv:0\r\n\r\n" + bytes + "\r\n";
}

std::string Matched(const std::string& range, const std::string& source)
{
    return "Context-Type:text/xml; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\nRange:bytes=" + range +
           "\r\nClientSrv:1\r\n\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<root>\r\n<srcRange>" +
           source + "</srcRange>\r\n</root>\r\n";
}

std::string Document(const std::vector<std::string>& parts)
{
    std::string document;
    for (const std::string& part : parts)
        document += std::string("--") + kBoundary + "\r\n" + part;
    return document + "--" + kBoundary + "--";
}

class DeltaBuild : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::WriteFile(m_dir.File("base"), "0123456789"); }

    int Build(const std::string& document, int64_t& size, int64_t maxSize = 1000)
    {
        testsupport::WriteFile(m_dir.File("document"), document);
        return CDeltaFiles::Build(m_dir.File("base"), 10, m_dir.File("document"), kBoundary, maxSize,
                                  m_dir.File("out"), size);
    }

    testsupport::TempDir m_dir;
};

TEST_F(DeltaBuild, LiteralAndMatchedBlocksMakeTheNewVersion)
{
    int64_t size = -1;
    ASSERT_EQ(Build(Document({Literal("0-4", "hello"), Matched("5-9", "0-4")}), size), 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(testsupport::ReadFile(m_dir.File("out")), "hello01234");
}

TEST_F(DeltaBuild, RangesThatOverflowOrLiePastTheStoredContentAreRefused)
{
    const std::string largest = kLargest;
    const struct
    {
        const char* name;
        std::string document;
    } cases[] = {
        {"literal block to the largest offset", Document({Literal("0-" + largest, "")})},
        {"literal block after one to the largest offset",
         Document({Literal("0-4", "hello"), Literal("5-" + largest, "")})},
        {"matched block to the largest offset", Document({Matched("0-" + largest, "0-" + largest)})},
        {"source to the largest offset", Document({Matched("0-4", "9223372036854775803-" + largest)})},
        {"source past the stored content", Document({Matched("0-4", "6-10")})},
        {"source far past the stored content", Document({Matched("0-4", "1000000-1000004")})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t size = -1;
        EXPECT_EQ(Build(c.document, size), -1);
        EXPECT_NE(access(m_dir.File("out").c_str(), F_OK), 0) << "nothing is left behind";
    }
}

// A few bytes of matched blocks can name a version far larger than the document: the build stops at its
// bound before the block that would pass it is written, so the output never grows past it.
TEST_F(DeltaBuild, ADocumentThatExpandsPastItsBoundIsRefusedBeforeItIsWritten)
{
    std::vector<std::string> parts;
    for (int i = 0; i < 1000; ++i)
        parts.push_back(Matched(std::to_string(i * 10) + "-" + std::to_string(i * 10 + 9), "0-9"));
    const std::string document = Document(parts);
    int64_t size = -1;
    // The bound is exact: the version at its size passes, one byte below it is refused.
    ASSERT_EQ(Build(document, size, 10000), 0);
    EXPECT_EQ(size, 10000);
    EXPECT_EQ(Build(document, size, 9999), CDeltaFiles::kPastBound);
    EXPECT_NE(access(m_dir.File("out").c_str(), F_OK), 0) << "nothing is left behind";
    EXPECT_EQ(Build(Document({Literal("0-4", "hello")}), size, 4), CDeltaFiles::kPastBound);
}

} // namespace
