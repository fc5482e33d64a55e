// Diff2V over librsync: for both directions and a table of edits (none, a changed kilobyte, bytes
// inserted or cut at the start, a grown or shrunk file, empty files, nothing in common), laying the
// blocks out again must give the new version byte for byte, and an unchanged file must travel as
// matched blocks only. Then the ways it refuses: no signature, not a signature, another block size,
// no local file, a size the signature cannot belong to.
#include "platform/rsync/Diff2V.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <librsync.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace {

std::string Random(size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(gen());
    return data;
}

void Write(const std::string& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The server's checksum list: librsync's signature of data with the given block length.
void Sign(const std::string& data, const std::string& dataPath, const std::string& signaturePath,
          size_t blockLength)
{
    Write(dataPath, data);
    FILE* in = std::fopen(dataPath.c_str(), "rb");
    FILE* out = std::fopen(signaturePath.c_str(), "wb");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(rs_sig_file(in, out, blockLength, 0, RS_RK_BLAKE2_SIG_MAGIC, nullptr), RS_DONE);
    std::fclose(in);
    std::fclose(out);
}

// The new version as the receiver rebuilds it: matched blocks from `matchedFrom`, literal ones from
// `literalFrom`, one after another.
std::string Rebuild(const std::vector<tagDiffBlock>& blocks, const std::string& matchedFrom,
                    const std::string& literalFrom, int64_t* literalBytes = nullptr)
{
    std::string out;
    for (const tagDiffBlock& block : blocks) {
        const std::string& source = block.type == DIFF_BLOCK_MATCHED ? matchedFrom : literalFrom;
        EXPECT_LE(block.offset + block.length, static_cast<int64_t>(source.size()));
        out += source.substr(static_cast<size_t>(block.offset), static_cast<size_t>(block.length));
        if (literalBytes && block.type == DIFF_BLOCK_LITERAL)
            *literalBytes += block.length;
    }
    return out;
}

struct tagEdit
{
    const char* name;
    std::string oldVersion;
    std::string newVersion;
    int64_t maxLiteral; // what may travel at most
};

std::vector<tagEdit> Edits()
{
    const std::string base = Random(300000, 7);
    std::string changed = base;
    const std::string kilobyte = Random(1024, 8);
    changed.replace(150000, 1024, kilobyte);
    return {
        {"unchanged", base, base, 0},
        {"one kilobyte changed", base, changed, 1024 + 2 * 2048},
        {"bytes inserted at the start", base, "inserted" + base, 2048 + 8},
        {"bytes cut at the start", base, base.substr(5), 2 * 2048},
        {"grown", base, base + Random(5000, 9), 5000 + 2048},
        {"shrunk", base, base.substr(0, 123456), 2048},
        {"empty new version", base, "", 0},
        {"empty old version", "", base, 300000},
        {"nothing in common", base, Random(300000, 10), 300000},
    };
}

class Diff2VTest : public ::testing::Test
{
protected:
    std::string Path(const std::string& name) const { return m_dir.File(name); }
    testsupport::TempDir m_dir;
};

TEST_F(Diff2VTest, UploadBlocksRebuildTheLocalFileFromTheServersCopy)
{
    for (const tagEdit& edit : Edits()) {
        SCOPED_TRACE(edit.name);
        Sign(edit.oldVersion, Path("server"), Path("checksum"), 2048);
        Write(Path("local"), edit.newVersion);
        std::vector<tagDiffBlock> blocks{{1, 1, 1, 1}}; // cleared first
        ASSERT_EQ(plat::Diff2V(0, Path("checksum"), static_cast<int64_t>(edit.oldVersion.size()),
                               Path("local"), blocks, 2048),
                  0);
        int64_t literal = 0;
        EXPECT_EQ(Rebuild(blocks, edit.oldVersion, edit.newVersion, &literal), edit.newVersion);
        EXPECT_LE(literal, edit.maxLiteral);
    }
}

TEST_F(Diff2VTest, DownloadBlocksRebuildTheServersNewVersionFromTheLocalFile)
{
    for (const tagEdit& edit : Edits()) {
        SCOPED_TRACE(edit.name);
        Sign(edit.newVersion, Path("server"), Path("checksum"), 2048);
        Write(Path("local"), edit.oldVersion);
        std::vector<tagDiffBlock> blocks;
        ASSERT_EQ(plat::Diff2V(1, Path("checksum"), static_cast<int64_t>(edit.newVersion.size()),
                               Path("local"), blocks, 0),
                  0);
        int64_t literal = 0;
        EXPECT_EQ(Rebuild(blocks, edit.oldVersion, edit.newVersion, &literal), edit.newVersion);
        EXPECT_LE(literal, edit.maxLiteral);
        // Literal blocks are the ranges to download, in order and without overlap.
        int64_t next = 0;
        for (const tagDiffBlock& block : blocks) {
            if (block.type == DIFF_BLOCK_LITERAL) {
                EXPECT_GE(block.offset, next);
                next = block.offset + block.length;
            }
        }
    }
}

TEST_F(Diff2VTest, RefusesWhatItCannotCompare)
{
    const std::string data = Random(10000, 3);
    Sign(data, Path("server"), Path("checksum"), 1024);
    Write(Path("local"), data);
    Write(Path("garbage"), "not a signature at all");
    Write(Path("empty"), "");
    struct tagCase
    {
        const char* name;
        int direction;
        std::string checksum;
        int64_t serverSize;
        std::string local;
        int64_t blockSize;
        int expected;
    } cases[] = {
        {"unknown direction", 2, Path("checksum"), 10000, Path("local"), 1024, plat::DIFF_ERR_ARGUMENT},
        {"negative size", 0, Path("checksum"), -1, Path("local"), 1024, plat::DIFF_ERR_ARGUMENT},
        {"no checksum file", 0, Path("missing"), 10000, Path("local"), 1024, plat::DIFF_ERR_CHECKSUM},
        {"empty checksum file", 0, Path("empty"), 10000, Path("local"), 0, plat::DIFF_ERR_CHECKSUM},
        {"not a signature", 0, Path("garbage"), 10000, Path("local"), 0, plat::DIFF_ERR_CHECKSUM},
        {"another block size", 0, Path("checksum"), 10000, Path("local"), 2048, plat::DIFF_ERR_BLOCKSIZE},
        {"no local file", 1, Path("checksum"), 10000, Path("missing"), 1024, plat::DIFF_ERR_LOCAL},
        {"size smaller than the signed copy", 0, Path("checksum"), 5000, Path("local"), 1024,
         plat::DIFF_ERR_DELTA},
        {"download size too small", 1, Path("checksum"), 5000, Path("local"), 1024, plat::DIFF_ERR_DELTA},
    };
    for (const tagCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tagDiffBlock> blocks{{1, 0, 1, 0}};
        EXPECT_EQ(plat::Diff2V(c.direction, c.checksum, c.serverSize, c.local, blocks, c.blockSize),
                  c.expected);
        EXPECT_TRUE(blocks.empty());
    }
}

} // namespace
