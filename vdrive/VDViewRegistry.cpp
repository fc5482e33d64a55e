// The view-wide state of the cloud views and the receivers that turn the caches' events into requests
// to the views.
#include "VDViewRegistry.h"

#include "IVDShellView.h"
#include "PreDownloadTbimg.h"
#include "VDListView.h"
#include "VDSignIn.h"
#include "VDShellFolderSeams.h"
#include "VDViewMessages.h"
#include "VDViewSeams.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/endpoint/CopyData.h"
#include "platform/shellqt/WindowMessage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <map>
#include <mutex>

namespace {

struct ViewEntry
{
    QWidget* viewWindow = nullptr;
    CIVDShellView* view = nullptr;
};

// Lock A: the views by list window and the sync folders' states.
std::mutex g_lockA;
std::map<CVDListView*, ViewEntry> g_viewByListWnd;
std::map<std::u16string, int> g_syncDirStates;
// Lock B: folders waiting for a full thumbnail refresh.
std::mutex g_lockB;
std::deque<LPITEMIDLIST> g_tbImgQueue;
// Lock C: list windows waiting for a side bar.
std::mutex g_lockC;
std::deque<QPointer<CVDListView>> g_sideBarQueue;
// Lock D: content id -> update time of the thumbnail downloaded last (the pre-download reads it too).
std::mutex g_lockD;
PreDownloadTbimg::BreviaryMap g_breviaryTimes;

std::atomic<DWORD> g_listStyle{kVDInitialListStyle};
std::atomic<CIVDShellView*> g_pFileDialogView{nullptr};

std::mutex g_seamLock;
VDViewSeams g_seams;

// The side bars are made on the GUI thread, where every widget lives; each waiting list gets its side
// bar as a hidden child (so it goes with a list that goes first) and docks it when
// WM_VD_VIEW_ATTACH_SIDEBAR arrives.
void WorkOffSideBarQueue()
{
    const VDSideBarMaker maker = VDGetViewSeams().sideBar;
    std::lock_guard lock(g_lockC);
    while (!g_sideBarQueue.empty()) {
        QPointer<CVDListView> list = g_sideBarQueue.front();
        g_sideBarQueue.pop_front();
        if (!list || !maker)
            continue;
        QWidget* sideBar = maker(list);
        if (!sideBar)
            continue;
        sideBar->hide();
        sideBar->setParent(list);
        QCoreApplication::postEvent(list, new CWindowMessage(WM_VD_VIEW_ATTACH_SIDEBAR,
                                                             reinterpret_cast<WPARAM>(sideBar), 0));
    }
}

plat::CopyData CatalogRequest(uint64_t code, const std::string& catalogId)
{
    // The id's characters and the terminating zero.
    return plat::CopyData{code, 0, std::string(catalogId.c_str(), catalogId.size() + 1)};
}

} // namespace

CPostedCopyData::CPostedCopyData(const plat::CopyData& request)
    : CWindowMessage(WM_VD_VIEW_POSTED_COPYDATA, 0, 0), m_request(request)
{
}

VDViewSeams VDGetViewSeams()
{
    std::lock_guard lock(g_seamLock);
    return g_seams;
}

VDViewSeams VDSetViewSeams(const VDViewSeams& seams)
{
    std::lock_guard lock(g_seamLock);
    return std::exchange(g_seams, seams);
}

namespace vdview {

DWORD ListStyle()
{
    return g_listStyle.load();
}

void SetListStyle(DWORD style)
{
    g_listStyle.exchange(style);
}

void AddView(CVDListView* list, QWidget* viewWindow, CIVDShellView* view)
{
    {
        std::lock_guard lock(g_lockA);
        view->AddRef();
        const auto [it, added] = g_viewByListWnd.emplace(list, ViewEntry{viewWindow, view});
        if (!added) {
            it->second.view->Release();
            it->second = ViewEntry{viewWindow, view};
        }
    }
    // A view window deleted with its parent before the view's teardown is posted nothing more.
    QObject::connect(viewWindow, &QObject::destroyed, qApp, [list] {
        std::lock_guard lock(g_lockA);
        const auto it = g_viewByListWnd.find(list);
        if (it != g_viewByListWnd.end())
            it->second.viewWindow = nullptr;
    }, Qt::DirectConnection);
}

CComPtr<CIVDShellView> RemoveView(CVDListView* list)
{
    CComPtr<CIVDShellView> view;
    std::lock_guard lock(g_lockA);
    const auto it = g_viewByListWnd.find(list);
    if (it == g_viewByListWnd.end())
        return view;
    view.Attach(it->second.view);
    g_viewByListWnd.erase(it);
    return view;
}

void VisitViews(const std::function<bool(CVDListView*, QWidget*, CIVDShellView*)>& visit)
{
    std::lock_guard lock(g_lockA);
    for (const auto& [list, entry] : g_viewByListWnd)
        if (!visit(list, entry.viewWindow, entry.view))
            return;
}

int ViewCount()
{
    std::lock_guard lock(g_lockA);
    return static_cast<int>(g_viewByListWnd.size());
}

std::mutex& LockA()
{
    return g_lockA;
}

int& SideBarExpanded()
{
    thread_local int expanded = 1;
    return expanded;
}

QWidget*& WatchedBrowser()
{
    thread_local QWidget* browser = nullptr;
    return browser;
}

void QueueSideBar(CVDListView* list)
{
    {
        std::lock_guard lock(g_lockC);
        g_sideBarQueue.emplace_back(list);
    }
    QMetaObject::invokeMethod(qApp, &WorkOffSideBarQueue, Qt::QueuedConnection);
}

void SetFileDialogView(CIVDShellView* view)
{
    g_pFileDialogView.store(view);
}

CIVDShellView* FileDialogView()
{
    return g_pFileDialogView.load();
}

void ForgetFileDialogView(CIVDShellView* view)
{
    CIVDShellView* expected = view;
    g_pFileDialogView.compare_exchange_strong(expected, nullptr);
}

} // namespace vdview

void CIVDShellView::OnVDCacheNotify(const std::string& catalogId)
{
    PostCopyData2VD(CatalogRequest(kVDCatalogListedCode, catalogId));
}

void CIVDShellView::OnVDPageCacheNotify(const std::string& catalogId)
{
    Untils::SendCopyData2VD(CatalogRequest(kVDCatalogPageCode, catalogId));
}

int CIVDShellView::PostCopyData2VD(const plat::CopyData& request)
{
    // Posted under lock A: a view window leaves the map before it is deleted, so the post reaches a
    // live window, and a window deleted later drops (and frees) what is still queued for it.
    int posted = 0;
    std::lock_guard lock(g_lockA);
    for (const auto& [list, entry] : g_viewByListWnd) {
        if (!entry.viewWindow)
            continue;
        QCoreApplication::postEvent(entry.viewWindow, new CPostedCopyData(request));
        ++posted;
    }
    return posted;
}

void CIVDShellView::InsertBreviaryMap(const std::string& id, const std::string& updateTime)
{
    if (id.empty() || updateTime.empty())
        return;
    std::lock_guard lock(g_lockD);
    g_breviaryTimes[id] = updateTime;
}

std::string CIVDShellView::BreviaryTime(const std::string& id)
{
    std::lock_guard lock(g_lockD);
    const auto it = g_breviaryTimes.find(id);
    return it == g_breviaryTimes.end() ? std::string() : it->second;
}

void CIVDShellView::PostUpdateTbImg(LPITEMIDLIST folder)
{
    if (!folder)
        return;
    std::lock_guard lock(g_lockB);
    g_tbImgQueue.push_back(folder);
}

LPITEMIDLIST CIVDShellView::GetPidlList(CIVDShellView* view)
{
    std::lock_guard lock(g_lockB);
    if (g_tbImgQueue.empty()) {
        if (view)
            view->m_bTbImgUpdating = false;
        return nullptr;
    }
    LPITEMIDLIST oldest = g_tbImgQueue.front();
    g_tbImgQueue.pop_front();
    return oldest;
}

void CIVDShellView::SetSyncDirState(const std::u16string& id, int state)
{
    std::lock_guard lock(g_lockA);
    g_syncDirStates[id] = state;
}

int CIVDShellView::SyncDirState(const std::u16string& id)
{
    std::lock_guard lock(g_lockA);
    const auto it = g_syncDirStates.find(id);
    return it == g_syncDirStates.end() ? 0 : it->second;
}

std::map<std::u16string, int> CIVDShellView::ReportSyncDirStates(const std::vector<std::u16string>& syncing)
{
    std::lock_guard lock(g_lockA);
    for (auto& [id, state] : g_syncDirStates)
        state = 2;
    for (const std::u16string& id : syncing)
        g_syncDirStates[id] = 1;
    return g_syncDirStates;
}

void CIVDShellView::Install()
{
    VDSetViewFactory(&CIVDShellView::Make);
    CVDSignIn::Instance().SetCacheReceivers(&CIVDShellView::OnVDCacheNotify, &CIVDShellView::OnVDPageCacheNotify);
    PreDownloadTbimg::SetBreviaryMap(&g_breviaryTimes, &g_lockD);
}
