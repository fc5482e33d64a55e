// INI files: the lookup rules of the profile calls, writes that keep the rest of the file, CRLF and
// BOM files, missing files, bad input, and writers in several threads and processes.
#include "platform/ini/IniFile.h"
#include "platform/ini/Profile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

// Quirks in one file: a key before any section, spaces, quotes, an inline ';', a line without '=',
// duplicate keys and a second section of the same name (the first one wins).
const char* const kSample = "; settings of the service library\n"
                            "stray=before any section\n"
                            "[SDK]\n"
                            "Version = 1.0\n"
                            "Quoted=\"  spaced  \"\n"
                            "Single='x'\n"
                            "Mismatch=\"abc'\n"
                            "Lone=\"\n"
                            "Empty=\n"
                            "Inline=a ; not a comment\n"
                            "NoEquals\n"
                            ";Commented=1\n"
                            "dup=first\n"
                            "DUP=second\n"
                            "  Indented  =  v  \n"
                            "Number=12\n"
                            "Negative=-5\n"
                            "Hex=0x1F\n"
                            "Trailing=12abc\n"
                            "Text=abc\n"
                            "Wrap=4294967295\n"
                            "Huge=99999999999\n"
                            "QuotedNumber=\"7\"\n"
                            "Chinese=\xE4\xB8\xAD\xE6\x96\x87\n"
                            "[ sdk ]\n"
                            "Version=2.0\n"
                            "Other=only in the second\n"
                            "[Market]\n"
                            "MarketUrl=http://m.example\n"
                            "[Empty]\n";

// Returns the permission bits with setuid, setgid and sticky included, or 0 if the path cannot be
// examined.
mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Lists names in the order readdir gives them. A folder that cannot be opened gives an empty list,
// the same as an empty folder.
std::vector<std::string> FolderEntries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.emplace_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Blocks until the child ends and returns its exit code, or -1 if a signal ended it.
int WaitChild(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(IniFile, LookupRules)
{
    IniFile ini;
    ini.Parse(kSample);
    const struct
    {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"SDK", "Version", "1.0"},
        {"sdk", "VERSION", "1.0"},
        {"  SDK ", " Version ", "1.0"},  // names are trimmed
        {"SDK", "Other", "(default)"},   // only the first section of a name is searched
        {"SDK", "Quoted", "  spaced  "}, // matching quotes go, the blanks inside stay
        {"SDK", "Single", "x"},
        {"SDK", "Mismatch", "\"abc'"},
        {"SDK", "Lone", "\""},
        {"SDK", "Empty", ""}, // present and empty: not the default
        {"SDK", "Inline", "a ; not a comment"},
        {"SDK", "NoEquals", "(default)"},
        {"SDK", ";Commented", "(default)"},
        {"SDK", "dup", "first"},
        {"SDK", "Indented", "v"},
        {"SDK", "stray", "(default)"}, // keys before the first section belong to none
        {"SDK", "Chinese", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"Market", "MarketUrl", "http://m.example"},
        {"Empty", "x", "(default)"},
        {"Missing", "Version", "(default)"},
    };
    // The fallback text occurs nowhere in the sample, so a key that is present but empty cannot be
    // mistaken for a missing one.
    for (const auto& c : cases)
        EXPECT_EQ(ini.GetString(c.section, c.key, "(default)"), c.expected) << c.section << "/" << c.key;

    // A read into a small buffer: cut to the buffer, never inside a character.
    EXPECT_EQ(ini.GetString("SDK", "Version", "", 2), "1.");
    // The limit counts bytes. Four bytes would hold the first three-byte character and one byte of
    // the second, so the result stops after three.
    EXPECT_EQ(ini.GetString("SDK", "Chinese", "", 4), "\xE4\xB8\xAD");
    // The limit applies to the default as well: "default" is cut to "def".
    EXPECT_EQ(ini.GetString("SDK", "Missing", "default", 3), "def");

    // "[ sdk ]" repeats SDK once blanks and case are ignored, so the name appears once, in its
    // first spelling and in file order.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"SDK", "Market", "Empty"}));
    // DUP is dropped as a repeat of dup, the line without '=' and the commented one are no keys,
    // and Other is absent because it stands in the second section.
    EXPECT_EQ(ini.KeyNames("sdk"),
              (std::vector<std::string>{"Version", "Quoted", "Single", "Mismatch", "Lone", "Empty", "Inline",
                                        "dup", "Indented", "Number", "Negative", "Hex", "Trailing", "Text",
                                        "Wrap", "Huge", "QuotedNumber", "Chinese"}));
    EXPECT_TRUE(ini.KeyNames("Empty").empty());
    EXPECT_EQ(ini.SectionEntries("Market"),
              (std::vector<std::pair<std::string, std::string>>{{"MarketUrl", "http://m.example"}}));
}

TEST(IniFile, IntegerRules)
{
    IniFile ini;
    ini.Parse(kSample);
    // Hex digits are accepted after 0x (1 * 16 + 15 = 31), and reading stops at the first
    // character that is no digit, so 12abc gives 12. 4294967295 is 2^32 - 1, which fits 32
    // unsigned bits and comes back as -1; 99999999999 does not fit and counts as no number. An
    // empty value is present but no number, unlike a missing key.
    const struct
    {
        const char* key;
        IniInt result;
        int value; // GetInt with default 64
    } cases[] = {
        {"Number", IniInt::Ok, 12},       {"Negative", IniInt::Ok, -5},     {"Hex", IniInt::Ok, 31},
        {"Trailing", IniInt::Ok, 12},     {"QuotedNumber", IniInt::Ok, 7},  {"Wrap", IniInt::Ok, -1},
        {"Text", IniInt::NotANumber, 64}, {"Huge", IniInt::NotANumber, 64}, {"Empty", IniInt::NotANumber, 64},
        {"Missing", IniInt::Missing, 64},
    };
    // ReadInt is checked for its reason and GetInt for the number, as GetInt gives the same
    // default for a missing key and for bad text.
    for (const auto& c : cases) {
        int value = 1234;
        EXPECT_EQ(ini.ReadInt("SDK", c.key, value), c.result) << c.key;
        EXPECT_EQ(ini.GetInt("SDK", c.key, 64), c.value) << c.key;
    }
}

TEST(IniFile, WritesKeepTheRestOfTheFile)
{
    IniFile ini;
    ini.Parse("; top comment\n"
              "[SDK]\n"
              "Version=1.0   \n"
              "  ; about the channel\n"
              "Channel = 0\n"
              "odd line\n"
              "\n"
              "; the market section\n"
              "[Market]\n"
              "MarketUrl=x\n"
              "[sdk]\n"
              "Late=1\n");
    EXPECT_EQ(ini.SetString("sdk", "channel", "7"), 0);          // replaced in place, spelling kept
    // "odd line" has no '=' and so is no key; the new line goes right after Channel and ahead of
    // it.
    EXPECT_EQ(ini.SetString("SDK", "LogLevel", "2"), 0);         // after the section's last key
    EXPECT_EQ(ini.SetString("Upgrade", "AppVersion", "4.6"), 0); // a new section at the end
    EXPECT_TRUE(ini.DeleteKey("SDK", "Version"));
    // The result tells whether something was removed, so repeating the deletion gives false.
    EXPECT_FALSE(ini.DeleteKey("SDK", "Version"));
    // The replaced line loses the blanks around '=', while the comment above it and the later
    // [sdk] section are untouched.
    EXPECT_EQ(ini.Text(), "; top comment\n"
                          "[SDK]\n"
                          "  ; about the channel\n"
                          "Channel=7\n"
                          "LogLevel=2\n"
                          "odd line\n"
                          "\n"
                          "; the market section\n"
                          "[Market]\n"
                          "MarketUrl=x\n"
                          "[sdk]\n"
                          "Late=1\n"
                          "[Upgrade]\n"
                          "AppVersion=4.6\n");
    // Deleting a section takes every section of that name up to its last key; what introduces the
    // next section stays.
    EXPECT_TRUE(ini.DeleteSection("SDK"));
    // "odd line" goes with its section although it follows the last key. The blank line and the
    // comment above [Market] stay.
    EXPECT_EQ(ini.Text(), "; top comment\n"
                          "\n"
                          "; the market section\n"
                          "[Market]\n"
                          "MarketUrl=x\n"
                          "[Upgrade]\n"
                          "AppVersion=4.6\n");
    EXPECT_FALSE(ini.DeleteSection("SDK"));
}

TEST(IniFile, KeepsBomAndLineEnds)
{
    // New lines take the line end already used in the file, and "\n" when the file is empty. A
    // last line without an end, as in "[A]\r\nk=v", first gets one, or the new key would run on
    // from the old value.
    const struct
    {
        const char* before;
        const char* after; // after setting [A] n=1
    } cases[] = {
        {"\xEF\xBB\xBF[A]\r\nk=v\r\n", "\xEF\xBB\xBF[A]\r\nk=v\r\nn=1\r\n"},
        {"[A]\r\nk=v", "[A]\r\nk=v\r\nn=1\r\n"},
        {"[A]\nk=v", "[A]\nk=v\nn=1\n"},
        {"", "[A]\nn=1\n"},
        {"[B]\r\nx=1\r\n", "[B]\r\nx=1\r\n[A]\r\nn=1\r\n"},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.Parse(c.before);
        EXPECT_EQ(ini.Text(), c.before); // an untouched file reads back byte for byte
        ASSERT_EQ(ini.SetString("A", "n", "1"), 0);
        EXPECT_EQ(ini.Text(), c.after) << c.before;
        // In the first case this also shows that the BOM does not hide the section header behind
        // it.
        EXPECT_EQ(ini.GetString("A", "k", "-"),
                  std::string(c.before).find("k=v") != std::string::npos ? "v" : "-");
    }
    IniFile ini;
    // The names differ in case from the file, so the value changes while [A] and k keep their
    // spelling. The deleted section ends without a line end, and the CRLF before it must survive.
    ini.Parse("[A]\r\nk=v\r\n[B]\r\nlast=1");
    EXPECT_EQ(ini.SetString("a", "K", "w"), 0);
    EXPECT_TRUE(ini.DeleteSection("B"));
    EXPECT_EQ(ini.Text(), "[A]\r\nk=w\r\n");
}

TEST(IniFile, RefusesNamesAndValuesTheFileCannotHold)
{
    IniFile ini;
    ini.Parse("[A]\nk=v\n");
    const std::string before = ini.Text();
    // Each entry would read back as something else: a line break starts a new line, "k=x" would be
    // split at its first '=', a leading ';' makes a comment and a leading '[' a section header.
    // The explicit length 4 keeps the zero byte inside the string, where a plain literal would
    // stop before it.
    const struct
    {
        std::string section, key, value;
    } bad[] = {
        {"A", "k", "two\nlines"},
        {"A", "k", "cr\r"},
        {"A", "k=x", "v"},
        {"A", ";k", "v"},
        {"A", "[k]", "v"},
        {"A\n[B", "k", "v"},
        {"A", "k", std::string("nul\0", 4)},
    };
    for (const auto& c : bad)
        EXPECT_EQ(ini.SetString(c.section, c.key, c.value), EINVAL) << c.key << "=" << c.value;
    // A refused write must leave no partial change, so the text is compared after all the
    // attempts.
    EXPECT_EQ(ini.Text(), before);
}

// The test framework builds a new fixture for each test, so the tests share no files.
class Profile : public ::testing::Test
{
protected:
    testsupport::TempDir m_dir;
};

TEST_F(Profile, MissingFileGivesDefaultsAndAWriteCreatesIt)
{
    const std::string path = m_dir.File("sdkconfig.ini");
    EXPECT_EQ(GetProfileString("SDK", "Version", "1.0", path), "1.0");
    EXPECT_EQ(GetProfileInt("SDK", "PerWriteFileBuff", 64, path), 64);
    EXPECT_TRUE(GetProfileSectionNames(path).empty());
    // Deleting from a missing file succeeds and creates nothing.
    EXPECT_TRUE(DeleteProfileKey("SDK", "Version", path));
    EXPECT_TRUE(DeleteProfileSection("SDK", path));
    // Checked before the first write, so neither the reads nor the deletions may have created the
    // file.
    EXPECT_TRUE(FolderEntries(m_dir.Path()).empty());

    EXPECT_TRUE(WriteProfileString("SDK", "IsLoginChirrupMode", "1", path));
    EXPECT_EQ(testsupport::ReadFile(path), "[SDK]\nIsLoginChirrupMode=1\n");
    // Reads the new file back from disk with the names in another case.
    EXPECT_EQ(GetProfileInt("sdk", "isloginchirrupmode", 0, path), 1);
    EXPECT_EQ(GetProfileKeyNames("SDK", path), std::vector<std::string>{"IsLoginChirrupMode"});
    // The folder is not made.
    EXPECT_FALSE(WriteProfileString("A", "k", "v", m_dir.File("no/such/folder/x.ini")));
}

TEST_F(Profile, WriteReplacesTheFileAtomicallyAndKeepsItsMode)
{
    const std::string path = m_dir.File("NimbraSet.ini");
    testsupport::WriteFile(path, "; view\n[Lumenfold]\nVDViewStyle=0\n");
    // A mode other than the usual 0644 shows whether a file put in place of the old one takes over
    // its permissions.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // A relative target is resolved from the folder of the link, so it reaches the file beside it.
    ASSERT_EQ(symlink("NimbraSet.ini", m_dir.File("link.ini").c_str()), 0);

    EXPECT_TRUE(WriteProfileString("Lumenfold", "VDViewStyle", "1", m_dir.File("link.ini")));
    EXPECT_EQ(testsupport::ReadFile(path), "; view\n[Lumenfold]\nVDViewStyle=1\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    struct stat st
    {
    };
    // lstat examines the link itself; stat would follow it and could not tell whether the write
    // had replaced it with a plain file.
    ASSERT_EQ(lstat(m_dir.File("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)); // the link still points at the file
    // No temporary file is left behind.
    EXPECT_EQ(FolderEntries(m_dir.Path()).size(), 2u);
}

TEST_F(Profile, BadInputChangesNothing)
{
    const std::string path = m_dir.File("config.ini");
    const std::string text = "[PoolThreadNum]\nNum=many\n";
    testsupport::WriteFile(path, text);
    // Text that is not a number gives the default; ReadInt tells why.
    EXPECT_EQ(GetProfileInt("PoolThreadNum", "Num", 0, path), 0);
    // A second default shows that the result comes from the caller: with 0 alone, text read as
    // zero would look the same.
    EXPECT_EQ(GetProfileInt("PoolThreadNum", "Num", 4, path), 4);
    IniFile ini;
    ASSERT_EQ(ini.Load(path), 0);
    int n = 0;
    EXPECT_EQ(ini.ReadInt("PoolThreadNum", "Num", n), IniInt::NotANumber);

    // Written as it is, this value would add a line that reads as a new section header.
    EXPECT_FALSE(WriteProfileString("PoolThreadNum", "Num", "1\n[Injected]", path));
    EXPECT_EQ(testsupport::ReadFile(path), text);
    // A path that cannot be read as a file is never replaced.
    ASSERT_EQ(mkdir(m_dir.File("folder.ini").c_str(), 0700), 0);
    EXPECT_FALSE(WriteProfileString("A", "k", "v", m_dir.File("folder.ini")));
    struct stat st
    {
    };
    ASSERT_EQ(stat(m_dir.File("folder.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Two processes with two threads each write keys of their own into one file; none is lost.
TEST_F(Profile, ConcurrentWritersLoseNothing)
{
    // Each write changes one key of a file that holds them all. Two writers starting from the same
    // old text would each save a copy without the other's key, so reading, changing and replacing
    // must happen as one step across threads and processes.
    const std::string path = m_dir.File("QuorlaneNum.ini");
    constexpr int kProcesses = 2, kThreads = 2, kKeys = 40;
    // Runs in a forked child and returns its exit code: 0 if every write succeeded, otherwise 1.
    auto writer = [&](int process) -> int {
        std::vector<std::thread> threads;
        int failures = 0;
        // Guards the failure count, which the threads of this process share; it plays no part in
        // protecting the file.
        std::mutex lock;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int k = 0; k < kKeys; ++k) {
                    // Process, thread and index make each key unique, such as p1t0k5, so a missing
                    // key means a lost write and not an overwritten one.
                    const std::string key =
                        "p" + std::to_string(process) + "t" + std::to_string(t) + "k" + std::to_string(k);
                    if (!WriteProfileString("QUORLANE", key, std::to_string(k), path)) {
                        std::lock_guard<std::mutex> guard(lock);
                        ++failures;
                    }
                }
            });
        // All threads must have ended before the count is read without the lock and the locals
        // they refer to go away.
        for (auto& thread : threads)
            thread.join();
        return failures == 0 ? 0 : 1;
    };
    pid_t children[kProcesses];
    for (int p = 0; p < kProcesses; ++p) {
        // Both children are started before either is awaited, so that their writes can overlap.
        // The threads are created after the fork, inside each child.
        children[p] = fork();
        // _exit ends the child without running destructors or exit handlers inherited from the
        // parent, and keeps it from going on with the rest of the test.
        if (children[p] == 0)
            _exit(writer(p));
    }
    for (const pid_t child : children)
        EXPECT_EQ(WaitChild(child), 0);
    // 2 processes * 2 threads * 40 keys make 160 entries.
    EXPECT_EQ(GetProfileKeyNames("QUORLANE", path).size(),
              static_cast<size_t>(kProcesses * kThreads * kKeys));
    // The last key of the last thread holds its own index, so a value was kept along with its
    // name.
    EXPECT_EQ(GetProfileInt("QUORLANE", "p1t1k39", 0, path), 39);
}
