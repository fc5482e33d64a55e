// libFuzzer target of the engine's reading of a delta download (CDeltaPatcher::ApplyDelta): the
// server's multipart answer for the ranges of a block list, rebuilt over a local file. The input is
//   one byte n (blocks: n % 8), n times (type byte, offset u16 LE, length u16 LE), then the answer.
// Aborts when a failure changes the local file or leaves a file beside it, or when a success writes
// anything but the blocks' version: each matched block the local file's bytes at its offset, each
// literal block bytes that the answer holds.
#include "FuzzHome.h"

#include "engine/DeltaPatcher.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kBoundary = "Bndry7e1";
constexpr size_t kBaseSize = 3000;

std::string g_base;
std::string g_folder;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

size_t EntryCount(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_base.resize(kBaseSize);
    for (size_t i = 0; i < g_base.size(); ++i)
        g_base[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    g_folder = fuzzhome::Home() + "/sync";
    std::filesystem::create_directories(g_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    size_t at = 0;
    const size_t count = data[at++] % 8;
    std::vector<tagDiffBlock> blocks;
    for (size_t i = 0; i < count && at + 5 <= size; ++i, at += 5) {
        tagDiffBlock block;
        block.type = data[at] % 2 ? DIFF_BLOCK_MATCHED : DIFF_BLOCK_LITERAL;
        block.offset = data[at + 1] | data[at + 2] << 8;
        block.length = data[at + 3] | data[at + 4] << 8;
        blocks.push_back(block);
    }
    const std::string answer(reinterpret_cast<const char*>(data) + at, size - at);

    const std::string local = g_folder + "/local.bin";
    const std::string answerPath = fuzzhome::Home() + "/answer.bin";
    fuzzhome::WriteFile(local, g_base);
    fuzzhome::WriteFile(answerPath, answer);

    CDeltaPatcher patcher;
    const int result = patcher.ApplyDelta(blocks, local, answerPath, kBoundary);
    Check(EntryCount(g_folder) == 1);
    const std::string rebuilt = fuzzhome::ReadFile(local);
    if (result != DELTA_OK) {
        Check(rebuilt == g_base);
        return 0;
    }
    size_t place = 0;
    for (const tagDiffBlock& block : blocks) {
        Check(place + block.length <= rebuilt.size());
        const std::string bytes = rebuilt.substr(place, block.length);
        if (block.type == DIFF_BLOCK_MATCHED)
            Check(bytes == g_base.substr(block.offset, block.length));
        else
            Check(answer.find(bytes) != std::string::npos);
        place += block.length;
    }
    Check(place == rebuilt.size());
    return 0;
}
