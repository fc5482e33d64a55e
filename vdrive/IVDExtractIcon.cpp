/*
 * Finds the icon of a cloud item as an index into the module's shell image lists. The host asks
 * GetIconLocation for the index and then passes it to Extract, which fetches the large and small
 * icon from the same lists, so an index from elsewhere has no meaning there. The type of the item
 * decides the lookup: by name for a file, by special index for a fixed entry.
 * InternalGetIconLocation does the same for lists the caller brings.
 */
#include "IVDExtractIcon.h"

#include "LumenfoldClasses.h"
#include "ShellImageLists.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/TextLog.h"

namespace extracticon {
namespace {

// The first flag tells the host that the location is no file to open, so it has to call Extract;
// the second keeps it from caching the icon.
constexpr UINT kNoFileNoCache = GIL_NOTFILENAME | GIL_DONTCACHE;
constexpr UINT kUnknownKind = 64;

} // namespace
} // namespace extracticon

using namespace extracticon;

void CIVDExtractIcon::SetItem(LPITEMIDLIST list)
{
    VDPidlMgr::Delete(m_pidl);
    // The list is kept without a copy and freed by the next SetItem or by FinalRelease, so the
    // caller must not free it.
    m_pidl = list;
}

void CIVDExtractIcon::FinalRelease()
{
    VDPidlMgr::Delete(m_pidl);
    m_pidl = nullptr;
}

HRESULT CIVDExtractIcon::GetClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_IVDExtractIcon;
    return S_OK;
}

HRESULT CIVDExtractIcon::GetIconLocation(UINT /*flags*/, LPWSTR /*iconFile*/, UINT /*size*/, int* index,
                                         UINT* outFlags)
{
    XLOG_FUNC_TRACE("CIVDExtractIcon::GetIconLocation");
    if (!index)
        return E_POINTER;
    ShellImageLists& lists = ShellImageLists::Module();
    const int folderIcon = lists.IndexOfResource(257);
    // A caller that does not look at the result still shows a folder rather than a stale index.
    *index = folderIcon;
    // A list no longer than its terminator holds no item, so there would be no type or name to
    // read.
    if (!m_pidl || VDPidlMgr::GetByteSize(m_pidl) <= vdpidl::kTerminator)
        return E_FAIL;
    switch (VDPidlMgr::GetItemType(m_pidl)) {
    // A folder keeps the icon already stored in index.
    case VDPIDL_CATALOG:
        break;
    case VDPIDL_CONTENT:
        *index = lists.GetSysFileIcon(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(m_pidl)), false);
        break;
    case VDPIDL_SPECIAL: {
        const int special = VDPidlMgr::GetSpecialIndex(m_pidl);
        const int icon = lists.SpecialIcon(special);
        // The index still holds the folder icon when this fails.
        if (icon < 0) {
            TANSY_LOG(misc::LOG_WARN, "no icon for the special item %d", special);
            return E_FAIL;
        }
        *index = icon;
        break;
    }
    default:
        // Of the failures, only this one writes the flags; the others leave them as the caller
        // passed them.
        if (outFlags)
            *outFlags = kUnknownKind;
        return E_FAIL;
    }
    if (outFlags)
        *outFlags = kNoFileNoCache;
    return S_OK;
}

HRESULT CIVDExtractIcon::Extract(LPCWSTR /*iconFile*/, UINT index, HICON* large, HICON* small, UINT /*iconSize*/)
{
    XLOG_FUNC_TRACE("CIVDExtractIcon::Extract");
    ShellImageLists& lists = ShellImageLists::Module();
    // Either size may be left out with a null pointer, and the result is S_OK whatever the lists
    // return.
    if (large)
        *large = lists.GetIcon(static_cast<int>(index), true);
    if (small)
        *small = lists.GetIcon(static_cast<int>(index), false);
    return S_OK;
}

HRESULT CIVDExtractIcon::InternalGetIconLocation(ShellImageLists& lists, int* index)
{
    XLOG_FUNC_TRACE("CIVDExtractIcon::InternalGetIconLocation");
    if (!index)
        return E_POINTER;
    // Unlike GetIconLocation, this method leaves index untouched when it fails, so the caller
    // needs its own fallback.
    if (!m_pidl || VDPidlMgr::GetByteSize(m_pidl) <= vdpidl::kTerminator)
        return E_FAIL;
    const LPITEMIDLIST last = VDPidlMgr::GetLastItem(m_pidl);
    switch (VDPidlMgr::GetItemType(m_pidl)) {
    // Here a folder's icon is looked up by name in the given lists, where GetIconLocation uses the
    // fixed folder icon.
    case VDPIDL_CATALOG:
        *index = lists.GetSysFileIcon(VDPidlMgr::NameOf(last), true);
        return S_OK;
    case VDPIDL_CONTENT:
        *index = lists.GetSysFileIcon(VDPidlMgr::NameOf(last), false);
        return S_OK;
    case VDPIDL_SPECIAL: {
        const int special = VDPidlMgr::GetSpecialIndex(m_pidl);
        // The received shares' icon is always the module's own.
        const int icon = special == 11 ? ShellImageLists::Module().SpecialIcon(special) : lists.SpecialIcon(special);
        if (icon < 0)
            return E_FAIL;
        *index = icon;
        return S_OK;
    }
    default:
        return E_FAIL;
    }
}
