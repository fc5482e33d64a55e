// The cloud view's order and names: sorting by a header click or the Arrange menu, the header's
// smallest width, the label edits the view refuses, and the rules of typed folder names.
#include "IVDShellView.h"

#include "IVDShellFolder.h"
#include "Util.h"
#include "VDListView.h"

#include "Logger/FuncTrace.h"
#include "inc/server/src/ICatalog.h"

#include <QHeaderView>
#include <QString>

#include <cstdlib>

namespace {

// Header clicks and the Arrange menu both end in SortBy, which keeps the column and direction in
// the view and has the list reorder its rows through the folder's comparison. WatchHeader must run
// once the list exists, as it ties the header's signals to the click and width rules. The name
// helpers work apart from this: one trims typed text, one checks it, and two deal with names
// already taken.
constexpr int kSmallestColumn = 80;
constexpr size_t kNameWork = 1023;
constexpr size_t kNameLimit = 260;

bool IsDotOrBlank(char16_t c)
{
    return c == u'.' || c == u' ';
}

// Text that does not start with a number counts as 0, and a value too large is held at the 64-bit
// limit.
int64_t Number(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

} // namespace

void CIVDShellView::SortBy(int key)
{
    // The same key again turns the order round; a new key starts descending.
    if (key == m_nSortColumn)
        m_nSortDirection = m_nSortDirection ? 0 : 1;
    else
        m_nSortDirection = 0;
    m_nSortColumn = static_cast<uint16_t>(key);
    // The choice is stored before this test, so it is kept even when there is no list to sort yet.
    if (!m_hwndList)
        return;
    VDSortRequest request;
    request.folder = m_pFolder;
    request.key = static_cast<uint16_t>(key);
    request.direction = m_nSortDirection;
    request.shareView = m_bShareView;
    // The comparison holds the request by reference, so it is valid only while this call runs.
    m_hwndList->SortItems(
        [&](LPCITEMIDLIST a, LPCITEMIDLIST b) { return CIVDShellFolder::_CompareIDs(m_pFolder, &request, a, b); });
}

int CIVDShellView::OnHeaderClick(int button, int column)
{
    XLOG_FUNC_TRACE("CIVDShellView::OnHeaderClick");
    const int columns = m_bShareView ? 4 : 3;
    if (button != 0 || column < 0 || column >= columns)
        return 0;
    SortBy(column);
    return 0;
}

void CIVDShellView::SortByMenu(UINT key)
{
    // Keys count from 0, so the share view's fourth column can be sorted by its header only.
    if (key <= 2)
        SortBy(static_cast<int>(key));
}

int CIVDShellView::OnHeaderDraging(int width)
{
    // Widths 0 to 79 become 80, while a negative width passes through unchanged.
    return width >= 0 && width < kSmallestColumn ? kSmallestColumn : width;
}

void CIVDShellView::WatchHeader()
{
    QHeaderView* header = m_hwndList ? m_hwndList->Header() : nullptr;
    if (!header)
        return;
    header->setMinimumSectionSize(0);
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, m_hwndList, [this](int column) { OnHeaderClick(0, column); });
    // resizeSection raises this signal again, now with 80; kept then equals width and the exchange
    // stops.
    QObject::connect(header, &QHeaderView::sectionResized, m_hwndList, [header](int column, int, int width) {
        const int kept = OnHeaderDraging(width);
        if (kept != width)
            header->resizeSection(column, kept);
    });
}

// Returns 1 to refuse the edit and 0 to allow it.
int CIVDShellView::OnBeginLabelEdit(int row)
{
    XLOG_FUNC_TRACE("CIVDShellView::OnBeginLabelEdit");
    LPCITEMIDLIST item = m_hwndList ? m_hwndList->ItemData(row) : nullptr;
    bool refuse = !item || VDPidlMgr::GetItemType(item) == VDPIDL_SPECIAL;
    if (!refuse) {
        PidlListNode* selection = _GetSelectItem(true);
        refuse = !selection->pidl || Util::ParIsRevShareDir(selection->pidl);
        VDPidlMgr::DeleteList(selection);
    }
    // The earlier refusal is tested first, so a null item never gets as far as IsCurLimitedItem.
    refuse = refuse || Util::IsCurLimitedItem(item) ||
             VDPidlMgr::GetSpecialIndex(VDPidlMgr::GetLastItem(m_pidlFolder)) == VDSPECIAL_LOCAL_SYNC;
    // Only an edit that opens counts as one (a refused edit never ends, so it must not leave the mark).
    m_bEditingLabel = !refuse;
    return refuse ? 1 : 0;
}

// Cuts the text to 1023 units, then strips dots and blanks from both ends only: "..a.b. " becomes
// "a.b". A name of nothing but dots ends up empty, which IsValidFolderName rejects.
void CIVDShellView::FormatFolderName(std::u16string& name)
{
    std::u16string work = name.substr(0, kNameWork);
    size_t first = 0;
    while (first < work.size() && IsDotOrBlank(work[first]))
        ++first;
    size_t end = work.size();
    while (end > first && IsDotOrBlank(work[end - 1]))
        --end;
    name = work.substr(first, end - first);
}

bool CIVDShellView::IsValidFolderName(const char16_t* name)
{
    if (!name)
        return false;
    const std::u16string text(name);
    // The limit itself is excluded: 259 UTF-16 units pass, 260 do not.
    if (text.empty() || text.size() >= kNameLimit)
        return false;
    return text.find_first_of(u"?:*\"\\|/<>&") == std::u16string::npos;
}

// Returns true when no other row bears the name, so true means it is free. The item itself is
// skipped by pointer, and without a list every name counts as free.
bool CIVDShellView::IsSameName(LPCITEMIDLIST item, const std::u16string& name) const
{
    if (!m_hwndList)
        return true;
    for (int row = 0; row < m_hwndList->ItemCount(); ++row) {
        LPCITEMIDLIST data = m_hwndList->ItemData(row);
        if (!data || data == item)
            continue;
        if (VDPidlMgr::NameOf(data) == name)
            return false;
    }
    return true;
}

void CIVDShellView::GenerateNosameName(const tagGetDiskRet& listing, const std::u16string& base, std::u16string& name)
{
    name = base;
    int n = 1;
    for (;;) {
        // A new name may equal a folder already passed, so passes repeat until one changes
        // nothing. With "A (2)" listed before "A", the first pass turns "A" into "A (2)", the
        // second makes it "A (3)", and the third confirms it.
        const int passStart = n;
        for (const tagCatalogInfo& folder : listing.catalogList) {
            if (QString::fromStdU16String(name).toStdString() != folder.catalogName)
                continue;
            ++n;
            name = base + u" (" + QString::number(n).toStdU16String() + u")";
        }
        if (n == passStart)
            return;
    }
}

bool CcompareName::operator()(const tagContentInfo& a, const tagContentInfo& b) const
{
    const bool ascending = order == 1;
    switch (column) {
    case 0:
        return ascending ? a.contentName < b.contentName : a.contentName > b.contentName;
    case 1:
        // Compared as numbers, since as text "10" would sort before "9".
        return ascending ? Number(a.contentSize) < Number(b.contentSize) : Number(a.contentSize) > Number(b.contentSize);
    case 2:
        return ascending ? Number(a.updateTime) < Number(b.updateTime) : Number(a.updateTime) > Number(b.updateTime);
    default:
        return false;
    }
}
