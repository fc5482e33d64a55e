// A page run by mossel-host against the local cloud, as a person's host runs it: the module registered
// in the test's registry store, the host's sdkconfig.ini pointed at the cloud (TANSY_SDK_CONFIG_DIR),
// the credential one the cloud issued. The page's printed lines show what reached it; the cloud's
// request log (bodies included) shows what the module sent.
#include "MosselFixture.h"

#include "support/ChildProcess.h"
#include "support/DiskShaper.h"
#include "support/LocalCloud.h"
#include "support/SdkConfig.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

class MosselCloud : public mosseltest::RegisteredMossel
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(RegisteredMossel::SetUp());
        ASSERT_TRUE(m_cloud.Start({.extraArgs = {"--log-level", "3"}}));
        ASSERT_FALSE(testsupport::WriteSdkConfig(m_cloud, m_dir.Path()).empty());
        std::filesystem::create_directory(m_dir.File("Documents"));
    }

    int RunPage(const char* page, const std::string& credential)
    {
        testsupport::ChildProcess host;
        if (!host.Start(MOSSEL_HOST, {std::string(MOSSEL_PAGES) + "/" + page},
                        {"TANSY_SDK_CONFIG_DIR=" + m_dir.Path(), "XDG_DOCUMENTS_DIR=" + m_dir.File("Documents"),
                         "MOSSEL_CREDENTIAL=" + credential},
                        m_dir.File("out.txt")))
            return -1;
        return host.WaitExit(std::chrono::seconds(120)).value_or(-1);
    }
    std::string Output() { return testsupport::ReadFile(m_dir.File("out.txt")); }
    std::string CloudLog() { return testsupport::ReadFile(m_cloud.LogFile()); }

    testsupport::LocalCloud m_cloud;
};

// The text of every element name of the requests of one kind, in order ("catalogID=a").
std::vector<std::string> Elements(const std::string& log, const std::string& root, const std::string& name)
{
    std::vector<std::string> found;
    const std::regex request("<" + root + ">[\\s\\S]*?</" + root + ">");
    const std::regex element("<" + name + "(?: [^>]*)?>([^<]*)</" + name + ">|<" + name + "(?: [^>]*)?/>");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), request); it != std::sregex_iterator(); ++it) {
        const std::string body = it->str();
        std::string line;
        for (auto e = std::sregex_iterator(body.begin(), body.end(), element); e != std::sregex_iterator(); ++e)
            line += (line.empty() ? "" : ",") + (*e)[1].str();
        found.push_back(line);
    }
    return found;
}

TEST_F(MosselCloud, APageSignsInReadsTheTreeListsAPageAndRemovesFromTheRecycleBin)
{
    const servertest::CDiskShaper shaper(m_cloud);
    const std::string account = m_cloud.Account();
    const std::vector<std::string> folders = shaper.MakeFolders(account, servertest::kRootCatalog, {"Photos", "Work"});
    ASSERT_EQ(folders.size(), 2u);
    shaper.MakeFolders(account, folders[0], {"2025"});
    shaper.MakeFiles(account, servertest::kRootCatalog, {"notes.txt", "plan.doc", "list.csv"}, "abcd");
    const std::string token = m_cloud.IssueToken(account, "PC-MOSSEL-1");
    ASSERT_FALSE(token.empty());

    ASSERT_EQ(RunPage("Catalog.js", account + ";" + token + ";PC-MOSSEL-1"), 0) << Output();
    const std::string out = Output();
    for (const char* line : {"page: tree:   Photos\npage: tree:     2025\n", "page: tree:   Work\n",
                             "page: ls: nodeCount 5, folders 2, files 3\n", "page: ls: folder Photos\n",
                             "page: ls: file notes.txt 4\n", "page: virtualRemove: "})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;

    const std::string log = CloudLog();
    // The credential's device id went out with the requests.
    EXPECT_NE(log.find("x-deviceID: PC-MOSSEL-1"), std::string::npos);
    EXPECT_EQ(Elements(log, "getDisk", "startNumber"), std::vector<std::string>{"1"}) << log;
    EXPECT_EQ(Elements(log, "getDisk", "endNumber"), std::vector<std::string>{"200"});
    EXPECT_EQ(Elements(log, "getDisk", "filterType"), std::vector<std::string>{"-1"});
    // The lists cross: contentInfoList ["a", "b"] goes out as catalog IDs; opr is the page's 2.
    EXPECT_EQ(Elements(log, "mgtVirDirInfoReq", "catalogID"), (std::vector<std::string>{"a,b", ""}));
    EXPECT_EQ(Elements(log, "mgtVirDirInfoReq", "contentID"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Elements(log, "mgtVirDirInfoReq", "opr"), (std::vector<std::string>{"2", "2"}));

    // The sign-in opened the account's settings file.
    EXPECT_TRUE(std::filesystem::exists(m_dir.File("Documents/Nimbra/" + account + "/user.dat")));
}

} // namespace
