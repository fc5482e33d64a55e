// The engine's utilities: path splitting, conflict-copy names (a copy of a copy keeps one marker, a
// restamp never runs past the name or cuts a character), comma lists of any length, numbers, temporary
// names in the private temporary folder, and the file and folder helpers.
#include "engine/CommaList.h"
#include "engine/ConflictName.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/StringUtil.h"
#include "engine/TempFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Takes the fields as local time, so the stamps expected in these tests read the same in whatever
// time zone the tests run.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2013 and 12 become 113 and 11.
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // A negative value leaves it to mktime to decide whether daylight saving applies on that date;
    // a fixed 0 would put the time an hour off where it does.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

TEST(PathUtil, SplitsNativePaths)
{
    struct Case
    {
        std::string path, folder, name, ext, nameNoExt, nameWithExt, fileExt;
    };
    // SplitPath and the GetFile helpers differ on a name that starts with its only dot: for
    // ".profile" SplitPath gives the name ".profile" and no extension, while GetFileExt gives
    // ".profile" and GetFileName without extension gives nothing. Only the last dot counts, and a
    // dot in a folder's name does not.
    for (const Case& c : std::vector<Case>{
             {"/dir/file.txt", "/dir/", "file", ".txt", "file", "file.txt", ".txt"},
             {"/dir/.profile", "/dir/", ".profile", "", "", ".profile", ".profile"},
             {"/dir/", "/dir/", "", "", "", "", ""},
             {"/a/b.tar.gz", "/a/", "b.tar", ".gz", "b.tar", "b.tar.gz", ".gz"},
             {"name", "", "name", "", "name", "name", ""},
             {"/dir.x/file", "/dir.x/", "file", "", "file", "file", ""},
             {"/a\\b/c.d", "/a\\b/", "c", ".d", "c", "c.d", ".d"}, // "\" is part of a name here
             {"", "", "", "", "", "", ""},
         }) {
        // The question marks show that SplitPath writes all three outputs, even for a part the
        // path lacks; one left untouched would fail the comparison.
        std::string folder = "?", name = "?", ext = "?";
        SplitPath(c.path, folder, name, ext);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(GetFileName(c.path, false), c.nameNoExt) << c.path;
        EXPECT_EQ(GetFileName(c.path, true), c.nameWithExt) << c.path;
        EXPECT_EQ(GetFileExt(c.path), c.fileExt) << c.path;
        EXPECT_EQ(GetFileDir(c.path), c.folder) << c.path;
    }
}

TEST(ConflictName, NamesCopiesAndRestampsCopiesOfCopies)
{
    const std::time_t first = LocalTime(2013, 12, 10, 15, 30, 5);
    const std::time_t later = LocalTime(2014, 1, 2, 3, 4, 6);
    struct Case
    {
        std::string name;
        std::time_t when;
        std::string folderName;
        std::string backupName;
    };
    for (const Case& c : std::vector<Case>{
             {"", first, "", ""},
             {"/docs/plans", first, "/docs/plans_conflict_20131210153005",
              "/docs/plans(冲突备份 2013-12-10 15：30：05)"},
             // A copy of a copy: the stamp is replaced, no second marker.
             {"/docs/plans_conflict_20131210153005", later, "/docs/plans_conflict_20140102030406",
              "/docs/plans_conflict_20131210153005"},
             {"/docs/report(冲突备份 2013-12-10 15：30：05)", later,
              "/docs/report(冲突备份 2013-12-10 15：30：05)_conflict_20140102030406",
              "/docs/report(冲突备份 2014-01-02 03：04：06)"},
             // Markers at the very end: the restamp stops at the end of the name.
             {"/docs/x_conflict_2", later, "/docs/x_conflict_20140102030406", "/docs/x_conflict_2"},
             {"/docs/x冲突备份", later, "/docs/x冲突备份_conflict_20140102030406",
              "/docs/x冲突备份 2014-01-02 03：04：06"},
             // Multi-byte text after the marker is replaced by whole characters.
             {"/docs/x冲突备份 résumé and more text here", later,
              "/docs/x冲突备份 résumé and more text here_conflict_20140102030406",
              "/docs/x冲突备份 2014-01-02 03：04：06t here"},
         }) {
        // MakeConflictName restamps only its own "_conflict_" marker. A name that carries the
        // bracketed marker gets "_conflict_" and the stamp added at its end.
        EXPECT_EQ(MakeConflictName(c.name, c.when), c.folderName) << c.name;
        // The restamp overwrites as many characters as the new stamp has, counted in characters
        // and not bytes. With its leading space the stamp has 20, so " résumé and more tex" goes
        // and "t here" stays; in the report row the closing bracket survives for the same reason.
        // A name that already ends in a "_conflict_" stamp comes back unchanged.
        EXPECT_EQ(MakeConflictBackupName(c.name, c.when), c.backupName) << c.name;
    }
}

// A copy of a name near the file system's limit keeps the marker and the extension whole and is cut
// in its stem (whole characters), within the limit; copies of two such names that begin alike differ.
TEST(ConflictName, ACopyOfALongNameFitsTheLimitAndKeepsItsExtension)
{
    const std::time_t when = LocalTime(2013, 12, 10, 15, 30, 5);
    const std::string marker = "(冲突备份 2013-12-10 15：30：05)";
    EXPECT_EQ(ConflictCopyFileName("plans.txt", when), "plans" + marker + ".txt");
    EXPECT_EQ(ConflictCopyFileName("plans", when), "plans" + marker);
    std::string accented;
    for (int i = 0; i < 118; ++i)
        accented += "é";
    // The marker takes 38 bytes and ".docx" 5, which leaves 212 of the 255 for the stem, so all
    // four stems must be cut. The leading "x" shifts each two-byte "é" by one, so a cut at the
    // same byte meets a character boundary in one accented stem and the middle of a character in
    // the other.
    for (const std::string& stem : {std::string(236, 'a'), std::string(246, 'b'), accented, "x" + accented}) {
        const std::string copy = ConflictCopyFileName(stem + ".docx", when);
        EXPECT_LE(copy.size(), 255u) << stem;
        EXPECT_TRUE(copy.ends_with(marker + ".docx")) << copy;
        // Takes off the marker, the 5 bytes of ".docx" and the 9 bytes before the marker; what is
        // left must be an unchanged beginning of the stem.
        EXPECT_TRUE(stem.starts_with(copy.substr(0, copy.size() - marker.size() - 5 - 9))) << copy;
        EXPECT_TRUE(IsConflictName(copy));
        // A copy of the copy is restamped in place, as long as before.
        EXPECT_EQ(ConflictCopyFileName(copy, when + 1).size(), copy.size());
    }
    // The names differ only in byte 241, and at most 213 bytes of stem fit beside the marker and
    // ".txt". The cut drops that digit, so something other than the kept stem has to tell the
    // copies apart.
    EXPECT_NE(ConflictCopyFileName(std::string(240, 'a') + "1.txt", when),
              ConflictCopyFileName(std::string(240, 'a') + "2.txt", when));
    // The folder marker and its stamp are 24 bytes, so 250 would grow to 274 without a cut.
    const std::string folder = MakeConflictName(std::string(250, 'f'), when);
    EXPECT_LE(folder.size(), 255u);
    EXPECT_TRUE(folder.ends_with("_conflict_20131210153005")) << folder;
}

// Every temporary name of a download fits the limit, whatever the target's name: the target's name is
// kept whole while they all fit with it, and cut (apart for names that begin alike) once they would not.
TEST(TempFiles, TemporaryNamesOfLongTargetsFitTheLimit)
{
    EXPECT_EQ(TempStem("report.pdf"), ".report.pdf");
    // 225 and 226 are the two sides of the boundary: with its leading dot a name of 225 bytes
    // makes a stem of 226, which leaves 29 bytes for the middle part and the ending.
    for (const size_t length : {200u, 225u, 226u, 240u, 250u, 255u}) {
        const std::string name = std::string(length - 4, 'r') + ".pdf";
        const std::string stem = TempStem(name);
        EXPECT_LE(stem.size() + kTempMiddleBytes + std::string(kTempEnding).size(), 255u) << length;
        EXPECT_TRUE(IsEngineTempName(stem + kTempEnding)) << length;
        EXPECT_EQ(stem == "." + name, length <= 225) << length;
    }
    // Both names are 251 bytes, past the boundary, and differ only in their last byte.
    EXPECT_NE(TempStem(std::string(250, 'r') + "1"), TempStem(std::string(250, 'r') + "2"));
}

TEST(ConflictName, RecognisesBothMarkers)
{
    EXPECT_TRUE(IsConflictName("/a/plans_conflict_20131210153005"));
    EXPECT_TRUE(IsConflictName("/a/report(冲突备份 2013-12-10 15：30：05).doc"));
    EXPECT_FALSE(IsConflictName("/a/conflict_report"));
    // Four digits after the marker are not enough to be recognised here, although MakeConflictName
    // replaces even a single digit there.
    EXPECT_FALSE(IsConflictName("/a/x_conflict_1999"));
    EXPECT_TRUE(IsConflictName(MakeConflictName("/a/b")));
    // The bracketed marker is also found when an extension follows it.
    EXPECT_TRUE(IsConflictName(MakeConflictBackupName("/a/b") + ".txt"));
}

TEST(CommaList, SplitsEveryEntry)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> entries;
    };
    // A comma closes the entry before it, so "a," holds one entry and not two, while a leading or
    // doubled comma keeps its empty entry and the later entries keep their positions.
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {",", {""}},
             {"a", {"a"}},
             {"a,b", {"a", "b"}},
             {"a,,b", {"a", "", "b"}},
             {"a,", {"a"}},
             {",a", {"", "a"}},
         }) {
        CommaList list;
        list.Parse("left,over"); // Parse starts from an empty list
        list.Parse(c.text);
        EXPECT_EQ(list.Entries(), c.entries) << c.text;
        EXPECT_EQ(list.Count(), static_cast<int>(c.entries.size()));
    }
}

TEST(CommaList, KeepsAllOfALongList)
{
    // Each entry's text equals its zero-based index, so a dropped or shifted entry shows up as a
    // wrong value.
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += (i ? "," : "") + std::to_string(i);
    CommaList list;
    list.Parse(text);
    ASSERT_EQ(list.Count(), 250);
    EXPECT_EQ(list.Entry(199), "199");
    EXPECT_EQ(list.Entry(249), "249");
}

TEST(StringUtil, NumbersTextsAndReplacements)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit; text
    // without a number gives 0, and a value too large for an int is held at INT_MAX.
    EXPECT_EQ(StringToInt("abc"), 0);
    EXPECT_EQ(StringToInt(" 42x"), 42);
    EXPECT_EQ(StringToInt("-17"), -17);
    EXPECT_EQ(StringToInt("99999999999"), INT_MAX);
    EXPECT_EQ(StringToInt64("-9000000000"), -9000000000LL);

    // The replacement comes before the text it replaces: each "a" becomes "aa", three letters
    // become six, and inserted text is not searched again. The string is changed in place, so the
    // second call starts from six letters.
    std::string text = "aaa";
    EXPECT_EQ(ReplaceAll(text, "aa", "a"), "aaaaaa");
    EXPECT_EQ(ReplaceAll(text, "b", ""), "aaaaaa");

    // The length is given because a string built from the bare literal would end at the embedded
    // zero.
    const std::u16string withZero(u"a\0b", 3);
    EXPECT_EQ(UnicodeToUtf8(withZero), std::string("a\0b", 3));
    EXPECT_EQ(UnicodeToUtf8(u"冲突"), "冲突");
}

class FileUtilTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so the tests do not share this folder.
    testsupport::TempDir m_dir;
};

TEST_F(FileUtilTest, TemporaryNamesLieInThePrivateTemporaryFolder)
{
    // Must come before MakeTempFileName, which places its folder below this variable's value.
    setenv("XDG_CACHE_HOME", m_dir.Path().c_str(), 1);
    const std::string name = MakeTempFileName("dl", "report.doc");
    const std::string folder = m_dir.Path() + "/Tansy/tmp/dl/";
    ASSERT_EQ(name.substr(0, folder.size()), folder);
    const std::string file = name.substr(folder.size());
    EXPECT_EQ(file.size(), 14 + std::string("_report.doc").size()) << name;
    // The first character that is not a digit stands at index 14, so the name opens with exactly
    // 14 digits.
    EXPECT_EQ(file.find_first_not_of("0123456789"), 14u) << name;
    EXPECT_EQ(file.substr(14), "_report.doc") << name;
    struct stat st
    {
    };
    // Nothing in the test creates this folder, so its existence shows that MakeTempFileName made
    // it while building the name.
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The environment belongs to the whole process; left set, it would point later tests at this
    // test's folder.
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(FileUtilTest, SizesTimesAndFolders)
{
    const std::string empty = m_dir.File("empty");
    const std::string five = m_dir.File("five");
    testsupport::WriteFile(empty, "");
    testsupport::WriteFile(five, "12345");
    // A size of 0 does not tell a missing file from an empty one or from a folder.
    EXPECT_EQ(GetFileSize64(m_dir.File("missing")), 0);
    EXPECT_EQ(GetFileSize64(empty), 0);
    EXPECT_EQ(GetFileSize64(five), 5);
    EXPECT_EQ(GetFileSize64(m_dir.Path()), 0);

    // 2013-12-10 07:30:05 UTC
    const timespec times[2] = {{1386660605, 0}, {1386660605, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, five.c_str(), times, 0), 0);
    // The modification time is formatted in UTC, unlike the conflict stamps, which use local time.
    EXPECT_EQ(GetFileModifyTime(five), "20131210073005");
    EXPECT_EQ(GetFileModifyTime(m_dir.File("missing")), "");

    tagFileAttributes attrs;
    ASSERT_EQ(GetFileAttributesRetry(m_dir.Path(), attrs), 1);
    EXPECT_TRUE(attrs.bDirectory);
    EXPECT_EQ(GetFileAttributesRetry(m_dir.File("missing"), attrs), 0);
    // The successful call before left this true, so a failed call has to clear it.
    EXPECT_FALSE(attrs.bDirectory);

    const std::string deep = m_dir.File("x/y/z");
    // Returns 1 only when it created something; a folder that is there already gives 0. A trailing
    // slash is accepted.
    EXPECT_EQ(CreateDirectoryRecursive(deep + "/"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_EQ(CreateDirectoryRecursive(deep), 0) << "existed already";
    EXPECT_EQ(CreateDirectoryRecursive(""), 0);

    // Relies on "x" made above, so only "new" is missing. Here 0 means the parent exists
    // afterwards, whether it was just made or not, and -1 means failure.
    EXPECT_EQ(CreateParentDir(m_dir.File("x/new/file.txt")), 0);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("x/new")));
    EXPECT_EQ(CreateParentDir(m_dir.File("x/new/file.txt")), 0) << "exists";
    EXPECT_EQ(CreateParentDir(m_dir.File("no/such/file.txt")), -1) << "one level only";
}

} // namespace
