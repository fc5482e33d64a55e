// Incremental transfers end to end in one process, with the local cloud's own delta side (CDeltaFiles)
// as the server: for seeded random edits (changes, insertions, cuts, growth, truncation, empty files),
// Diff2V's block list and the engine's document make the server's new version byte for byte, and the
// ranges asked for plus the server's answer rebuild the local file byte for byte, keeping its mode.
// Then answers no server should send (a cut part, end < start, a huge end, a missing range, a part
// longer than declared, ...), a local file that shrank, a wrong MD5, files of 2 GiB and a file saved
// since the caller looked at it: each fails the rebuild, leaves the local file as it was and leaves
// nothing beside it.
#include "engine/DeltaDocument.h"
#include "engine/DeltaPatcher.h"
#include "localcloud/interfaces/DeltaFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <librsync.h>

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using localcloud::CDeltaFiles;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr int64_t kBlockLength = 2048;

// The server's checksum list of the file at path: librsync's signature, as the service library writes
// it after decoding the reply.
void Sign(const std::string& path, const std::string& signaturePath)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    FILE* out = std::fopen(signaturePath.c_str(), "wb");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(rs_sig_file(in, out, kBlockLength, 0, RS_RK_BLAKE2_SIG_MAGIC, nullptr), RS_DONE);
    std::fclose(in);
    std::fclose(out);
}

// One to three random changes of old, each a replacement, an insertion or a cut somewhere.
std::string Edit(const std::string& old, std::mt19937& random)
{
    std::string edited = old;
    const int count = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < count; ++i) {
        const size_t at = edited.empty() ? 0 : random() % edited.size();
        const size_t length = 1 + random() % 5000;
        const std::string bytes = testsupport::RandomBytes(length, random());
        switch (random() % 3) {
        case 0:
            edited.replace(at, length, bytes);
            break;
        case 1:
            edited.insert(at, bytes);
            break;
        default:
            edited.erase(at, length);
        }
    }
    return edited;
}

struct tagVersions
{
    std::string name;
    std::string old;
    std::string changed;
};

std::vector<tagVersions> Versions()
{
    const std::string base = testsupport::RandomBytes(200000, 41);
    std::vector<tagVersions> cases = {
        {"unchanged", base, base},
        {"grown", base, base + testsupport::RandomBytes(70000, 42)},
        {"truncated", base, base.substr(0, 50001)},
        {"emptied", base, ""},
        {"from empty", "", base},
        {"nothing in common", base, testsupport::RandomBytes(150000, 43)},
    };
    std::mt19937 random(20261214);
    for (int i = 0; i < 24; ++i)
        cases.push_back({"random edit " + std::to_string(i), base, Edit(base, random)});
    return cases;
}

class DeltaPatcher : public ::testing::Test
{
protected:
    // Diff2V of the local file against the signature of the server's copy.
    std::vector<tagDiffBlock> Compare(int direction, const std::string& server, const std::string& local)
    {
        Sign(server, m_dir.File("checksum.txt"));
        std::vector<tagDiffBlock> blocks;
        EXPECT_EQ(plat::Diff2V(direction, m_dir.File("checksum.txt"), testsupport::SizeOf(server), local,
                               blocks, kBlockLength),
                  0);
        return blocks;
    }

    // The server's answer to ranges of the file at server.
    std::string Answer(const std::string& server, const std::vector<tagDiffRange>& ranges)
    {
        std::vector<std::pair<int64_t, int64_t>> pairs;
        for (const tagDiffRange& range : ranges)
            pairs.emplace_back(range.start, range.end);
        int64_t size = 0;
        EXPECT_EQ(CDeltaFiles::Ranges(server, testsupport::SizeOf(server), pairs, DELTA_BOUNDARY,
                                      m_dir.File("answer.txt"), size),
                  0);
        return ReadFile(m_dir.File("answer.txt"));
    }

    testsupport::TempDir m_dir;
    const std::string m_server = m_dir.File("server.bin");
    const std::string m_local = m_dir.File("local.bin");
};

TEST_F(DeltaPatcher, BlocksAndDocumentRebuildEveryEditBothWays)
{
    for (const tagVersions& v : Versions()) {
        SCOPED_TRACE(v.name);
        // Up: the server holds the old version, the local file the changed one.
        WriteFile(m_server, v.old);
        WriteFile(m_local, v.changed);
        std::vector<tagDiffBlock> blocks = Compare(0, m_server, m_local);
        ASSERT_EQ(CreateUploadXmlFile(blocks, m_local, m_dir.File("outfile.txt")), DELTA_OK);
        int64_t newSize = -1;
        ASSERT_EQ(CDeltaFiles::Build(m_server, static_cast<int64_t>(v.old.size()), m_dir.File("outfile.txt"),
                                     DELTA_BOUNDARY, static_cast<int64_t>(v.changed.size()),
                                     m_dir.File("built.bin"), newSize),
                  0);
        EXPECT_TRUE(ReadFile(m_dir.File("built.bin")) == v.changed) << "the server's new version";

        // Down: the server holds the changed version, the local file the old one.
        WriteFile(m_server, v.changed);
        WriteFile(m_local, v.old);
        ASSERT_EQ(::chmod(m_local.c_str(), 0640), 0);
        blocks = Compare(1, m_server, m_local);
        std::vector<tagDiffRange> ranges;
        ASSERT_TRUE(GetDiffRanges(blocks, ranges));
        Answer(m_server, ranges);
        CDeltaPatcher patcher;
        ASSERT_EQ(patcher.ApplyDelta(blocks, m_local, m_dir.File("answer.txt"), {},
                                     testsupport::Md5OfFile(m_server)),
                  DELTA_OK);
        EXPECT_TRUE(ReadFile(m_local) == v.changed) << "the rebuilt local file";
        struct stat info
        {
        };
        ASSERT_EQ(::stat(m_local.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(testsupport::Tree(m_dir.Path()),
                  (std::set<std::string>{"answer.txt", "built.bin", "checksum.txt", "local.bin",
                                         "outfile.txt", "server.bin"}));
    }
}

TEST_F(DeltaPatcher, PartsMayComeInAnyOrder)
{
    const std::string old = testsupport::RandomBytes(100000, 51);
    std::string changed = old;
    changed.replace(10000, 100, testsupport::RandomBytes(100, 52));
    changed.replace(80000, 100, testsupport::RandomBytes(100, 53));
    WriteFile(m_server, changed);
    WriteFile(m_local, old);
    const std::vector<tagDiffBlock> blocks = Compare(1, m_server, m_local);
    std::vector<tagDiffRange> ranges;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges));
    ASSERT_EQ(ranges.size(), 2u);
    Answer(m_server, {ranges[1], ranges[0]});
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, m_dir.File("answer.txt")), DELTA_OK);
    EXPECT_TRUE(ReadFile(m_local) == changed);
}

// Replaces the first occurrence of `from` in text.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST_F(DeltaPatcher, AnAnswerNoServerShouldSendLeavesTheLocalFileAsItWas)
{
    const std::string old = testsupport::RandomBytes(100000, 61);
    std::string changed = old;
    changed.replace(20000, 3000, testsupport::RandomBytes(3000, 62));
    changed.replace(70000, 100, testsupport::RandomBytes(100, 63));
    WriteFile(m_server, changed);
    WriteFile(m_local, old);
    const std::vector<tagDiffBlock> blocks = Compare(1, m_server, m_local);
    std::vector<tagDiffRange> ranges;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges));
    ASSERT_EQ(ranges.size(), 2u);
    const std::string first = std::to_string(ranges[0].start) + "-" + std::to_string(ranges[0].end);
    const std::string answer = Answer(m_server, ranges);
    const std::string second = Answer(m_server, {ranges[1]});
    const std::string twice = Answer(m_server, {ranges[0], ranges[0], ranges[1]});
    const std::string wider = Answer(m_server, {{ranges[0].start, ranges[0].end + 1}, ranges[1]});

    const struct
    {
        const char* name;
        std::string answer;
        int result;
    } cases[] = {
        {"a cut part", answer.substr(0, answer.find(first) + 2000), DELTA_ERR_ANSWER},
        {"end before start",
         Replaced(answer, first, std::to_string(ranges[0].end) + "-" + std::to_string(ranges[0].start)),
         DELTA_ERR_ANSWER},
        {"a huge end", Replaced(answer, first, std::to_string(ranges[0].start) + "-99999999999999999999"),
         DELTA_ERR_ANSWER},
        {"an end past the answer", Replaced(answer, first, std::to_string(ranges[0].start) + "-2000000000"),
         DELTA_ERR_ANSWER},
        {"a missing range", second, DELTA_ERR_ANSWER},
        {"a range twice", twice, DELTA_ERR_ANSWER},
        {"a part of another length than asked", wider, DELTA_ERR_ANSWER},
        {"a part shorter than declared",
         Replaced(answer, first, std::to_string(ranges[0].start) + "-" + std::to_string(ranges[0].end - 1)),
         DELTA_ERR_ANSWER},
        {"no number", Replaced(answer, first, "-" + std::to_string(ranges[0].end)), DELTA_ERR_ANSWER},
        {"no empty line after the headers", answer.substr(0, answer.find(first) + first.size() + 1),
         DELTA_ERR_ANSWER},
        {"an empty answer", "", DELTA_ERR_ANSWER},
    };
    const std::set<std::string> before = testsupport::Tree(m_dir.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(m_dir.File("answer.txt"), c.answer);
        EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, m_dir.File("answer.txt")), c.result);
        EXPECT_TRUE(ReadFile(m_local) == old);
        EXPECT_EQ(testsupport::Tree(m_dir.Path()), before) << "nothing left beside the local file";
    }
    // The well-formed answer still works after all that.
    WriteFile(m_dir.File("answer.txt"), answer);
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, m_dir.File("answer.txt")), DELTA_OK);
    EXPECT_TRUE(ReadFile(m_local) == changed);
}

TEST_F(DeltaPatcher, ALocalFileThatCannotGiveTheRightVersionStaysAsItWas)
{
    const std::string old = testsupport::RandomBytes(100000, 71);
    std::string changed = old;
    changed.replace(50000, 100, testsupport::RandomBytes(100, 72));
    WriteFile(m_server, changed);
    WriteFile(m_local, old);
    const std::vector<tagDiffBlock> blocks = Compare(1, m_server, m_local);
    std::vector<tagDiffRange> ranges;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges));
    Answer(m_server, ranges);
    const std::string answer = m_dir.File("answer.txt");
    const std::set<std::string> before = testsupport::Tree(m_dir.Path());

    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, answer, {}, "00000000000000000000000000000000"),
              DELTA_ERR_MD5);
    EXPECT_TRUE(ReadFile(m_local) == old);
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, m_dir.File("no-answer.txt")), DELTA_ERR_OPEN);
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_dir.File("no-local.bin"), answer), DELTA_ERR_OPEN);
    EXPECT_TRUE(ReadFile(m_local) == old);
    EXPECT_EQ(testsupport::Tree(m_dir.Path()), before);

    // The local file shrank after the comparison: its blocks are no longer all there.
    const std::string shrunk = old.substr(0, 60000);
    WriteFile(m_local, shrunk);
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, answer), DELTA_ERR_SHORT_READ);
    EXPECT_TRUE(ReadFile(m_local) == shrunk);
    EXPECT_EQ(testsupport::Tree(m_dir.Path()), before);

    // 2 GiB or more: the caller transfers the file whole.
    const int fd = ::open(m_local.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kDeltaSizeLimit), 0); // sparse
    ::close(fd);
    EXPECT_EQ(CDeltaPatcher().ApplyDelta(blocks, m_local, answer), DELTA_ERR_TOO_LARGE);
    EXPECT_EQ(testsupport::SizeOf(m_local), kDeltaSizeLimit);
}

// A save between the decision to rebuild and the comparison: the blocks describe the save, so the rebuild
// would make the new version right and replace the save. The state taken before the comparison keeps it.
TEST_F(DeltaPatcher, AFileSavedSinceTheStateTheCallerTookIsNotReplaced)
{
    const std::string old = testsupport::RandomBytes(100000, 81);
    std::string changed = old;
    changed.replace(20000, 300, testsupport::RandomBytes(300, 82));
    const std::string saved = old + "saved here";
    WriteFile(m_server, changed);
    WriteFile(m_local, old);
    struct stat decided = {};
    ASSERT_EQ(::stat(m_local.c_str(), &decided), 0);
    WriteFile(m_local, saved);
    const std::vector<tagDiffBlock> blocks = Compare(1, m_server, m_local);
    std::vector<tagDiffRange> ranges;
    ASSERT_TRUE(GetDiffRanges(blocks, ranges));
    Answer(m_server, ranges);
    const std::string answer = m_dir.File("answer.txt");
    const std::set<std::string> before = testsupport::Tree(m_dir.Path());

    CDeltaPatcher patcher;
    patcher.RequireLocalState(decided);
    EXPECT_EQ(patcher.ApplyDelta(blocks, m_local, answer), DELTA_ERR_CHANGED);
    EXPECT_TRUE(ReadFile(m_local) == saved);
    EXPECT_EQ(testsupport::Tree(m_dir.Path()), before);

    // The state the comparison saw: the rebuild goes ahead.
    struct stat compared = {};
    ASSERT_EQ(::stat(m_local.c_str(), &compared), 0);
    patcher.RequireLocalState(compared);
    EXPECT_EQ(patcher.ApplyDelta(blocks, m_local, answer), DELTA_OK);
    EXPECT_TRUE(ReadFile(m_local) == changed);
}

TEST_F(DeltaPatcher, MapsAFileReadOnly)
{
    WriteFile(m_local, "mapped bytes");
    CDeltaPatcher patcher;
    const unsigned char* view = patcher.MapFileReadOnly(m_local);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view), patcher.Size()), "mapped bytes");
    EXPECT_EQ(patcher.MapFileReadOnly(m_dir.File("missing")), nullptr);
    WriteFile(m_local, "");
    EXPECT_EQ(patcher.MapFileReadOnly(m_local), nullptr);
    EXPECT_EQ(patcher.Size(), 0u);
}

} // namespace
