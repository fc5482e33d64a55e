// The upgrade's shared files: names, versioninfo.xml, digests, and the package file's header.
#include "upgrade/DownloadState.h"
#include "upgrade/UpgradeFiles.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Checks the helpers that name the package and installer, store the version facts, compare digests
// and keep the package file's header, mostly by exact bytes in temporary folders. The package file
// ties the last two tests together: Package builds a header followed by payload bytes, CopyPayload
// extracts the payload only when the header and the file's length agree, and ReadDownloadState and
// WriteStateHeader take up whatever header is already there. Output arguments and target files
// often start with old contents, so that a value left over from before is noticed.
TEST(UpgradeNames, PackageAndInstallerNamesComeFromTheUrlsLastSegment)
{
    const struct
    {
        const char* url;
        const char* package;
    } cases[] = {
        {"http://127.0.0.1:8080/upgrade/package/setup.exe", "setup.exe"},
        {"https://host/p/TansySetup_5.0.bin?sig=abc/def#frag", "TansySetup_5.0.bin"},
        {"https://host/p/", DEFAULT_PACKAGE_NAME},
        {"https://host/p/..", DEFAULT_PACKAGE_NAME},
        {"https://host/p/.", DEFAULT_PACKAGE_NAME},
        {"https://host/p/a\\b.exe", DEFAULT_PACKAGE_NAME},
        {"", DEFAULT_PACKAGE_NAME},
    };
    // The query and fragment are dropped before the last slash is sought, so the slash in
    // "sig=abc/def" does not count. An empty segment, a dot name or one with a backslash falls
    // back to the default name.
    for (const auto& c : cases)
        EXPECT_EQ(PackageName(c.url), c.package) << c.url;

    EXPECT_EQ(InstallerPath("/t/setup.exe"), "/t/setup_TEMP.exe");
    EXPECT_EQ(InstallerPath("/t/setup"), "/t/setup_TEMP");
    // Only a dot in the last segment starts an extension; the one in the folder "t.d" must not
    // split the path. With several dots the last one counts, as in "a.b_TEMP.tar" below.
    EXPECT_EQ(InstallerPath("/t.d/setup"), "/t.d/setup_TEMP");
    EXPECT_EQ(InstallerPath("/t/a.b.tar"), "/t/a.b_TEMP.tar");
}

TEST(VersionInfoFile, HasTheExactBytesAndAShorterFileLeavesNoTail)
{
    TempDir dir;
    const std::string path = dir.File(VERSION_INFO_FILE);
    tagVersionInfo info{"5.0.1", "http://h/p/setup.exe", "1234", "0123456789ABCDEF0123456789ABCDEF", "9434", "1"};
    // The last argument decides whether the result and ClientVersion elements follow the md5; with
    // false the document ends after the md5.
    ASSERT_TRUE(WriteVersionInfo(path, info, true));
    EXPECT_EQ(ReadFile(path), "<versioninfo><version>5.0.1</version><url>http://h/p/setup.exe</url>"
                              "<size>1234</size><md5>0123456789ABCDEF0123456789ABCDEF</md5>"
                              "<result>9434</result><ClientVersion>1</ClientVersion></versioninfo>");

    // Written over the longer document above, so a file that was not truncated would keep the old
    // ending.
    tagVersionInfo shorter{"5", "http://h/s", "1", "A", "", ""};
    ASSERT_TRUE(WriteVersionInfo(path, shorter, false));
    EXPECT_EQ(ReadFile(path), "<versioninfo><version>5</version><url>http://h/s</url><size>1</size>"
                              "<md5>A</md5></versioninfo>");
}

TEST(VersionInfoFile, MarkupInTextsComesBackAsItWasAndMissingElementsStayEmpty)
{
    TempDir dir;
    const std::string path = dir.File(VERSION_INFO_FILE);
    tagVersionInfo info{"5<6", "http://h/p?a=1&b=2", "", "ab", "0", "1"};
    // The "<" and "&" have to be escaped on writing, or the reader could not give back the same
    // texts.
    ASSERT_TRUE(WriteVersionInfo(path, info, true));
    tagVersionInfo read;
    ASSERT_TRUE(ReadVersionInfo(path, read));
    EXPECT_EQ(read.version, "5<6");
    EXPECT_EQ(read.url, "http://h/p?a=1&b=2");
    EXPECT_EQ(read.result, "0");
    EXPECT_EQ(read.clientVersion, "1");

    // The program's own file: four elements, and one of them missing.
    WriteFile(path, "<versioninfo><version>4</version><md5>M</md5><ClientVersion>1</ClientVersion></versioninfo>");
    // The struct still holds the first document's values, so the empty url below shows that
    // reading resets an element the file lacks.
    ASSERT_TRUE(ReadVersionInfo(path, read));
    EXPECT_EQ(read.version, "4");
    EXPECT_EQ(read.url, "");
    EXPECT_EQ(read.md5, "M");
    EXPECT_EQ(read.clientVersion, "1");
    EXPECT_FALSE(ReadVersionInfo(dir.File("none.xml"), read));
}

TEST(Digests, CompareWithoutCaseAndOnlyWholeDigests)
{
    EXPECT_TRUE(DigestEquals("5eb63bbbe01eeed093cb22bb8f5acdc3", "5E43A4439D7B2F231CE57621A2553338"));
    EXPECT_FALSE(DigestEquals("5EB63BBBE01EEED093CB22BB8F5ACDC4", "5E43A4439D7B2F231CE57621A2553338"));
    // Equal strings are not enough: both sides must be 32 hex digits. Two empty texts, two equal
    // halves of 8 digits and a text with "Z" in it are all refused.
    EXPECT_FALSE(DigestEquals("", ""));
    EXPECT_FALSE(DigestEquals("5EB63BBB", "5EB63BBB"));
    EXPECT_FALSE(DigestEquals("ZZB63BBBE01EEED093CB22BB8F5ACDC3", "zzDA3E06DCB01ACF65939E5EFCED1669"));

    TempDir dir;
    WriteFile(dir.File("f"), "hello world");
    std::string hex;
    ASSERT_EQ(MD5FileToHex(hex, dir.File("f").c_str()), 0);
    EXPECT_EQ(hex, "5E43A4439D7B2F231CE57621A2553338");
    // The string still holds the digest from above; a failure must empty it so that no caller
    // compares against an old value.
    EXPECT_EQ(MD5FileToHex(hex, dir.File("missing").c_str()), -1);
    EXPECT_EQ(hex, "");
}

// A package file: a header with total and done, then payload bytes.
std::string Package(uint32_t total, uint32_t done, const std::string& payload)
{
    // Starting from the zero state gives the header's other fields defined bytes, since the whole
    // struct is copied into the file image.
    tagDownloadState header = ZeroState();
    header.total = total;
    header.done = done;
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + payload;
}

TEST(PackageFile, CopyPayloadTakesExactlyAFinishedPayload)
{
    const struct
    {
        const char* name;
        std::string file;
        bool copied;
        const char* copy;
    } cases[] = {
        {"finished", Package(5, 5, "abcde"), true, "abcde"},
        {"bytes behind the total stay out", Package(3, 3, "abcde"), true, "abc"},
        {"empty", Package(0, 0, ""), true, ""},
        {"unfinished", Package(5, 3, "abc"), false, nullptr},
        {"payload shorter than its total", Package(5, 5, "abc"), false, nullptr},
        {"no whole header", std::string(100, '\0'), false, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteFile(dir.File("p"), c.file);
        // An existing target covers both outcomes: a success must replace it without a tail, and a
        // failure must remove it.
        WriteFile(dir.File("copy"), "old and longer contents");
        // A copy needs done equal to total and at least total bytes behind the header. Package(3,
        // 3, "abcde") yields "abc", while Package(5, 5, "abc") fails although its header claims to
        // be finished.
        EXPECT_EQ(CopyPayload(dir.File("copy").c_str(), dir.File("p").c_str()), c.copied) << c.name;
        if (c.copied)
            EXPECT_EQ(ReadFile(dir.File("copy")), c.copy) << c.name;
        else
            EXPECT_EQ(access(dir.File("copy").c_str(), F_OK), -1) << c.name << ": a failed copy leaves nothing";
    }
}

TEST(PackageFile, StateHeaderKeepsWhatTheFileHoldsAndAFirstRunCreatesItEmpty)
{
    TempDir dir;
    const std::string path = dir.File("setup.exe");
    tagDownloadState header;
    std::string digest = "x";
    std::string version = "x";
    // A missing file counts as a first run: the call succeeds, creates the file empty and
    // overwrites the "x" placeholders with empty texts.
    ASSERT_TRUE(ReadDownloadState(path, header, digest, version));
    EXPECT_EQ(testsupport::SizeOf(path), 0);
    EXPECT_EQ(header.total, 0u);
    EXPECT_EQ(header.done, 0u);
    EXPECT_EQ(digest, "");
    EXPECT_EQ(version, "");

    tagDownloadState fresh = ZeroState();
    ASSERT_EQ(WriteStateHeader(path.c_str(), &fresh), 1);
    // The header alone takes 460 bytes; the payload starts right behind it.
    EXPECT_EQ(testsupport::SizeOf(path), 460);

    WriteFile(path, Package(9, 4, "abcd"));
    tagDownloadState kept = ZeroState();
    // The argument works in both directions: the zero state passed in is replaced by the header
    // the file already has, so recorded progress is not wiped.
    ASSERT_EQ(WriteStateHeader(path.c_str(), &kept), 1);
    EXPECT_EQ(kept.total, 9u);
    EXPECT_EQ(kept.done, 4u);
    // 460 header bytes plus the 4 payload bytes, so the held payload was not cut.
    EXPECT_EQ(testsupport::SizeOf(path), 464);

    // The parent folder does not exist, so the file can't be created and the result is 0.
    EXPECT_EQ(WriteStateHeader(dir.File("no/such/folder").c_str(), &kept), 0);
}

} // namespace
