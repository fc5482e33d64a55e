// CIVDShellView2: the local sync disk's view in the host ("Brindle本地同步盘"). The user's sync folders as
// a large-icon list with each folder's sync-state overlay (ShellImageLists2), Open, Open in a new
// window, a desktop shortcut and Refresh in the context menu and in the view's File menu, an About entry
// in its Help menu, and the disk's name as the status text. It rereads on Refresh and when the host
// hands it WM_SETTINGCHANGE (the program's kSettingChange on the host window's endpoint; the view opens
// no endpoint of its own). While at least one view exists the module holds "EVENT_SYNVD_OPEN", so the
// program keeps the state file current; each view's monitor asks every host window to reread once the
// program's state-file lock is gone (SyncDiskMonitor.h).
//
// What the view needs of the sync-disk folder (its item lists, the shortcut, opening a real folder)
// comes through SyncDiskViewServices, set by the folder's side.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/ShellView.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CSyncDiskMonitor;
class CSyncDiskViewWidget;
class QListWidget;
class QMenu;
class QPoint;

// The view's command ids.
constexpr UINT kSyncViewOpen = 1795;
constexpr UINT kSyncViewOpenNew = 1799;
constexpr UINT kSyncViewShortcut = 1797;
constexpr UINT kSyncViewRefresh = 710;
constexpr UINT kSyncViewAbout = 1794;

struct SyncDiskViewItem
{
    std::u16string name;
    std::u16string fullPath;
    int type = 0; // 1 sync folder
};

struct SyncDiskViewServices
{
    // The folder's items in the folder's order (sync folders first, then by path).
    std::function<std::vector<SyncDiskViewItem>(IShellFolder* folder)> list;
    // Writes a desktop shortcut named name opening target; false when it cannot.
    std::function<bool(const std::u16string& name, const std::u16string& target)> createQuickLink;
    // Opens a real folder in the browser's window or in a new one.
    std::function<void(IShellBrowser* browser, const std::u16string& path, bool newWindow)> openDir;
};

// Each answers the services set before; missing members keep their defaults (no items, no shortcut,
// a new host window for both kinds of opening).
SyncDiskViewServices VDSetSyncDiskViewServices(SyncDiskViewServices services);

// Hands the view's maker and the services to the sync-disk folder where the module has one (start-up).
void RegisterSyncDiskView();

// Makes a view for the folder (the sync-disk folder's CreateViewObject).
HRESULT CreateSyncDiskView(IShellFolder* folder, LPCITEMIDLIST folderList, IShellView** out);

// The shortcut name of a folder path: its last component, whole (dots included).
std::u16string SyncDiskShortcutName(const std::u16string& fullPath);

class CIVDShellView2 : public CComObject<CIVDShellView2, IShellView>
{
public:
    CIVDShellView2();
    ~CIVDShellView2();
    void FinalRelease();

    HRESULT _Init(IShellFolder* folder, LPCITEMIDLIST folderList);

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
    HRESULT GetItemObject(UINT, REFIID, void**) override { return E_NOINTERFACE; }

    // What the window's messages and menus run.
    void OnCommand(UINT id);
    void ShowPopMenu(const QPoint& globalPos);
    void EnableMenuBtn();
    void OnSettingChange() { Refresh(); }
    // The folder's drop target, for a drag over the list.
    HRESULT MakeDropTarget(struct IDropTarget** target);
    QListWidget* List() const { return m_list; }
    QMenu* PopupMenu() const { return m_popup; }
    HMENU Menu() const { return m_hMenu; }
    CSyncDiskMonitor* Monitor() const { return m_monitor.get(); }
    // The module holds "EVENT_SYNVD_OPEN" while this many views have windows.
    static int OpenViews();

private:
    void FillListView();
    void ViewActivate(UINT state);
    void ViewDeactivate();
    std::vector<SyncDiskViewItem> Selected() const;
    void OpenDir(const std::u16string& path, bool newWindow);

    IShellFolder* m_folder = nullptr;
    LPITEMIDLIST m_pidlRoot = nullptr;
    IShellBrowser* m_browser = nullptr;
    FOLDERSETTINGS m_settings{FVM_ICON, 0};
    UINT m_state = SVUIA_DEACTIVATE;
    // The host may delete its view area (and with it this window) first.
    QPointer<QWidget> m_window;
    QListWidget* m_list = nullptr;
    QMenu* m_popup = nullptr;
    HMENU m_hMenu = nullptr;
    bool m_counted = false;
    std::unique_ptr<CSyncDiskMonitor> m_monitor;
    std::vector<SyncDiskViewItem> m_items;
};
