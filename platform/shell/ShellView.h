// The view side: the window a folder shows its items in (IShellView) and the browser that hosts it
// (IShellBrowser, implemented by the host), with the file dialog's extra browser interface.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/ItemIdList.h"

// Declares the COM interfaces through which a folder's view window and the browser around it talk
// to each other. Control runs both ways: CreateViewWindow hands the view its browser, and the view
// calls back through that pointer for menus, status text, navigation and its state stream. A file
// dialog's browser answers one interface more, and IServiceProvider leads to the browser by a
// service GUID. Callers get from one interface to another by IID, so the GUIDs must stay equal to
// the system's.
struct IStream;
struct tagPropSheetPage;
using HPROPSHEETPAGE = tagPropSheetPage*;
using LPFNADDPROPSHEETPAGE = BOOL (*)(HPROPSHEETPAGE page, LPARAM lParam);

struct IOleWindow : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("00000114-0000-0000-C000-000000000046");
    virtual HRESULT GetWindow(HWND* hwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL enterMode) = 0;

protected:
    // Protected and not virtual: a caller can't delete through the interface pointer and must end
    // its use with Release.
    ~IOleWindow() = default;
};
// A reference to kIid and not a second copy, so the two names can't drift apart.
inline constexpr const IID& IID_IOleWindow = IOleWindow::kIid;

// Declared ahead because CreateViewWindow takes a browser while IShellBrowser itself takes views.
struct IShellBrowser;

// The order of the virtual methods is the vtable layout callers are built against; a method moved
// or inserted here shifts the slots of those after it.
struct IShellView : IOleWindow
{
    using Base = IOleWindow;
    static constexpr IID kIid = MakeGuid("000214E3-0000-0000-C000-000000000046");
    virtual HRESULT TranslateAccelerator(MSG* msg) = 0;
    virtual HRESULT EnableModeless(BOOL enable) = 0;
    virtual HRESULT UIActivate(UINT state) = 0;
    virtual HRESULT Refresh() = 0;
    virtual HRESULT CreateViewWindow(IShellView* previous, const FOLDERSETTINGS* settings, IShellBrowser* browser,
                                     RECT* rect, HWND* hwnd) = 0;
    virtual HRESULT DestroyViewWindow() = 0;
    virtual HRESULT GetCurrentInfo(FOLDERSETTINGS* settings) = 0;
    virtual HRESULT AddPropertySheetPages(DWORD reserved, LPFNADDPROPSHEETPAGE addPage, LPARAM lParam) = 0;
    virtual HRESULT SaveViewState() = 0;
    // flags combines SVSI_ bits. SVSI_EDIT (0x3) contains SVSI_SELECT (0x1), so a test for edit
    // must compare (flags & 0x3) == 0x3; a plain select would pass a test for any common bit.
    virtual HRESULT SelectItem(PCUITEMID_CHILD pidl, UINT flags) = 0;
    virtual HRESULT GetItemObject(UINT item, REFIID riid, void** out) = 0;

protected:
    ~IShellView() = default;
};
inline constexpr const IID& IID_IShellView = IShellView::kIid;

struct IShellBrowser : IOleWindow
{
    using Base = IOleWindow;
    static constexpr IID kIid = MakeGuid("000214E2-0000-0000-C000-000000000046");
    virtual HRESULT InsertMenusSB(HMENU shared, OLEMENUGROUPWIDTHS* widths) = 0;
    virtual HRESULT SetMenuSB(HMENU shared, HOLEMENU oleMenu, HWND activeObject) = 0;
    virtual HRESULT RemoveMenusSB(HMENU shared) = 0;
    virtual HRESULT SetStatusTextSB(LPCWSTR text) = 0;
    virtual HRESULT EnableModelessSB(BOOL enable) = 0;
    virtual HRESULT TranslateAcceleratorSB(MSG* msg, uint16_t id) = 0;
    // Goes to pidl (absolute, or relative to the current folder with SBSP_RELATIVE).
    virtual HRESULT BrowseObject(PCUIDLIST_RELATIVE pidl, UINT flags) = 0;
    // The stream the current view keeps its state in, for reading (STGM_READ) or writing (STGM_WRITE).
    virtual HRESULT GetViewStateStream(DWORD mode, IStream** stream) = 0;
    virtual HRESULT GetControlWindow(UINT id, HWND* hwnd) = 0;
    // id decides what message means, since the controls reuse numbers: SB_SETPARTS and
    // TB_HIDEBUTTON are both WM_USER + 4 = 0x404.
    virtual HRESULT SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
    virtual HRESULT QueryActiveShellView(IShellView** view) = 0;
    virtual HRESULT OnViewWindowActive(IShellView* view) = 0;
    virtual HRESULT SetToolbarItems(void* buttons, UINT count, UINT flags) = 0;

protected:
    ~IShellBrowser() = default;
};
inline constexpr const IID& IID_IShellBrowser = IShellBrowser::kIid;

// Answered by a browser that is a file dialog.
struct ICommDlgBrowser : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("000214F1-0000-0000-C000-000000000046");
    virtual HRESULT OnDefaultCommand(IShellView* view) = 0;
    virtual HRESULT OnStateChange(IShellView* view, ULONG change) = 0;
    virtual HRESULT IncludeObject(IShellView* view, PCUITEMID_CHILD pidl) = 0;

protected:
    ~ICommDlgBrowser() = default;
};
inline constexpr const IID& IID_ICommDlgBrowser = ICommDlgBrowser::kIid;

struct IServiceProvider : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("6D5140C1-7436-11CE-8034-00AA006009FA");
    virtual HRESULT QueryService(REFGUID service, REFIID riid, void** out) = 0;

protected:
    ~IServiceProvider() = default;
};
inline constexpr const IID& IID_IServiceProvider = IServiceProvider::kIid;

// The browser that holds a view, asked through IServiceProvider.
inline constexpr GUID SID_STopLevelBrowser = MakeGuid("4C96BE40-915C-11CF-99D3-00AA004AE837");
// The same GUID as IShellBrowser::kIid, here used as the service argument of QueryService; the
// interface wanted goes separately in riid.
inline constexpr GUID SID_SShellBrowser = MakeGuid("000214E2-0000-0000-C000-000000000046");
