// The delta library's comparison (Diff2V) over librsync, for the engine's incremental transfers.
//
// The server sends a checksum list of one copy of a file: a librsync signature (the server sends it
// Base64-encoded; the service library writes it decoded into a file). Diff2V compares the local file
// with it and lists, in the order of the new version, the blocks the other side already holds
// (matched) and the blocks whose bytes must travel (literal):
//
//   direction 0 (upload):   the signature is of the server's copy (the old version), the local file is
//                           the new one. Matched: offset in the server's copy. Literal: offset in the
//                           local file.
//   direction 1 (download): the signature is of the server's new version, the local file is the old
//                           one. Matched: offset in the local file. Literal: offset in the server's new
//                           version (the range to download).
//
// Laying the blocks one after another, each matched block taken from the other side's copy and each
// literal block from the new version, gives the new version exactly. Sizes and offsets are 64-bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One block of the list; type 1 matched, 0 literal.
struct tagDiffBlock
{
    int type = 0;
    int64_t offset = 0;
    int64_t length = 0;
    int spare = 0; // not read by the engine
};

inline constexpr int DIFF_BLOCK_LITERAL = 0;
inline constexpr int DIFF_BLOCK_MATCHED = 1;

namespace plat {

// Results of Diff2V other than 0.
inline constexpr int DIFF_ERR_ARGUMENT = -1;  // an unknown direction or a negative size
inline constexpr int DIFF_ERR_CHECKSUM = -2;  // the checksum file cannot be read or is no signature
inline constexpr int DIFF_ERR_LOCAL = -3;     // the local file cannot be read
inline constexpr int DIFF_ERR_BLOCKSIZE = -4; // the signature's block size is not the announced one
inline constexpr int DIFF_ERR_DELTA = -5;     // the comparison failed or named bytes beyond serverSize

// Compares localPath with the signature in checksumPath; blocks is cleared, then filled. serverSize is
// the size of the copy the signature describes; blockSize the server's block size (0: not checked).
// 0 when the list is complete, else one of the codes above (blocks then empty).
int Diff2V(int direction, const std::string& checksumPath, int64_t serverSize, const std::string& localPath,
           std::vector<tagDiffBlock>& blocks, int64_t blockSize);

} // namespace plat
