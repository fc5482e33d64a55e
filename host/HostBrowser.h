// CHostBrowser: the IShellBrowser a host window hands to the views it shows. It answers for the window
// while the window lives; the window cuts it loose when it goes (Detach), after which a view that still
// holds it gets E_FAIL.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/ShellView.h"

class CHostWindow;

class CHostBrowser : public CComObject<CHostBrowser, IShellBrowser, IServiceProvider>
{
public:
    explicit CHostBrowser(CHostWindow* window) : m_window(window) {}
    void Detach() { m_window = nullptr; }

    HRESULT GetWindow(HWND* hwnd) override;
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InsertMenusSB(HMENU shared, OLEMENUGROUPWIDTHS* widths) override;
    HRESULT SetMenuSB(HMENU shared, HOLEMENU oleMenu, HWND activeObject) override;
    HRESULT RemoveMenusSB(HMENU shared) override;
    HRESULT SetStatusTextSB(LPCWSTR text) override;
    HRESULT EnableModelessSB(BOOL) override { return S_OK; }
    HRESULT TranslateAcceleratorSB(MSG*, uint16_t) override { return S_FALSE; }
    HRESULT BrowseObject(PCUIDLIST_RELATIVE pidl, UINT flags) override;
    HRESULT GetViewStateStream(DWORD mode, IStream** stream) override;
    HRESULT GetControlWindow(UINT id, HWND* hwnd) override;
    HRESULT SendControlMsg(UINT id, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HRESULT QueryActiveShellView(IShellView** view) override;
    HRESULT OnViewWindowActive(IShellView*) override { return S_OK; }
    HRESULT SetToolbarItems(void*, UINT, UINT) override { return S_OK; }

    HRESULT QueryService(REFGUID service, REFIID riid, void** out) override;

private:
    CHostWindow* m_window;
};
