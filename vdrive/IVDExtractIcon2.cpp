/*
 * Supplies the icon of a sync-disk item. _Init keeps a copy of the item's list, GetIconLocation
 * succeeds only while a non-empty one is held, and Extract makes the same folder icon without
 * looking at the item.
 */
#include "IVDExtractIcon2.h"

#include "Logger/FuncTrace.h"
#include "platform/shell/ShellIcon.h"

namespace {

// The theme's folder icon: every sync-disk item is a local folder.
constexpr char kSyncFolderIcon[] = "folder";
constexpr int kSyncLargeIcon = 32;
constexpr int kSyncSmallIcon = 16;

} // namespace

void CIVDExtractIcon2::FinalRelease()
{
    VDPidlMgr2::Delete(m_pidl);
    m_pidl = nullptr;
}

void CIVDExtractIcon2::_Init(LPCITEMIDLIST list)
{
    XLOG_FUNC_TRACE("CIVDExtractIcon2::_Init");
    VDPidlMgr2::Delete(m_pidl);
    m_pidl = VDPidlMgr2::Copy(list);
}

HRESULT CIVDExtractIcon2::GetIconLocation(UINT /*flags*/, LPWSTR /*iconFile*/, UINT /*size*/, int* index,
                                          UINT* /*outFlags*/)
{
    XLOG_FUNC_TRACE("CIVDExtractIcon2::GetIconLocation");
    if (!m_pidl || ILItemSize(m_pidl) == 0)
        return E_FAIL;
    if (index)
        *index = 0;
    return S_OK;
}

HRESULT CIVDExtractIcon2::Extract(LPCWSTR /*iconFile*/, UINT /*index*/, HICON* large, HICON* small,
                                  UINT iconSize)
{
    XLOG_FUNC_TRACE("CIVDExtractIcon2::Extract");
    // The low word of iconSize is the large edge and the high word the small one; a zero word
    // takes the default. So 0x00100030 gives 48 and 16, and 0 gives 32 and 16.
    const int largeSize = (iconSize & 0xFFFF) ? static_cast<int>(iconSize & 0xFFFF) : kSyncLargeIcon;
    const int smallSize = (iconSize >> 16) ? static_cast<int>(iconSize >> 16) : kSyncSmallIcon;
    if (large)
        *large = CreateNamedIcon(kSyncFolderIcon, largeSize);
    if (small)
        *small = CreateNamedIcon(kSyncFolderIcon, smallSize);
    return S_OK;
}
