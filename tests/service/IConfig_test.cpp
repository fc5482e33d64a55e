// CIConfig: defaults without a file, values and their rewrites, the shipped shared settings, the
// server-push merge with its mapping and split text, and snapshots that stay whole while sign-ins
// refill the record on another thread.
#include "service/IConfig.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Reaches the merge's private steps.
struct CIConfigProbe
{
    static std::string CheckHeadString(const std::string& address)
    {
        return CIConfig::CheckHeadString(address);
    }
    // The three strings are out parameters, filled by reference. The result is 1 when a mapping
    // line for name exists and parses, and 0 otherwise.
    static int FindPair2Item(std::string& file, std::string& section, std::string& key,
                             const std::string& name)
    {
        return CIConfig::FindPair2Item(file, section, key, name);
    }
};

namespace {

class IConfig : public ::testing::Test
{
protected:
    // The path needs its trailing slash because a file name is appended to the directory as it
    // stands, as in GetConfigDir() + name below.
    void SetUp() override { CIConfig::SetConfigDir(m_dir.Path() + "/"); }
    // The directory is static state that outlives the fixture, so it must not keep pointing into
    // this test's m_dir. The record is not reset here, so each test fills it before reading it.
    void TearDown() override { CIConfig::SetConfigDir(""); }

    // Writes sdkconfig.ini and reads it into the record.
    void Load(const std::string& text)
    {
        WriteFile(IniPath(), text);
        // A null argument fills the record from the file, while a pointer to a record copies that
        // record instead. The file must therefore be written first.
        CIConfig::InitConfigParam(nullptr);
    }
    std::string IniPath() const { return m_dir.File("sdkconfig.ini"); }

    // gtest builds a new fixture object for each test, so no test sees an ini file written by
    // another.
    TempDir m_dir;
};

} // namespace

TEST_F(IConfig, MissingFileGivesEveryDefault)
{
    CIConfig::InitConfigParam(nullptr);
    const auto c = CIConfig::GetConfigParam();
    EXPECT_EQ(c->N5ByPassChirrup, 0);
    EXPECT_EQ(c->Version, "1.0");
    EXPECT_EQ(c->ChirrupServerPort, "443");
    EXPECT_EQ(c->AppDomains, "");
    // The host is left open in these patterns. regex_match must cover the whole string, so scheme,
    // port and path are still pinned exactly.
    EXPECT_TRUE(std::regex_match(c->ThirdLoginHttp, std::regex("http://[^/]+:8080")));
    EXPECT_TRUE(std::regex_match(c->ThirdLoginHttps, std::regex("https://[^/]+:443")));
    EXPECT_TRUE(std::regex_match(c->AasServer, std::regex("https://[^/]+:2118")));
    EXPECT_TRUE(std::regex_match(c->OseServer, std::regex("http://[^/]+:18105/bellwortApp")));
    EXPECT_EQ(c->OseHttpsServer, "");
    EXPECT_EQ(c->Cpid, "19");
    EXPECT_EQ(c->AppointCode, ""); // shared secrets come from the shipped file, never from the code
    EXPECT_EQ(c->MoblieCreateApp_key, "");
    EXPECT_EQ(c->ClientType, "404");
    EXPECT_EQ(c->IsNeedLogOutputToConsole, 1);
    EXPECT_EQ(c->IsNeedLogOutputToFile, 1);
    EXPECT_EQ(c->IsLoginChirrupMode, 1);
    EXPECT_EQ(c->LogLevel, 0);
    EXPECT_EQ(c->IsCompressHttp, 1);
    EXPECT_TRUE(std::regex_match(c->WendleLoginUrl, std::regex("http://[^/]+:38094")));
    EXPECT_TRUE(
        std::regex_match(c->BlackListUrl, std::regex("http://[^/]+:8088/marketPlat2/brindleLogin.action")));
    EXPECT_TRUE(std::regex_match(c->PCRegisterUrl, std::regex("http://[^/]+:80/miniBuzi/subsProxy")));
    EXPECT_TRUE(std::regex_match(c->MobileCreateUrl, std::regex("https://[^/]+/mobile/create")));
    EXPECT_EQ(c->Channel, "0");
    EXPECT_EQ(c->LumenfoldChannel, "0");
    EXPECT_EQ(c->ChannelSafeBox, "0");
    EXPECT_EQ(c->PerWriteFileBuff, 64);
    EXPECT_EQ(c->PerInternetReadFileBuff, 64);
    EXPECT_EQ(c->NetTrackUrl, "");
    EXPECT_EQ(c->MarketUrl, "");
    EXPECT_EQ(c->IsLogEncode, 1);
}

TEST_F(IConfig, ReadsValuesAndRewritesAppDomains)
{
    // MarketUrl stands in two sections on purpose: only the one under [Market] may reach the
    // record.
    Load("[SDK]\nAppDomains=a.example,b.example\nLogLevel=3\nAasServer=https://aas.test:1\n"
         "OseServer=" +
         std::string(300, 'o') +
         "\nMarketUrl=http://wrong.section\n"
         "[Market]\nMarketUrl=http://market.test\n");
    const auto c = CIConfig::GetConfigParam();
    // The comma between the domains becomes %3b, the percent-encoded semicolon.
    EXPECT_EQ(c->AppDomains, "a.example%3bb.example");
    EXPECT_EQ(c->LogLevel, 3);
    EXPECT_EQ(c->AasServer, "https://aas.test:1");
    // One byte of the buffer goes to the terminating zero, so 254 of the 300 characters survive.
    EXPECT_EQ(c->OseServer, std::string(254, 'o')); // the reader's 255-byte buffer
    EXPECT_EQ(c->MarketUrl, "http://market.test");
    EXPECT_EQ(c->Version, "1.0"); // a key the file lacks keeps its default
}

TEST_F(IConfig, ShippedFileHoldsTheSharedSettings)
{
    // Replaces the directory chosen by SetUp, so the fill reads the ini file of the source tree.
    CIConfig::SetConfigDir(std::string(TANSY_SOURCE_DIR) + "/service/");
    CIConfig::InitConfigParam(nullptr);
    const auto c = CIConfig::GetConfigParam();
    // Only the form of the shared values is checked, which keeps the values themselves out of the
    // test.
    EXPECT_EQ(c->AppointCode.size(), 10u);
    EXPECT_TRUE(std::regex_match(c->MoblieCreateApp_key, std::regex("[0-9a-fA-F]{32}")));
}

TEST_F(IConfig, CopiedRecordAndLoginModeReplaceTheSnapshot)
{
    tagConfigParam mine;
    mine.AasServer = "https://mine.test";
    mine.IsLoginChirrupMode = 1;
    CIConfig::InitConfigParam(&mine);
    const auto before = CIConfig::GetConfigParam();
    // Changes one field by putting a new record in place, with the other fields carried over.
    // Writing into the current record would also alter the one that before holds.
    CIConfig::SetLoginChirrupMode(0);
    const auto after = CIConfig::GetConfigParam();
    EXPECT_EQ(after->IsLoginChirrupMode, 0);
    EXPECT_EQ(after->AasServer, "https://mine.test");
    EXPECT_EQ(before->IsLoginChirrupMode, 1); // a snapshot in hand never changes
}

TEST_F(IConfig, ServerPushMergesMappedSettingsCutAtTheSplitText)
{
    // A mapping line reads element=[file][section]key, and an empty file bracket means
    // sdkconfig.ini itself. Broken lacks its second closing bracket, so it cannot be parsed.
    Load("[SDK]\nAasServer=https://old.test\n"
         "[ServerConfigMatchConfig]\nAasServer = [][SDK]AasServer\nSplitString=?\nBroken=[][SDK\n");
    const char* doc =
        "<root><serverinfo><AasServer>https://new.test:2118/aas?x=1</AasServer>"
        "<Unmapped>v</Unmapped><Broken>v</Broken></serverinfo><srvInfoVer>7</srvInfoVer></root>";
    EXPECT_EQ(CIConfig::UpLoadConfigFromServer(doc), 1); // the version's write decides the result
    EXPECT_EQ(CIConfig::GetConfigParam()->AasServer, "https://old.test"); // files only, until the next fill
    // The merge wrote only to the ini file, so the record needs this refill to take up the new
    // address.
    CIConfig::InitConfigParam(nullptr);
    // The value is cut at the split text, so "?x=1" is gone.
    EXPECT_EQ(CIConfig::GetConfigParam()->AasServer, "https://new.test:2118/aas");
    EXPECT_NE(ReadFile(IniPath()).find("[ServerConfigVersion]\nsrvInfoVer=7"), std::string::npos);

    // Without a version the failed settings decide, and the others are merged all the same.
    EXPECT_EQ(
        CIConfig::UpLoadConfigFromServer("<root><serverinfo><Unmapped>v</Unmapped>"
                                         "<AasServer>https://newer.test</AasServer></serverinfo></root>"),
        0);
    // Unmapped comes before AasServer in the document, so the new address arrives only if the
    // merge goes on after a failed setting.
    CIConfig::InitConfigParam(nullptr);
    EXPECT_EQ(CIConfig::GetConfigParam()->AasServer, "https://newer.test");
}

TEST_F(IConfig, EmptySplitTextLeavesValuesWhole)
{
    Load("[ServerConfigMatchConfig]\nAasServer=[][SDK]AasServer\nSplitString=\n");
    // With no version in the document and no failed setting, the result is 1.
    EXPECT_EQ(CIConfig::UpLoadConfigFromServer("<r><serverinfo><AasServer>https://h.test/a?b=1</AasServer>"
                                               "</serverinfo></r>"),
              1);
    CIConfig::InitConfigParam(nullptr);
    EXPECT_EQ(CIConfig::GetConfigParam()->AasServer, "https://h.test/a?b=1");
}

TEST_F(IConfig, MergeIntoAnotherFileBesideTheProgram)
{
    // The process id keeps test processes that run at the same time from sharing one target file.
    const std::string name = "merge-test-" + std::to_string(::getpid()) + ".ini";
    Load("[ServerConfigMatchConfig]\nPushUrl=[" + name + "][ Net ]Url\n");
    EXPECT_EQ(
        CIConfig::UpLoadConfigFromServer("<r><serverinfo><PushUrl>http://p.test</PushUrl></serverinfo></r>"),
        1);
    const std::string target = CIConfig::GetConfigDir() + name;
    const std::string written = ReadFile(target);
    EXPECT_NE(written.find("[Net]"), std::string::npos);
    EXPECT_NE(written.find("Url=http://p.test"), std::string::npos);
    // The checks above are EXPECTs, which do not leave the test on failure, so the file is removed
    // either way.
    std::remove(target.c_str());
}

TEST_F(IConfig, MappingForms)
{
    // A is the full form with spaces to trim, B has no key, C lacks the bracket that opens the
    // section and D the one that opens the file.
    Load("[ServerConfigMatchConfig]\nA= [f.ini] [ Sec ] Key \nB=[][SDK]\nC=[f.ini]SDK]Key\nD=f.ini][SDK]Key\n"
         "ServerConfigVersion=12\n");
    std::string file, section, key;
    EXPECT_EQ(CIConfigProbe::FindPair2Item(file, section, key, "A"), 1);
    EXPECT_EQ(file, "f.ini");
    EXPECT_EQ(section, "Sec");
    EXPECT_EQ(key, "Key");
    EXPECT_EQ(CIConfigProbe::FindPair2Item(file, section, key, "B"), 1);
    // The strings are reused between calls, so the empty key shows that B overwrote the "Key" left
    // by A. A missing key still counts as parsed.
    EXPECT_EQ(key, "");
    EXPECT_EQ(CIConfigProbe::FindPair2Item(file, section, key, "C"), 0);
    EXPECT_EQ(CIConfigProbe::FindPair2Item(file, section, key, "D"), 0);
    EXPECT_EQ(CIConfigProbe::FindPair2Item(file, section, key, "Missing"), 0);
    EXPECT_EQ(CIConfig::GetConfigOfServerVer(), "12");
}

TEST_F(IConfig, SchemeForAnAddress)
{
    Load("[ServerConfigMatchConfig]\nUsingHttpsHeadPort=443\n");
    // The spaces around the address do not hide the port, which is in the https list.
    EXPECT_EQ(CIConfigProbe::CheckHeadString(" 10.1.2.3:443 "), "https://");
    // An address that already has a scheme gets no prefix, whatever its port.
    EXPECT_EQ(CIConfigProbe::CheckHeadString("http://10.1.2.3:443"), "");
    EXPECT_EQ(CIConfigProbe::CheckHeadString("10.1.2.3"), "http://");
    Load("[ServerConfigMatchConfig]\nUsingHttpHeadPort=80,8443\nUsingHttpsHeadPort=443,8443\n");
    // Port 8443 is in both lists, and the http list wins.
    EXPECT_EQ(CIConfigProbe::CheckHeadString("10.1.2.3:8443"), "http://");
    // A port in neither list falls back to http, as does an address without a port.
    EXPECT_EQ(CIConfigProbe::CheckHeadString("10.1.2.3:9"), "http://");
}

// Readers on 8 threads while the record is refilled again and again: every snapshot is one whole
// record (run under ThreadSanitizer to see the race it prevents).
TEST_F(IConfig, SnapshotsStayWholeWhileRefilled)
{
    // The file, a and b each hold the same text in AasServer and Channel, so a record mixed from
    // two fills shows up as two different values.
    WriteFile(IniPath(), "[SDK]\nAasServer=file\nChannel=file\n");
    tagConfigParam a, b;
    a.AasServer = a.Channel = std::string(100, 'a');
    b.AasServer = b.Channel = std::string(100, 'b');
    // Must come before the threads start: the two fields differ in a default record, which a
    // reader would count as torn.
    CIConfig::InitConfigParam(&a);

    // Set to the full count up front, so the refill loop cannot end before the threads have
    // started.
    std::atomic<int> readersLeft{8};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // Both fields must be read through one snapshot. Two calls could fall on either
                // side of a refill and differ without any tearing.
                const auto snapshot = CIConfig::GetConfigParam();
                const std::string server = snapshot->AasServer;
                if (server != snapshot->Channel)
                    ++torn;
            }
            --readersLeft;
        });
    }
    // Refills go on until the last reader is done, so the reads overlap with writes throughout.
    for (int round = 0; readersLeft > 0; ++round) {
        // Rounds 0, 1 and 2 fill from a, b and the file, and round 3 starts again with a.
        if (round % 3 == 0)
            CIConfig::InitConfigParam(&a);
        else if (round % 3 == 1)
            CIConfig::InitConfigParam(&b);
        else
            CIConfig::InitConfigParam(nullptr);
        // Adds the second kind of writer, which must carry the matching pair over unchanged.
        CIConfig::SetLoginChirrupMode(round % 2);
    }
    // The threads use this function's locals by reference, so they must be joined before it
    // returns.
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(torn, 0);
}
