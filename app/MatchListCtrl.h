// CMatchListCtrl: the drop-down list of matching contacts under the address-book window's search box.
// Two columns (name, number) filled from the contact table (UserInfoTable.h). Every keystroke calls
// Match with the typed text, and the rows are brought in line in place: a longer text only removes
// rows, a shorter one only adds them back at their sorted places, any other change does both in one
// ordered pass. Rows stay in ascending contact index; each row keeps its contact's index.
//
// Match never waits for the contact table: while the loader holds it, the text is kept and matched as
// soon as the table is released (the rows keep showing the last match until then). GUI thread only.
#pragma once

#include <QPointer>
#include <QTreeWidget>

#include <string>

struct tagUserInfo;
class CMatchListCtrl;

// The list of every match list made: Init puts its control in front.
struct tagMatchListCtrlWindow
{
    CMatchListCtrl* pCtrl = nullptr;
    tagMatchListCtrlWindow* pNext = nullptr;
};
extern tagMatchListCtrlWindow* MatchListCtrlWindowHead;

class CMatchListCtrl : public QTreeWidget
{
public:
    // The pattern buffer: texts of this many bytes or more are ignored.
    static constexpr int kPatternSize = 200;
    // A keyword longer than this ends a match test without a match.
    static constexpr size_t kMaxKeyword = 500;

    explicit CMatchListCtrl(QWidget* parent = nullptr);
    ~CMatchListCtrl() override;

    // Sets the list up, enters it in MatchListCtrlWindowHead and forgets the last pattern and the
    // second-list flag.
    void Init();
    void InitListView();
    // True when the list has rows afterwards; false for a null text or an empty list.
    bool Match(const char* text);
    // Whether the contact matches the (lower-case) pattern: number, lower-case name, pinyin syllables
    // and, with the second-list flag, the keypad digit groups. Case-sensitive.
    bool ContainKeyWord(const char* pattern, const tagUserInfo* contact) const;
    void AddItem(int row, int contactIndex);
    // Copies src with A to Z made small (other bytes unchanged) when dst can hold it with its
    // terminator; otherwise leaves dst as it is.
    static void GenerateLowercase(const char* src, char* dst, int dstSize);
    int GetItemCount() const;
    // The contact index a row keeps; -1 for no such row.
    int ContactAt(int row) const;

    // Set by the address-book window: search the keypad digits as well.
    int m_nSecondList = 0;

private:
    enum MatchMode
    {
        ModeFull = 0,
        ModeNarrow = 1,
        ModeWiden = 2,
    };

    void UpdateRows(const char* pattern, MatchMode mode);
    bool SelectFirstIfOnly();
    void WaitForTable();
    void OnTableFree();

    char m_szLastPattern[kPatternSize] = {};
    int m_nLastPatternLen = 0;
    // The text that came while the contact table was held, matched once it is free.
    std::string m_strPending;
    bool m_bPending = false;
    bool m_bWaiting = false;
    tagMatchListCtrlWindow m_node;
};
