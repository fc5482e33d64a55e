// The address book's phone-number rules as a table: each number against the general mobile rule
// (CTansyApp::IsValidMobileNum), the operator-prefix rule (CWndAddrBook::IsValidUnicomAndTelecomNum),
// what the selection list accepts and whether the add button is enabled for it; the checks of a typed
// number in their order; and the forms under which a typed number finds a contact.
#include "app/AddrBookContacts.h"
#include "app/AddrBookNumbers.h"
#include "app/Tansy.h"
#include "app/WndAddrBook.h"

#include "inc/server/src/AdressOPRecords.h"

#include <gtest/gtest.h>

namespace {

struct NumberCase
{
    const wchar_t* number;
    bool mobile;    // CTansyApp::IsValidMobileNum
    bool operator_; // CWndAddrBook::IsValidUnicomAndTelecomNum
    bool button;    // the add button for the same text
};

const NumberCase kNumbers[] = {
    {L"13812345678", true, false, true}, // 138: the general rule only
    {L"18612345678", true, true, true},  // a Unicom segment: both
    {L"13012345678", true, true, true},
    {L"13312345678", true, true, true},
    {L"14512345678", true, true, true},
    {L"15312345678", true, true, true},
    {L"18912345678", true, true, true},
    {L"13412345678", true, false, true},
    {L"13492345678", false, true, true},    // 1349: the operator rule alone
    {L"23812345678", false, false, true},   // not beginning with 1: neither, yet 11 digits for the button
    {L"1381234567", false, false, false},   // ten digits
    {L"138123456789", false, false, false}, // twelve
    {L"1381234567a", false, false, false},  // a letter at the end
    {L"a3812345678", false, false, false},
    {L"138 2345678", false, false, false}, // a blank inside
    {L"+8613812345", false, false, false}, // a "+"
    {L"", false, false, false},
    {L"+", false, false, false},
    {L" ", false, false, false},
    {L"１３８１２３４５６７８", false, false, false}, // full-width digits are not digits 0 to 9
};

TEST(AddrBookNumbers, EachNumberAgainstBothRulesAndTheAddButton)
{
    for (const NumberCase& c : kNumbers) {
        const std::wstring number = c.number;
        SCOPED_TRACE(std::string(number.begin(), number.end()));
        EXPECT_EQ(CTansyApp::IsValidMobileNum(number), c.mobile);
        EXPECT_EQ(CWndAddrBook::IsValidUnicomAndTelecomNum(number), c.operator_);
        EXPECT_EQ(addrbook::IsAcceptableNumber(number), c.mobile || c.operator_);
        // The button reads the ANSI form of the field: the same text in UTF-8 here.
        std::string ansi;
        for (wchar_t ch : number)
            ansi += ch < 0x80 ? static_cast<char>(ch) : '?';
        EXPECT_EQ(addrbook::AddButtonEnabled(ansi), c.button);
    }
}

TEST(AddrBookNumbers, TogetherTheRulesAcceptEveryElevenDigitNumberBeginningWithOne)
{
    for (int prefix = 100; prefix <= 199; ++prefix) {
        for (const wchar_t* rest : {L"12345678", L"92345678"}) {
            const std::wstring number = std::to_wstring(prefix) + rest;
            EXPECT_TRUE(addrbook::IsAcceptableNumber(number)) << prefix;
        }
    }
}

TEST(AddrBookNumbers, ATypedNumberIsCheckedForOwnEmptyAndFormInThatOrder)
{
    using addrbook::ETypedNumber;
    const std::wstring own = L"13900000001";
    const struct
    {
        const wchar_t* typed;
        ETypedNumber check;
        const char* message;
    } cases[] = {
        {L"13900000001", ETypedNumber::Own, "不用分享给自己哦！"},
        {L"", ETypedNumber::Empty, "请输入分享联系人手机号码"},
        {L"1390000000", ETypedNumber::Malformed, "手机号码有误，请重新输入！"},
        {L"1390000000x", ETypedNumber::Malformed, "手机号码有误，请重新输入！"},
        {L"+8613900000", ETypedNumber::Malformed, "手机号码有误，请重新输入！"},
        // The form alone: the selection list decides on the prefix.
        {L"23900000002", ETypedNumber::Ok, ""},
        {L"13900000002", ETypedNumber::Ok, ""},
    };
    for (const auto& c : cases) {
        const ETypedNumber check = addrbook::CheckTypedNumber(c.typed, own);
        EXPECT_EQ(check, c.check) << std::string(c.typed, c.typed + std::wcslen(c.typed));
        EXPECT_STREQ(addrbook::TypedNumberMessage(check), c.message);
    }
}

// An address book of two groups; contact 3 is in both.
CAddrGroupList Book()
{
    tagGroupInfo family;
    family.groupId = "1";
    family.groupName = "家人";
    tagGroupInfo work;
    work.groupId = "2";
    work.groupName = "同事";
    tagGroupInfo fake;
    fake.groupId = "-1";
    CAddrGroupList groups = addrbook::MakeGroups({family, fake, work});
    const auto item = [](const char* id, std::vector<int> groups, const char* name,
                         std::vector<std::string> numbers) {
        tagItemInfo info;
        info.contactId = id;
        info.groups = std::move(groups);
        info.name = name;
        info.mobile = std::move(numbers);
        return info;
    };
    addrbook::AddContacts(groups,
                          {item("1", {1}, "Plain", {"13800000001", "13800000009"}),
                           item("2", {2}, "EightySix", {"8613800000002"}),
                           item("3", {1, 2}, "PlusEightySix", {"+8613800000003"}),
                           item("4", {7}, "Nowhere", {"13800000004"}), item("5", {2}, "NoNumber", {})});
    return groups;
}

TEST(AddrBookNumbers, ATypedNumberFindsTheContactStoredPlainWithEightySixOrPlusEightySix)
{
    const CAddrGroupList groups = Book();
    ASSERT_EQ(groups.size(), 2u) << "the group -1 is left out";
    const struct
    {
        const char* typed;
        int64_t contact; // -1: none
    } cases[] = {
        {"13800000001", 1},  // the first number only
        {"13800000009", -1}, // a second number is not the contact's phone
        {"13800000002", 2},  // stored "86..."
        {"13800000003", 3},  // stored "+86...", found in its first group
        {"13800000004", -1}, // its group was never listed
        {"13800000005", -1},
    };
    for (const auto& c : cases) {
        const _tagContactInfo* found = addrbook::FindContactByNumber(groups, c.typed);
        EXPECT_EQ(found ? found->llContactId : -1, c.contact) << c.typed;
    }
    EXPECT_EQ(addrbook::FindContactByNumber(groups, "13800000003")->vecGroupIds, (std::vector<int>{1, 2}));
}

TEST(AddrBookNumbers, AContactOfTwoGroupsIsHeldUnderBothAndCollectedOnce)
{
    const CAddrGroupList groups = Book();
    ASSERT_EQ(groups[0]->contacts.size(), 2u);
    ASSERT_EQ(groups[1]->contacts.size(), 3u);
    EXPECT_EQ(groups[1]->contacts[1]->llContactId, 3);
    const std::vector<_tagContactInfo> once = addrbook::CollectContacts(groups);
    std::vector<int64_t> ids;
    for (const _tagContactInfo& contact : once)
        ids.push_back(contact.llContactId);
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 3, 2, 5}));
}

TEST(AddrBookNumbers, AnItemWithoutGroupsGoesToGroupZero)
{
    tagGroupInfo zero;
    zero.groupId = "0";
    CAddrGroupList groups = addrbook::MakeGroups({zero});
    tagItemInfo loose;
    loose.contactId = "9007199254740993";
    loose.name = "Loose";
    addrbook::AddContacts(groups, {loose});
    ASSERT_EQ(groups[0]->contacts.size(), 1u);
    EXPECT_EQ(groups[0]->contacts[0]->llContactId, 9007199254740993LL);
    EXPECT_EQ(groups[0]->contacts[0]->vecGroupIds, std::vector<int>{0});
    EXPECT_EQ(groups[0]->contacts[0]->nHeadIndex, -1);
}

} // namespace
