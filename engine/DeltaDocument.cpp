// The incremental upload's multipart document and the incremental download's ranges (DeltaDocument.h).
//
// The server reads the document's header lines as they have always been written, spellings included:
// "Context-Type" (not "Content-Type"), "octect-stream", and "Range:bytes=" without a blank in a matched
// part but "Range: bytes=" with one in a literal part.
#include "engine/DeltaDocument.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both ends are inclusive, so start 100 and length 50 give "100-149". The length must be at least
// 1, or the end would fall before the start.
std::string RangeText(int64_t start, int64_t length)
{
    return std::to_string(start) + "-" + std::to_string(start + length - 1);
}

std::string Delimiter()
{
    return std::string("--") + DELTA_BOUNDARY;
}

// The header lines of one part; `placed` is where the block starts in the new version.
std::string PartHead(const tagDiffBlock& block, int64_t placed)
{
    // A literal part names its range by the block's own offset, the place its bytes are read from
    // in the source. A matched part carries no file bytes: Range is built from placed, and
    // srcRange from the block's offset.
    if (block.type == DIFF_BLOCK_LITERAL)
        return "Context-Type:application/octect-stream\r\nContent-Transfer-Encoding: 8bit\r\n"
               "Range: bytes=" +
               RangeText(block.offset, block.length) + "\r\nClientSrv:0\r\n\r\n";
    return "Context-Type:text/xml; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\nRange:bytes=" +
           RangeText(placed, block.length) +
           "\r\nClientSrv:1\r\n\r\n<?xml version='1.0' encoding='utf-8'?>\r\n<root>\r\n<srcRange>" +
           RangeText(block.offset, block.length) + "</srcRange>\r\n</root>\r\n";
}

// The first failing write or copy ends the loop, and its code is returned without the closing
// delimiter. An empty block list still yields an opening and a closing delimiter.
int WriteDocument(const std::vector<tagDiffBlock>& blocks, int source, int document)
{
    int result = WriteText(document, Delimiter() + "\r\n");
    int64_t placed = 0;
    for (size_t i = 0; i < blocks.size() && result == DELTA_OK; ++i) {
        const tagDiffBlock& block = blocks[i];
        result = WriteText(document, PartHead(block, placed));
        if (result == DELTA_OK && block.type == DIFF_BLOCK_LITERAL) {
            result = CopyRange(source, block.offset, block.length, document);
            if (result == DELTA_OK)
                result = WriteText(document, "\r\n");
        }
        // Skipped after the last block, where the closing delimiter with its trailing "--" takes
        // its place.
        if (result == DELTA_OK && i + 1 < blocks.size())
            result = WriteText(document, Delimiter() + "\r\n");
        // Advances for literal and matched blocks alike: after lengths 10 and 5, the third block
        // is placed at 15.
        placed += block.length;
    }
    return result == DELTA_OK ? WriteText(document, Delimiter() + "--") : result;
}

} // namespace

int CheckDiffBlocks(const std::vector<tagDiffBlock>& blocks)
{
    int64_t total = 0;
    for (const tagDiffBlock& block : blocks) {
        if (block.offset < 0 || block.length < 1)
            return DELTA_ERR_BLOCKS;
        // Subtracting from the limit avoids overflowing total + length. The total stays below the
        // limit: were it 100 with 60 used, a length of 39 would pass and 40 would fail.
        if (block.offset >= kDeltaSizeLimit || block.length >= kDeltaSizeLimit - total)
            return DELTA_ERR_TOO_LARGE;
        total += block.length;
    }
    return DELTA_OK;
}

int CreateUploadXmlFile(const std::vector<tagDiffBlock>& blocks, const std::string& sourcePath,
                        const std::string& documentPath)
{
    XLOG_FUNC_TRACE("CreateUploadXmlFile");
    const CFileHandle source(OpenForReading(sourcePath));
    struct stat info
    {
    };
    if (!source.IsOpen() || ::fstat(source.Get(), &info) != 0)
        return DELTA_ERR_OPEN;
    // Checked before the document is opened, since O_TRUNC would already have emptied an existing
    // file there.
    int result = info.st_size >= kDeltaSizeLimit ? DELTA_ERR_TOO_LARGE : CheckDiffBlocks(blocks);
    if (result != DELTA_OK)
        return result;
    CFileHandle document(::open(documentPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!document.IsOpen())
        return DELTA_ERR_OPEN;
    result = WriteDocument(blocks, source.Get(), document.Get());
    // Closed explicitly because a write error may surface only at close; an earlier error keeps
    // precedence.
    if (document.Close() != 0 && result == DELTA_OK)
        result = DELTA_ERR_WRITE;
    if (result != DELTA_OK) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "CreateUploadXmlFile %s: %d", sourcePath.c_str(), result);
        ::unlink(documentPath.c_str());
    }
    return result;
}

// On failure the result is false and ranges is empty. Blocks that are all matched give true with
// no ranges.
bool GetDiffRanges(const std::vector<tagDiffBlock>& blocks, std::vector<tagDiffRange>& ranges)
{
    ranges.clear();
    if (CheckDiffBlocks(blocks) != DELTA_OK)
        return false;
    for (const tagDiffBlock& block : blocks) {
        if (block.type != DIFF_BLOCK_LITERAL)
            continue;
        // CheckDiffBlocks bounds offset and length separately, not their sum: with a limit of 100,
        // offset 90 and length 20 pass there but end at 110.
        if (block.offset + block.length > kDeltaSizeLimit) {
            ranges.clear();
            return false;
        }
        ranges.push_back({block.offset, block.offset + block.length - 1});
    }
    return true;
}

// Does no checking itself; for blocks accepted by CheckDiffBlocks the sum stays below
// kDeltaSizeLimit.
int64_t SumLiteralBytes(const std::vector<tagDiffBlock>& blocks)
{
    int64_t sum = 0;
    for (const tagDiffBlock& block : blocks)
        if (block.type == DIFF_BLOCK_LITERAL)
            sum += block.length;
    return sum;
}
