// XContact against the local cloud, driven by a page (tests/pages/Contact.js): contacts from the
// account's contact cache; without the account's folder, contacts from the open platform after the
// account check and the token wait; contact types always from the platform; a token request that
// cannot start ends the call at once with its code. No log holds the account-server token.
#include "PageCloud.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Runs Contact.js against a cloud whose address book SetUp fills with one group and two contacts,
// then compares what the page printed. The page gets its action, account and token through
// environment variables, and Page returns its printed lines in order. Tests that want the cache
// make the account's folder and write contact_cache.ini before the page runs. The cloud's log then
// shows which requests went out, and the module's log is searched for the token.
class XContactCloud : public mosseltest::PageCloud
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the macro ends this
        // one too, before m_cloud is used.
        ASSERT_NO_FATAL_FAILURE(PageCloud::SetUp());
        // Contacts 101 and 102 share no ID with the cached records 7 and 8, so the IDs in a
        // listing tell which source answered.
        const std::string body =
            "{\"account\":\"" + m_cloud.Account() +
            R"(","groups":[{"groupId":"1","isFake":0,"totalCount":2,"groupName":"家人"}],)"
            R"("items":[{"contactId":"101","groups":["1"],"name":"张三","mobile":["13800000001"]},)"
            R"({"contactId":"102","groups":["1"],"name":"李四","mobile":["13800000002"]}]})";
        bool parsed = false;
        const Json::Value answer = testsupport::ParseJson(
            m_cloud.Control("POST", "/localcloud/control/addressbook", body).body, &parsed);
        ASSERT_TRUE(parsed && answer["result"].asInt() == 0);
    }
    // Names the path without creating it, so a test can also check that the folder is still
    // absent.
    std::string AccountFolder() { return m_dir.File("Documents/Tansy/" + m_cloud.Account()); }
    std::vector<std::string> Page(const std::string& action, const std::string& accountNum,
                                  bool noList = false, const std::string& aasToken = {})
    {
        std::vector<std::string> env = {"MOSSEL_ACTION=" + action, "MOSSEL_ACCOUNTNUM=" + accountNum,
                                        "MOSSEL_AASTOKEN=" + aasToken};
        // Set by the tests in which the listing is expected to fail.
        if (noList)
            env.push_back("MOSSEL_NO_LIST=1");
        EXPECT_EQ(RunPage("Contact.js", env), 0) << Output();
        // Keeps lines that begin with the page's prefix and cuts its six characters: "page: list:
        // 0" becomes "list: 0". Other output is dropped, so the expected lists stay exact.
        std::vector<std::string> lines;
        std::istringstream in(Output());
        for (std::string line; std::getline(in, line);)
            if (line.rfind("page: ", 0) == 0)
                lines.push_back(line.substr(6));
        return lines;
    }
    void ExpectNoTokenInLogs()
    {
        const std::string log = MosselLog();
        // Proves that the log reached the token step; without it, an empty log would pass the next
        // check.
        EXPECT_NE(log.find("AASToken of "), std::string::npos) << log;
        EXPECT_EQ(log.find(m_token), std::string::npos) << "MOSSEL.log holds the account-server token";
    }
};

TEST_F(XContactCloud, TheCacheServesTheContactsInFileOrderWithoutAskingThePlatform)
{
    std::filesystem::create_directories(AccountFolder());
    testsupport::WriteFile(
        AccountFolder() + "/contact_cache.ini",
        "7;0;%E7%8E%8B%E4%BA%94;wangwu;;3,4;;w%40example.org,;1;0;;;;13900000007,;a%20note,;e1;u1;\r\n"
        "8;0;%4;;;5;;;;;;;;13900000008;;;;\r\n");
    const std::vector<std::string> lines = Page("listContactByUserId", m_cloud.Account());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"check: 0 token given", "list: 0", "result: 0 0",
                                        "contact: 7|王五|wangwu|3,4|13900000007|a note|w@example.org|10|u1",
                                        "contact: 8|||5|13900000008||||"}));
    EXPECT_EQ(CloudLog().find("/item/getList.json"), std::string::npos);
    ExpectNoTokenInLogs();
}

TEST_F(XContactCloud, WithoutTheAccountsFolderThePlatformAnswersAndNoFolderIsMade)
{
    const std::vector<std::string> lines = Page("listContactByUserId", m_cloud.Account());
    EXPECT_EQ(lines, (std::vector<std::string>{"check: 0 token given", "list: 0", "result: 0 0",
                                               "contact: 101|张三||1|13800000001||||",
                                               "contact: 102|李四||1|13800000002||||"}));
    EXPECT_FALSE(std::filesystem::exists(AccountFolder()));
    // The platform path needs a token first, so its request must be in the cloud's log.
    EXPECT_NE(CloudLog().find("/auth/getToken.xml"), std::string::npos);
    ExpectNoTokenInLogs();
}

TEST_F(XContactCloud, ContactTypesComeFromThePlatformEvenWithACache)
{
    std::filesystem::create_directories(AccountFolder());
    // A readable cache whose record must not show up: the expected type is the group that SetUp
    // put in the cloud.
    testsupport::WriteFile(AccountFolder() + "/contact_cache.ini", "7;0;x;;;;;;;;;;;;;;;\r\n");
    const std::vector<std::string> lines = Page("listContactTypeByUserId", m_cloud.Account());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"check: 0 token given", "list: 0", "result: 0 0", "type: 1|家人"}));
}

TEST_F(XContactCloud, ATokenRequestThatCannotStartEndsTheCallWithItsCode)
{
    // Has to be written before the page starts. The account check still passes with it, so the
    // failure falls on the token request.
    ASSERT_TRUE(WriteClientConfig({{"PellowOPAPIUrl", ""}}));
    const std::vector<std::string> lines = Page("listContactTypeByUserId", m_cloud.Account(), true);
    // Two lines mean that no result followed the failed start. The code's value is left open; it
    // just must not be 0.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "check: 0 token given");
    EXPECT_NE(lines[1], "list: 0");
    EXPECT_EQ(CloudLog().find("/auth/getToken.xml"), std::string::npos);
}

TEST_F(XContactCloud, AnAccountTheServerRefusesEndsTheListWithTheServersCode)
{
    const std::vector<std::string> lines =
        Page("listContactTypeByUserId", m_cloud.Account(), true, "no-such-token");
    ASSERT_EQ(lines.size(), 3u) << Output();
    EXPECT_EQ(lines[0].rfind("check: ", 0), 0u);
    EXPECT_NE(lines[0], "check: 0 token none");
    // The ending " token none" is 11 characters long. With the check above, the code before it
    // must differ from 0.
    EXPECT_EQ(lines[0].substr(lines[0].size() - 11), " token none");
    EXPECT_EQ(lines[1], "refused: with a message");
    EXPECT_NE(lines[2], "list: 0");
    // The refused account check stops the work before a platform token is requested.
    EXPECT_EQ(CloudLog().find("/auth/getToken.xml"), std::string::npos);
}

} // namespace
