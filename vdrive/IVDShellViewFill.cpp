// Filling the cloud view's list: the view-list thread asks the folder for pages of 200 children and
// hands each to the GUI thread, which inserts its rows; and the requests of the program and the caches
// that ask for a fill.
#include "IVDShellView.h"

#include "IVDShellFolder.h"
#include "Util.h"
#include "VDCache.h"
#include "VDShareFileCache.h"
#include "VDListView.h"
#include "VDSignIn.h"
#include "VDViewMessages.h"
#include "VDViewSeams.h"

#include "Logger/FuncTrace.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/endpoint/CopyData.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/shellqt/WindowMessage.h"
#include "sdk/KestrelSdk.h"

#include <QApplication>
#include <QString>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>


namespace {

// The list thread wakes at least this often to look at the quit flag, even when no fill is asked
// for.
constexpr int kListWaitMs = 2000;
constexpr int kPagePauseMs = 100;
// A fill whose pages keep failing gives up after this many in a row; the next request fills again.
constexpr int kFailedPagesMax = 50;
constexpr int kSpecialReceivedShares = 11;
constexpr uint32_t kIdCapacity = 256;

std::u16string FolderId(LPCITEMIDLIST folder)
{
    char16_t id[kIdCapacity] = {};
    uint32_t length = kIdCapacity;
    VDPidlMgr::GetID(folder, id, &length);
    return std::u16string(id);
}

// The read mark of a received share the signed-in account has not opened yet.
constexpr char kUnreadShare[] = "2";

// The ids of the page's received shares the signed-in account has not read yet, from the share cache.
std::set<std::u16string> UnreadShares(const std::u16string& folderId, int first, int end)
{
    // A missing cache or a failed lookup gives an empty set, so the page is still drawn, just
    // without marks for unread shares.
    std::set<std::u16string> ids;
    tagGetShareListRsp shares;
    CVDShareFileCache* cache = CVDShareFileCache::GetInstance();
    if (!cache ||
        cache->GetDiskFromCacheEx(QString::fromStdU16String(folderId).toStdString(), first, end, shares) != 0)
        return ids;
    const std::string account = CVDSignIn::Instance().Account();
    for (const tagDetailShareRspInfo& share : shares.detailShareRspInfoList) {
        for (const tagShareeInfo& sharee : share.shareInfo.shareeInfoList) {
            // The account's own entry among the sharees decides; the loop stops there whether or
            // not it was read.
            if (sharee.sharee != account)
                continue;
            if (sharee.readStus == kUnreadShare) {
                // A shared catalog is known by its catalog id; the content id serves when that is
                // empty.
                const std::string& id = !share.catalogInfo.catalogID.empty() ? share.catalogInfo.catalogID
                                                                              : share.contentInfo.contentID;
                if (!id.empty())
                    ids.insert(QString::fromStdString(id).toStdU16String());
            }
            break;
        }
    }
    return ids;
}

} // namespace

void CIVDShellView::QuitViewListThread()
{
    m_bQuitViewList = true;
    {
        // The empty lock is needed. A waiter tests the flag under this lock and then sleeps;
        // passing through the lock after setting the flag makes sure it either sees the flag or is
        // already asleep when notify_all comes.
        std::lock_guard lock(m_channel->lock);
    }
    m_channel->cv.notify_all();
    // The thread may be waiting for its next request instead of on the channel, so its event is
    // set too.
    if (m_hViewListEvent)
        m_hViewListEvent->Set();
}

// Asks the list thread for a fill and returns at once, starting the thread on the first request.
// Once the view is quitting, requests are ignored.
void CIVDShellView::PostUpdateMainWnd(bool cacheOnly)
{
    if (m_bQuitViewList)
        return;
    if (!m_bViewListThread) {
        m_bViewListThread = true;
        m_bQuitViewList = false;
        m_hViewListEvent = std::make_shared<plat::Event>(false, false);
        m_listThreadEnded = std::make_shared<plat::Event>(true, false);
        // The thread is detached and holds its own reference to the view, which keeps the view
        // alive while it runs. It also gets its own shares of both events, so it can still signal
        // its end after giving up the view.
        std::thread(&CIVDShellView::CreateViewListThread, CComPtr<CIVDShellView>(this), m_hViewListEvent,
                    m_listThreadEnded)
            .detach();
    }
    // The flags are written before the event is set, because the thread reads them as soon as it
    // wakes.
    m_bKeepOnFill = cacheOnly;
    m_bFillPending = true;
    m_hViewListEvent->Set();
}

void CIVDShellView::CreateViewListThread(CComPtr<CIVDShellView> view, std::shared_ptr<plat::Event> wake,
                                         std::shared_ptr<plat::Event> ended)
{
    for (;;) {
        const bool signalled = wake->Wait(kListWaitMs);
        if (view->m_bQuitViewList)
            break;
        if (signalled) {
            // Filling is set before pending is cleared, so there is no moment when both are false
            // with work still to do. Pending is cleared before the fill starts, so a request made
            // during the fill is not wiped out by it.
            view->m_bFilling = true;
            view->m_bFillPending = false;
            view->_FillListViewEx();
            view->m_bFilling = false;
        }
    }
    view->m_bViewListThread = false;
    view->m_bFillPending = false;
    // The thread's reference goes before it says it ended, so a teardown that waited sees the end.
    view.Release();
    ended->Set();
}

// Queues work on the GUI thread and blocks until it ran, was dropped, or the view quits; true
// means that it ran. It must not be called on the GUI thread, which would then wait for a call
// only it can run.
bool CIVDShellView::RunOnGui(std::function<void()> work)
{
    if (m_bQuitViewList)
        return false;
    // Done when the call ran or was dropped (the application going): the guard's last copy goes then.
    struct Done
    {
        explicit Done(std::shared_ptr<SendChannel> channel) : channel(std::move(channel)) {}
        ~Done()
        {
            {
                std::lock_guard lock(channel->lock);
                *flag = true;
            }
            channel->cv.notify_all();
        }
        // The guard holds the channel itself, since a queued call can be destroyed after the
        // waiting function has returned.
        std::shared_ptr<SendChannel> channel;
        std::shared_ptr<bool> flag = std::make_shared<bool>(false);
    };
    auto done = std::make_shared<Done>(m_channel);
    // The flag is taken out first because done is moved into the queued call. If a copy stayed
    // here, the guard's destructor would not run while this function waits, and the wait would end
    // only on quitting.
    std::shared_ptr<bool> flag = done->flag;
    bool* ran = new bool(false);
    std::shared_ptr<bool> ranHolder(ran);
    QMetaObject::invokeMethod(
        qApp,
        [view = CComPtr<CIVDShellView>(this), work = std::move(work), done = std::move(done), ranHolder]() {
            // Checked again on the GUI thread, as the view may have begun to quit between queuing
            // and running.
            if (!view->m_bQuitViewList) {
                work();
                *ranHolder = true;
            }
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_channel->lock);
    m_channel->cv.wait(lock, [&] { return *flag || m_bQuitViewList.load(); });
    // ran is read only once flag shows that the call is over; a wait ended by quitting answers
    // false.
    return *flag && *ran;
}

bool CIVDShellView::SendToList(unsigned message, IEnumIDList* page, VDPageRange* range)
{
    // The page and its range stay the sender's: they are freed here whatever became of the call.
    CComPtr<IEnumIDList> pageHolder;
    // Attach takes over the caller's reference without adding one, so the holder's release is the
    // page's last from this side. Both pointers may be null, as for the fill-start message.
    pageHolder.Attach(page);
    std::unique_ptr<VDPageRange> rangeHolder(range);
    return RunOnGui([this, message, page, range] {
        if (m_hwndList)
            SendWindowMessage(m_hwndList, message, reinterpret_cast<WPARAM>(page), reinterpret_cast<LPARAM>(range));
    });
}

// Runs one fill on the list thread: it empties the list if asked, fetches pages until the folder
// says it is done, and has the GUI thread draw them. The request's settings are copied at the
// start, because the GUI thread can change them for the next request meanwhile.
void CIVDShellView::_FillListViewEx()
{
    XLOG_FUNC_TRACE("CIVDShellView::_FillListViewEx");
    const int kind = m_nRefreshKind;
    const bool cacheOnly = m_bKeepOnFill;
    const int fill = ++m_nFillCount;
    const bool onePage = m_bOnePage;
    int start = 0;
    int end = kVDPageSize;
    bool emptyFirst = kind == 1 || kind == 2;
    if (onePage) {
        // A page starts where the last one ended: after 0 to 200 the next request covers 200 to
        // 400. A first page, starting at 0, empties the list whatever the refresh kind.
        m_nPageStart = m_nPageEnd;
        m_nPageEnd = m_nPageStart + kVDPageSize;
        emptyFirst = emptyFirst || m_nPageStart == 0;
        start = m_nPageStart;
        end = m_nPageEnd;
    } else {
        // A whole fill starts the pages of later code-410 requests again from the first.
        m_nPageStart = 0;
        m_nPageEnd = 0;
    }
    RunOnGui([this, emptyFirst, fill] {
        if (emptyFirst && m_hwndList) {
            m_hwndList->SetRedraw(false);
            DeleteCtrlItem();
            m_hwndList->SetRedraw(true);
        }
        if (fill < 2 && m_bShowLoadingBar)
            ShowLoadingBar();
    });
    SendToList(WM_VD_LIST_FILL_START, nullptr, nullptr);

    bool done = false;
    bool drawn = false;
    int failed = 0;
    while (!done && !m_bQuitViewList) {
        ResetTbClrearFlagEx(start, end, &done);
        if (VDPidlMgr::GetSpecialIndex(VDPidlMgr::GetLastItem(m_pidlFolder)) == kSpecialReceivedShares)
            m_bShareView = true;
        // The folder object carries the cache-only mode as a member, so it is set just around this
        // call and cleared right after, lest it hold for later calls on the folder.
        m_pFolder->m_cacheOnly = cacheOnly ? 1 : 0;
        bool noItems = true;
        IEnumIDList* page = nullptr;
        ++m_nPagesAsked;
        const HRESULT hr = m_pFolder->EnumObjectsEx(OwnerHandle(), SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &page, start,
                                                    end, &done, &noItems);
        m_pFolder->m_cacheOnly = 0;
        // The loading bar can outlast a page only in the view's first fill, and only while the
        // folder reports no items. noItems starts as true, so a call that does not write it keeps
        // the bar up.
        m_bShowLoadingBar = fill == 1 ? noItems : false;
        if (!m_bShowLoadingBar)
            RunOnGui([this] { HideLoadingBar(); });
        if (SUCCEEDED(hr) && page) {
            failed = 0;
            // SendToList stands left of the || on purpose: the other way round, a page already
            // drawn would keep later pages from being sent. The call also takes over the page and
            // the range.
            drawn = SendToList(WM_VD_LIST_FILL_PAGE, page, new VDPageRange{start, end}) || drawn;
        } else {
            TANSY_LOG(misc::LOG_ERROR, "显示接口调用失败");
            if (page)
                page->Release();
            // A good page resets the count, so only failures in a row add up. Reaching 50 takes 49
            // pauses of 100 ms, about 4.9 seconds, besides the time of the calls.
            if (++failed >= kFailedPagesMax) {
                TANSY_LOG(misc::LOG_ERROR, "the folder gave no page %d times: the fill ends", failed);
                break;
            }
        }
        start += kVDPageSize;
        end += kVDPageSize;
        if (onePage) {
            m_bOnePage = false;
            break;
        }
        if (done)
            break;
        // The pause between pages waits on the channel instead of sleeping, so QuitViewListThread
        // ends it at once.
        std::unique_lock lock(m_channel->lock);
        m_channel->cv.wait_for(lock, std::chrono::milliseconds(kPagePauseMs), [this] { return m_bQuitViewList.load(); });
    }
    // A teardown waits for a drawn page; a fill that drew none says so too.
    if (!drawn)
        SetCanDestroyView(true);
    RunOnGui([this] {
        if (m_hwndList)
            m_hwndList->update();
    });
    if (plat::EndpointClient::Exists(COMMAND_WINDOW_CLASS))
        plat::EndpointClient::SendToFirst(COMMAND_WINDOW_CLASS, plat::CopyData{VD_COPYDATA_SIDEBAR_STATE, 0, {}},
                                          nullptr, plat::EndpointClient::kDefaultTimeoutMs);
    if (const VDThumbnailDownload download = VDGetViewSeams().beginDownload)
        download(m_pidlFolder, m_nSortDirection, m_nSortColumn);
    // The side bar hears that the list is filled first. With nothing selected it then gets a
    // selection message, posted so that it is handled later from the event queue, which owns the
    // event.
    RunOnGui([this] {
        if (!m_pSideBar || !m_hwndList)
            return;
        SendWindowMessage(m_pSideBar, WM_VD_SIDEBAR_LIST_FILLED);
        if (m_hwndList->SelectedCount() == 0)
            QCoreApplication::postEvent(m_pSideBar, new CWindowMessage(WM_VD_SIDEBAR_SELECTION, 0, 0));
    });
}

// Appends one page's rows below those already there. It touches the list widget directly, so it
// belongs on the GUI thread, where SendToList delivers the page.
HRESULT CIVDShellView::DrawViewList(IEnumIDList* page, const VDPageRange* range)
{
    if (!page || !range || !m_hwndList)
        return E_INVALIDARG;
    TANSY_LOG(misc::LOG_INFO, "显示接口调用成功");
    m_hwndList->SetRedraw(false);
    std::map<std::string, std::string> shareUsers;
    if (m_bShareView)
        CVDCache::GetInstance()->GetShareUser(shareUsers);
    const bool inShares = Util::IsInRevShareDir(m_pidlFolder);
    const std::set<std::u16string> unread =
        inShares ? UnreadShares(FolderId(m_pidlFolder), range->first, range->end) : std::set<std::u16string>();
    HRESULT result = S_OK;
    PITEMID_CHILD item = nullptr;
    ULONG fetched = 0;
    while (!m_bQuitViewList && page->Next(1, &item, &fetched) == S_OK && fetched == 1) {
        const int row = m_hwndList->ItemCount();
        // The row gets its own copy of the item. Marks and states are written to the copy, while
        // type, name and columns are read from the enumerator's item, which is freed further down.
        LPITEMIDLIST data = VDPidlMgr::Copy(item);
        // Received shares not opened yet carry the new mark, as does the received-shares folder
        // while any exist.
        if ((VDPidlMgr::GetItemType(item) == VDPIDL_SPECIAL &&
             VDPidlMgr::GetSpecialIndex(item) == kSpecialReceivedShares && IsAnySharedToYou()) ||
            (inShares && unread.count(VDPidlMgr::IdOf(item))))
            VDPidlMgr::SetFlag(data, VDOVERLAY_NEW_FUNCTION);
        // A bound sync folder takes its current state at insertion: state 1 becomes 7 when the
        // sync state is 2 and 10 for another nonzero one. A sync state of 0 leaves the flags
        // alone.
        if (VDPidlMgr::GetItemType(item) == 1 && (VDPidlMgr::GetFlag(item) & VDFLAG_SYNC_FOLDER)) {
            const int syncState = SyncDirState(VDPidlMgr::IdOf(item));
            if (syncState != 0) {
                const int state = VDPidlMgr::GetFlag(item) & ~VDFLAG_SYNC_FOLDER;
                VDPidlMgr::SetFlag(data, SyncOverlayState(state, syncState) | VDFLAG_SYNC_FOLDER);
            }
        }
        m_hwndList->InsertItem(row, QString::fromStdU16String(VDPidlMgr::NameOf(item)), 0, data);
        // Column texts are asked for with the full list from the folder down; if joining gives
        // none, the bare item is used.
        LPITEMIDLIST absolute = VDPidlMgr::Concatenate(m_pFolder->FolderList(), item);
        // Zeroed so that a column not asked for reads as empty. Column 1, the sharer, is fetched
        // in the share view alone.
        char16_t texts[4][260] = {};
        for (UINT column = 1; column <= 3 && SUCCEEDED(result); ++column)
            if (m_bShareView || column >= 2)
                result = VDPidlMgr::GetColumnText(absolute ? absolute : item, column, texts[column], 260);
        VDPidlMgr::Delete(absolute);
        VDPidlMgr::Delete(item);
        item = nullptr;
        if (FAILED(result))
            break; // the rows so far stay
        if (m_bShareView) {
            m_hwndList->SetItemText(row, 2, QString::fromStdU16String(texts[2]));
            m_hwndList->SetItemText(row, 3, QString::fromStdU16String(texts[3]));
            QString sharer = QString::fromStdU16String(texts[1]);
            // The sharer's text is replaced by the name known for it, if that is not empty and
            // shorter than 250 bytes; otherwise the text stays.
            const auto user = shareUsers.find(sharer.toStdString());
            if (user != shareUsers.end() && !user->second.empty() && user->second.size() < 250)
                sharer = QString::fromStdString(user->second).left(259);
            m_hwndList->SetItemText(row, 1, sharer);
        } else {
            // Without the sharer column the texts move one place to the left: text 2 goes into
            // list column 1 and text 3 into column 2.
            m_hwndList->SetItemText(row, 1, QString::fromStdU16String(texts[2]));
            m_hwndList->SetItemText(row, 2, QString::fromStdU16String(texts[3]));
        }
    }
    // The rows stand in the server's order, which the list records as by time, descending.
    m_nSortColumn = 2;
    m_nSortDirection = 0;
    // A failed column text also arrives here, because the loop is left by break. Drawing is thus
    // switched on again and a waiting teardown released on that path too.
    m_hwndList->SetRedraw(true);
    SetCanDestroyView(true);
    return result;
}

// Judges by the total in the reply, not by the items returned. A failed request, an empty total or
// "0" all answer false, so the folder then goes without the new mark.
bool CIVDShellView::IsAnySharedToYou()
{
    tagGetShareListReq request;
    request.account = CVDSignIn::Instance().Account();
    request.sndRcv = "1";
    request.status = "2";
    request.readStatus = kUnreadShare;
    request.retrievalItem = "1";
    tagGetShareListRsp shares;
    return GetShareList(request, shares, nullptr, nullptr) == 0 && !shares.totalNums.empty() &&
           shares.totalNums != "0";
}
