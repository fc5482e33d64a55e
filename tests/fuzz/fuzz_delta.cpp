// libFuzzer target of the delta library: the delta command reader (plat::CDeltaReader) over arbitrary
// streams, and Diff2V over an arbitrary checksum list (the server sends it) against a local file.
// Aborts when a stream read in pieces gives other commands than read whole, or when a complete block
// list does not lay out the new version: its blocks must follow each other without gap or overlap,
// literal blocks at their place in the new version, matched ones inside the copy they come from.
#include "FuzzHome.h"

#include "platform/rsync/DeltaReader.h"
#include "platform/rsync/Diff2V.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <librsync.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Same(const std::vector<plat::CDeltaReader::tagCommand>& a,
          const std::vector<plat::CDeltaReader::tagCommand>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].copy != b[i].copy || a[i].offset != b[i].offset || a[i].length != b[i].length)
            return false;
    return true;
}

void ReadStream(FuzzedDataProvider& in)
{
    const std::string stream = in.ConsumeRemainingBytesAsString();
    plat::CDeltaReader whole;
    const bool wholeOk = whole.Feed(stream.data(), stream.size());
    plat::CDeltaReader pieces;
    bool piecesOk = true;
    // Pieces of 1 to 7 bytes, as a job hands its output over.
    for (size_t at = 0, step = 1; at < stream.size(); at += step, step = step % 7 + 1)
        piecesOk = pieces.Feed(stream.data() + at, std::min(step, stream.size() - at)) && piecesOk;
    Check(wholeOk == piecesOk && whole.Complete() == pieces.Complete());
    if (wholeOk)
        Check(Same(whole.Commands(), pieces.Commands()));
}

void Compare(FuzzedDataProvider& in)
{
    const int direction = in.ConsumeIntegralInRange(0, 1);
    const int64_t serverSize = in.ConsumeIntegralInRange<int64_t>(0, 1 << 16);
    const int64_t blockSize = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange<int64_t>(1, 4096);
    // Both files come from the input, so the list's blocks can match stretches of the local file.
    const std::string local = in.ConsumeRandomLengthString(4096);
    const std::string signature = in.ConsumeRemainingBytesAsString();
    const std::string home = fuzzhome::Home();
    fuzzhome::WriteFile(home + "/signature", signature);
    fuzzhome::WriteFile(home + "/local", local);

    std::vector<tagDiffBlock> blocks;
    if (plat::Diff2V(direction, home + "/signature", serverSize, home + "/local", blocks, blockSize) != 0)
        return Check(blocks.empty());
    // The new version: the local file for an upload, the server's copy for a download.
    const int64_t newSize = direction == 0 ? static_cast<int64_t>(local.size()) : serverSize;
    const int64_t otherSize = direction == 0 ? serverSize : static_cast<int64_t>(local.size());
    int64_t position = 0;
    for (const tagDiffBlock& block : blocks) {
        Check(block.length > 0 && block.offset >= 0);
        if (block.type == DIFF_BLOCK_LITERAL)
            Check(block.offset == position);
        else
            Check(block.type == DIFF_BLOCK_MATCHED && block.offset + block.length <= otherSize);
        position += block.length;
    }
    Check(position == newSize);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home();
    rs_trace_set_level(RS_LOG_EMERG); // librsync's own messages about refused lists are only noise here
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool())
        ReadStream(in);
    else
        Compare(in);
    return 0;
}
