// The property frame: a dialog of tabs, one per property page (IPropertyPage), with the buttons "确定",
// "取消", "应用(&A)" and "帮助". Each page is given the frame's site, the objects it shows and a tab to
// make its window in (Activate); "确定" applies every page that says it is dirty and closes, "应用(&A)"
// (enabled while a page reports a change through its site) applies and stays, "取消" closes. On
// closing each page is deactivated and let go. OleCreatePropertyFrame makes the pages from their class
// ids and shows the frame modally, as the system's call does.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/shell/PropertyPage.h"

#include <QDialog>

#include <vector>

class QPushButton;
class QTabWidget;
class CPropertyPageSite;

class CPropertyFrame : public QDialog
{
public:
    CPropertyFrame(QWidget* parent, const QString& caption, std::vector<IUnknown*> objects);
    ~CPropertyFrame() override;

    // Shows the page in a tab of its own; false when the page refuses the objects or its window.
    bool AddPage(IPropertyPage* page);
    // Takes the pages a property-sheet extension handed over (and destroys the handles).
    void AddPages(const std::vector<HPROPSHEETPAGE>& pages);
    int PageCount() const { return static_cast<int>(m_pages.size()); }

    // From the site: a page changed.
    void OnPageStatus(DWORD flags);
    // Applies the dirty pages; false when one refused.
    bool ApplyAll();

    void accept() override;
    void done(int result) override;

private:
    void ReleasePages();

    QTabWidget* m_tabs;
    QPushButton* m_apply;
    CPropertyPageSite* m_site = nullptr;
    std::vector<CComPtr<IUnknown>> m_objects;
    std::vector<CComPtr<IPropertyPage>> m_pages;
};

// The system's call: a modal frame over owner with the pages of the given classes for the objects; the
// caption names the objects (the first page's title when empty). S_OK once the frame is closed.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCWSTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID locale, DWORD reserved, void* reserved2);
