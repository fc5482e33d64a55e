// The download module against the local cloud's upgrade server: resume after a cut, a finished header,
// servers that ignore ranges or send no length, refused answers, HTTPS, and the progress records.
#include "upgrade/UpgradeCloud.h"

#include "upgrade/UpgradeFiles.h"

#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace upgradetest {
namespace {

using testsupport::ReadFile;

// Downloads a fixed payload from the local cloud and judges each call by its return value, the
// Range headers the server saw and the bytes left on disk. SetUp offers the payload as setup.bin,
// Fetch runs one call on the fixture's module, and ExpectFinished checks the header, the stored
// payload and the copy extracted from it. CutOnce leaves the partial file that the resume tests
// start from. Faults live in the cloud, not in the module, so a lasting one must be cleared before
// a later call can succeed.
constexpr size_t kTotal = 100000;
constexpr long long kCut = 30000;

class DownloadTest : public UpgradeCloudTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it brings up the cloud that SetPackage talks to and sets the CA
        // bundle and the retry count.
        UpgradeCloudTest::SetUp();
        m_payload = Payload(kTotal);
        m_md5 = SetPackage("setup.bin", m_payload);
        // The version ends up in the package file's header, where ExpectFinished reads it back.
        m_module.SetVersion("5.0");
    }

    // Gives 1 for a finished file and 0 for a failure. With resume false the target gets the body
    // alone, without a state header.
    int Fetch(bool resume = true) { return CNetworkModule::Download(Url().c_str(), Path().c_str(), &m_module, resume); }
    std::string Url() const { return PackageUrl("setup.bin"); }
    std::string Path() const { return m_dir.File("setup.bin"); }

    // The package file holds exactly the offered payload behind a finished header.
    void ExpectFinished()
    {
        const tagDownloadState header = HeaderOf(Path());
        EXPECT_EQ(header.total, kTotal);
        EXPECT_EQ(header.done, kTotal);
        EXPECT_EQ(StateText(header.version), "5.0");
        const std::string file = ReadFile(Path());
        // Asserted before the comparison, because compare throws std::out_of_range when its start
        // lies beyond the end of the string. The exact size also exposes stale bytes behind the
        // payload.
        ASSERT_EQ(file.size(), kStateHeaderSize + kTotal);
        EXPECT_TRUE(file.compare(kStateHeaderSize, kTotal, m_payload) == 0);
        ASSERT_TRUE(CopyPayload(m_dir.File("copy").c_str(), Path().c_str()));
        EXPECT_EQ(testsupport::Md5OfFile(m_dir.File("copy")), m_md5);
    }

    // A transfer cut after kCut payload bytes, without a retry.
    void CutOnce()
    {
        // The first matching request asks for the size; skip lets it pass so that the cut hits the
        // GET.
        ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/package/*", .action = "cut", .bytes = kCut, .skip = 1}));
        // With more than one attempt the same call would resume after the cut and return 1,
        // leaving no partial file. The fixture's three attempts are put back right after the call.
        m_module.SetRetry(1, 0);
        ASSERT_EQ(Fetch(), 0);
        m_module.SetRetry(3, 0);
        const tagDownloadState header = HeaderOf(Path());
        EXPECT_EQ(header.total, kTotal);
        EXPECT_EQ(header.done, kCut);
    }

    std::string m_payload;
    std::string m_md5;
};

TEST_F(DownloadTest, ACutTransferResumesBehindTheHeldBytesAndDropsWhatLiesBehindThem)
{
    ASSERT_NO_FATAL_FAILURE(CutOnce());
    // Bytes an interrupted block wrote past the recorded progress.
    std::ofstream(Path(), std::ios::app | std::ios::binary) << std::string(5000, 'z');

    // The resume point must come from the header's done count, not the file's length: 30000 bytes
    // are recorded, but 35000 lie behind the header.
    ASSERT_EQ(Fetch(), 1);
    const std::vector<std::string> ranges = Ranges();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "bytes=0-100000");
    // The end is the total itself, one past the last byte's index of 99999; HTTP lets a server
    // clamp such an end to the content.
    EXPECT_EQ(ranges[1], "bytes=30000-100000");
    ExpectFinished();
}

TEST_F(DownloadTest, AFinishedHeaderAsksFromItsTotalAndKeepsThePackage)
{
    ASSERT_EQ(Fetch(), 1);
    ASSERT_EQ(Fetch(), 1);
    const std::vector<std::string> ranges = Ranges();
    ASSERT_EQ(ranges.size(), 2u);
    // With done equal to total no bytes are left to ask for, so the range is open-ended from
    // 100000 and the call still gives 1.
    EXPECT_EQ(ranges[1], "bytes=100000-");
    ExpectFinished();
}

TEST_F(DownloadTest, AServerThatIgnoresTheRangeRestartsThePayloadFromItsFirstByte)
{
    for (const char* action : {"ignore-range", "gzip"}) {
        SCOPED_TRACE(action);
        // Without this the second round would find the first round's finished package, and CutOnce
        // would have nothing to cut.
        std::remove(Path().c_str());
        ASSERT_NO_FATAL_FAILURE(CutOnce());
        // A count of 0 keeps the fault until ClearFaults. The full body must replace the 30000
        // held bytes; appended to them it would make 130000.
        ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/package/*", .action = action, .count = 0}));
        ASSERT_EQ(Fetch(), 1);
        ASSERT_TRUE(m_cloud.ClearFaults());
        ExpectFinished();
    }
}

TEST_F(DownloadTest, ABodyWithoutLengthIsThePackageWhenItEndsCleanly)
{
    // The same bytes are offered again without a length, yet ExpectFinished still demands a header
    // total of 100000.
    m_md5 = SetPackage("setup.bin", m_payload, true);
    ASSERT_EQ(Fetch(), 1);
    ExpectFinished();
}

TEST_F(DownloadTest, AStatusOtherThan200Or206EndsTheCallWithoutARetry)
{
    // No package of this name is offered, so the server answers 404.
    const std::string url = PackageUrl("other.bin");
    EXPECT_EQ(CNetworkModule::Download(url.c_str(), Path().c_str(), &m_module, true), 0);
    ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/package/*", .action = "status", .status = 503, .count = 0}));
    EXPECT_EQ(Fetch(), 0);
    EXPECT_EQ(Ranges().size(), 1u); // the 404's GET; the 503 answered the size request already
    EXPECT_EQ(HeaderOf(Path()).done, 0u);
}

TEST_F(DownloadTest, TransportFailuresAreRetriedABoundedNumberOfTimes)
{
    // Every answer dropped: three attempts, then a failure (not a wait without end).
    ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/package/*", .action = "drop", .count = 0}));
    EXPECT_EQ(Fetch(), 0);
    ASSERT_TRUE(m_cloud.ClearFaults());
    // A cut body: the next attempt of the same call goes on from the held bytes.
    ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/package/*", .action = "cut", .bytes = kCut, .skip = 1}));
    ASSERT_EQ(Fetch(), 1);
    const std::vector<std::string> ranges = Ranges();
    // Both GETs belong to the second call; the dropped attempts before it add no entry.
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1], "bytes=30000-100000");
    ExpectFinished();
}

TEST_F(DownloadTest, HttpsVerifiesTheServerAgainstTheCaBundle)
{
    const std::string url = PackageUrl("setup.bin", true);
    ASSERT_EQ(CNetworkModule::Download(url.c_str(), Path().c_str(), &m_module, true), 1);
    ExpectFinished();

    // The finished package has to go, or its header would still show 100000 bytes done after the
    // refused connection.
    std::remove(Path().c_str());
    CHttpXSettings::SetCaBundle(m_dir.File("no-such-ca.pem"));
    EXPECT_EQ(CNetworkModule::Download(url.c_str(), Path().c_str(), &m_module, true), 0);
    EXPECT_EQ(HeaderOf(Path()).done, 0u);
    // The bundle is set by a static call and not on this module, so the cloud's own file is put
    // back.
    CHttpXSettings::SetCaBundle(m_cloud.CaFile());
}

TEST_F(DownloadTest, PlainModeWritesTheBodyAloneUnpackedAndCutsALongerOldFile)
{
    ASSERT_EQ(m_cloud.Control("POST", "/localcloud/control/upgrade", R"({"newversion":"5.0.2"})").status, 200);
    const std::string url = m_cloud.HttpUrl() + "/upgrade/newversion.xml";
    const std::string target = m_dir.File("newversion.xml");
    // The old file is far longer than the document, so a missing truncation would show as trailing
    // letters in the exact comparison.
    testsupport::WriteFile(target, std::string(4096, 'o'));
    ASSERT_TRUE(m_cloud.Fault({.path = "/upgrade/newversion.xml", .action = "gzip", .count = 0}));
    ASSERT_EQ(CNetworkModule::Download(url.c_str(), target.c_str(), &m_module, false), 1);
    EXPECT_EQ(ReadFile(target),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><update><newversion>5.0.2</newversion></update>");
}

TEST_F(DownloadTest, ProgressRecordsAreCopiesWithTheHeldBytesAndTheTotal)
{
    std::vector<tagUpgradeProgress> seen;
    m_module.SetFileName("setup.bin");
    m_module.SetProgressSink([&seen](const tagUpgradeProgress& progress) { seen.push_back(progress); });
    // The switch is static and thus shared by all modules; it is turned off again after the
    // download.
    CNetworkModule::SetProgressSwitch(true);
    ASSERT_EQ(Fetch(), 1);
    CNetworkModule::SetProgressSwitch(false);
    // Integer division gives 100000 / 10240 = 9, so at least nine records must arrive.
    ASSERT_GE(seen.size(), kTotal / 10240);
    // Equal neighbours count as sorted, so a repeated done value passes and only a step backwards
    // fails.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                               [](const auto& a, const auto& b) { return a.done < b.done; }));
    EXPECT_EQ(seen.back().done, static_cast<int>(kTotal));
    EXPECT_EQ(seen.back().total, static_cast<int>(kTotal));
    EXPECT_EQ(seen.back().fileName, "setup.bin");
    EXPECT_EQ(seen.back().version, "5.0");
}

TEST(NetworkDiagnosis, WritesRouteLogFromTheToolsAndNoScript)
{
    CNetworkModule module("", 0, "", "");
    module.DiagnoseNetwork("file:///etc/passwd"); // no host: the probes of a host are left out
    const std::string folder = CNetworkModule::GetLogFolder();
    const std::string log = ReadFile(folder + "/Route.log");
    EXPECT_NE(log.find("---------------------"), std::string::npos);
    EXPECT_NE(log.find("$ ip addr\n"), std::string::npos);
    EXPECT_NE(log.find("no host to probe"), std::string::npos);
    EXPECT_EQ(log.find("$ ping"), std::string::npos);
    for (const char* script : {"Route.bat", "Route.vbs"})
        EXPECT_EQ(access((folder + "/" + script).c_str(), F_OK), -1) << script;
}

} // namespace
} // namespace upgradetest
