// The cloud view object: its state, binding to the folder, the view-state stream, the selection and
// the small services the other view operations call.
#include "IVDShellView.h"

#include "IVDShellFolder.h"
#include "Util.h"
#include "VDImages.h"
#include "VDListView.h"
#include "VDLoadingBar.h"
#include "VDModule.h"
#include "VDSignIn.h"
#include "VDViewMessages.h"
#include "VDViewRegistry.h"
#include "VDViewSeams.h"

#include "Logger/FuncTrace.h"
#include "platform/ini/Profile.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/Stream.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"
#include "skin/WndEndpoint.h"

#include <QAbstractItemView>
#include <QCoreApplication>

#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

constexpr int kSideBarWidth = 240;
constexpr int kCollapsedSideBarWidth = 8;
constexpr int kSideBarTallView = 500;
constexpr char kSection[] = "Lumenfold";
constexpr char kStyleKey[] = "VDViewStyle";

// Writes the lowest byte first whatever the machine's own byte order: 0x0102 becomes 02 01 00 00.
// The caller provides room for four bytes.
void PutLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// An empty result means that the account has no folder, so callers must test for it before they
// read a setting.
std::string CIVDShellView::SettingsFile() const
{
    const std::string folder = CVDSignIn::AccountFolder(CVDSignIn::Instance().Account());
    return folder.empty() ? std::string() : folder + "/NimbraSet.ini";
}

HRESULT CIVDShellView::FinalConstruct()
{
    XLOG_FUNC_TRACE("CIVDShellView::FinalConstruct");
    // The account's mode: 0 (or none) thumbnails, anything else the list with its header.
    const std::string file = SettingsFile();
    const int mode = file.empty() ? 0 : plat::GetProfileInt(kSection, kStyleKey, 0, file);
    // The style is shared through vdview, so the mode is merged into its current bits instead of
    // replacing them. LVS_REPORT and LVS_NOCOLUMNHEADER are switched as a pair: exactly one of
    // them gains its bit and the other loses it.
    DWORD style = vdview::ListStyle();
    if (mode == 0)
        style = (style & ~LVS_REPORT) | LVS_NOCOLUMNHEADER;
    else
        style = (style & ~LVS_NOCOLUMNHEADER) | LVS_REPORT;
    vdview::SetListStyle(style);
    // This copy is what GetViewStyle answers with while there is no list window.
    m_dwListStyle = style;
    m_nSortColumn = 2;
    m_nSortDirection = 0;
    return S_OK;
}

// Call once per view: m_pFolder and m_pidlFolder are overwritten without freeing earlier values.
// The folder is held by a reference and the list by a copy of its own, so the caller keeps
// ownership of both arguments. Without a list, a root item is built from string 109.
HRESULT CIVDShellView::_Init(CIVDShellFolder* folder, LPCITEMIDLIST list)
{
    XLOG_FUNC_TRACE("CIVDShellView::_Init");
    if (!folder) {
        TANSY_LOG(misc::LOG_ERROR, "CIVDShellView::_Init() pFolder==NULL");
        return E_FAIL;
    }
    folder->AddRef();
    m_pFolder = folder;
    if (list) {
        m_pidlFolder = VDPidlMgr::Copy(list);
    } else {
        const std::u16string root = VDModule::LoadString(109);
        m_pidlFolder = VDPidlMgr::Create(VDItemFields{3, root, {}, 4});
    }
    return S_OK;
}

// On success the one reference held here passes to the caller through out; on every failure after
// the pointer check, out stays null.
HRESULT CIVDShellView::Make(CIVDShellFolder* folder, LPCITEMIDLIST list, IShellView** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    CIVDShellView* view = nullptr;
    HRESULT hr = CreateComObjectRaw(&view);
    if (FAILED(hr))
        return hr;
    hr = view->_Init(folder, list);
    if (FAILED(hr)) {
        // The view is reference counted, so it is given up through Release. _Init fails only
        // before it stores the folder, which leaves no folder reference to undo.
        view->Release();
        return hr;
    }
    *out = view;
    return S_OK;
}

void CIVDShellView::FinalRelease()
{
    XLOG_FUNC_TRACE("CIVDShellView::FinalRelease");
    // The window goes first, while the folder and its list still exist for whatever its teardown
    // calls.
    if (m_hWnd)
        DestroyViewWindow();
    if (m_pFolder)
        m_pFolder->Release();
    m_pFolder = nullptr;
    VDPidlMgr::Delete(m_pidlFolder);
    m_pidlFolder = nullptr;
}

HRESULT CIVDShellView::GetWindow(HWND* hwnd)
{
    if (!hwnd)
        return E_POINTER;
    // m_hWnd is a QPointer, so it reads as null both before the window is made and after Qt has
    // destroyed the widget.
    if (!m_hWnd)
        return E_FAIL;
    *hwnd = HwndOf(m_hWnd);
    return S_OK;
}

HRESULT CIVDShellView::GetCurrentInfo(FOLDERSETTINGS* settings)
{
    if (!settings)
        return E_POINTER;
    *settings = m_FolderSettings;
    return S_OK;
}

HRESULT CIVDShellView::SaveViewState()
{
    XLOG_FUNC_TRACE("CIVDShellView::SaveViewState");
    IStream* stream = nullptr;
    if (m_pShellBrowser && SUCCEEDED(m_pShellBrowser->GetViewStateStream(STGM_WRITE, &stream)) && stream) {
        // The state is two little-endian 32-bit numbers, a constant 1 and then the view mode. Mode
        // 4 gives 01 00 00 00 04 00 00 00. A reader of the stream depends on this order and size.
        uint8_t bytes[8];
        PutLe32(bytes, 1);
        PutLe32(bytes + 4, m_FolderSettings.ViewMode);
        ULONG written = 0;
        stream->Write(bytes, sizeof bytes, &written);
        stream->Release();
    }
    return S_OK;
}

HRESULT CIVDShellView::GetItemObject(UINT item, REFIID riid, void** out)
{
    XLOG_FUNC_TRACE("CIVDShellView::GetItemObject");
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const VDDataObjectMaker maker = VDGetViewSeams().dataObject;
    if (riid != IID_IDataObject || !maker)
        return E_FAIL;
    // The data object of what the caller asks for: the selected rows, every row, or the folder itself.
    PidlListNode* selection = nullptr;
    // Only the low four bits name the set of items; the higher bits carry flags such as the view
    // order. 0x80000001 therefore still asks for the selection.
    const UINT what = item & 0xF;
    if (what == SVGIO_SELECTION && m_hwndList) {
        selection = _GetSelectItem(true);
    } else if (what == SVGIO_ALLVIEW && m_hwndList) {
        // The head node exists even for a list without rows; the loop fills it with the first row
        // and appends a new node for each later one.
        selection = new PidlListNode;
        PidlListNode* last = nullptr;
        for (int row = 0; row < m_hwndList->ItemCount(); ++row) {
            PidlListNode* node = last ? new PidlListNode : selection;
            node->pidl = VDPidlMgr::Concatenate(m_pidlFolder, m_hwndList->ItemData(row));
            if (last)
                last->next = node;
            last = node;
        }
    } else {
        // A single node without an item list stands for the folder itself.
        selection = new PidlListNode;
    }
    const HRESULT hr = maker(m_pFolder, this, selection, riid, out);
    // The nodes are freed as soon as the maker returns, so a data object that needs them later
    // must hold its own copies.
    VDPidlMgr::DeleteList(selection);
    return SUCCEEDED(hr) && *out ? S_OK : E_FAIL;
}

PidlListNode* CIVDShellView::_GetSelectItem(bool absolute)
{
    auto* first = new PidlListNode;
    if (!m_hwndList)
        return first;
    PidlListNode* last = nullptr;
    // The search starts after row -1, so row 0 is included, and a negative result ends it.
    for (int row = m_hwndList->GetNextSelected(-1); row >= 0; row = m_hwndList->GetNextSelected(row)) {
        LPCITEMIDLIST data = m_hwndList->ItemData(row);
        if (!data)
            continue;
        // While last is null the head is still unused. Rows without data are skipped before this
        // point, so they leave no empty node in the chain.
        PidlListNode* node = last ? new PidlListNode : first;
        node->pidl = absolute ? VDPidlMgr::Concatenate(m_pidlFolder, data) : VDPidlMgr::Copy(data);
        if (last)
            last->next = node;
        last = node;
    }
    return first;
}

int CIVDShellView::SetCurItemSelected(bool select, int row)
{
    return m_hwndList && m_hwndList->SetItemSelected(row, select) ? 1 : 0;
}

DWORD CIVDShellView::GetViewStyle() const
{
    return m_hwndList ? m_hwndList->Style() : m_dwListStyle;
}

void CIVDShellView::ShowLoadingBar()
{
    if (m_hwndLoadingBar)
        m_hwndLoadingBar->Start();
}

void CIVDShellView::HideLoadingBar()
{
    if (m_hwndLoadingBar)
        m_hwndLoadingBar->Stop();
}

void CIVDShellView::DeleteCtrlItem()
{
    if (m_hwndList)
        m_hwndList->DeleteAllItems();
}

int CIVDShellView::OnSize(int width, int height)
{
    if (!m_hwndList)
        return 0;
    int listWidth = width;
    if (m_pSideBar) {
        // A view lower than the side bar's form keeps the form's own height; it is cut at the bottom.
        m_pSideBar->setMinimumHeight(height >= kSideBarTallView ? 0 : kSideBarTallView);
        // With a width of 1000 and the bar expanded, the bar starts at 760 and the list gets 760.
        // The minimum height is set beforehand because Qt holds setGeometry to it: at a height of
        // 300 the bar is still 500 tall.
        const int barWidth = vdview::SideBarExpanded() ? kSideBarWidth : kCollapsedSideBarWidth;
        m_pSideBar->setGeometry(width - barWidth, 0, barWidth, height);
        listWidth = width - barWidth;
        // When the bar leaves no room, the list takes the full width: 200 - 240 is -40, so the
        // list gets 200.
        if (listWidth <= 0)
            listWidth = width;
    }
    m_hwndList->setGeometry(0, 0, listWidth, height);
    m_hwndList->update();
    return 0;
}

int CIVDShellView::OnItemChanged(int row, bool wasSelected, bool selected)
{
    // Changes that leave the selection state alone, such as a focus move, stop here and notify
    // nobody.
    if (wasSelected == selected || !m_hwndList)
        return 0;
    if (m_pShellBrowser) {
        ICommDlgBrowser* dialog = nullptr;
        if (SUCCEEDED(m_pShellBrowser->QueryInterface(IID_ICommDlgBrowser, reinterpret_cast<void**>(&dialog))) &&
            dialog) {
            dialog->OnStateChange(this, CDBOSC_SELCHANGE);
            dialog->Release();
        }
    }
    if (m_pSideBar) {
        WPARAM one = 0;
        // The side bar is sent 1 only for a single selected row outside the received shares whose
        // special index is not 5, 6, 10 or 11; otherwise it is sent 0.
        if (m_hwndList->SelectedCount() == 1 && !Util::IsInRevShareDir(m_pidlFolder)) {
            const int special = VDPidlMgr::GetSpecialIndex(m_hwndList->ItemData(m_hwndList->GetNextSelected(-1)));
            one = special == 5 || special == 6 || special == 10 || special == 11 ? 0 : 1;
        }
        // Qt takes ownership of a posted event, so it must come from the heap and is not deleted
        // here. Posting also lets this handler return before the side bar reacts.
        QCoreApplication::postEvent(m_pSideBar, new CWindowMessage(WM_VD_SIDEBAR_SELECTION, one, 0));
    }
    (void)row;
    return 0;
}

void CIVDShellView::UpdateViewList()
{
    std::lock_guard lock(vdview::LockA());
    // The new lists are built aside and taken over only once complete. Declared after the lock,
    // this object is also destroyed before the lock is released.
    ShellImageLists fresh;
    if (!CreateImageListsFrame(fresh))
        return; // the lists stay as they were
    m_ImageLists.TakeListsFrom(fresh);
}

void CIVDShellView::_DestoryMyImageList()
{
    std::lock_guard lock(vdview::LockA());
    ShellImageLists none;
    m_ImageLists.TakeListsFrom(none);
}

void CIVDShellView::MarkThumbnails(void (*mark)(const std::u16string&, const std::u16string&), int first, int end, bool* done)
{
    if (!mark || !m_pFolder)
        return;
    // The folder's children as the caches hold them (first and end -1: all of them).
    m_pFolder->m_cacheOnly = 1;
    IEnumIDList* items = nullptr;
    bool empty = true;
    const HRESULT hr = m_pFolder->EnumObjectsEx(OwnerHandle(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &items, first,
                                                end, done, &empty);
    // Reset before the result is checked, so a failed listing does not leave the folder answering
    // from the caches only.
    m_pFolder->m_cacheOnly = 0;
    if (FAILED(hr) || !items)
        return;
    PITEMID_CHILD item = nullptr;
    // Each item handed out belongs to this loop, which frees it after passing its name and id to
    // mark.
    while (items->Next(1, &item, nullptr) == S_OK) {
        mark(VDPidlMgr::NameOf(item), VDPidlMgr::IdOf(item));
        VDPidlMgr::Delete(item);
    }
    items->Release();
}

void CIVDShellView::SetTbClearFlag()
{
    MarkThumbnails(VDGetViewSeams().setClearFlag, -1, -1, nullptr);
}

// Unlike SetTbClearFlag, this can cover just part of the children; the listing reports through
// done, which the caller owns.
void CIVDShellView::ResetTbClrearFlagEx(int first, int end, bool* done)
{
    MarkThumbnails(VDGetViewSeams().resetClearFlag, first, end, done);
}
