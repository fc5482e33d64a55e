// The contact table's loader: which contacts the table gets, the rows' texts, the count it answers, a
// late load that must not replace a newer one, and readers that hold the table's lock while it
// reloads (run under ThreadSanitizer, the last shows any unlocked access).
#include "app/UserInfoLoader.h"
#include "app/UserInfoTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The contact names its own group ids, independent of the group it is put into, which lets a test
// list it under a group and have it claim others.
tagAddressContact Contact(int64_t id, std::vector<int> groups, const std::string& name, const std::string& pinyin,
                          const std::string& mobile)
{
    tagAddressContact contact;
    contact.llContactId = id;
    contact.vecGroupIds = std::move(groups);
    contact.strName = name;
    contact.strPinyin = pinyin;
    contact.strMobile = mobile;
    return contact;
}

// The table's rows as "id:name", read under the lock.
std::vector<std::string> Rows()
{
    std::vector<std::string> rows;
    // The loader can swap the table from another thread and free the old rows, so the texts are
    // copied into strings before the lock is given back.
    BeginVisitUserInfo();
    for (int i = 0; i < UserDataNum; ++i)
        rows.push_back(std::to_string(UserData[i].llContactId) + ":" + UserData[i].szName);
    EndVisitUserInfo();
    return rows;
}

class UserInfoLoaderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The table outlives a test, so it is emptied here. Waiting first lets started loads
        // finish; the fresh number then makes the empty load the newest, so it is not dropped. The
        // next test can rely on a previous count of 0.
        WaitUserInfoLoads();
        LoadUserInfo({}, NextUserInfoLoad());
    }
};

TEST(KeypadDigits, LettersBecomeTheirKeysAndEverythingElseABlank)
{
    // One character in, one out: "li-4 Wu" gives 5 and 4, four blanks for "-", "4", the space and
    // the capital W, then 8. Upper-case letters are not folded, so pinyin must come in lower case
    // to be found by keys.
    const std::pair<const char*, const char*> cases[] = {
        {"zhang san", "94264 726"}, {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999"},
        {"li-4 Wu", "54    8"},    {"", ""},
    };
    for (const auto& [pinyin, digits] : cases)
        EXPECT_EQ(KeypadDigits(pinyin), digits) << pinyin;
}

TEST(CollectContacts, AContactInSeveralGroupsIsTakenFromTheFirstOnly)
{
    tagAddressGroup one{1, {Contact(10, {1, 2}, "Both", "both", "1"), Contact(11, {1}, "One", "one", "2")}};
    tagAddressGroup two{2, {Contact(10, {1, 2}, "Both again", "both", "1"), Contact(12, {2}, "Two", "two", "3")}};
    // "Later" is listed only here but also names group 2, which came earlier, so it is left out
    // even though group 2's list lacks it. "Elsewhere" names groups 4 and 5, neither of them
    // passed before, so it is taken.
    tagAddressGroup three{3, {Contact(13, {2, 3}, "Later", "later", "4"), Contact(14, {4, 5}, "Elsewhere", "", "5")}};
    const auto taken = CollectContacts({one, two, three});
    std::vector<std::string> names;
    for (const auto& contact : taken)
        names.push_back(contact.strName);
    EXPECT_EQ(names, (std::vector<std::string>{"Both", "One", "Two", "Elsewhere"}));
}

TEST_F(UserInfoLoaderTest, RowsHoldTheTextsCutToTheirFieldsAndTheCountIsThePreviousTables)
{
    const std::string longName(80, 'N');
    tagAddressGroup group{1, {Contact(7, {1}, "Zhang SAN", "zhang san", "13800000001"),
                              Contact(8, {1}, longName, "", "123456789012345678901234")}};
    // Loading runs in the background and the call answers with the count of the table still in
    // place: 0 here after the clean-up, and 2 for the second call below although its own table is
    // empty.
    EXPECT_EQ(StartLoadUserInfo({group}), 0);
    WaitUserInfoLoads();
    BeginVisitUserInfo();
    ASSERT_EQ(UserDataNum, 2);
    const tagUserInfo& first = UserData[0];
    EXPECT_STREQ(first.szNumber, "13800000001");
    EXPECT_STREQ(first.szName, "Zhang SAN");
    EXPECT_STREQ(first.szLowerName, "zhang san");
    EXPECT_STREQ(first.pPinyin, "zhang san");
    EXPECT_STREQ(first.pKeypad, "94264 726");
    EXPECT_EQ(first.nHeadIndex, -1);
    EXPECT_EQ(first.vecGroupIds, std::vector<int>{1});
    // The 80-character name keeps 59 characters and the 24-digit number 19, each followed by its
    // terminating zero.
    EXPECT_EQ(std::strlen(UserData[1].szName), 59u);
    EXPECT_EQ(std::strlen(UserData[1].szNumber), 19u);
    EXPECT_STREQ(UserData[1].pKeypad, "");
    EndVisitUserInfo();

    EXPECT_EQ(StartLoadUserInfo({}), 2) << "the count before the new table is in";
    WaitUserInfoLoads();
    EXPECT_TRUE(Rows().empty());
}

TEST_F(UserInfoLoaderTest, ALoadThatEndsAfterANewerOneIsDropped)
{
    // Numbers are handed out in the order loads are requested, and a load publishes only if no
    // newer one already has. Finishing them in reverse shows that the older contact does not
    // overwrite the newer.
    const uint64_t older = NextUserInfoLoad();
    const uint64_t newer = NextUserInfoLoad();
    EXPECT_TRUE(LoadUserInfo({Contact(2, {1}, "new", "new", "2")}, newer));
    EXPECT_FALSE(LoadUserInfo({Contact(1, {1}, "old", "old", "1")}, older));
    EXPECT_EQ(Rows(), std::vector<std::string>{"2:new"});
}

TEST_F(UserInfoLoaderTest, ReadersUnderTheLockSeeWholeTablesWhileItReloads)
{
    std::vector<tagAddressGroup> small{{1, {Contact(1, {1}, "a", "a", "1")}}};
    std::vector<tagAddressGroup> large{{1, {}}};
    for (int i = 0; i < 200; ++i)
        large[0].contacts.push_back(Contact(i, {1}, "n" + std::to_string(i), "pin yin", std::to_string(i)));
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                BeginVisitUserInfo();
                // Only three counts are possible: 0 before the first load, then 1 or 200.
                if (UserDataNum != 0 && UserDataNum != 1 && UserDataNum != 200)
                    ++torn;
                // Ties the rows to the count read under the same lock: "a" gives "2" in the
                // one-row table and "pin yin" gives "746 946" in the large one. A mismatch means
                // count and rows came from different tables.
                for (int i = 0; i < UserDataNum; ++i)
                    if (std::strcmp(UserData[i].pKeypad, UserDataNum == 1 ? "2" : "746 946") != 0)
                        ++torn;
                EndVisitUserInfo();
            }
        });
    // Even rounds load the large table and odd ones the small, so the last, i = 39, is the small
    // one and one row must remain. The readers are stopped only after all loads have ended.
    for (int i = 0; i < 40; ++i)
        StartLoadUserInfo(i % 2 ? small : large);
    WaitUserInfoLoads();
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(Rows().size(), 1u) << "the last load's table stays";
}

} // namespace
