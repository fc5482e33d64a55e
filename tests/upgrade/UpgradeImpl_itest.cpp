// The upgrader's exports against the local cloud: the version check's answers and the versioninfo.xml
// it writes, and the new-version document of the installation's "ServiceUrl".
#include "upgrade/UpgradeFiles.h"
#include "upgrade/UpgradeImpl.h"

#include "sdk/SdkCloud.h"

#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "support/Json.h"
#include "support/TempDir.h"

#include <json/json.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

using testsupport::ReadFile;

// Puts an offer or a new-version document into the local cloud, calls the upgrader's exported
// functions and checks their return codes together with the files in the upgrade's temporary
// folder. CheckVersion takes the running version and may leave a versioninfo.xml there, while
// GetNewVersion finds its server through Upgrade.ini and fills the caller's buffer. Proxy, retry
// count, ini file and temporary folder outlive a single call, so the order of steps matters and
// the tests reset or remove what would disturb a later check.
constexpr char kUrl[] = "http://127.0.0.1:1/upgrade/package/setup.sh";
constexpr char kMd5[] = "5EB63BBBE01EEED093CB22BB8F5ACDC3";

class UpgradeExportsTest : public sdktest::SdkCloudTest
{
protected:
    void SetOffer(const std::string& version, const std::string& force, const std::string& url, const std::string& md5)
    {
        Json::Value offer;
        offer["version"] = version;
        offer["forceupdate"] = force;
        offer["url"] = url;
        offer["md5"] = md5;
        offer["size"] = "4100";
        const auto reply = m_cloud.Control("POST", "/localcloud/control/aas/client-offer", testsupport::JsonText(offer));
        // A failed assertion only leaves this helper, which is why the callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(reply.status, 200) << reply.body;
    }

    std::string VersionInfo() const { return plat::Folders::Join(UpgradeTempFolder(), VERSION_INFO_FILE); }
};

TEST_F(UpgradeExportsTest, CheckVersionAnswersByOfferAndWritesVersionInfoOnlyWithUrlAndMd5)
{
    const struct
    {
        const char* name;
        const char* offered; // "" no offer
        const char* force;
        const char* url;
        const char* md5;
        const char* running;
        // -1 means nothing to install, 1 an optional update and 2 a forced one.
        int answer;
        const char* file; // nullptr: no file
    } cases[] = {
        {"no offer", "", "0", kUrl, kMd5, "5.0.0", -1, nullptr},
        {"optional", "5.0.1", "0", kUrl, kMd5, "5.0.0", 1,
         "<versioninfo><version>5.0.1</version><url>http://127.0.0.1:1/upgrade/package/setup.sh</url>"
         "<size>4100</size><md5>5EB63BBBE01EEED093CB22BB8F5ACDC3</md5><result>0</result>"
         "<ClientVersion>1</ClientVersion></versioninfo>"},
        {"forced", "5.0.1", "1", kUrl, kMd5, "5.0.0", 2,
         "<versioninfo><version>5.0.1</version><url>http://127.0.0.1:1/upgrade/package/setup.sh</url>"
         "<size>4100</size><md5>5EB63BBBE01EEED093CB22BB8F5ACDC3</md5><result>9434</result>"
         "<ClientVersion>1</ClientVersion></versioninfo>"},
        {"url without md5", "5.0.1", "0", kUrl, "", "5.0.0", 1, nullptr},
        {"forced, md5 without url", "5.0.1", "1", "", kMd5, "5.0.0", 2, nullptr},
        {"running the offered version", "5.0.1", "0", kUrl, kMd5, "5.0.1", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the case before would break the cases that expect none.
        std::remove(VersionInfo().c_str());
        ASSERT_NO_FATAL_FAILURE(SetOffer(c.offered, c.force, c.url, c.md5));
        // The answer does not depend on the file: an offer with a url but no md5 still gives 1,
        // yet nothing is written.
        EXPECT_EQ(CheckVersion(c.running), c.answer);
        if (c.file)
            EXPECT_EQ(ReadFile(VersionInfo()), c.file);
        else
            EXPECT_EQ(access(VersionInfo().c_str(), F_OK), -1);
    }
}

TEST_F(UpgradeExportsTest, CheckVersionWritesAShorterFileOverALongerOneWithoutATail)
{
    // Longer than the new document, so leftover letters would show if the file were not truncated.
    testsupport::WriteFile(VersionInfo(), std::string(2000, 'x'));
    ASSERT_NO_FATAL_FAILURE(SetOffer("5.0.1", "0", "http://h/s", kMd5));
    EXPECT_EQ(CheckVersion("5.0.0"), 1);
    EXPECT_EQ(ReadFile(VersionInfo()),
              "<versioninfo><version>5.0.1</version><url>http://h/s</url><size>4100</size>"
              "<md5>5EB63BBBE01EEED093CB22BB8F5ACDC3</md5><result>0</result><ClientVersion>1</ClientVersion>"
              "</versioninfo>");
}

TEST_F(UpgradeExportsTest, GetNewVersionFillsOnlyABufferWithRoomAndGivesUpWhenTheServerIsGone)
{
    // The installation's Upgrade.ini lies beside this test program.
    const std::string ini = plat::Folders::Join(plat::Folders::InstallDir(), "Upgrade.ini");
    ASSERT_TRUE(plat::WriteProfileString("Upgrade", "ServiceUrl", m_cloud.HttpUrl() + "/upgrade/newversion.xml", ini));
    // Three attempts without a pause keep the failing calls below short.
    SetNewVersionRetry(3, 0);
    ASSERT_EQ(m_cloud.Control("POST", "/localcloud/control/upgrade", R"({"newversion":"5.0.2"})").status, 200);

    char exact[5];
    std::memcpy(exact, "keep!", 5);
    // Five characters need a sixth byte for the terminator. The buffer without it stays untouched,
    // though the call still returns 0.
    EXPECT_EQ(GetNewVersion(exact, sizeof exact), 0);
    // Built with an explicit length, because these five bytes have no terminator.
    EXPECT_EQ(std::string(exact, 5), "keep!");
    char room[6] = "?????";
    EXPECT_EQ(GetNewVersion(room, sizeof room), 0);
    EXPECT_STREQ(room, "5.0.2");
    // The fetched document is only an intermediate file and must be gone after the call.
    EXPECT_EQ(access(plat::Folders::Join(UpgradeTempFolder(), "newversion.xml").c_str(), F_OK), -1);

    // Through a proxy that does not answer, then directly again.
    SetProxy("127.0.0.1", 1, "", "");
    EXPECT_EQ(GetNewVersion(room, sizeof room), -1);
    // The proxy stays in force for later calls until an empty host clears it; the next call shows
    // that the direct way works again.
    SetProxy("", 0, "", "");
    EXPECT_EQ(GetNewVersion(room, sizeof room), 0);

    // Comes last, since every check above needs the running server.
    ASSERT_TRUE(m_cloud.Stop());
    EXPECT_EQ(GetNewVersion(room, sizeof room), -1);
    // The ini lies in the installation folder and not in a temporary one, so it has to be removed
    // by hand.
    std::remove(ini.c_str());
}

} // namespace
