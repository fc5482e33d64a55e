// CIVDShellFolder: the cloud drive's folder object. The host makes one for the drive's junction and one
// more for every cloud folder it opens (BindToObject); each holds its own item list relative to the
// namespace root. The first Initialize does the process start-up (the drive's log under
// "<documents>/Tansy/log/VD"); the first listing or view signs in (CVDSignIn). The folder hands out the
// enumerator, the icon extractor and the views, compares and names items, and answers their
// attributes from the catalog cache.
#pragma once

#include "VDPidlMgr.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ShellFolder.h"

#include <atomic>
#include <cstdint>
#include <string>

// What the view's list sorting asks (column, direction 1 ascending / 0 descending).
struct VDSortRequest
{
    class CIVDShellFolder* folder = nullptr;
    uint16_t key = 0;
    int direction = 1;
    // The view shows the received-share list (columns name, sharer, size, time).
    bool shareView = false;
};

class CIVDShellFolder
    : public CComObject<CIVDShellFolder, IPersistFolder2, IShellFolder, IQueryInfo, IPersistIDList>
{
public:
    CIVDShellFolder() = default;

    HRESULT FinalConstruct();
    void FinalRelease();

    // IPersist, IPersistFolder2, IPersistIDList
    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Initialize(PCIDLIST_ABSOLUTE pidl) override;
    HRESULT GetCurFolder(PIDLIST_ABSOLUTE* pidl) override;
    HRESULT SetIDList(PCIDLIST_ABSOLUTE pidl) override;
    HRESULT GetIDList(PIDLIST_ABSOLUTE* pidl) override;

    // IShellFolder
    HRESULT ParseDisplayName(HWND owner, IBindCtx* bc, LPWSTR displayName, ULONG* eaten, PIDLIST_RELATIVE* pidl,
                             ULONG* attributes) override;
    HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** out) override;
    HRESULT BindToObject(PCUIDLIST_RELATIVE pidl, IBindCtx* bc, REFIID riid, void** out) override;
    HRESULT BindToStorage(PCUIDLIST_RELATIVE pidl, IBindCtx* bc, REFIID riid, void** out) override;
    HRESULT CompareIDs(LPARAM lParam, PCUIDLIST_RELATIVE a, PCUIDLIST_RELATIVE b) override;
    HRESULT CreateViewObject(HWND owner, REFIID riid, void** out) override;
    HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD_ARRAY items, SFGAOF* inOut) override;
    HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD_ARRAY items, REFIID riid, UINT* reserved,
                          void** out) override;
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD pidl, SHGDNF flags, STRRET* name) override;
    HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD pidl, LPCWSTR name, SHGDNF flags, PITEMID_CHILD* newPidl) override;

    // IQueryInfo
    HRESULT GetInfoTip(DWORD flags, LPWSTR* tip) override;
    HRESULT GetInfoFlags(DWORD* flags) override;

    // The view's paged listing: positions first to last - 1; lastPage and noItems as the enumerator
    // sets them.
    HRESULT EnumObjectsEx(HWND owner, SHCONTF flags, IEnumIDList** out, int first, int last, bool* lastPage,
                          bool* noItems);

    // The view's comparison (null request: this folder, name, ascending).
    static int _CompareIDs(CIVDShellFolder* folder, const VDSortRequest* request, LPCITEMIDLIST a, LPCITEMIDLIST b);
    static int GetInternalSortIndex(int specialIndex);
    // The folder's sign-in: S_OK, or E_ACCESSDENIED (the program is started when nobody is signed in).
    HRESULT _Login();
    bool _InitLoginInfoFromRegistry();
    // Opens the program's own view of a calendar, messages, contacts or notes item (the program's
    // helper does not exist here: the request is logged). 1 when nothing could be done, else 0.
    int ShellNimbraView(LPCITEMIDLIST special);
    static bool IsTargetOK(LPCITEMIDLIST target) { return target != nullptr; }
    // "<documents>/Tansy/<account>/temp": where parsing names of cloud files point.
    static std::u16string GetTempDirectory();
    static bool IsHostInExplorer();
    // Opens the drive's skin package ("VDSkin/VDShellSkin.dui" with "VDShellDefault.skn" beside the
    // module) once per process; the first Initialize runs it on a thread of its own and waits. 0.
    static int InitDUIThread();

    std::u16string GetUserID() const;
    void SetUserID(const std::u16string& id);
    std::u16string GetPassID() const;

    // The folder's own list (relative to the namespace root); none for the junction.
    LPCITEMIDLIST FolderList() const { return m_pidl; }
    // Set once by the creator (BindToObject); the folder takes a copy.
    void SetFolderList(LPCITEMIDLIST list);
    bool IsSignedIn() const { return m_signedIn != 0; }
    // The view's window is gone: the folder gives back its reference on that view (the view holds
    // one on the folder, so keeping both would keep both alive for ever).
    void ForgetView(IShellView* view);

    // Written by the view before a listing: the listing answers from the cache only.
    std::atomic<int> m_cacheOnly{0};
    std::atomic<int> m_bCutPending{0};
    std::atomic<int> m_bDragDrop{1};

    // Drops and pastes (IVDShellFolderDrop.cpp). mode: 1 local files dragged, 2 cloud items dragged,
    // 10 a paste; kind: 1 a file list, 2 "NSEDRAGDROP". The target stays the caller's.
    HRESULT _DoDrop(struct IDataObject* data, int mode, LPCITEMIDLIST target, int kind);
    HRESULT _DoDrop_HDROP(struct tagGlobal* block, int mode, LPCITEMIDLIST target);
    HRESULT _DoDrop_NSEDRAGDROP(struct tagGlobal* block, int mode, LPCITEMIDLIST target);
    // A cloud folder bound to a local sync folder (by its parent's cached listing; no server call).
    static bool IsSyncFolder(CIVDShellFolder* folder, LPCITEMIDLIST item);
    // Lists the folder (a file: its parent) from the server into the caches; the views are told.
    static int GetDisk(LPCITEMIDLIST list);
    // The view the folder made last (null when none or gone); no reference is added.
    IShellView* CurrentView() const { return m_view; }

    // The namespace root list given to the first Initialize (null before it); the caller's copy.
    static LPITEMIDLIST CopyNamespaceRoot();

private:
    static int ShareListModeOf(LPCITEMIDLIST folder);
    static SFGAOF AttributesOf(LPCITEMIDLIST item);

    LPITEMIDLIST m_pidl = nullptr;
    std::atomic<int> m_signedIn{0};
    IShellView* m_view = nullptr;
};

// The upload filter of the drive's drops: UploadFilterSuffix of section SDK of sdkconfig.ini (the
// folder CVDSignIn::SdkConfigDir names), whole entries, case as written.
bool IsForbidSuffix(const std::u16string& name);
