// The hand-over's rules without a server: when a package counts as ready, and how the installer is
// started (only the verified file, detached, with "/ISUPLOAD").
#include "upgrade/HandOver.h"
#include "upgrade/UpgradeFiles.h"

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr char kDigest[] = "0123456789ABCDEF0123456789ABCDEF";

// Ready means either all bytes are there with no digest stored yet, or the stored digest is the
// offered one, in any letter case, and the stored version is empty or the same. "fresh" shows that
// equal counts are not enough: 0 of 0 is not finished.
TEST(HandOverRules, APackageIsReadyWhenFinishedOrVerifiedForThisVersion)
{
    const struct
    {
        const char* name;
        uint32_t total;
        uint32_t done;
        const char* storedDigest;
        const char* storedVersion;
        bool ready;
    } cases[] = {
        {"fresh", 0, 0, "", "", false},
        {"interrupted", 100, 40, "", "5.0", false},
        {"finished", 100, 100, "", "5.0", true},
        {"verified", 0, 0, kDigest, "", true},
        {"verified, lower-case digest", 0, 0, "0123456789abcdef0123456789abcdef", "", true},
        {"verified for this version", 0, 0, kDigest, "5.0", true},
        {"verified for another version", 0, 0, kDigest, "4.9", false},
        {"another digest", 0, 0, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "", false},
    };
    for (const auto& c : cases) {
        tagDownloadState header = ZeroState();
        header.total = c.total;
        header.done = c.done;
        // The digest and version are passed as text of their own; from the header these cases fill
        // only the two counts.
        EXPECT_EQ(IsPackageReady(header, c.storedDigest, c.storedVersion, kDigest, "5.0"), c.ready) << c.name;
    }
}

// Provides a small script as installer, with its real digest. It writes its own path and each
// argument on a separate line, then renames the file into place, so a marker that exists is always
// complete and can be read at once.
class InstallerStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TANSY_TEST_INSTALLER_MARKER", m_dir.File("marker").c_str(), 1);
        WriteFile(m_installer, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$TANSY_TEST_INSTALLER_MARKER.new\" && "
                               "mv \"$TANSY_TEST_INSTALLER_MARKER.new\" \"$TANSY_TEST_INSTALLER_MARKER\"\n");
        // Starts without the execute bit, so the tests can tell from the mode whether
        // StartInstaller got as far as making the file runnable.
        chmod(m_installer.c_str(), 0600);
        ASSERT_EQ(MD5FileToHex(m_digest, m_installer.c_str()), 0);
    }

    TempDir m_dir;
    // Built from m_dir, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::string m_installer = m_dir.File("setup_TEMP.sh");
    std::string m_digest;
};

TEST_F(InstallerStart, StartsTheVerifiedCopyDetachedWithItsOneArgument)
{
    ASSERT_EQ(StartInstaller(m_installer, m_digest), 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return access(m_dir.File("marker").c_str(), F_OK) == 0; }));
    const std::string args = ReadFile(m_dir.File("marker"));
    EXPECT_NE(args.find("/ISUPLOAD\n"), std::string::npos) << args;
    // Two lines: the script's path and its single argument. A further argument would add a third.
    EXPECT_EQ(std::count(args.begin(), args.end(), '\n'), 2) << args;
    struct stat info{};
    ASSERT_EQ(stat(m_installer.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(InstallerStart, RefusesAFileThatIsNotTheOfferedOne)
{
    const struct
    {
        const char* name;
        std::string path;
        std::string digest;
        int error;
    } cases[] = {
        {"another digest", m_installer, "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", EPERM},
        {"no digest", m_installer, "", EPERM},
        {"missing file", m_dir.File("none"), m_digest, ENOENT},
        {"a link to the file", m_dir.File("link"), m_digest, ELOOP},
    };
    // The link has to exist before the loop, or its case would end as a missing file. Its target
    // has the right digest, so ELOOP shows that links are refused for what they are, not for their
    // content.
    ASSERT_EQ(symlink(m_installer.c_str(), m_dir.File("link").c_str()), 0);
    for (const auto& c : cases) {
        EXPECT_EQ(StartInstaller(c.path, c.digest), c.error) << c.name;
        struct stat info{};
        ASSERT_EQ(stat(m_installer.c_str(), &info), 0);
        // Checks the real installer in each case, also when another path was passed, so a mode
        // change made through the link would show as well. The execute bit may be set only after
        // the digest has matched.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name << ": not made executable";
    }
    // Refused before any process was made: nothing can have run.
    EXPECT_EQ(access(m_dir.File("marker").c_str(), F_OK), -1);
}

} // namespace
