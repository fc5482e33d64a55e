// Diff2V over librsync (see Diff2V.h): librsync's delta job compares the local file with the loaded
// signature; its command stream (CDeltaReader) says which stretches of the local file the signed copy
// holds. For an upload that stream is already the block list; for a download the signed copy is the
// new version, so its stretches are turned around into the new version's order.
#include "platform/rsync/Diff2V.h"

#include "platform/rsync/DeltaReader.h"

#include <librsync.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace plat {

namespace {

constexpr size_t kPiece = 64 * 1024;

using File = std::unique_ptr<FILE, decltype(&std::fclose)>;
using Signature = std::unique_ptr<rs_signature_t, decltype(&rs_free_sumset)>;
using Job = std::unique_ptr<rs_job_t, decltype(&rs_job_free)>;

File Open(const std::string& path)
{
    return File(std::fopen(path.c_str(), "rb"), &std::fclose);
}

// The block length in the signature's head (magic, block length, strong sum length; big-endian).
bool SignatureBlockLength(FILE* file, int64_t& blockLength)
{
    unsigned char head[12];
    if (std::fread(head, 1, sizeof head, file) != sizeof head)
        return false;
    blockLength = (int64_t(head[4]) << 24) | (int64_t(head[5]) << 16) | (int64_t(head[6]) << 8) | head[7];
    return std::fseek(file, 0, SEEK_SET) == 0;
}

int LoadSignature(const std::string& path, int64_t blockSize, Signature& signature)
{
    File file = Open(path);
    int64_t blockLength = 0;
    if (!file || !SignatureBlockLength(file.get(), blockLength))
        return DIFF_ERR_CHECKSUM;
    if (blockSize > 0 && blockLength != blockSize)
        return DIFF_ERR_BLOCKSIZE;
    rs_signature_t* loaded = nullptr;
    if (rs_loadsig_file(file.get(), &loaded, nullptr) != RS_DONE) {
        if (loaded)
            rs_free_sumset(loaded);
        return DIFF_ERR_CHECKSUM;
    }
    signature.reset(loaded);
    return rs_build_hash_table(loaded) == RS_DONE ? 0 : DIFF_ERR_CHECKSUM;
}

// Runs the delta job over the local file into reader; 0 or a code.
int Compare(rs_signature_t* signature, FILE* local, CDeltaReader& reader)
{
    Job job(rs_delta_begin(signature), &rs_job_free);
    if (!job)
        return DIFF_ERR_DELTA;
    std::vector<char> in(kPiece);
    std::vector<char> out(kPiece);
    rs_buffers_t buffers{};
    for (;;) {
        if (buffers.avail_in == 0 && !buffers.eof_in) {
            const size_t n = std::fread(in.data(), 1, in.size(), local);
            if (std::ferror(local))
                return DIFF_ERR_LOCAL;
            buffers.next_in = in.data();
            buffers.avail_in = n;
            buffers.eof_in = n < in.size() ? 1 : 0;
        }
        buffers.next_out = out.data();
        buffers.avail_out = out.size();
        const rs_result result = rs_job_iter(job.get(), &buffers);
        const size_t produced = out.size() - buffers.avail_out;
        if (produced > 0 && !reader.Feed(out.data(), produced))
            return DIFF_ERR_DELTA;
        if (result == RS_DONE)
            return reader.Complete() ? 0 : DIFF_ERR_DELTA;
        if (result != RS_BLOCKED)
            return DIFF_ERR_DELTA;
    }
}

// Upload: the commands are the local file's blocks in order.
int UploadBlocks(const std::vector<CDeltaReader::tagCommand>& commands, int64_t serverSize,
                 std::vector<tagDiffBlock>& blocks)
{
    int64_t position = 0; // in the local file, the new version
    for (const CDeltaReader::tagCommand& command : commands) {
        if (command.copy) {
            if (command.offset + command.length > serverSize)
                return DIFF_ERR_DELTA;
            blocks.push_back({DIFF_BLOCK_MATCHED, command.offset, command.length, 0});
        } else {
            blocks.push_back({DIFF_BLOCK_LITERAL, position, command.length, 0});
        }
        position += command.length;
    }
    return 0;
}

// Download: each copy says that bytes [offset, offset + length) of the new version stand at some
// position of the local file; the new version's stretches that no copy covers must be downloaded.
int DownloadBlocks(const std::vector<CDeltaReader::tagCommand>& commands, int64_t serverSize,
                   std::vector<tagDiffBlock>& blocks)
{
    struct tagFound
    {
        int64_t newOffset;
        int64_t localOffset;
        int64_t length;
    };
    std::vector<tagFound> found;
    int64_t position = 0; // in the local file
    for (const CDeltaReader::tagCommand& command : commands) {
        if (command.copy) {
            if (command.offset + command.length > serverSize)
                return DIFF_ERR_DELTA;
            found.push_back({command.offset, position, command.length});
        }
        position += command.length;
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const tagFound& a, const tagFound& b) { return a.newOffset < b.newOffset; });
    int64_t cursor = 0; // in the new version
    for (const tagFound& stretch : found) {
        const int64_t end = stretch.newOffset + stretch.length;
        if (end <= cursor)
            continue; // the same bytes found again elsewhere in the local file
        if (stretch.newOffset > cursor)
            blocks.push_back({DIFF_BLOCK_LITERAL, cursor, stretch.newOffset - cursor, 0});
        const int64_t start = std::max(cursor, stretch.newOffset);
        blocks.push_back(
            {DIFF_BLOCK_MATCHED, stretch.localOffset + (start - stretch.newOffset), end - start, 0});
        cursor = end;
    }
    if (cursor < serverSize)
        blocks.push_back({DIFF_BLOCK_LITERAL, cursor, serverSize - cursor, 0});
    return 0;
}

} // namespace

int Diff2V(int direction, const std::string& checksumPath, int64_t serverSize, const std::string& localPath,
           std::vector<tagDiffBlock>& blocks, int64_t blockSize)
{
    blocks.clear();
    if ((direction != 0 && direction != 1) || serverSize < 0 || blockSize < 0)
        return DIFF_ERR_ARGUMENT;
    Signature signature(nullptr, &rs_free_sumset);
    if (const int loaded = LoadSignature(checksumPath, blockSize, signature); loaded != 0)
        return loaded;
    File local = Open(localPath);
    if (!local)
        return DIFF_ERR_LOCAL;
    CDeltaReader reader;
    int result = Compare(signature.get(), local.get(), reader);
    if (result == 0)
        result = direction == 0 ? UploadBlocks(reader.Commands(), serverSize, blocks)
                                : DownloadBlocks(reader.Commands(), serverSize, blocks);
    if (result != 0)
        blocks.clear();
    return result;
}

} // namespace plat
