/*
 * Answers a shell view's calls on its browser by forwarding them to the host window: status text,
 * navigation, state streams and the window's own widgets. m_window is a plain pointer without
 * ownership, so the methods that use it test it first; after Detach it is null while views may
 * still hold references to this object. Requests the host has no use for, such as menu merging,
 * succeed without effect while the window lives.
 */
#include "HostBrowser.h"

#include "HostWindow.h"

#include "platform/shell/ShellMenu.h"
#include "platform/shellqt/WidgetHandle.h"

#include <QStatusBar>

HRESULT CHostBrowser::GetWindow(HWND* hwnd)
{
    if (!hwnd)
        return E_POINTER;
    *hwnd = m_window ? HwndOf(m_window->ViewArea()) : nullptr;
    return m_window ? S_OK : E_FAIL;
}

HRESULT CHostBrowser::InsertMenusSB(HMENU shared, OLEMENUGROUPWIDTHS* widths)
{
    if (!m_window)
        return E_FAIL;
    if (!shared)
        return E_INVALIDARG;
    // The host adds no menus of its own to the shared menu: every group is the view's.
    if (widths)
        for (LONG& width : widths->width)
            width = 0;
    return S_OK;
}

HRESULT CHostBrowser::SetMenuSB(HMENU, HOLEMENU, HWND)
{
    return m_window ? S_OK : E_FAIL;
}

HRESULT CHostBrowser::RemoveMenusSB(HMENU)
{
    return m_window ? S_OK : E_FAIL;
}

HRESULT CHostBrowser::SetStatusTextSB(LPCWSTR text)
{
    if (!m_window)
        return E_FAIL;
    m_window->SetStatusText(text ? QString::fromUtf16(text) : QString());
    return S_OK;
}

HRESULT CHostBrowser::BrowseObject(PCUIDLIST_RELATIVE pidl, UINT flags)
{
    return m_window ? m_window->BrowseFromView(pidl, flags) : E_FAIL;
}

HRESULT CHostBrowser::GetViewStateStream(DWORD mode, IStream** stream)
{
    if (!stream)
        return E_POINTER;
    *stream = nullptr;
    return m_window ? m_window->ViewStateStream(mode, stream) : E_FAIL;
}

HRESULT CHostBrowser::GetControlWindow(UINT id, HWND* hwnd)
{
    if (!hwnd)
        return E_POINTER;
    *hwnd = nullptr;
    if (!m_window)
        return E_FAIL;
    if (id == FCW_STATUS)
        *hwnd = HwndOf(m_window->StatusWidget());
    else if (id == FCW_TREE)
        *hwnd = HwndOf(m_window->TreeWidget());
    return *hwnd ? S_OK : E_NOTIMPL;
}

HRESULT CHostBrowser::SendControlMsg(UINT id, UINT message, WPARAM /*wParam*/, LPARAM lParam, LRESULT* result)
{
    if (result)
        *result = 0;
    if (!m_window)
        return E_FAIL;
    // A view may set the status text by message instead of through SetStatusTextSB; lParam then
    // points to UTF-16 text. Other messages are accepted with result 0.
    if (id == FCW_STATUS && message == SB_SETTEXTW) {
        const auto* text = reinterpret_cast<const char16_t*>(lParam);
        m_window->SetStatusText(text ? QString::fromUtf16(text) : QString());
        if (result)
            *result = 1;
        return S_OK;
    }
    return S_OK;
}

HRESULT CHostBrowser::QueryActiveShellView(IShellView** view)
{
    if (!view)
        return E_POINTER;
    *view = m_window ? m_window->ActiveView() : nullptr;
    // The pointer so far is only borrowed from the window, so a reference is added for the caller
    // before it is returned.
    if (!*view)
        return E_FAIL;
    (*view)->AddRef();
    return S_OK;
}

HRESULT CHostBrowser::QueryService(REFGUID service, REFIID riid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Both services lead to this same object; whether the requested interface exists is then
    // QueryInterface's answer.
    if (service == SID_STopLevelBrowser || service == SID_SShellBrowser)
        return QueryInterface(riid, out);
    return E_NOINTERFACE;
}
