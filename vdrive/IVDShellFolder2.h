// CIVDShellFolder2: the local sync disk's folder object ("Brindle本地同步盘" under Computer). Its
// children are the user's bound sync folders (CIVDPidlEnumEx2 lists them from the program's SyncDir
// values); its items are VDPidlMgr2 lists holding a folder's full local path. The root's own view is the
// sync-disk view (CIVDShellView2, made through VDSetSyncViewFactory); a sync folder has no view of its
// own: asking for it sends the host window to the real folder (or opens it in a new host window) and
// answers E_NOINTERFACE. The drop target it hands out accepts nothing (CIVDDropTarget2).
#pragma once

#include "VDPidlMgr2.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ShellFolder.h"

#include <cstdint>
#include <string>

struct IShellView;

// What the sync-disk view's list sort asks: column 0 the path, 1 nothing; ascending non-zero.
struct VDSyncSortRequest
{
    class CIVDShellFolder2* folder = nullptr;
    uint16_t column = 0;
    uint32_t ascending = 1;
};

// The maker of the sync-disk view (set by the view's class when it is built; until then the root's
// CreateViewObject answers E_NOTIMPL). folderList: the folder's own list (null for the root); the
// view keeps its own copy and a reference to the folder.
using VDSyncViewFactory = HRESULT (*)(class CIVDShellFolder2* folder, LPCITEMIDLIST folderList,
                                      IShellView** out);
// Answers the maker set before.
VDSyncViewFactory VDSetSyncViewFactory(VDSyncViewFactory factory);

class CIVDShellFolder2 : public CComObject<CIVDShellFolder2, IPersistFolder, IShellFolder, IQueryInfo>
{
public:
    // The operation record written each time the root's view is made.
    static constexpr char kOprLogKey[] = "30300120";

    HRESULT FinalConstruct();
    void FinalRelease();

    // IPersist, IPersistFolder
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) override;

    // IShellFolder
    HRESULT ParseDisplayName(HWND owner, IBindCtx* bc, LPWSTR displayName, ULONG* eaten,
                             PIDLIST_RELATIVE* pidl, ULONG* attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** out) override;
    HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* bc, REFIID riid, void** out) override;
    HRESULT BindToStorage(PCUIDLIST_RELATIVE pidl, IBindCtx* bc, REFIID riid, void** out) override;
    HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override;
    HRESULT CreateViewObject(HWND owner, REFIID riid, void** out) override;
    HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut) override;
    HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
                          void** out) override;
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET* name) override;
    HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD pidl, LPCWSTR name, SHGDNF flags,
                      PITEMID_CHILD* newPidl) override;

    // IQueryInfo
    HRESULT GetInfoTip(DWORD flags, LPWSTR* tip) override;
    HRESULT GetInfoFlags(DWORD* flags) override;

    // The view's ordering (null request: this folder, column 0, ascending): -1, 0 or 1, or the failure
    // of reading a path.
    int _CompareIDs(const VDSyncSortRequest* request, LPCITEMIDLIST a, LPCITEMIDLIST b);
    // Sends the host's foreground window to the folder (RecalcText); when that fails, opens it in a
    // new host window.
    void OpenForder(const std::u16string& path);
    // The account of the program's sign-in record, shared with the cloud drive's folder.
    bool _InitLoginInfoFromRegistry();
    // The root view's operation record.
    static void RecordOprLog();

    // The folder's own list (relative to the namespace root); null for the root. BindToObject sets it.
    LPCITEMIDLIST FolderList() const { return m_pidl; }
    void SetFolderList(LPCITEMIDLIST list);

private:
    LPITEMIDLIST m_pidl = nullptr;
};

// Browses the host's foreground window to the local folder: true when the window took it.
bool RecalcText(const std::u16string& path);
