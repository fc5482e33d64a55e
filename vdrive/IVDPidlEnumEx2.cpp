/*
 * Lists the user's sync folders as shell items. _Init fills a linked chain, for the root only, and
 * sets the cursor m_current to its first node. Next and Skip move that cursor, and Next hands out
 * copies, so the chain keeps its own lists until FinalRelease deletes them.
 */
#include "IVDPidlEnumEx2.h"

#include "VDUserRegistry.h"

#include "Logger/FuncTrace.h"

#include <new>

void CIVDPidlEnumEx2::FinalRelease()
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::FinalRelease");
    DeleteList();
}

HRESULT CIVDPidlEnumEx2::_Init(LPCITEMIDLIST folderList, DWORD /*flags*/)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::_Init");
    // Only the root has children: a sync folder is shown as the real folder.
    if (!folderList || ILItemSize(folderList) == 0)
        _AddCurrentUserSyncDirPidls();
    return Reset();
}

void CIVDPidlEnumEx2::_AddCurrentUserSyncDirPidls()
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::_AddCurrentUserSyncDirPidls");
    const SyncDirMap* dirs = m_syncDirs.GetSycnDirs(VDCurrentUserId());
    if (!dirs)
        return;
    for (const auto& [name, entry] : *dirs) {
        LPITEMIDLIST item = VDPidlMgr2::Create(VDSYNCDIR_FOLDER, entry.path);
        // Without a node the item still belongs to this loop, which must free it. One failed item
        // does not stop the others from being listed.
        if (item && !AddToEnumList(item))
            VDPidlMgr2::Delete(item);
    }
}

bool CIVDPidlEnumEx2::AddToEnumList(LPITEMIDLIST list)
{
    Node* node = new (std::nothrow) Node{nullptr, list};
    if (!node)
        return false;
    if (!m_first) {
        m_first = node;
        m_current = node;
    } else {
        m_last->next = node;
    }
    m_last = node;
    return true;
}

void CIVDPidlEnumEx2::DeleteList()
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::DeleteList");
    while (m_first) {
        Node* next = m_first->next;
        VDPidlMgr2::Delete(m_first->pidl);
        delete m_first;
        m_first = next;
    }
    m_current = m_last = nullptr;
}

HRESULT CIVDPidlEnumEx2::Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::Next");
    // The caller may leave out fetched only when asking for at most one item, because the return
    // value then already tells how many were given.
    if (count > 1 && !fetched)
        return E_INVALIDARG;
    if (!items && count > 0)
        return E_POINTER;
    ULONG given = 0;
    while (given < count && m_current) {
        items[given] = VDPidlMgr2::Copy(m_current->pidl);
        // A failed copy leaves the cursor on its node, and the items given before it are still
        // counted, with S_FALSE.
        if (!items[given])
            break;
        ++given;
        m_current = m_current->next;
    }
    if (fetched)
        *fetched = given;
    return given == count ? S_OK : S_FALSE;
}

HRESULT CIVDPidlEnumEx2::Skip(ULONG count)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::Skip");
    for (ULONG i = 0; i < count; ++i) {
        if (!m_current)
            return S_FALSE;
        m_current = m_current->next;
    }
    return S_OK;
}

HRESULT CIVDPidlEnumEx2::Reset()
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::Reset");
    m_current = m_first;
    return S_OK;
}

HRESULT CIVDPidlEnumEx2::Clone(IEnumIDList** out)
{
    XLOG_FUNC_TRACE("CIVDPidlEnumEx2::Clone");
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}
