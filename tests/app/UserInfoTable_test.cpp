// The contact table's rows and its swaps: the keypad digits of a pinyin, one row for a contact listed
// under two groups, names cut to their field on a character boundary (the lower-case copy too), the
// head index given to the first row of a number only, and the loader publishing while a new window
// resets the table (run under ThreadSanitizer and AddressSanitizer: the old rows are freed, never read
// after, and no row is written outside the lock).
#include "app/AddrBookContacts.h"
#include "app/MatchListCtrl.h"
#include "app/UserInfoRow.h"
#include "app/UserInfoTable.h"

#include "inc/server/src/AdressOPRecords.h"
#include "platform/core/TextCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// A group list of one group per entry of ids, each contact filed under the groups it names.
CAddrGroupList Groups(const std::vector<int>& ids, const std::vector<tagItemInfo>& items)
{
    std::vector<tagGroupInfo> infos;
    for (int id : ids) {
        tagGroupInfo info;
        info.groupId = std::to_string(id);
        infos.push_back(info);
    }
    CAddrGroupList groups = addrbook::MakeGroups(infos);
    addrbook::AddContacts(groups, items);
    return groups;
}

tagItemInfo Item(const std::string& id, std::vector<int> groups, const std::string& name,
                 const std::string& number, const std::string& pinyin = {})
{
    tagItemInfo item;
    item.contactId = id;
    item.groups = std::move(groups);
    item.name = name;
    item.mobile = {number};
    item.szNameSpell = pinyin;
    return item;
}

class UserInfoTable : public ::testing::Test
{
protected:
    void TearDown() override { ResetUserInfoTable(); }

    // Loads the groups the way the window does and waits for the rows.
    void Load(const CAddrGroupList& groups)
    {
        StartLoadUserInfo(groups);
        WaitUserInfoLoader();
    }
};

TEST_F(UserInfoTable, KeypadDigitsFollowTheLetterGroupsAndBlankEverythingElse)
{
    const struct
    {
        const char* pinyin;
        const char* keypad;
    } cases[] = {
        {"zhang san", "94264 726"},
        {"abcdefghijklmnopqrstuvwxyz", "22233344455566677778889999"},
        {"Li1-si", " 4  74"},
        {"", ""},
        {"lü", "5  "}, // the two bytes of ü are two blanks
    };
    for (const auto& c : cases)
        EXPECT_EQ(addrbook::KeypadDigits(c.pinyin), c.keypad) << c.pinyin;
}

TEST_F(UserInfoTable, AContactInTwoGroupsGivesOneRowInGroupOrder)
{
    const CAddrGroupList groups = Groups({1, 2}, {Item("10", {2}, "Bo", "13800000010", "bo"),
                                                  Item("11", {1, 2}, "Zhang", "13800000011", "zhang san"),
                                                  Item("12", {1}, "Ann", "13800000012", "ann")});
    EXPECT_EQ(StartLoadUserInfo(groups), 0) << "the count before the new rows";
    WaitUserInfoLoader();
    BeginVisitUserInfo();
    ASSERT_EQ(UserDataNum, 3);
    EXPECT_EQ(UserData[0].llContactId, 11);
    EXPECT_EQ(UserData[1].llContactId, 12);
    EXPECT_EQ(UserData[2].llContactId, 10);
    EXPECT_STREQ(UserData[0].szNumber, "13800000011");
    EXPECT_STREQ(UserData[0].szLowerName, "zhang");
    EXPECT_STREQ(UserData[0].pPinyin, "zhang san");
    EXPECT_STREQ(UserData[0].pKeypad, "94264 726");
    EXPECT_EQ(UserData[0].vecGroupIds, (std::vector<int>{1, 2}));
    EXPECT_EQ(UserData[0].nHeadIndex, -1);
    EndVisitUserInfo();
    EXPECT_EQ(StartLoadUserInfo(Groups({1}, {})), 3);
    WaitUserInfoLoader();
    BeginVisitUserInfo();
    EXPECT_EQ(UserDataNum, 0);
    EXPECT_EQ(UserData, nullptr) << "no contacts publish no rows";
    EndVisitUserInfo();
}

TEST_F(UserInfoTable, LongNamesAndNumbersAreCutOnACharacterBoundary)
{
    ASSERT_TRUE(plat::TextCodec::AnsiIsUtf8());
    const std::string ascii(70, 'A');
    // 19 characters of three bytes: 57 bytes, and the 20th would end at byte 60.
    std::string chinese;
    for (int i = 0; i < 25; ++i)
        chinese += "张";
    const std::string mixed = "AB" + chinese; // "张" would straddle byte 59
    const std::string exact59(59, 'b');
    const CAddrGroupList groups =
        Groups({1}, {Item("1", {1}, ascii, "138000000011234567890"), Item("2", {1}, chinese, "1"),
                     Item("3", {1}, mixed, "2"), Item("4", {1}, exact59, "3")});
    Load(groups);
    BeginVisitUserInfo();
    ASSERT_EQ(UserDataNum, 4);
    EXPECT_EQ(std::string(UserData[0].szName), std::string(59, 'A'));
    EXPECT_EQ(std::string(UserData[0].szLowerName), std::string(59, 'a'));
    EXPECT_EQ(std::string(UserData[0].szNumber), "1380000000112345678") << "19 characters";
    EXPECT_EQ(std::string(UserData[1].szName), chinese.substr(0, 57));
    EXPECT_EQ(std::string(UserData[2].szName), mixed.substr(0, 2 + 57));
    EXPECT_EQ(std::string(UserData[2].szLowerName), "ab" + chinese.substr(0, 57));
    EXPECT_EQ(std::string(UserData[3].szName), exact59);
    EndVisitUserInfo();
}

TEST_F(UserInfoTable, TheHeadIndexGoesToTheFirstRowOfTheNumberOnly)
{
    _tagContactInfo contact;
    contact.strPhone = "13800000020";
    contact.nHeadIndex = 4;
    EXPECT_EQ(UpdateUserInfoHeadIndex(&contact), 1) << "an empty table";
    EXPECT_EQ(UpdateUserInfoHeadIndex(nullptr), 1);

    Load(Groups({1}, {Item("20", {1}, "A", "13800000020"), Item("21", {1}, "B", "13800000020"),
                      Item("22", {1}, "C", "138000000201234567890")}));
    EXPECT_EQ(UpdateUserInfoHeadIndex(&contact), 1);
    EXPECT_EQ(UpdateUserInfoHeadIndex(nullptr), 1);
    // Longer than the 19 characters a row keeps: never matches.
    _tagContactInfo longer;
    longer.strPhone = "138000000201234567890";
    longer.nHeadIndex = 9;
    EXPECT_EQ(UpdateUserInfoHeadIndex(&longer), 1);
    BeginVisitUserInfo();
    EXPECT_EQ(UserData[0].nHeadIndex, 4);
    EXPECT_EQ(UserData[1].nHeadIndex, -1);
    EXPECT_EQ(UserData[2].nHeadIndex, -1);
    EndVisitUserInfo();
}

TEST_F(UserInfoTable, AResetForgetsTheRowsTheImageListAndTheMatchLists)
{
    Load(Groups({1}, {Item("30", {1}, "A", "13800000030")}));
    tagMatchListCtrlWindow node;
    MatchListCtrlWindowHead = &node;
    const std::vector<QIcon> icons;
    hUserImageList = &icons;
    ResetUserInfoTable();
    EXPECT_EQ(MatchListCtrlWindowHead, nullptr);
    EXPECT_EQ(hUserImageList, nullptr);
    BeginVisitUserInfo();
    EXPECT_EQ(UserData, nullptr);
    EXPECT_EQ(UserDataNum, 0);
    EndVisitUserInfo();
}

TEST_F(UserInfoTable, ResetsAndReadsWhileTheLoaderPublishesStayInsideTheLock)
{
    std::vector<tagItemInfo> items;
    for (int i = 0; i < 300; ++i)
        items.push_back(Item(std::to_string(i), {1}, "Name" + std::to_string(i),
                             "138" + std::to_string(10000000 + i), "ming zi"));
    const CAddrGroupList groups = Groups({1}, items);
    // A reader on another thread, as a module outside would read the table.
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread reader([&] {
        while (!stop) {
            BeginVisitUserInfo();
            for (int i = 0; i < UserDataNum; ++i)
                seen += UserData[i].pKeypad[0] == '6' ? 1 : 0;
            EndVisitUserInfo();
        }
    });
    for (int round = 0; round < 20; ++round) {
        StartLoadUserInfo(groups);
        ResetUserInfoTable(); // the window of the next round
    }
    StartLoadUserInfo(groups);
    WaitUserInfoLoader();
    stop = true;
    reader.join();
    BeginVisitUserInfo();
    EXPECT_EQ(UserDataNum, 300);
    EndVisitUserInfo();
}

} // namespace
