/*
 * Shows COM property pages as the tabs of a modal Qt dialog and lets them write their changes to
 * the objects. OleCreatePropertyFrame creates the pages and adds each with AddPage, which gives it
 * the shared site, the objects and a tab widget as its parent window. A page reports a change
 * through the site, which enables the apply button; ApplyAll then asks the dirty pages to write.
 * Closing runs done, which hides the dialog and takes the pages apart in ReleasePages.
 */
#include "PropertyFrame.h"

#include "WidgetHandle.h"

#include "platform/com/ComApi.h"
#include "platform/com/ComObject.h"
#include "platform/com/TaskMem.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// A page can keep its reference to the site after the frame is gone; m_frame is therefore a plain
// pointer that Detach clears, and a late OnStatusChange then does nothing.
class CPropertyPageSite : public CComObject<CPropertyPageSite, IPropertyPageSite>
{
public:
    explicit CPropertyPageSite(CPropertyFrame* frame) : m_frame(frame) {}
    void Detach() { m_frame = nullptr; }

    HRESULT OnStatusChange(DWORD flags) override
    {
        if (m_frame)
            m_frame->OnPageStatus(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(DWORD* locale) override
    {
        if (!locale)
            return E_POINTER;
        *locale = 0x0804; // zh-CN, the interface's language
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) override
    {
        if (container)
            *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) override { return S_FALSE; }

private:
    CPropertyFrame* m_frame;
};

CPropertyFrame::CPropertyFrame(QWidget* parent, const QString& caption, std::vector<IUnknown*> objects)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("propertyFrame"));
    setWindowTitle(caption);
    for (IUnknown* object : objects)
        m_objects.emplace_back(object);
    // The frame owns one reference, given back in the destructor, and the site has to exist before
    // AddPage passes it to a page.
    CreateComObjectRaw(&m_site, this);

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pages"));
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    auto* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(QStringLiteral("应用(&A)"), QDialogButtonBox::ApplyRole);
    auto* help = buttons->addButton(QStringLiteral("帮助"), QDialogButtonBox::HelpRole);
    ok->setObjectName(QStringLiteral("ok"));
    cancel->setObjectName(QStringLiteral("cancel"));
    m_apply->setObjectName(QStringLiteral("apply"));
    help->setObjectName(QStringLiteral("help"));
    help->setEnabled(false);
    m_apply->setEnabled(false);
    // accept is virtual, so this runs the override, which applies the pages before closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        if (ApplyAll())
            m_apply->setEnabled(false);
    });
    layout->addWidget(buttons);
}

CPropertyFrame::~CPropertyFrame()
{
    ReleasePages();
    if (m_site) {
        m_site->Detach();
        m_site->Release();
    }
}

// The page joins m_pages only after Activate succeeds, so PageCount counts pages that have a tab
// and ReleasePages meets no half-added one.
bool CPropertyFrame::AddPage(IPropertyPage* page)
{
    if (!page || FAILED(page->SetPageSite(m_site)))
        return false;
    std::vector<IUnknown*> objects;
    for (const CComPtr<IUnknown>& object : m_objects)
        objects.push_back(object.Get());
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (FAILED(page->SetObjects(static_cast<ULONG>(objects.size()), objects.empty() ? nullptr : objects.data())) ||
        FAILED(page->GetPageInfo(&info))) {
        page->SetPageSite(nullptr);
        return false;
    }
    const QString title = info.pszTitle ? QString::fromStdU16String(info.pszTitle) : QString();
    // GetPageInfo hands over strings from the task allocator, so they are freed here, after title
    // has its own copy; null ones are allowed.
    for (LPWSTR text : {info.pszTitle, info.pszDocString, info.pszHelpFile})
        CoTaskMemFree(text);
    auto* tab = new QWidget(m_tabs);
    if (info.size.cx > 0 && info.size.cy > 0)
        tab->setMinimumSize(info.size.cx, info.size.cy);
    const int index = m_tabs->addTab(tab, title);
    RECT rect{0, 0, info.size.cx, info.size.cy};
    if (FAILED(page->Activate(HwndOf(tab), &rect, 1))) {
        // removeTab leaves the widget alive, so it is deleted separately.
        m_tabs->removeTab(index);
        delete tab;
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        return false;
    }
    page->Show(1 /* SW_SHOWNORMAL */);
    // The page's window fills its tab.
    auto* fill = new QVBoxLayout(tab);
    fill->setContentsMargins(8, 8, 8, 8);
    // Direct children only: widgets deeper down are left to the page's own layout.
    for (QWidget* child : tab->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        fill->addWidget(child);
    m_pages.emplace_back(page);
    if (windowTitle().isEmpty())
        setWindowTitle(title);
    return true;
}

void CPropertyFrame::AddPages(const std::vector<HPROPSHEETPAGE>& pages)
{
    for (HPROPSHEETPAGE handle : pages) {
        if (handle)
            AddPage(handle->page);
        DestroyPropertySheetPage(handle);
    }
}

void CPropertyFrame::OnPageStatus(DWORD flags)
{
    if (flags & PROPPAGESTATUS_DIRTY)
        m_apply->setEnabled(true);
}

// Stops at the first refusal without undoing earlier pages: with three dirty pages and the second
// refusing, the first stays applied and the third is not asked. IsPageDirty answers S_FALSE for a
// clean page, which is a success code, so the test compares with S_OK.
bool CPropertyFrame::ApplyAll()
{
    for (const CComPtr<IPropertyPage>& page : m_pages)
        if (page->IsPageDirty() == S_OK && FAILED(page->Apply()))
            return false;
    return true;
}

void CPropertyFrame::accept()
{
    if (ApplyAll())
        QDialog::accept();
}

// Both accept and reject end here, so either way of closing releases the pages, after the dialog
// is hidden.
void CPropertyFrame::done(int result)
{
    QDialog::done(result);
    ReleasePages();
}

void CPropertyFrame::ReleasePages()
{
    // The pages' windows go before the tabs holding them.
    std::vector<CComPtr<IPropertyPage>> pages;
    // m_pages is emptied first, so a nested or later call, such as the destructor's after done,
    // finds nothing to release twice.
    pages.swap(m_pages);
    for (const CComPtr<IPropertyPage>& page : pages) {
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }
}

HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCWSTR caption, ULONG objectCount, IUnknown** objects,
                               ULONG pageCount, const CLSID* pages, LCID, DWORD, void*)
{
    if ((objectCount && !objects) || (pageCount && !pages))
        return E_INVALIDARG;
    std::vector<IUnknown*> list(objects, objects + objectCount);
    CPropertyFrame frame(WidgetOf(owner), caption ? QString::fromStdU16String(caption) : QString(), list);
    for (ULONG i = 0; i < pageCount; ++i) {
        CComPtr<IPropertyPage> page;
        // A class that cannot be created, or whose page refuses, is left out; the frame still
        // opens if another page was added.
        if (SUCCEEDED(CoCreateInstance(pages[i], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage, page.PutVoid())) && page)
            frame.AddPage(page.Get());
    }
    if (frame.PageCount() == 0)
        return E_FAIL;
    if (owner)
        frame.move(WidgetOf(owner)->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y))));
    frame.exec();
    return S_OK;
}
