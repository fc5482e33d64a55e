// The cloud view's overlays: which rows are bound sync folders, one row's overlay drawn at once, and a
// sync folder's overlay moved between "in step" and "syncing" as the program reports its progress.
// The rows themselves are drawn by the list's delegate (CVDItemDelegate).
#include "IVDShellView.h"

#include "IVDShellFolder.h"
#include "VDItemDelegate.h"
#include "VDListView.h"
#include "VDUserRegistry.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Untils/Untils.h"

#include <QString>

namespace {

constexpr uint32_t kIdUnits = 33;

std::u16string ItemId(LPCITEMIDLIST item)
{
    char16_t id[kIdUnits] = {};
    uint32_t length = kIdUnits;
    VDPidlMgr::GetID(item, id, &length);
    return std::u16string(id);
}

bool IsFolderOrSpecial(LPCITEMIDLIST item)
{
    const int kind = VDPidlMgr::GetItemType(item);
    return kind == VDPIDL_CATALOG || kind == VDPIDL_SPECIAL;
}

} // namespace

int CIVDShellView::SyncOverlayState(int state, int syncState)
{
    const bool inStep = syncState == 2;
    switch (state) {
    case 1: case 7: case 10: return inStep ? 7 : 10;
    case 2: case 8: case 11: return inStep ? 8 : 11;
    case 3: case 9: case 12: return inStep ? 9 : 12;
    default: return inStep ? 5 : 6;
    }
}

bool CIVDShellView::IsBoundSyncFolder(LPCITEMIDLIST item) const
{
    if (!IsFolderOrSpecial(item))
        return false;
    std::u16string id = ItemId(item);
    if (id.empty())
        return false;
    // A special folder is known by the user id before its own.
    if (VDPidlMgr::GetItemType(item) == VDPIDL_SPECIAL && m_pFolder)
        id = m_pFolder->GetUserID() + id;
    return IsFolderLocalSynFolder(QString::fromStdU16String(id).toStdString().c_str()) != 0;
}

bool CIVDShellView::SyncIdNames(const std::string& syncDirId, const std::string& candidate)
{
    if (candidate.empty())
        return false;
    if (syncDirId == candidate)
        return true;
    // Inside a longer path the candidate counts only as whole "/"-separated parts.
    for (size_t at = syncDirId.find(candidate); at != std::string::npos; at = syncDirId.find(candidate, at + 1)) {
        const size_t end = at + candidate.size();
        if ((at == 0 || syncDirId[at - 1] == '/') && (end == syncDirId.size() || syncDirId[end] == '/'))
            return true;
    }
    return false;
}

int CIVDShellView::DrawSyncDirStateOverlayIcon(const std::string& syncDirId, int state)
{
    if (!m_hwndList)
        return -1;
    const std::u16string userId = m_pFolder ? m_pFolder->GetUserID() : std::u16string();
    for (int row = 0; row < m_hwndList->ItemCount(); ++row) {
        LPITEMIDLIST item = const_cast<LPITEMIDLIST>(m_hwndList->ItemData(row));
        if (!item || !IsFolderOrSpecial(item))
            continue;
        std::u16string path = ItemId(item);
        if (path.empty())
            continue;
        Untils::AddUserIdToCloudPath(userId, path);
        const std::string candidate = QString::fromStdU16String(path).toStdString();
        TANSY_LOG(misc::LOG_DEBUG, "nItem=%d dirID=%s  curDirIDStr=%s", row, syncDirId.c_str(), candidate.c_str());
        if (!SyncIdNames(syncDirId, candidate))
            continue;
        const int flags = VDPidlMgr::GetFlag(item);
        VDPidlMgr::SetFlag(item, SyncOverlayState(flags & ~VDFLAG_SYNC_FOLDER, state) | (flags & VDFLAG_SYNC_FOLDER));
        m_hwndList->SetItemOverlay(row, -1);
        m_hwndList->update();
        return row;
    }
    return -1;
}

int CIVDShellView::DrawOverlayIcon(LPCITEMIDLIST item)
{
    if (!m_hwndList || !item)
        return -1;
    for (int row = 0; row < m_hwndList->ItemCount(); ++row) {
        if (!VDPidlMgr::IsEqualID(m_hwndList->ItemData(row), item))
            continue;
        // The state's own picture; a state without one (0, above 12) draws nothing.
        const int state = VDPidlMgr::GetFlag(item) & ~VDFLAG_SYNC_FOLDER;
        m_hwndList->SetItemOverlay(row, CVDItemDelegate::OverlayKind(state, true));
        m_hwndList->update();
        return row;
    }
    return -1;
}
