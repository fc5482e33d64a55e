// The contact cache's reader: lines to contacts (a table of field rules), whole files (order, line ends,
// a line of any length), and the file's place: an account folder that does not exist is neither
// waited for nor made, a missing file in an existing folder is made empty, a writer's lock is waited
// out a bounded number of times.
#include "automation/ContactCache.h"

#include "inc/server/src/AdressOPRecords.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace {

using mossel::ECacheRead;

// 17 fields: id;number;name;spell;contactTime;groups;createTime;emails;black;commonly;twoway;dataFrom;
// syncMobile;mobiles;notes;etag;updateTime;
const char* const kFull =
    "c1;-12x;%E5%BC%A0%E4%B8%89;zhang+san;t5;1,2,;t7;a%40b.c,d%2Ce,;1;0;1;2;0;139,138,;n%0A1,n2;e16;u17;";

TEST(ContactCacheLine, EveryFieldOfAFullLine)
{
    const tagItemInfo item = mossel::ParseContactCacheLine(kFull);
    EXPECT_EQ(item.contactId, "c1");
    EXPECT_EQ(item.number, -12);
    EXPECT_EQ(item.name, "张三");
    EXPECT_EQ(item.szNameSpell, "zhang+san"); // "+" stands for itself
    EXPECT_EQ(item.contactTime, "t5");
    EXPECT_EQ(item.groups, (std::vector<int>{1, 2}));
    EXPECT_EQ(item.createTime, "t7");
    EXPECT_EQ(item.email, (std::vector<std::string>{"a@b.c", "d,e"}));
    EXPECT_EQ(item.blackFlag + item.commonlyFlag + item.twowayFlag + item.dataFromFlag + item.syncMobileFlag,
              "10120");
    EXPECT_EQ(item.mobile, (std::vector<std::string>{"139", "138"}));
    EXPECT_EQ(item.note, (std::vector<std::string>{"n\n1", "n2"})); // the last element without its ","
    EXPECT_EQ(item.etag, "e16");
    EXPECT_EQ(item.updateTime, "u17");
}

TEST(ContactCacheLine, MalformedPartsLeaveTheirFieldsEmptyAndTheRestAsItIs)
{
    struct Case
    {
        const char* line;
        std::string name;
        std::vector<int> groups;
        std::string etag;
    };
    const Case cases[] = {
        {"1;0;%4;;;3;;;;;;;;;;e;", "", {3}, "e"},    // "%" and one character
        {"1;0;a%zzb;;;3;;;;;;;;;;e;", "", {3}, "e"}, // "%" and no hexadecimal digits
        {"1;0;ab%;;;3;;;;;;;;;;e;", "", {3}, "e"},   // "%" at the end
        {"1;0;%41%62;;;x,7,,8;;;;;;;;;;e;",
         "Ab",
         {0, 7, 8},
         "e"},                      // a group that is no number: 0; empty skipped
        {"1;0;n;;;3", "n", {}, ""}, // a missing ";" empties that field and every later one
        {"", "", {}, ""},
    };
    for (const Case& c : cases) {
        const tagItemInfo item = mossel::ParseContactCacheLine(c.line);
        EXPECT_EQ(item.name, c.name) << c.line;
        EXPECT_EQ(item.groups, c.groups) << c.line;
        EXPECT_EQ(item.etag, c.etag) << c.line;
    }
}

TEST(ContactCacheText, LinesInFileOrderEvenAfterALineOfTwentyThousandCharacters)
{
    const std::string longName(20000, 'x');
    const std::string text =
        "a;0;one;;;;;;;;;;;;;;;\r\nb;0;" + longName + ";;;;;;;;;;;;;;;\nc;0;three;;;;;;;;;;;;;;;";
    const std::vector<tagItemInfo> contacts = mossel::ParseContactCache(text);
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].name, "one"); // "\r\n" ends a line as "\n" does
    EXPECT_EQ(contacts[1].name, longName);
    EXPECT_EQ(contacts[2].contactId, "c"); // the last line needs no line end
    EXPECT_TRUE(mossel::ParseContactCache("").empty());
}

class ContactCacheFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* docs = std::getenv("XDG_DOCUMENTS_DIR"))
            m_saved = docs;
        setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
    }
    void TearDown() override { setenv("XDG_DOCUMENTS_DIR", m_saved.c_str(), 1); }
    std::string Folder() const { return m_docs.Path() + "/Tansy/13800138000"; }
    std::string File() const { return Folder() + "/contact_cache.ini"; }

    testsupport::TempDir m_docs;
    std::string m_saved;
};

TEST_F(ContactCacheFile, TwoLinesGiveTwoContactsInFileOrder)
{
    std::filesystem::create_directories(Folder());
    testsupport::WriteFile(File(), "2;0;b;;;;;;;;;;;;;;;\r\n1;0;a;;;;;;;;;;;;;;;\r\n");
    std::vector<tagItemInfo> contacts;
    ASSERT_EQ(mossel::ReadContactCache("13800138000", contacts), ECacheRead::Read);
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].contactId, "2");
    EXPECT_EQ(contacts[1].contactId, "1");
}

TEST_F(ContactCacheFile, AMissingFileInTheAccountsFolderIsMadeEmpty)
{
    std::filesystem::create_directories(Folder());
    std::vector<tagItemInfo> contacts{tagItemInfo{}};
    ASSERT_EQ(mossel::ReadContactCache("13800138000", contacts), ECacheRead::Read);
    EXPECT_TRUE(contacts.empty());
    EXPECT_TRUE(std::filesystem::exists(File()));
    EXPECT_EQ(std::filesystem::status(File()).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);
}

TEST_F(ContactCacheFile, NoAccountFolderAndRefusedAccountsMakeNothing)
{
    std::vector<tagItemInfo> contacts;
    for (const char* account : {"13800138000", "", "..", "a/b", "."})
        EXPECT_EQ(mossel::ReadContactCache(account, contacts), ECacheRead::NoFolder) << account;
    EXPECT_FALSE(std::filesystem::exists(Folder()));
    EXPECT_TRUE(std::filesystem::is_directory(m_docs.Path() + "/Tansy")); // only Tansy is made
    EXPECT_EQ(std::filesystem::directory_iterator(m_docs.Path() + "/Tansy"),
              std::filesystem::directory_iterator());
}

TEST_F(ContactCacheFile, AWriterHoldingItsLockThroughEveryTryIsGivenUpOn)
{
    std::filesystem::create_directories(Folder());
    testsupport::WriteFile(File(), "1;0;a;;;;;;;;;;;;;;;\r\n");
    const int writer = ::open(File().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    std::vector<tagItemInfo> contacts;
    EXPECT_EQ(mossel::ReadContactCache("13800138000", contacts, std::chrono::milliseconds(1)),
              ECacheRead::Locked);
    ::close(writer);
    EXPECT_EQ(mossel::ReadContactCache("13800138000", contacts, std::chrono::milliseconds(1)),
              ECacheRead::Read);
    EXPECT_EQ(contacts.size(), 1u);
}

} // namespace
