// XDG folder lookup and the private folders that hold locks and temporary files.
#include "platform/core/Folders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <sys/stat.h>

using plat::Folders;

namespace {

// Holds an environment variable at a test value until the scope ends. The destructor puts the
// former value back, or removes the variable if there was none, even after the test has changed it
// again by hand.
class EnvGuard
{
public:
    EnvGuard(const char* name, const std::string& value) : m_name(name)
    {
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // The comma keeps both assignments under the one if.
        if (const char* old = getenv(name))
            m_old = old, m_had = true;
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // The pointer is kept, not the text, so the name must outlive the guard; the tests pass string
    // literals.
    const char* m_name;
    std::string m_old;
    // Tells a variable that was set but empty from one that was not set, as m_old is empty in both
    // cases.
    bool m_had = false;
};

unsigned ModeOf(const std::string& path)
{
    // Starts zeroed, so a failed stat yields mode 0 instead of leftover stack bytes.
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(Folders, XdgVariablesWinOverHome)
{
    testsupport::TempDir tmp;
    EnvGuard home("HOME", tmp.Path());
    EnvGuard cfg("XDG_CONFIG_HOME", tmp.File("cfg"));
    EXPECT_EQ(Folders::ConfigDir(), tmp.File("cfg"));
    // A relative path does not count as set, so the lookup falls back to .local/share under HOME.
    EnvGuard rel("XDG_DATA_HOME", "relative/ignored");
    EXPECT_EQ(Folders::DataDir(), tmp.File(".local/share"));
}

TEST(Folders, DocumentsFromUserDirsFile)
{
    testsupport::TempDir tmp;
    EnvGuard home("HOME", tmp.Path());
    EnvGuard cfg("XDG_CONFIG_HOME", tmp.File("cfg"));
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(Folders::DocumentsDir(), tmp.File("Documents"));
    ASSERT_TRUE(Folders::MakeDirs(tmp.File("cfg")));
    testsupport::WriteFile(tmp.File("cfg/user-dirs.dirs"), "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(Folders::DocumentsDir(), tmp.File("Dokumente"));
}

// The desktop follows the same rule, each folder reading its own entry of the same file.
TEST(Folders, DesktopFromEnvironmentThenUserDirsFile)
{
    testsupport::TempDir tmp;
    EnvGuard home("HOME", tmp.Path());
    EnvGuard cfg("XDG_CONFIG_HOME", tmp.File("cfg"));
    // The guard is there to remember the old value; the variable is unset right after, and the
    // setenv further down is undone with it.
    EnvGuard desktop("XDG_DESKTOP_DIR", "");
    unsetenv("XDG_DESKTOP_DIR");
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(Folders::DesktopDir(), tmp.File("Desktop"));
    ASSERT_TRUE(Folders::MakeDirs(tmp.File("cfg")));
    testsupport::WriteFile(tmp.File("cfg/user-dirs.dirs"),
                           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
    EXPECT_EQ(Folders::DesktopDir(), tmp.File("Schreibtisch"));
    EXPECT_EQ(Folders::DocumentsDir(), tmp.File("Dokumente"));
    // The file still names Schreibtisch, so this shows that the environment wins over the file.
    setenv("XDG_DESKTOP_DIR", tmp.File("elsewhere").c_str(), 1);
    EXPECT_EQ(Folders::DesktopDir(), tmp.File("elsewhere"));
}

TEST(Folders, PrivateFoldersAreNarrowedToOwner)
{
    testsupport::TempDir tmp;
    const std::string dir = tmp.File("a/b/c");
    ASSERT_TRUE(Folders::MakeDirs(dir, 0755));
    EXPECT_EQ(ModeOf(dir), 0755u);
    // The folder already exists with 0755, so the call has to tighten it and not just create it.
    ASSERT_TRUE(Folders::MakePrivateDir(dir));
    EXPECT_EQ(ModeOf(dir), 0700u);

    EnvGuard cache("XDG_CACHE_HOME", tmp.File("cache"));
    EXPECT_EQ(ModeOf(Folders::TempDir()), 0700u);
    EXPECT_EQ(ModeOf(Folders::RuntimeDir()), 0700u);
}

TEST(Folders, RuntimeDirIgnoresAFolderOthersCanEnter)
{
    testsupport::TempDir tmp;
    const std::string open = tmp.File("open");
    ASSERT_TRUE(Folders::MakeDirs(open, 0777));
    // The umask can strip bits when a folder is made, for example 0777 to 0755 under 022, so the
    // mode is set again explicitly.
    chmod(open.c_str(), 0777);
    EnvGuard rt("XDG_RUNTIME_DIR", open);
    EXPECT_NE(Folders::RuntimeDir(), open);
}

TEST(Folders, JoinPutsOneSeparator)
{
    EXPECT_EQ(Folders::Join("a", "b"), "a/b");
    EXPECT_EQ(Folders::Join("a/", "/b"), "a/b");
    EXPECT_EQ(Folders::Join("", "b"), "b");
    EXPECT_EQ(Folders::Join("/", "b"), "/b");
}

TEST(Folders, NamesListsAFolderWithoutItsDotEntries)
{
    testsupport::TempDir tmp;
    testsupport::WriteFile(tmp.File("a"), "");
    testsupport::WriteFile(tmp.File(".hidden"), "");
    ASSERT_TRUE(Folders::MakeDirs(tmp.File("sub")));
    std::vector<std::string> names = Folders::Names(tmp.Path());
    // Names promises no order, so the list is sorted first; '.' comes before letters in ASCII.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "sub"}));
    EXPECT_TRUE(Folders::Names(tmp.File("missing")).empty());
    EXPECT_TRUE(Folders::Names(tmp.File("a")).empty()) << "a file is no folder";
}
