// CLocalPropertyPage: the property frame's "常规" page for local items: name, location, type, size and
// modification time of the items it is given (their paths). Read-only: it is never dirty.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/PropertyPage.h"

#include <string>
#include <vector>

class QWidget;

class CLocalPropertyPage : public CComObject<CLocalPropertyPage, IPropertyPage>
{
public:
    explicit CLocalPropertyPage(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    void FinalRelease() { Deactivate(); }

    HRESULT SetPageSite(IPropertyPageSite*) override { return S_OK; }
    HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) override;
    HRESULT Deactivate() override;
    HRESULT GetPageInfo(PROPPAGEINFO* info) override;
    HRESULT SetObjects(ULONG, IUnknown**) override { return S_OK; }
    HRESULT Show(UINT) override { return S_OK; }
    HRESULT Move(const RECT*) override { return S_OK; }
    HRESULT IsPageDirty() override { return S_FALSE; }
    HRESULT Apply() override { return S_OK; }
    HRESULT Help(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    std::vector<std::string> m_paths;
    QWidget* m_widget = nullptr;
};
