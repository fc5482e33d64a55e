// The contact match list: a run of typed texts against a small contact table (narrowing only removes
// rows, widening only adds them back in index order, upper case gives the same rows, a text of 200
// bytes or more is ignored), the keyword rules, the selection of a single match, and a table held by
// the loader while the user types: the list catches up once it is released.
#include "support/NimbraProcess.h"
#include "support/QtApp.h"

#include "app/MatchListCtrl.h"
#include "app/UserInfoTable.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using apptest::QtApp;
using apptest::WaitUntil;

namespace {

struct tagContact
{
    const char* number;
    const char* name;
    const char* pinyin;
    const char* keypad;
};

// Sorted as the loader leaves them: the rows keep these indices.
const tagContact kContacts[] = {
    {"13800000001", "张三", "zhang san", "94264 726"}, {"13800000002", "李四", "li si", "54 74"},
    {"13900000003", "赵六", "zhao liu", "9426 548"},   {"13600000004", "Zoe", "zoe", "963"},
    {"13700000005", "周七", "zhou qi", "9468 74"},     {"13500000006", "王五", "wang wu", "9264 98"},
};

// Owns the rows it publishes as the contact table.
class ContactTable
{
public:
    explicit ContactTable(std::vector<tagContact> contacts)
        : m_texts(contacts.size()), m_rows(contacts.size())
    {
        for (size_t i = 0; i < contacts.size(); ++i) {
            tagUserInfo& row = m_rows[i];
            std::strncpy(row.szNumber, contacts[i].number, sizeof(row.szNumber) - 1);
            std::strncpy(row.szName, contacts[i].name, sizeof(row.szName) - 1);
            CMatchListCtrl::GenerateLowercase(row.szName, row.szLowerName, sizeof(row.szLowerName));
            m_texts[i] = {contacts[i].pinyin, contacts[i].keypad};
            row.pPinyin = m_texts[i].first.data();
            row.pKeypad = m_texts[i].second.data();
            row.nHeadIndex = -1;
        }
        UserData = m_rows.data();
        UserDataNum = static_cast<int>(m_rows.size());
    }
    ~ContactTable()
    {
        UserData = nullptr;
        UserDataNum = 0;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_texts;
    std::vector<tagUserInfo> m_rows;
};

std::vector<int> Rows(const CMatchListCtrl& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.GetItemCount(); ++row)
        rows.push_back(list.ContactAt(row));
    return rows;
}

// Holds the contact table on a thread of its own, as the loader does, until released.
class TableHolder
{
public:
    TableHolder()
        : m_thread([this] {
              BeginVisitUserInfo();
              std::unique_lock<std::mutex> lock(m_lock);
              m_bHeld = true;
              m_changed.notify_all();
              m_changed.wait(lock, [this] { return m_bRelease; });
              lock.unlock();
              EndVisitUserInfo();
          })
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_bHeld; });
    }
    ~TableHolder() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bRelease = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bRelease = false;
    std::thread m_thread;
};

} // namespace

TEST(CMatchListCtrl, TypingNarrowsWidensAndIgnoresOverlongTexts)
{
    QtApp();
    ContactTable table({std::begin(kContacts), std::end(kContacts)});
    CMatchListCtrl list;
    list.Init();
    int inserted = 0;
    int removed = 0;
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(list.model(), &QAbstractItemModel::rowsAboutToBeRemoved, [&] { ++removed; });

    const std::string overlong(CMatchListCtrl::kPatternSize, 'z');
    const std::string longest(CMatchListCtrl::kPatternSize - 1, 'z');
    const struct
    {
        std::string text;
        std::vector<int> rows;
        bool mayInsert, mayRemove;
    } steps[] = {
        {"z", {0, 2, 3, 4}, true, true},
        {"zh", {0, 2, 4}, false, true},   // narrowing
        {"zha", {0, 2}, false, true},     // narrowing
        {"z", {0, 2, 3, 4}, true, false}, // widening: back at their sorted places
        {"zh", {0, 2, 4}, false, true},
        {"ZH", {0, 2, 4}, false, false}, // the same pattern in upper case
        {"Zh", {0, 2, 4}, false, false},
        {overlong, {0, 2, 4}, false, false}, // ignored, the pattern stays "zh"
        {"zhou", {4}, false, true},          // so this still narrows from "zh"
        {"138", {0, 1}, true, true},
        {"张", {0}, true, true},   // the name
        {"oe", {3}, true, true},   // the lower-case name
        {"si", {1}, true, true},   // a pinyin syllable
        {"94264", {}, true, true}, // keypad digits only with the second list
        {longest, {}, true, true},
        {"", {}, false, false},
        {"wu", {5}, true, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE("text " + step.text.substr(0, 8) + " (" + std::to_string(step.text.size()) + " bytes)");
        inserted = removed = 0;
        EXPECT_EQ(list.Match(step.text.c_str()), !step.rows.empty());
        EXPECT_EQ(Rows(list), step.rows);
        if (!step.mayInsert) {
            EXPECT_EQ(inserted, 0);
        }
        if (!step.mayRemove) {
            EXPECT_EQ(removed, 0);
        }
    }
    EXPECT_FALSE(list.Match(nullptr));

    list.m_nSecondList = 1;
    EXPECT_TRUE(list.Match("94264"));
    EXPECT_EQ(Rows(list), std::vector<int>{0});
}

TEST(CMatchListCtrl, OneMatchIsSelectedSeveralAreNot)
{
    QtApp();
    ContactTable table({std::begin(kContacts), std::end(kContacts)});
    CMatchListCtrl list;
    list.Init();
    ASSERT_TRUE(list.Match("zhou"));
    EXPECT_TRUE(list.topLevelItem(0)->isSelected());
    EXPECT_EQ(list.currentItem(), list.topLevelItem(0));
    ASSERT_TRUE(list.Match("zh"));
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_EQ(list.currentItem(), nullptr);
    // The row shows the name (after three blanks) and the number.
    EXPECT_EQ(list.topLevelItem(0)->text(0), "   张三");
    EXPECT_EQ(list.topLevelItem(0)->text(1), "13800000001");
}

TEST(CMatchListCtrl, KeywordRules)
{
    QtApp();
    CMatchListCtrl list;
    list.Init();
    std::string tooLong(CMatchListCtrl::kMaxKeyword + 1, 'x');
    std::string longest(CMatchListCtrl::kMaxKeyword, 'x');
    const struct
    {
        const char* name;
        std::string pinyin;
        std::string keypad;
        int secondList;
        const char* pattern;
        bool match;
    } cases[] = {
        {"ab", "  cd   ef ", "", 0, "ef", true},     // runs of blanks skipped
        {"ab", "cd ef", "", 0, "d e", false},        // never across a blank
        {"ab", tooLong + " ef", "", 0, "ef", false}, // a keyword too long ends the test
        {"ab", longest + " ef", "", 0, "ef", true},
        {"ab", tooLong, "33", 1, "33", false}, // the second list is not tried either
        {"ab", "cd", "33", 1, "33", true},
        {"ab", "cd", "33", 0, "33", false},
        {"Ab", "", "", 0, "ab", true}, // the lower-case name
        {"Ab", "", "", 0, "A", false}, // the test itself is case-sensitive
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        tagUserInfo contact{};
        std::strncpy(contact.szNumber, "100", sizeof(contact.szNumber) - 1);
        std::strncpy(contact.szName, c.name, sizeof(contact.szName) - 1);
        CMatchListCtrl::GenerateLowercase(contact.szName, contact.szLowerName, sizeof(contact.szLowerName));
        std::string pinyin = c.pinyin;
        std::string keypad = c.keypad;
        contact.pPinyin = pinyin.data();
        contact.pKeypad = keypad.data();
        list.m_nSecondList = c.secondList;
        EXPECT_EQ(list.ContainKeyWord(c.pattern, &contact), c.match);
    }

    char small[4] = "old";
    CMatchListCtrl::GenerateLowercase("ABCD", small, sizeof(small));
    EXPECT_STREQ(small, "old") << "a buffer too small is left as it was";
    CMatchListCtrl::GenerateLowercase("ABC", small, sizeof(small));
    EXPECT_STREQ(small, "abc");
}

TEST(CMatchListCtrl, TextsTypedWhileTheTableIsHeldAreMatchedWhenItIsReleased)
{
    QtApp();
    ContactTable table({std::begin(kContacts), std::end(kContacts)});
    CMatchListCtrl list;
    list.Init();
    ASSERT_TRUE(list.Match("zha"));
    ASSERT_EQ(Rows(list), (std::vector<int>{0, 2}));
    {
        TableHolder holder;
        // Held: the rows stay, whatever is typed.
        EXPECT_TRUE(list.Match("z"));
        EXPECT_TRUE(list.Match("zh"));
        EXPECT_EQ(Rows(list), (std::vector<int>{0, 2}));
        holder.Release();
        // Released: the last text typed is matched, from the rows that were shown.
        EXPECT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return Rows(list) == std::vector<int>{0, 2, 4};
        }));
    }
    // The same text again changes nothing, and a later narrowing starts from the caught-up rows.
    EXPECT_TRUE(list.Match("zh"));
    EXPECT_EQ(Rows(list), (std::vector<int>{0, 2, 4}));
    EXPECT_TRUE(list.Match("zho"));
    EXPECT_EQ(Rows(list), std::vector<int>{4});
}

TEST(CMatchListCtrl, RowsOfContactsAReloadDroppedGo)
{
    QtApp();
    CMatchListCtrl list;
    list.Init();
    {
        ContactTable table({std::begin(kContacts), std::end(kContacts)});
        ASSERT_TRUE(list.Match("w"));
        ASSERT_EQ(Rows(list), std::vector<int>{5});
    }
    ContactTable smaller({kContacts[0], kContacts[1]});
    EXPECT_FALSE(list.Match("wa")) << "narrowing from a row whose contact is gone";
    EXPECT_TRUE(Rows(list).empty());
}

TEST(CMatchListCtrl, InitEntersTheListOfMatchLists)
{
    QtApp();
    MatchListCtrlWindowHead = nullptr;
    {
        CMatchListCtrl first;
        first.Init();
        CMatchListCtrl second;
        second.Init();
        ASSERT_NE(MatchListCtrlWindowHead, nullptr);
        EXPECT_EQ(MatchListCtrlWindowHead->pCtrl, &second);
        ASSERT_NE(MatchListCtrlWindowHead->pNext, nullptr);
        EXPECT_EQ(MatchListCtrlWindowHead->pNext->pCtrl, &first);
    }
    EXPECT_EQ(MatchListCtrlWindowHead, nullptr) << "a list leaves when it goes";
}
