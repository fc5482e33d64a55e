// CIVDPidlEnumEx2: the sync disk's enumerator. Filled once when made (the root's: one folder item per
// sync folder of the user, in value-name order; any other folder's: nothing) and handed to the host by
// CIVDShellFolder2::EnumObjects; it does not see later changes of the registry.
#pragma once

#include "CloudSyncDirQuickLink_.h"
#include "VDPidlMgr2.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ShellFolder.h"

class CIVDPidlEnumEx2 : public CComObject<CIVDPidlEnumEx2, IEnumIDList>
{
public:
    void FinalRelease();

    // folderList: the enumerated folder's own list (null or empty for the root). S_OK.
    HRESULT _Init(LPCITEMIDLIST folderList, DWORD flags);
    // The user's sync folders (User_ID as filter; every account's when it is missing).
    void _AddCurrentUserSyncDirPidls();
    // Takes the list; false when no node could be made.
    bool AddToEnumList(LPITEMIDLIST list);
    void DeleteList();

    // IEnumIDList
    HRESULT Next(ULONG count, PITEMID_CHILD* items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumIDList** out) override;

private:
    struct Node
    {
        Node* next = nullptr;
        LPITEMIDLIST pidl = nullptr;
    };
    Node* m_first = nullptr;
    Node* m_current = nullptr;
    Node* m_last = nullptr;
    CCloudSyncDirQuickLink_ m_syncDirs;
};
