// CIVDShellView: the cloud drive's view (IShellView), one per host window that shows a cloud folder.
// It owns a view window ("VDViewClass", with an endpoint of that class through which the program and
// the caches reach it), a list window (CVDListView) with its loading bar, and, where the host shows
// one, a docked side bar. A worker of its own (the view-list thread) asks the folder for the children
// page by page; every page is inserted on the GUI thread, which alone touches the widgets.
//
// The view's windows are Qt widgets: their messages are Qt events (CWindowMessage), and what the
// windows' procedures did is done by one event filter (CVDViewEvents) on the view window, the list
// and the host's browser window.
#pragma once

#include "ShellImageLists.h"
#include "VDListView.h"
#include "VDLoadingBar.h"
#include "VDPidlMgr.h"

#include "Public/inc/Untils/CopyDataCodes.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/core/Event.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellView.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <memory>
#include <string>

class CIVDShellFolder;
class CVDViewEvents;
struct tagContentInfo;
struct tagGetDiskRet;

// Orders content records by a column (0 name, byte order; 1 size; 2 update time, as numbers);
// order 1 ascending, anything else descending. Other columns leave the records unordered.
struct CcompareName
{
    int order = 1;
    uint16_t column = 0;
    bool operator()(const tagContentInfo& a, const tagContentInfo& b) const;
};
class CWndEndpoint;
struct VDPageRange;
struct VDSyncStateRecord;
struct VDMenuEntry;
namespace plat {
struct CopyData;
}

class CIVDShellView : public CComObject<CIVDShellView, IShellView>
{
public:
    CIVDShellView();
    ~CIVDShellView() override;

    HRESULT FinalConstruct();
    void FinalRelease();
    // Binds the view to its folder and the folder's list (null: the cloud root).
    HRESULT _Init(CIVDShellFolder* folder, LPCITEMIDLIST list);
    // The folder's view maker (set once the module starts).
    static HRESULT Make(CIVDShellFolder* folder, LPCITEMIDLIST list, IShellView** out);
    // Sets the folder's view maker, the caches' receivers and the thumbnail map's lock.
    static void Install();

    // IOleWindow, IShellView
    HRESULT GetWindow(HWND* hwnd) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }
    HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
    HRESULT UIActivate(UINT state) override;
    HRESULT Refresh() override;
    HRESULT CreateViewWindow(IShellView* previous, const FOLDERSETTINGS* settings, IShellBrowser* browser, RECT* rect,
                             HWND* hwnd) override;
    HRESULT DestroyViewWindow() override;
    HRESULT GetCurrentInfo(FOLDERSETTINGS* settings) override;
    HRESULT AddPropertySheetPages(DWORD, LPFNADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }
    HRESULT SaveViewState() override;
    HRESULT SelectItem(PCUITEMID_CHILD, UINT) override { return E_NOTIMPL; }
    HRESULT GetItemObject(UINT item, REFIID riid, void** out) override;

    // Services of the other view operations.
    // The selected rows in list order: copies of their lists (absolute: joined to the folder's list).
    // The first node always exists; its list is null when nothing is selected. Free with DeleteList.
    PidlListNode* _GetSelectItem(bool absolute);
    int SetCurItemSelected(bool select, int row);
    DWORD GetViewStyle() const;
    void ShowLoadingBar();
    void HideLoadingBar();
    void DeleteCtrlItem();
    bool GetChngeExist() const { return m_bChngeExist; }
    void SetChngeExist(bool exist) { m_bChngeExist = exist; }
    void SetCanDestroyView(bool can) { m_bCanDestroyView = can; }
    void QuitViewListThread();
    int OnSize(int width, int height);
    int OnItemChanged(int row, bool wasSelected, bool selected);
    void UpdateViewList();
    void _DestoryMyImageList();
    void SetTbClearFlag();
    void ResetTbClrearFlagEx(int first, int end, bool* done);
    int _InitListView();
    int _InitShareView();
    // Changes the list style of every view of the process; false when the first view already had it.
    bool ModifyStyle(DWORD remove, DWORD add);
    // One request of the program or the caches (a copy-data message), on the GUI thread. 1 for none.
    int ShellServerProc(const plat::CopyData* request);
    // Asks for one fill (cacheOnly: from the caches only).
    void PostUpdateMainWnd(bool cacheOnly);
    // One page handed to the GUI thread: inserts its rows. Releases the page.
    HRESULT DrawViewList(IEnumIDList* page, const VDPageRange* range);
    // Order and names.
    // A header click (button 0 the left one) on a column; the same column again turns the order round.
    int OnHeaderClick(int button, int column);
    // The Arrange menu: keys 0 name, 1 size, 2 time; others ignored.
    void SortByMenu(UINT key);
    // The width a header drag may leave a column (at least 80).
    static int OnHeaderDraging(int width);
    // 1 when the label edit of the row is refused, else 0 (the edit opens).
    int OnBeginLabelEdit(int row);
    // A label edit the view allowed is open.
    bool EditingLabel() const { return m_bEditingLabel && m_hwndList && m_hwndList->IsEditingLabel(); }
    // A typed name without leading and trailing dots and blanks.
    static void FormatFolderName(std::u16string& name);
    // A name a folder may carry: 1 to 259 characters, none of ? : * " \ | / < > &.
    static bool IsValidFolderName(const char16_t* name);
    // False when a row other than item's shows exactly this name.
    bool IsSameName(LPCITEMIDLIST item, const std::u16string& name) const;
    // The first of base, base (2), base (3), ... that no folder of the listing carries.
    static void GenerateNosameName(const tagGetDiskRet& listing, const std::u16string& base, std::u16string& name);
    int SortColumn() const { return m_nSortColumn; }
    int SortDirection() const { return m_nSortDirection; }

    // Drawing (the rows themselves: CVDItemDelegate).
    // A bound sync folder's overlay state from its state and the sync folder's (2 in step, else syncing).
    static int SyncOverlayState(int state, int syncState);
    // A folder or special folder bound to a local sync folder.
    bool IsBoundSyncFolder(LPCITEMIDLIST item) const;
    // The sync folder the program names (a cloud path with user ids) is this candidate: the same, or
    // the candidate as whole "/"-separated parts of it.
    static bool SyncIdNames(const std::string& syncDirId, const std::string& candidate);
    // Moves the first matching row's overlay to in step (state 2) or syncing; its row, -1 for none.
    int DrawSyncDirStateOverlayIcon(const std::string& syncDirId, int state);
    // Draws the item's state picture on its row at once; its row, -1 for none.
    int DrawOverlayIcon(LPCITEMIDLIST item);

    // Menus. The popup of a menu family (0 cloud folders, 4 local sync folders, 5 received shares) for
    // a selection kind; none when the family needs a selected item and has none.
    std::optional<std::vector<VDMenuEntry>> AddMenu(int family, int kind);
    // Appends the Edit entries (mode 3 only); copy is grey for an odd kind (nothing selected).
    static void MergeMenu(std::vector<VDMenuEntry>& menu, int mode, int kind);

    // Activation: the shared menu (the Edit entries with focus) and the hidden toolbar button.
    int _ViewActivate(UINT state);
    HRESULT _ViewDeactivate();
    // 1 nothing selected, 2 one folder, 4 one file, 0 one other item, 8 several.
    int SelectionKind() const;
    int OnSetFocus();
    int OnKillFocus();
    UINT ActivationState() const { return m_uState; }
    HMENU SharedMenu() const { return m_hMenu; }

    // Requests of the program.
    // The share state after a share mark (1 shared with contacts, 2 shared by link, 0 share ended).
    static int ShareOverlayState(int state, int mark);
    // A sync report "code;count;file;id;id...": false (nothing to take) with fewer than three fields.
    static bool ParseSyncReport(const std::u16string& report, VDSyncStateRecord& record,
                                std::vector<std::u16string>& syncing);
    // The selection the save-to-disk answer (code 16) copies; replaces and frees the previous one.
    static void SetPendingSaveSelection(PidlListNode* selection);
    // Every known sync folder in step (2) but the listed ones, syncing (1); the states after it.
    static std::map<std::u16string, int> ReportSyncDirStates(const std::vector<std::u16string>& syncing);
    bool RefreshDeferred() const { return m_bRefreshDeferred; }

    // The signed-in account has received shares it has not read yet (asks the service; blocks).
    static bool IsAnySharedToYou();
    // The local sync folders' paths (the program's "SyncDirPath", ";"-separated), non-empty ones in order.
    static void GetSyncDirPath(std::vector<std::string>& paths);

    // The view-wide receivers and maps (VDViewRegistry.cpp).
    // A listing of the catalog changed the caches: code 17 to this process's views (posted).
    static void OnVDCacheNotify(const std::string& catalogId);
    // A further page of the catalog is in the caches: code 410 to every view window (sent).
    static void OnVDPageCacheNotify(const std::string& catalogId);
    // The update time of the content whose thumbnail was downloaded last; nothing for an empty text.
    static void InsertBreviaryMap(const std::string& id, const std::string& updateTime);
    static std::string BreviaryTime(const std::string& id);
    // Queues a folder for a full thumbnail refresh / takes the oldest (the caller owns it); null and the
    // view's m_bTbImgUpdating cleared when none waits.
    static void PostUpdateTbImg(LPITEMIDLIST folder);
    static LPITEMIDLIST GetPidlList(CIVDShellView* view);
    // The sync folders' states (1 syncing, 2 done) by cloud id; 0 for none.
    static void SetSyncDirState(const std::u16string& id, int state);
    static int SyncDirState(const std::u16string& id);
    // Hands a request to every view of this process as a posted message (1125) with its own copy.
    static int PostCopyData2VD(const plat::CopyData& request);

    // For the registries, the window's events and tests.
    LPCITEMIDLIST FolderList() const { return m_pidlFolder; }
    CIVDShellFolder* Folder() const { return m_pFolder; }
    QWidget* ViewWindow() const { return m_hWnd; }
    CVDListView* ListWindow() const { return m_hwndList; }
    CVDLoadingBar* LoadingBar() const { return m_hwndLoadingBar; }
    QWidget* SideBar() const { return m_pSideBar; }
    IShellBrowser* Browser() const { return m_pShellBrowser; }
    bool ShareView() const { return m_bShareView; }
    int RefreshKind() const { return m_nRefreshKind; }
    int FillCount() const { return m_nFillCount; }
    bool LoadingBarWanted() const { return m_bShowLoadingBar; }
    bool ListThreadRunning() const { return m_bViewListThread; }
    // No fill runs and none is asked for; the pages the fills asked the folder for.
    bool ListIdle() const { return !m_bFillPending && !m_bFilling; }
    int PagesAsked() const { return m_nPagesAsked; }
    ShellImageLists& ImageLists() { return m_ImageLists; }
    // The side bar docks (WM_VD_VIEW_ATTACH_SIDEBAR).
    void AttachSideBar(QWidget* sideBar);
    void OnRefresh() { Refresh(); }
    // A command of the view window (menus, accelerators): the drive's menu operator on the folder.
    void OnCommand(UINT id);
    // A command of the host's menu bar: the operator without a folder; the program's own windows for
    // 1284 (updates), 1285 (settings) and 1286 (about); 1314 refreshes the shown folder.
    void OnSelectMenuBar(UINT id);
    // The refresh command (1314) on one folder list; true when it was carried out.
    bool RefreshCatolog(LPCITEMIDLIST folder);
    // A local folder the user chooses (UTF-8); empty when cancelled.
    std::string GetPath();
    // The list's click styles from the desktop's setting: one click opens items, or two.
    void _UpdateShellSettings();
    // The side bar asks for the program's view of a special folder (1 messages, 2 contacts,
    // 3 calendar, 4 notes) and the request is recorded; false for any other number.
    bool OpenProgramView(WPARAM which);

    std::atomic<bool> m_bTbImgUpdating{false};

private:
    friend class CVDViewEvents;

    // Where the view-list thread waits for the GUI thread: a call is done, or the view quits.
    struct SendChannel
    {
        std::mutex lock;
        std::condition_variable cv;
    };
    static void CreateViewListThread(CComPtr<CIVDShellView> view, std::shared_ptr<plat::Event> wake,
                                     std::shared_ptr<plat::Event> ended);
    void _FillListViewEx();
    // Runs work on the GUI thread (as a sent message to the list) and waits until it ran, the list is
    // gone or the view quits. False when it did not run.
    bool SendToList(unsigned message, IEnumIDList* page, VDPageRange* range);
    bool RunOnGui(std::function<void()> work);
    bool _CreateListView();
    void OnCreate();
    void InsertColumns(const int (&strings)[4], const int (&widths)[4], int count);
    std::string SettingsFile() const;
    void MarkThumbnails(void (*mark)(const std::u16string&, const std::u16string&), int first, int end, bool* done);
    // The owner the view's listings name (any thread): the view itself, never a widget.
    HWND OwnerHandle() const { return reinterpret_cast<HWND>(const_cast<CIVDShellView*>(this)); }
    bool BrowseToSyncFolder(IShellBrowser* browser);
    void SortBy(int key);
    void ReList();
    void ShowToolbarButton(bool show);
    void ChangeShareOverlay(const std::string& payload, int mark);
    void ApplySyncReport(const std::string& payload);
    int SaveToDisk(const std::string& payload);
    void WatchHeader();

    std::atomic<int> m_nRefreshKind{4};
    std::shared_ptr<SendChannel> m_channel;
    FOLDERSETTINGS m_FolderSettings{};
    QPointer<QWidget> m_hWnd;
    QPointer<CVDListView> m_hwndList;
    QPointer<CVDLoadingBar> m_hwndLoadingBar;
    QPointer<QWidget> m_hwndBrowser;
    QPointer<QWidget> m_pSideBar;
    DWORD m_dwListStyle = 0;
    std::atomic<bool> m_bShareView{false};
    IShellBrowser* m_pShellBrowser = nullptr;
    UINT m_uState = SVUIA_DEACTIVATE;
    HMENU m_hMenu = nullptr;
    ShellImageLists m_ImageLists;
    LPITEMIDLIST m_pidlFolder = nullptr;
    CIVDShellFolder* m_pFolder = nullptr;
    std::atomic<int> m_nSortDirection{0};
    std::atomic<uint16_t> m_nSortColumn{2};
    bool m_bEditingLabel = false;
    bool m_bRefreshDeferred = false;
    std::atomic<bool> m_bCanDestroyView{false};
    bool m_bChngeExist = false;
    std::atomic<bool> m_bQuitViewList{false};
    std::atomic<bool> m_bViewListThread{false};
    std::atomic<bool> m_bKeepOnFill{false};
    std::shared_ptr<plat::Event> m_hViewListEvent;
    std::shared_ptr<plat::Event> m_listThreadEnded;
    std::atomic<bool> m_bOnePage{false};
    // Written and read by the view-list thread only.
    int m_nPageStart = 0;
    int m_nPageEnd = 0;
    std::atomic<bool> m_bShowLoadingBar{true};
    std::atomic<int> m_nFillCount{0};
    std::atomic<bool> m_bFillPending{false};
    std::atomic<bool> m_bFilling{false};
    std::atomic<int> m_nPagesAsked{0};
    bool m_bColumnsSet = false;
    std::unique_ptr<CVDViewEvents> m_events;
    std::unique_ptr<CWndEndpoint> m_endpoint;
};
