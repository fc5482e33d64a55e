// Property pages shown in the host's property frame (OleCreatePropertyFrame): the page and the frame's
// site it talks back to.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/shell/ShellTypes.h"
#include "platform/shell/ShellView.h"

struct PROPPAGEINFO
{
    ULONG cb;
    LPWSTR pszTitle; // from the task allocator; the frame frees it
    SIZE size;
    LPWSTR pszDocString;
    LPWSTR pszHelpFile;
    DWORD dwHelpContext;
};

constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;

struct IPropertyPageSite : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("B196B28C-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
    virtual HRESULT GetLocaleID(DWORD* locale) = 0;
    virtual HRESULT GetPageContainer(IUnknown** container) = 0;
    virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

protected:
    ~IPropertyPageSite() = default;
};
inline constexpr const IID& IID_IPropertyPageSite = IPropertyPageSite::kIid;

struct IPropertyPage : IUnknown
{
    using Base = IUnknown;
    static constexpr IID kIid = MakeGuid("B196B28D-BAB4-101A-B69C-00AA00341D07");
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    virtual HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) = 0;
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(const RECT* rect) = 0;
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCWSTR helpDir) = 0;
    virtual HRESULT TranslateAccelerator(MSG* msg) = 0;

protected:
    ~IPropertyPage() = default;
};
inline constexpr const IID& IID_IPropertyPage = IPropertyPage::kIid;

using LCID = DWORD;

// A page handed to a property frame by a property-sheet extension (IShellPropSheetExt::AddPages): a page
// object of the kind above. The handle holds a reference; the frame that takes it destroys it.
struct tagPropSheetPage
{
    IPropertyPage* page;
};
HPROPSHEETPAGE CreatePropertySheetPage(IPropertyPage* page);
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE handle);
