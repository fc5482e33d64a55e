// XMessage against the local cloud, driven by a page (tests/pages/Message.js): a backup, its listing,
// reading, marking and deletion; malformed backups refused before anything is sent; and the export of
// a selection of 450 messages into a file that already holds a line.
#include "PageCloud.h"

#include "support/Json.h"

#include <gtest/gtest.h>

namespace {

class XMessageCloud : public mosseltest::PageCloud
{
protected:
    void Seed(int count)
    {
        for (int i = 0; i < count; ++i) {
            char t[16];
            std::snprintf(t, sizeof t, "2024%02d%02d%02d0000", 1 + i / 200, 1 + (i / 10) % 20, i % 10);
            const std::string body = "{\"account\":\"" + m_cloud.Account() + "\",\"ttl\":\"第" +
                                     std::to_string(i) + "条\",\"snd\":\"13800000001\",\"rcv\":\"" +
                                     m_cloud.Account() + "\",\"t\":\"" + t + "\"}";
            bool parsed = false;
            const Json::Value answer = testsupport::ParseJson(
                m_cloud.Control("POST", "/localcloud/control/messages", body).body, &parsed);
            ASSERT_TRUE(parsed && answer["result"].asInt() == 0) << i;
        }
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
            ++n;
        return n;
    }
};

TEST_F(XMessageCloud, APageBacksUpListsReadsMarksDeletesAndExportsEveryMessage)
{
    ASSERT_NO_FATAL_FAILURE(Seed(450));
    const std::string file = m_dir.File("Documents/messages.txt");
    testsupport::WriteFile(file, "earlier export\r\n");

    ASSERT_EQ(RunPage("Message.js", {"MOSSEL_EXPORT=" + file}), 0) << Output();
    const std::string out = Output();
    for (const char* line :
         {"page: refused: a number as the message\n", "page: refused: a number among the parts\n",
          "page: added: true\n", "page: list: count 451\n", "page: list: 晚上见 from ",
          "page: read: ", " 晚上见 to 13800000001\n", "page: status: 0\n", "page: deleted: 0\n",
          "page: export: again -1\n", "page: export: ended 0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in:\n" << out;
    EXPECT_EQ(Count(out, "export: ended"), 1u) << out;

    const std::string log = CloudLog();
    // Only the one good backup went out; the refused ones sent nothing.
    EXPECT_EQ(Elements(log, "addMsg", "usrType"), std::vector<std::string>{"1"});
    EXPECT_EQ(Elements(log, "addMsg", "txtType"), std::vector<std::string>{""});
    // Deleted by id alone: no catalog, one id.
    const std::vector<std::string> deleted = Elements(log, "delCatalogMsg", "ID");
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].find(","), std::string::npos) << deleted[0]; // one ID
    EXPECT_NE(log.find("<catalogIDs length=\"0\"/>"), std::string::npos);
    EXPECT_EQ(Elements(log, "setMsgStatus", "ID"), Elements(log, "delCatalogMsg", "ID"))
        << "the same message marked";
    // The page's listing, then the export's three pages, whatever bNum/eNum the page gave the export.
    EXPECT_EQ(Elements(log, "getUniMsg", "bNum"), (std::vector<std::string>{"1", "1", "201", "401"}));
    EXPECT_EQ(Elements(log, "getUniMsg", "eNum"), (std::vector<std::string>{"200", "200", "400", "600"}));

    const std::string text = testsupport::ReadFile(file);
    EXPECT_EQ(text.rfind("earlier export\r\n", 0), 0u);
    EXPECT_EQ(Count(text, "收件人:"), 450u);
    EXPECT_EQ(Count(text, "\r\n\r\n"), 450u);
    EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n")); // every line end is CR LF
    EXPECT_NE(
        text.find("收件人:" + m_cloud.Account() + ",发件人:13800000001,2024-01-01 00:00:00,第0条\r\n\r\n"),
        std::string::npos)
        << text.substr(0, 300);
    EXPECT_NE(text.find(",第449条\r\n\r\n"), std::string::npos);
}

} // namespace
