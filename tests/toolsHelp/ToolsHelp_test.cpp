// CToolsHelp: slice and file digests (a missing file is never created, a read error is a failure), gzip
// buffers (a cut-off stream or a full destination is a failure) and files (the destination is replaced
// whole, also when it was longer), random texts, once-values, GUIDs and the small text helpers.
#include "inc/toolsHelp/ToolsHelp.h"

#include "inc/toolsHelp/DigestHex.h"
#include "inc/toolsHelp/Md5.h"
#include "service/IConfig.h"
#include "service/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Gives the tests an expected value computed with the MD5 calls directly, without going through
// CToolsHelp. The digest can be read from the context only after MD5Final, and its 16 bytes become
// 32 upper-case hex digits.
std::string Md5Upper(const std::string& data)
{
    MD5_CTX context;
    MD5Init(&context, 0);
    MD5Update(&context, data.data(), static_cast<uint32_t>(data.size()));
    MD5Final(&context);
    return DigestToHex(context.digest, 16);
}

// The pointer goes into the string's own buffer. A temporary such as Bytes("") lives until the end
// of the full expression, so it may be passed straight to a call but not stored.
const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// The same seed gives the same bytes in each run, so a failure can be repeated. Such bytes hardly
// compress, which keeps a packed stream about as long as its input; the cut-off and
// full-destination tests depend on that.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

std::string Gzip(const std::string& data)
{
    // Random input can grow a little when packed, and the header and trailer come on top. Twice
    // the size plus 64 bytes leaves room even for very short input.
    std::vector<unsigned char> out(data.size() * 2 + 64);
    // Carries the capacity in and the number of bytes written out, so the result is cut to this
    // length and not to the size of the vector.
    unsigned long length = out.size();
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_EQ(CToolsHelp::gzcompress(Bytes(data), data.size(), out.data(), &length, true), 0);
    return std::string(reinterpret_cast<char*>(out.data()), length);
}

// Files only this test's folder holds, so that a helper's leftovers show.
std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Fixture for the helpers that touch files. The log has a folder of its own, so SDK.log never
// turns up when a test lists m_dir to look for leftovers.
class ToolsHelpFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The helpers' error lines go to a log of this test, unscrambled so the test can read it.
        tagConfigParam config = *CIConfig::GetConfigParam();
        // Changes one field in a copy of the current settings, so the other settings stay as they
        // were. The copy is installed before the log is opened.
        config.IsLogEncode = 0;
        CIConfig::InitConfigParam(&config);
        CLog::Instance()->Init(m_logs.File("SDK.log").c_str(), CLOG_INFO, 5);
    }

    TempDir m_dir;
    TempDir m_logs;
};

} // namespace

TEST(ToolsHelp, SliceDigests)
{
    // With length 0 there are no slices, so the outer digest is taken over an empty text. The
    // expected value is the well-known MD5 of empty input.
    EXPECT_EQ(CToolsHelp::Md5PartiallyMd5(Bytes(""), 0, 4), "D41D8CD98F00B204E9800998ECF8427E"); // no parts

    const std::string data = "0123456789AB"; // one and a half blocks of 8
    const std::string lastPadded = std::string("89AB") + std::string(4, '\0');
    // The 12 bytes make two slices, "01234567" and "89AB" filled up to 8 with zero bytes. The
    // result is the MD5 of the two slice digests joined as upper-case hex text, 64 characters, not
    // as raw bytes.
    EXPECT_EQ(CToolsHelp::Md5PartiallyMd5(Bytes(data), 12, 8),
              Md5Upper(Md5Upper("01234567") + Md5Upper(lastPadded)));

    // The short form keeps 12 characters of each slice digest, so the outer MD5 runs over 24
    // characters and is itself cut to 12.
    const std::string shortForm = CToolsHelp::Md5GuidMd5(Bytes(data), 12, 8);
    EXPECT_EQ(
        shortForm,
        Md5Upper(Md5Upper("01234567").substr(0, 12) + Md5Upper(lastPadded).substr(0, 12)).substr(0, 12));
    // Cutting the long form to 12 characters does not give the short form, because the joined
    // texts differ before the outer digest is taken. The two cannot be swapped.
    EXPECT_NE(shortForm, CToolsHelp::Md5PartiallyMd5(Bytes(data), 12, 8).substr(0, 12));
    EXPECT_EQ(CToolsHelp::Md5PartiallyMd5(Bytes(data), 12, 0), ""); // no block size, no digest
}

TEST_F(ToolsHelpFiles, Md5CalFileReadsOnlyExistingFiles)
{
    const std::string data = RandomBytes(100000, 1);
    const std::string path = m_dir.File("data.bin");
    WriteFile(path, data);
    ::chmod(path.c_str(), 0400); // read-only files can be digested
    // Mode 2 is the plain MD5 of the whole file, so the block size must not show in the result.
    // The sizes cover single bytes, a size that does not divide 100000, and one larger than the
    // file.
    for (const int block : {1, 7, 4096, 1 << 20})
        EXPECT_EQ(CToolsHelp::Md5CalFile(path.c_str(), block, 2), Md5Upper(data)) << block;
    // Mode 1 is the slice digest. 100000 bytes in blocks of 4096 make 24 full slices and a last
    // one of 1696 bytes, so the zero filling is exercised for files too.
    EXPECT_EQ(CToolsHelp::Md5CalFile(path.c_str(), 4096, 1),
              CToolsHelp::Md5PartiallyMd5(Bytes(data), 100000, 4096));
    EXPECT_EQ(CToolsHelp::Md5CalFile(path.c_str(), 4096, 3), "");

    const std::string missing = m_dir.File("missing.bin");
    EXPECT_EQ(CToolsHelp::Md5CalFile(missing.c_str(), 4096, 2), "");
    EXPECT_FALSE(std::filesystem::exists(missing)); // looking at a file never creates it
    WriteFile(m_dir.File("empty.bin"), "");
    // An existing but empty file gives an empty text, not the MD5 of empty input, so callers
    // cannot tell it from a missing file by the result.
    EXPECT_EQ(CToolsHelp::Md5CalFile(m_dir.File("empty.bin").c_str(), 4096, 2), "");
    // The log line holds the path directly followed by the message, with no space between them.
    EXPECT_NE(ReadFile(m_logs.File("SDK.log")).find(missing + "FileMapping Error!"), std::string::npos);
}

TEST_F(ToolsHelpFiles, Md5FileWritesHexOrFails)
{
    const std::string data = RandomBytes(200000, 2);
    const std::string path = m_dir.File("data.bin");
    WriteFile(path, data);

    unsigned char out[40];
    std::memset(out, '#', sizeof out);
    // 32 hex digits need 33 bytes with the terminating zero. One byte less is refused before
    // anything is written, which the '#' filling shows.
    EXPECT_EQ(CToolsHelp::MD5File(out, 32, path.c_str()), -1);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(CToolsHelp::MD5File(out, 33, path.c_str()), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), Md5Upper(data));

    EXPECT_EQ(CToolsHelp::MD5File(out, 33, m_dir.File("missing").c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("missing")));
    // A folder opens but cannot be read: a read error, not the digest of nothing.
    EXPECT_EQ(CToolsHelp::MD5File(out, 33, m_dir.Path().c_str()), -1);
}

TEST(ToolsHelp, GzipBufferFormats)
{
    // Joins a part that hardly compresses with one that compresses very well, so both kinds of
    // data go through the same stream.
    const std::string data = RandomBytes(5000, 3) + std::string(20000, 'a');
    const std::string gz = Gzip(data);
    ASSERT_GT(gz.size(), 10u);
    EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8B);
    EXPECT_EQ(static_cast<unsigned char>(gz[9]), 255); // operating system: unknown

    std::vector<unsigned char> out(data.size());
    // Inside this loop the name inflate is the helper under test and hides zlib's function. The
    // call further down, after the loop, is zlib's own.
    for (auto inflate : {&CToolsHelp::gzdecompress, &CToolsHelp::httpgzdecompress}) {
        // Has to be set again for each helper, because the call before replaced the capacity with
        // the unpacked length.
        unsigned long length = out.size();
        EXPECT_EQ(inflate(Bytes(gz), gz.size(), out.data(), &length), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), length), data);
    }

    // A zlib-wrapped stream: only the HTTP form recognises it.
    std::vector<unsigned char> zlibbed(compressBound(data.size()));
    // compressBound gives zlib's worst case, so compress cannot fail for lack of room; zlen then
    // shrinks to the real stream length.
    unsigned long zlen = zlibbed.size();
    ASSERT_EQ(compress(zlibbed.data(), &zlen, Bytes(data), data.size()), Z_OK);
    unsigned long length = out.size();
    // The destination is large enough, so -1 can only come from the format. A failure leaves
    // length alone, so the next call still gets the full capacity.
    EXPECT_EQ(CToolsHelp::gzdecompress(zlibbed.data(), zlen, out.data(), &length), -1);
    EXPECT_EQ(CToolsHelp::httpgzdecompress(zlibbed.data(), zlen, out.data(), &length), 0);
    EXPECT_EQ(length, data.size());

    // Raw deflate has no wrapper at all.
    std::vector<unsigned char> raw(data.size() * 2);
    unsigned long rawLength = raw.size();
    ASSERT_EQ(CToolsHelp::gzcompress(Bytes(data), data.size(), raw.data(), &rawLength, false), 0);
    z_stream zs{};
    // Negative window bits tell zlib to expect bare deflate data with no header or checksum. A
    // gzip or zlib wrapper left around the stream would make the inflate call below fail.
    ASSERT_EQ(inflateInit2(&zs, -15), Z_OK);
    zs.next_in = raw.data();
    zs.avail_in = static_cast<uInt>(rawLength);
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH, Z_STREAM_END comes back from this single call only if the stream is complete
    // and all of its output fitted.
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(zs.total_out, data.size());
    inflateEnd(&zs);
}

TEST(ToolsHelp, GzipBufferFailuresAreReported)
{
    const std::string data = RandomBytes(100000, 4);
    const std::string gz = Gzip(data);
    std::vector<unsigned char> out(data.size());

    for (auto inflate : {&CToolsHelp::gzdecompress, &CToolsHelp::httpgzdecompress}) {
        unsigned long length = out.size();
        // The gzip trailer is 8 bytes, so cutting 10 also removes the end of the deflate data, not
        // just the checksum and size.
        EXPECT_EQ(inflate(Bytes(gz), gz.size() - 10, out.data(), &length), -1) << "cut-off stream";
        // On failure the length keeps the capacity that was passed in. A caller must go by the
        // return value, since the length looks the same as that of a full buffer.
        EXPECT_EQ(length, out.size());
        length = data.size() / 2;
        EXPECT_EQ(inflate(Bytes(gz), gz.size(), out.data(), &length), -1) << "destination too small";
        EXPECT_EQ(length, data.size() / 2);
        EXPECT_EQ(inflate(Bytes("garbage!!"), 9, out.data(), &length), -1);
    }

    // Destination full while input is still being taken: the count of bytes not taken.
    std::vector<unsigned char> small(1024);
    unsigned long length = small.size();
    // A positive result is neither success nor the -1 of other failures: it counts the input bytes
    // that were left over. Callers must compare with 0, not just test for a negative value.
    const int left = CToolsHelp::gzcompress(Bytes(data), data.size(), small.data(), &length, true);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, static_cast<int>(data.size()));
    EXPECT_EQ(length, small.size());
    // Destination full while the stream is being finished.
    length = 20; // room for the header and the input, not for the end of the stream
    // The 10-byte header and 10 bytes of input already use up the 20 bytes. All the input can be
    // taken, so no count is left to report and the failure shows as -1.
    EXPECT_EQ(CToolsHelp::gzcompress(Bytes("0123456789"), 10, small.data(), &length, true), -1);
    EXPECT_EQ(CToolsHelp::gzcompress(Bytes(""), 0, small.data(), &length, true), -1);
}

TEST_F(ToolsHelpFiles, GzipFilesReplaceTheirDestinationWhole)
{
    const std::string data = RandomBytes(300000, 5) + std::string(300000, 'q');
    const std::string source = m_dir.File("source.bin");
    const std::string packed = m_dir.File("packed.gz");
    const std::string unpacked = m_dir.File("unpacked.bin");
    WriteFile(source, data);
    // Both old files are longer than the 600000 bytes of data, so writing over them in place
    // without shortening them would leave a tail of 'X' or 'Y'.
    WriteFile(packed, std::string(2000000, 'X')); // older, longer files at the destinations
    WriteFile(unpacked, std::string(2000000, 'Y'));

    ASSERT_TRUE(CToolsHelp::gzcompressFile(source.c_str(), packed.c_str()));
    const std::string gz = ReadFile(packed);
    std::vector<unsigned char> out(data.size());
    unsigned long length = out.size();
    EXPECT_EQ(CToolsHelp::gzdecompress(Bytes(gz), gz.size(), out.data(), &length), 0)
        << "no old bytes after it";
    EXPECT_EQ(length, data.size());

    ASSERT_TRUE(CToolsHelp::gzDecompressFile(packed.c_str(), unpacked.c_str()));
    EXPECT_EQ(ReadFile(unpacked), data);
    // The exact listing also shows that no working file stays behind next to the results.
    EXPECT_EQ(Listing(m_dir.Path()), (std::vector<std::string>{"packed.gz", "source.bin", "unpacked.bin"}));
}

TEST_F(ToolsHelpFiles, GzipFileFailuresKeepTheDestination)
{
    const std::string packed = m_dir.File("packed.gz");
    const std::string dest = m_dir.File("dest.bin");
    // The first 50000 bytes have a valid header and about half of the data, so the error appears
    // only after output has been produced. The destination must therefore stay untouched until the
    // whole stream has been unpacked.
    WriteFile(packed, Gzip(RandomBytes(100000, 6)).substr(0, 50000)); // cut off
    WriteFile(dest, "previous");
    EXPECT_FALSE(CToolsHelp::gzDecompressFile(packed.c_str(), dest.c_str()));
    EXPECT_EQ(ReadFile(dest), "previous");
    EXPECT_FALSE(CToolsHelp::gzDecompressFile(m_dir.File("missing").c_str(), dest.c_str()));
    EXPECT_FALSE(CToolsHelp::gzcompressFile(m_dir.File("missing").c_str(), dest.c_str()));
    EXPECT_EQ(Listing(m_dir.Path()), (std::vector<std::string>{"dest.bin", "packed.gz"}));
}

// About 20 KB of packed zeros grow to 20 MiB, far past thirty times the packed size. An output
// buffer sized by a fixed factor of the input would be too small here.
TEST_F(ToolsHelpFiles, GzipFileInflatesBeyondThirtyTimesItsSize)
{
    const std::string data(20 * 1024 * 1024, '\0'); // packs about a thousandfold
    WriteFile(m_dir.File("zeros.gz"), Gzip(data));
    ASSERT_TRUE(CToolsHelp::gzDecompressFile(m_dir.File("zeros.gz").c_str(), m_dir.File("zeros").c_str()));
    EXPECT_EQ(std::filesystem::file_size(m_dir.File("zeros")), data.size());
}

TEST(ToolsHelp, RandomTextsAndOnceValues)
{
    std::string digits(2000, '\0');
    CToolsHelp::generalRandom(digits.data(), 2000, 0);
    EXPECT_TRUE(std::regex_match(digits, std::regex("[0-9]{2000}")));
    CToolsHelp::generalRandom(digits.data(), 2000, 1);
    EXPECT_TRUE(std::regex_match(digits, std::regex("[0-9]{2000}")));
    std::string mixed(2000, '\0');
    CToolsHelp::generalRandom(mixed.data(), 2000, 2);
    EXPECT_TRUE(std::regex_match(mixed, std::regex("[0-9a-z]{2000}")));
    // The pattern above also accepts a text of digits alone, so this checks that mode 2 really
    // uses letters. Among 2000 characters drawn from digits and letters, having none by chance is
    // practically impossible.
    EXPECT_NE(mixed.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);

    char once[32];
    const int64_t first = CToolsHelp::generalOnce(once, 0, 0);
    EXPECT_TRUE(std::regex_match(std::string(once).substr(0, 12), std::regex("[0-9]{12}")));
    // The number goes up by one with each call, so two calls in a row never share a value even
    // within the same clock tick.
    EXPECT_EQ(CToolsHelp::generalOnce(once, 0, 0), first + 1);
}

TEST(ToolsHelp, GuidsAndTheirDigests)
{
    std::string guid;
    ASSERT_TRUE(CToolsHelp::NewGuid(guid));
    EXPECT_TRUE(std::regex_match(
        guid, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}")));

    std::string a, b;
    EXPECT_EQ(CToolsHelp::GetMD5_GUID(a), 1);
    EXPECT_EQ(CToolsHelp::GetMD5_GUID(b), 1);
    // 12 characters, the same length as the short slice digest, and not the full 32 of an MD5.
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9A-F]{12}")));
    EXPECT_NE(a, b);
}

TEST(ToolsHelp, TextHelpers)
{
    std::string text = "aaa";
    // Each "a" of the original is replaced once and the inserted text is not searched again: 3
    // characters become 6. Searching the new text as well would never end.
    CToolsHelp::stringReplace(text, "a", "aa");
    EXPECT_EQ(text, "aaaaaa");
    // An empty search text would match at every position, so it has to leave the text unchanged.
    CToolsHelp::stringReplace(text, "", "b");
    EXPECT_EQ(text, "aaaaaa");

    EXPECT_EQ(CToolsHelp::GetReturnCode("HTTP/1.1 207 Multi-Status\r\nDAV: 1\r\n"), 207);
    EXPECT_EQ(CToolsHelp::GetReturnCode("no status here"), -1);
    // The number alone is not enough: with no text after it, the status line counts as incomplete
    // and gives -1.
    EXPECT_EQ(CToolsHelp::GetReturnCode("HTTP/1.1 207"), -1);
    EXPECT_EQ(CToolsHelp::GetReturnCode("HTTP/1.1"), -1);
}

TEST(ToolsHelp, DirectoryChains)
{
    TempDir dir;
    const std::string base = dir.Path() + "/x/y/z";
    EXPECT_TRUE(CToolsHelp::createMultipleDirectory(base.c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path() + "/x/y"));
    EXPECT_FALSE(std::filesystem::exists(base)); // the last component counts only with a trailing "/"
    // The existing parents x and y do not stop the call; it is true because z is still to be made.
    EXPECT_TRUE(CToolsHelp::createMultipleDirectory((base + "/").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(base));
    // The result is false when the whole chain already exists, so false alone does not mean that
    // the folder is absent.
    EXPECT_FALSE(CToolsHelp::createMultipleDirectory((base + "/").c_str()));
    EXPECT_FALSE(CToolsHelp::createMultipleDirectory("plainname"));
}
