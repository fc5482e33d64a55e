// The share-user list without a server: the completion of a contact listing fills the map and writes
// contact_cache.ini (compared byte for byte), a refused token reaches the program's command window as
// code 21, and a failed listing keeps the previous list.
#include "vdrive/VDCache.h"
#include "vdrive/VDShareUser.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "inc/server/src/AdressOPRecords.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/registry/RegHives.h"
#include "platform/registry/RegKey.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {

// The tests hand contact lists directly to CVDCache::ItemGetListCallback and look at the three
// places the result can show: the contact file, the number-to-name map and the message to the
// command window. The fixture first redirects what the file's path depends on, the registry value
// naming the account and the documents folder, into temporary folders. CVDCache is a single object
// for the process, so its list is emptied before each test.
constexpr const char* kAccount = "13900000002";

// Only "Li" gets a spelling, so the expected file shows that field both filled and empty.
tagItemInfo Contact(const std::string& id, const std::string& name, std::vector<std::string> numbers,
                    std::vector<int> groups = {}, std::vector<std::string> notes = {})
{
    tagItemInfo item;
    item.contactId = id;
    item.name = name;
    item.szNameSpell = name == "Li" ? "li" : "";
    item.mobile = std::move(numbers);
    item.groups = std::move(groups);
    item.note = std::move(notes);
    return item;
}

class ShareUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes before the key is created, so that the login value lands in the temporary hive.
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, m_hives.Path());
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        // The account is the text before the first semicolon; it becomes a folder name in the
        // contact file's path.
        ASSERT_EQ(key.SetString("RCSLoginInfo", std::string(kAccount) + ";token;PC-1;"), plat::kErrorSuccess);
        setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
        m_cache.SetShareNull();
    }
    // Both redirections hold for the whole process, so they are taken back while the temporary
    // folders still exist; those go with the fixture object, after TearDown.
    void TearDown() override
    {
        unsetenv("XDG_DOCUMENTS_DIR");
        plat::RegHives::SetFolder(plat::RegHive::CurrentUser, {});
    }

    std::string File() const { return m_docs.Path() + "/Tansy/" + kAccount + "/contact_cache.ini"; }

    // Runs the completion on the test's own thread, and the tests check its effects as soon as it
    // returns. Result 0 is success.
    static void Complete(int result, std::vector<tagItemInfo> items)
    {
        tagItemGetListRet ret;
        ret.items = std::move(items);
        CVDCache::ItemGetListCallback(result, ret);
    }

    // Starts from an empty map because GetShareUser leaves its argument alone when the list is
    // empty; old entries would otherwise pass for an answer.
    std::map<std::string, std::string> Users()
    {
        std::map<std::string, std::string> users;
        m_cache.GetShareUser(users);
        return users;
    }

    testsupport::TempDir m_hives;
    testsupport::TempDir m_docs;
    CVDCache& m_cache = *CVDCache::GetInstance();
};

TEST_F(ShareUser, TheContactFileHasOneLineOf17FieldsPerContact)
{
    // Every field ends with a semicolon, the last one too, and every element of a list ends with a
    // comma. In the second row the groups "1,22," are field 6, the numbers field 14 and the notes
    // field 15. Names and notes are percent-encoded UTF-8, so a space becomes %20.
    Complete(0, {Contact("7", "Li", {"123"}),
                 Contact("8", "王 小明", {"13800000001", "010-1"}, {1, 22}, {"a b", "x"}),
                 Contact("9", "Nobody", {}), Contact("10", "", {"555"})});
    EXPECT_EQ(testsupport::ReadFile(File()),
              "7;0;Li;li;;;;;;;;;;123,;;;;\r\n"
              "8;0;%E7%8E%8B%20%E5%B0%8F%E6%98%8E;;;1,22,;;;;;;;;13800000001,010-1,;a%20b,x,;;;\r\n"
              "9;0;Nobody;;;;;;;;;;;;;;;\r\n"
              "10;0;;;;;;;;;;;;555,;;;;\r\n");
    // Names and numbers: for the user's eyes only.
    struct stat st {};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    // The mask covers all the permission bits of the group and of others; the owner's bits are
    // left open.
    EXPECT_EQ(st.st_mode & 077, 0u);

    // A shorter list leaves no old line behind.
    Complete(0, {Contact("7", "Li", {"123"})});
    EXPECT_EQ(testsupport::ReadFile(File()), "7;0;Li;li;;;;;;;;;;123,;;;;\r\n");
    // No file with the .new suffix may remain beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(File() + ".new"));
}

TEST_F(ShareUser, NumbersMapToTheFirstContactsNameOrToThemselves)
{
    // "100" belongs to two contacts and keeps the name of the first. The empty number and the
    // contact without numbers add no entry, and a number whose contact has no name maps to itself.
    Complete(0, {Contact("1", "First", {"100", "101"}), Contact("2", "Second", {"100", ""}),
                 Contact("3", "", {"300"}), Contact("4", "NoNumber", {})});
    EXPECT_EQ(Users(), (std::map<std::string, std::string>{{"100", "First"}, {"101", "First"}, {"300", "300"}}));
    EXPECT_TRUE(m_cache.HasInitShareUser());

    m_cache.SetShareUser("100", "Other"); // already there: kept
    m_cache.SetShareUser("400", "");
    EXPECT_EQ(Users().at("100"), "First");
    EXPECT_EQ(Users().at("400"), "400");
}

TEST_F(ShareUser, ARefusedTokenIsToldToTheProgramAndTheListStays)
{
    Complete(0, {Contact("1", "First", {"100"})});
    std::atomic<int> received{0};
    plat::LocalEndpoint program;
    ASSERT_EQ(program.Open(COMMAND_WINDOW_CLASS, "", [&](const plat::CopyData& msg) {
        received = static_cast<int>(msg.dwData);
        return 0;
    }),
              0);
    // The message must have reached the handler by the time Complete returns, since the next line
    // checks it without waiting.
    Complete(102, {});
    EXPECT_EQ(received, SHELL_NIMBRA_TOKEN_INVALID);
    // The flag and the list part here: the flag falls with the failed listing while the old names
    // can still be read.
    EXPECT_FALSE(m_cache.HasInitShareUser());
    EXPECT_EQ(Users().size(), 1u); // the last good list stays
    // Another failure is not the token's: the program hears nothing.
    received = 0;
    Complete(9999, {});
    EXPECT_EQ(received, 0);
    program.Close();
    // An empty list leaves the caller's map as it was.
    m_cache.SetShareNull();
    std::map<std::string, std::string> mine{{"x", "y"}};
    m_cache.GetShareUser(mine);
    EXPECT_EQ(mine.size(), 1u);
}

TEST_F(ShareUser, WithoutAnAccountNoFileIsWritten)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
    // None of these yields a usable account: no semicolon at all, nothing before it, and a name
    // that would lead out of the program's folder.
    for (const std::string value : {"no-semicolon", ";token", "../x;token"}) {
        ASSERT_EQ(key.SetString("RCSLoginInfo", value), plat::kErrorSuccess);
        EXPECT_FALSE(WriteItemInfoToFile({Contact("1", "A", {"1"})})) << value;
    }
    // Not even the parent folder may be created for a refused account.
    EXPECT_FALSE(std::filesystem::exists(m_docs.Path() + "/Tansy"));
}

} // namespace
