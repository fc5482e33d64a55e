// An upgrade run against the local cloud's upgrade server: which package state leads to which request,
// and that only a verified installer starts, under DowldStat.ini's gate, with completion signalled on
// every way out.
#include "upgrade/UpgradeCloud.h"

#include "upgrade/HandOver.h"
#include "upgrade/UpgradeFiles.h"

#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace upgradetest {
namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr char kVersion[] = "5.0.1";
// A well-formed digest that stands for some other package, used both as a stored digest and as an
// offered one.
constexpr char kOlderDigest[] = "00112233445566778899AABBCCDDEEFF";

// Sets up a complete offer for each test: a package on the server, the version information that
// names it with its digest, and an open gate in DOWNLOAD_STATE_FILE. Tests then change one of
// these and call DownloadThreadProc or HandOverReady. The marker file shows whether an installer
// ran, and m_completed holds what the completion callback reported.
class HandOverTest : public UpgradeCloudTest
{
protected:
    void SetUp() override
    {
        UpgradeCloudTest::SetUp();
        // The marker's path reaches the installer through the environment, so it must be set
        // before any run can start one.
        setenv("TANSY_TEST_INSTALLER_MARKER", Marker().c_str(), 1);
        m_installer = InstallerScript(std::string(4000, 'i'));
        // The digest returned for the served package is the one offered below, so by default the
        // offer and the package agree.
        m_md5 = SetPackage("setup.sh", m_installer);
        m_folder = UpgradeTempFolder();
        Offer(m_md5);
        AllowStart("1", "0");
        m_run.folder = m_folder;
        m_run.module = &m_module;
        m_run.onComplete = [this](EHandOver status) { m_completed = status; };
    }

    // The upgrade folder comes from UpgradeTempFolder and not from m_dir, so its files are removed
    // by name. A package or gate left here would change the next test's starting state. Files a
    // test never made are simply not found.
    void TearDown() override
    {
        for (const char* name : {"setup.sh", "setup_TEMP.sh", VERSION_INFO_FILE, DOWNLOAD_STATE_FILE})
            std::remove(plat::Folders::Join(m_folder, name).c_str());
        UpgradeCloudTest::TearDown();
    }

    // The digest is a parameter so that a test can offer one that the served package does not
    // have. A second call replaces the offer made in SetUp.
    void Offer(const std::string& md5)
    {
        ASSERT_TRUE(WriteVersionInfo(plat::Folders::Join(m_folder, VERSION_INFO_FILE),
                                     {kVersion, PackageUrl("setup.sh"), "4100", md5, "0", "1"}, true));
    }
    // "1" in either value opens the gate and "0" in both keeps it closed. The force value is used
    // up by a start, while the tests use the watched one for the start-up path.
    void AllowStart(const char* force, const char* watched)
    {
        const std::string ini = plat::Folders::Join(m_folder, DOWNLOAD_STATE_FILE);
        plat::WriteProfileString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE, force, ini);
        plat::WriteProfileString(DOWNLOAD_SECTION, DOWN_COMPLETE_NOFORCE, watched, ini);
    }
    // A package file as an earlier run left it.
    void LeavePackage(uint32_t total, uint32_t done, const std::string& digest, const std::string& version,
                      const std::string& payload)
    {
        tagDownloadState header = ZeroState();
        header.total = total;
        header.done = done;
        SetStateText(header.digest, digest);
        SetStateText(header.version, version);
        // The file is the raw header followed directly by the package bytes, so the payload must
        // hold as many bytes as the header's done count claims.
        WriteFile(PackageFile(), std::string(reinterpret_cast<const char*>(&header), sizeof header) + payload);
    }

    std::string PackageFile() const { return plat::Folders::Join(m_folder, "setup.sh"); }
    std::string CopyFile() const { return plat::Folders::Join(m_folder, "setup_TEMP.sh"); }
    std::string Marker() const { return m_dir.File("marker"); }
    // Waits, because the installer runs on its own and may write its marker only after the run has
    // returned.
    bool Installed()
    {
        return testsupport::WaitUntil([&] { return access(Marker().c_str(), F_OK) == 0; });
    }
    bool NeverStarted() const { return access(Marker().c_str(), F_OK) != 0; }

    std::string m_installer;
    std::string m_md5;
    std::string m_folder;
    tagUpgradeRun m_run;
    // Empty until the callback fires, so a run that never signals its end differs from one that
    // reports any status.
    std::optional<EHandOver> m_completed;
};

TEST_F(HandOverTest, AFirstRunFetchesFromZeroVerifiesAndStarts)
{
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::Started);
    EXPECT_EQ(m_completed, EHandOver::Started);
    // The range ends at the package's size, one past the last byte's offset. HTTP counts both ends
    // in and lets the server stop at the last byte it has.
    EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=0-" + std::to_string(m_installer.size())});
    ASSERT_TRUE(Installed());
    EXPECT_NE(ReadFile(Marker()).find("/ISUPLOAD"), std::string::npos);
    // The package now records only the verified digest; the force flag was spent.
    const tagDownloadState header = HeaderOf(PackageFile());
    EXPECT_EQ(StateText(header.digest), m_md5);
    // With both counts cleared, the package is ready through its stored digest alone, not because
    // it looks finished.
    EXPECT_EQ(header.total, 0u);
    EXPECT_EQ(plat::GetProfileString(DOWNLOAD_SECTION, DOWN_COMPLETE_FORCE, "", m_folder + "/" + DOWNLOAD_STATE_FILE, 16),
              "0");
}

TEST_F(HandOverTest, AnInterruptedRunOfTheSameVersionResumes)
{
    const uint32_t total = static_cast<uint32_t>(m_installer.size());
    // The first 1000 bytes are the real ones, so the resumed file still has the right digest. The
    // done count of 1000 becomes the start of the requested range.
    LeavePackage(total, 1000, "", kVersion, m_installer.substr(0, 1000));
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::Started);
    EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=1000-" + std::to_string(total)});
    EXPECT_TRUE(Installed());
}

TEST_F(HandOverTest, AnOlderPackagesDigestDropsTheFileAndFetchesFromZero)
{
    // Bytes of another package under the same name, and its digest.
    LeavePackage(6000, 6000, kOlderDigest, kVersion, std::string(6000, 'o'));
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::Started);
    EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=0-" + std::to_string(m_installer.size())});
    EXPECT_TRUE(Installed());
}

TEST_F(HandOverTest, AFinishedPackageWithWrongBytesIsNeverStarted)
{
    const uint32_t total = static_cast<uint32_t>(m_installer.size());
    std::string wrong = m_installer;
    // Changes one byte and keeps the length, so only the digest can reveal the difference.
    wrong[100] = '#';
    LeavePackage(total, total, "", kVersion, wrong);
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::DigestMismatch);
    EXPECT_EQ(m_completed, EHandOver::DigestMismatch);
    EXPECT_TRUE(Ranges().empty()); // finished: not fetched, but checked
    EXPECT_TRUE(NeverStarted());

    // The next run fetches the package again and starts it.
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::Started);
    // This works only because the failed check does not leave the package finished: otherwise the
    // next run would skip the download again and fail on the same bytes.
    EXPECT_TRUE(Installed());
}

TEST_F(HandOverTest, AServedPackageThatIsNotTheOfferedOneIsNeverStarted)
{
    // The gate is still open from SetUp, so the digest is the only thing that holds the installer
    // back.
    Offer(kOlderDigest);
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::DigestMismatch);
    EXPECT_EQ(m_completed, EHandOver::DigestMismatch);
    EXPECT_TRUE(NeverStarted());
}

TEST_F(HandOverTest, WithoutLeaveToStartTheVerifiedCopyWaitsAndTheRunStillEnds)
{
    AllowStart("0", "0");
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::Verified);
    EXPECT_EQ(m_completed, EHandOver::Verified);
    EXPECT_TRUE(NeverStarted());
    // The copy has the digest of the package itself, so it holds the bare installer without the
    // header that precedes it in the package file.
    EXPECT_EQ(testsupport::Md5OfFile(CopyFile()), m_md5);

    // At start-up the verified package is handed over without a download once DowldStat.ini allows it.
    tagUpgradeRun startup;
    startup.folder = m_folder;
    // With the gate still closed, a start-up call changes nothing and can be repeated. It needs
    // neither a module nor a callback in the run.
    EXPECT_EQ(HandOverReady(startup), EHandOver::Verified);
    AllowStart("0", "1");
    const size_t requests = Ranges().size();
    EXPECT_EQ(HandOverReady(startup), EHandOver::Started);
    EXPECT_EQ(Ranges().size(), requests);
    EXPECT_TRUE(Installed());
}

TEST_F(HandOverTest, AChangedCopyIsNotStartedAtStartUpAndThePackageIsFetchedAgain)
{
    AllowStart("0", "0");
    ASSERT_EQ(DownloadThreadProc(m_run), EHandOver::Verified);
    // The replacement is itself a working installer script, so starting it would leave a marker.
    // This shows that the copy is checked again at start-up, even though the earlier run had
    // verified it.
    WriteFile(CopyFile(), InstallerScript("changed after the check"));
    AllowStart("1", "0");
    tagUpgradeRun startup;
    startup.folder = m_folder;
    EXPECT_EQ(HandOverReady(startup), EHandOver::DigestMismatch);
    EXPECT_TRUE(NeverStarted());
    // The package goes together with the bad copy. Left in place, its stored digest would still
    // call it ready; without it the next call reports NotReady, and a later run has to fetch it
    // anew.
    EXPECT_EQ(access(PackageFile().c_str(), F_OK), -1);
    EXPECT_EQ(HandOverReady(startup), EHandOver::NotReady);
}

TEST_F(HandOverTest, AFailedTransferAndAMissingOfferStillEndTheRun)
{
    ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/package/*", .action = "status", .status = 404, .count = 0}));
    EXPECT_EQ(DownloadThreadProc(m_run), EHandOver::TransferFailed);
    EXPECT_EQ(m_completed, EHandOver::TransferFailed);

    std::remove(plat::Folders::Join(m_folder, VERSION_INFO_FILE).c_str());
    // Clears the status of the first run, so the check below can pass only if the second run
    // signals its own end.
    m_completed.reset();
    EXPECT_EQ(DownloadThreadProc(m_run), EHandOver::NoOffer);
    EXPECT_EQ(m_completed, EHandOver::NoOffer);
    EXPECT_TRUE(NeverStarted());
}

} // namespace
} // namespace upgradetest
