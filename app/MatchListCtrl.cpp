// The contact match list (MatchListCtrl.h).
#include "app/MatchListCtrl.h"

#include "app/UserInfoRow.h"
#include "app/UserInfoTable.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"

#include <QHeaderView>
#include <QIcon>

#include <algorithm>
#include <cstring>
#include <string_view>

tagMatchListCtrlWindow* MatchListCtrlWindowHead = nullptr;

namespace {

constexpr int kColumnWidth = 110;
constexpr int kContactRole = Qt::UserRole;

enum class Keywords
{
    Found,
    NotFound,
    TooLong,
};

// Blank-separated keywords of a list, each tested for the pattern.
Keywords KeywordsContain(const char* list, const char* pattern)
{
    if (!list)
        return Keywords::NotFound;
    const std::string_view text(list);
    size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(' ', at);
        if (at == std::string_view::npos)
            break;
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view keyword = text.substr(at, end - at);
        if (keyword.size() > CMatchListCtrl::kMaxKeyword)
            return Keywords::TooLong;
        if (keyword.find(pattern) != std::string_view::npos)
            return Keywords::Found;
        at = end;
    }
    return Keywords::NotFound;
}

QString Narrow(const char* text)
{
    return QString::fromStdWString(AnsiToWide(text));
}

} // namespace

CMatchListCtrl::CMatchListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    m_node.pCtrl = this;
}

CMatchListCtrl::~CMatchListCtrl()
{
    for (tagMatchListCtrlWindow** link = &MatchListCtrlWindowHead; *link; link = &(*link)->pNext) {
        if (*link == &m_node) {
            *link = m_node.pNext;
            break;
        }
    }
}

void CMatchListCtrl::Init()
{
    XLOG_FUNC_TRACE("CMatchListCtrl::Init");
    XLOGGER::XLogStartup(u"MatchListCtrlXlogger2");
    InitListView();
    m_node.pNext = MatchListCtrlWindowHead;
    MatchListCtrlWindowHead = &m_node;
    m_szLastPattern[0] = '\0';
    m_nLastPatternLen = 0;
    m_nSecondList = 0;
    XLOGGER::XLogShutdown();
}

void CMatchListCtrl::InitListView()
{
    XLOG_FUNC_TRACE("CMatchListCtrl::InitListView");
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setColumnWidth(0, kColumnWidth);
    setColumnWidth(1, kColumnWidth);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Track select: the row under the mouse is the one a click takes.
    setMouseTracking(true);
    connect(this, &QTreeWidget::itemEntered, this, [this](QTreeWidgetItem* item) { setCurrentItem(item); });
}

void CMatchListCtrl::GenerateLowercase(const char* src, char* dst, int dstSize)
{
    addrbook::LowercaseAscii(src, dst, dstSize);
}

bool CMatchListCtrl::ContainKeyWord(const char* pattern, const tagUserInfo* contact) const
{
    XLOG_FUNC_TRACE("CMatchListCtrl::ContainKeyWord");
    if (std::strstr(contact->szNumber, pattern))
        return true;
    if (std::strstr(contact->szLowerName, pattern))
        return AnsiToWide(contact->szLowerName).find(AnsiToWide(pattern)) != std::wstring::npos;
    const Keywords first = KeywordsContain(contact->pPinyin, pattern);
    if (first != Keywords::NotFound || !m_nSecondList)
        return first == Keywords::Found;
    return KeywordsContain(contact->pKeypad, pattern) == Keywords::Found;
}

void CMatchListCtrl::AddItem(int row, int contactIndex)
{
    XLOG_FUNC_TRACE("CMatchListCtrl::AddItem");
    const tagUserInfo& contact = UserData[contactIndex];
    auto* item = new QTreeWidgetItem;
    item->setText(0, QStringLiteral("   ") + Narrow(contact.szName));
    item->setText(1, Narrow(contact.szNumber));
    item->setData(0, kContactRole, contactIndex);
    if (hUserImageList && contact.nHeadIndex >= 0 &&
        static_cast<size_t>(contact.nHeadIndex) < hUserImageList->size())
        item->setIcon(0, (*hUserImageList)[contact.nHeadIndex]);
    insertTopLevelItem(row, item);
}

int CMatchListCtrl::GetItemCount() const
{
    return topLevelItemCount();
}

int CMatchListCtrl::ContactAt(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->data(0, kContactRole).toInt() : -1;
}

bool CMatchListCtrl::Match(const char* text)
{
    XLOG_FUNC_TRACE("CMatchListCtrl::Match");
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (!TryVisitUserInfo()) {
        // The rows still show the last pattern, which the next match starts from; this text is
        // matched once the loader lets the table go.
        if (length < kPatternSize) {
            m_strPending = text;
            m_bPending = true;
            WaitForTable();
        }
        return SelectFirstIfOnly();
    }
    m_bPending = false;
    if (length >= kPatternSize || std::strcmp(text, m_szLastPattern) == 0) {
        EndVisitUserInfo();
        return SelectFirstIfOnly();
    }
    if (length == 0) {
        clear();
        EndVisitUserInfo();
        m_szLastPattern[0] = '\0';
        m_nLastPatternLen = 0;
        return SelectFirstIfOnly();
    }
    char pattern[kPatternSize];
    GenerateLowercase(text, pattern, kPatternSize);
    const int last = m_nLastPatternLen;
    const int now = static_cast<int>(length);
    MatchMode mode = ModeFull;
    if (last > 0 && now > last && std::strncmp(pattern, m_szLastPattern, last) == 0)
        mode = ModeNarrow;
    else if (last > now && std::strncmp(m_szLastPattern, pattern, now) == 0)
        mode = ModeWiden;
    UpdateRows(pattern, mode);
    EndVisitUserInfo();
    std::memcpy(m_szLastPattern, pattern, length + 1);
    m_nLastPatternLen = now;
    return SelectFirstIfOnly();
}

// With the table held: walks the rows from the last up to an imagined row -1, adding the matching
// contacts between a row's contact and the one below it (unless narrowing) and removing the row when
// its contact no longer matches (unless widening).
void CMatchListCtrl::UpdateRows(const char* pattern, MatchMode mode)
{
    setUpdatesEnabled(false);
    int below = UserDataNum - 1;
    for (int row = GetItemCount() - 1; row >= -1; --row) {
        const int contact = ContactAt(row);
        if (mode != ModeNarrow) {
            for (int i = below; i > contact; --i) {
                if (ContainKeyWord(pattern, &UserData[i]))
                    AddItem(row + 1, i);
            }
        }
        // A row of a contact the reloaded table no longer has goes in any mode.
        const bool gone = contact >= UserDataNum;
        if (contact >= 0 && (gone || (mode != ModeWiden && !ContainKeyWord(pattern, &UserData[contact]))))
            delete takeTopLevelItem(row);
        below = std::min(contact, UserDataNum) - 1;
    }
    setUpdatesEnabled(true);
    viewport()->update();
}

bool CMatchListCtrl::SelectFirstIfOnly()
{
    if (GetItemCount() == 0)
        return false;
    setCurrentItem(topLevelItem(0));
    if (GetItemCount() > 1) {
        clearSelection();
        setCurrentIndex(QModelIndex());
    }
    return true;
}

// Asks for a call at the table's next release. Trying the table once more after asking closes the gap
// in which the loader released it before the request was queued: this release then makes the call.
void CMatchListCtrl::WaitForTable()
{
    if (m_bWaiting)
        return;
    m_bWaiting = true;
    CallWhenUserInfoFree([list = QPointer<CMatchListCtrl>(this)] {
        if (list)
            list->OnTableFree();
    });
    if (TryVisitUserInfo())
        EndVisitUserInfo();
}

void CMatchListCtrl::OnTableFree()
{
    m_bWaiting = false;
    if (m_bPending) {
        const std::string text = m_strPending;
        Match(text.c_str());
    }
}
