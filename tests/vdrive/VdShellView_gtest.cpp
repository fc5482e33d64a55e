// The cloud view in a browser window of the test's own, offscreen, against the local cloud: the list
// filled page by page from the catalog cache, the requests that ask for fills (refresh, code 17, code
// 410), the teardown during a fill, the view mode kept in the account's NimbraSet.ini, the selection
// taken by pointer clicks, the columns, the side bar and the view-wide registries.
#include "support/ViewCloud.h"

#include "vdrive/VDListView.h"
#include "vdrive/VDLoadingBar.h"
#include "vdrive/VDViewSeams.h"

#include "Public/inc/Untils/Untils.h"
#include "inc/server/src/Aas.h"
#include "inc/server/src/IShare.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/ini/Profile.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/ShellExt.h"
#include "support/DiskShaper.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace {

using vdrivetest::CPageRecorder;

// The fixture's helpers prepare what a view shows: CloudFolder makes and preloads a folder,
// SettingsFile names the ini file holding the view mode, SendToViews delivers requests and Names
// reads rows back. A test makes the folder's item, gives it to MakeView and ShowView or to
// OpenView, waits in Settled until the fills have ended, and only then reads the list.
class VdShellView : public vdrivetest::ViewCloud
{
protected:
    // A folder of the root with count files, listed once into the cache; its one-item list.
    LPITEMIDLIST CloudFolder(const std::string& name, int count, std::string* idOut = nullptr)
    {
        servertest::CDiskShaper disk(m_cloud);
        const std::vector<std::string> ids = disk.MakeFolders(m_cloud.Account(), kRootId, {name});
        EXPECT_EQ(ids.size(), 1u);
        // The EXPECT above only records a failure. An ASSERT cannot be used in a function that
        // returns a value, so the helper leaves by hand before ids[0] is read, and callers get a
        // null item.
        if (ids.empty())
            return nullptr;
        // With a count of 0 the folder stays empty in the cloud but is still preloaded below, so a
        // view can be opened on a cached folder without items.
        if (count > 0)
            EXPECT_EQ(disk.MakeFiles(m_cloud.Account(), ids[0], servertest::CDiskShaper::Numbered("f", count, ".txt")).size(),
                      static_cast<size_t>(count));
        const std::u16string wide = QString::fromStdString(name).toStdU16String();
        Preload(ids[0], wide);
        if (idOut)
            *idOut = ids[0];
        // The caller owns the returned item and frees it with VDPidlMgr::Delete.
        return FolderItem(ids[0], wide);
    }

    std::string SettingsFile() const
    {
        // Tests write this file before a view is made and read it after a mode switch, so the path
        // must be the one the view itself uses for the signed-in account.
        return CVDSignIn::AccountFolder(m_cloud.Account()) + "/NimbraSet.ini";
    }

    // Sends a request to every view endpoint as the program does, serving the GUI thread meanwhile.
    static void SendToViews(uint64_t code, const std::string& id)
    {
        // The lambda holds references to this function's parameters. That holds even if the ASSERT
        // below returns early, because the destructor of a future from std::async waits until its
        // thread has ended.
        std::future<int> sent = std::async(std::launch::async, [&] {
            // The payload includes the terminating zero byte: an id of 20 characters travels as 21
            // bytes.
            return Untils::SendCopyData2VD(plat::CopyData{code, 0, std::string(id.c_str(), id.size() + 1)});
        });
        // A wait of zero seconds only asks whether the send has finished. Between the questions
        // Pump handles GUI events, which the receiving views of this process need.
        ASSERT_TRUE(Pump([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(sent.get(), 0);
    }

    static QString Names(CVDListView* list, int first, int count)
    {
        // Reading stops at the last row, so a range that runs past the end gives fewer names
        // instead of reading rows that do not exist.
        QStringList names;
        for (int row = first; row < first + count && row < list->ItemCount(); ++row)
            names << list->ItemText(row, 0);
        return names.join(QLatin1Char(','));
    }
};

TEST_F(VdShellView, AFolderOf450ItemsFillsIn3PagesWithItsColumns)
{
    LPITEMIDLIST big = CloudFolder("big", 450);
    ASSERT_NE(big, nullptr);
    CIVDShellView* view = MakeView(big);
    // The item is freed before the view is shown, so the view must not depend on the caller's
    // pointer from here on.
    VDPidlMgr::Delete(big);
    // List mode, so that the report shows its columns.
    ASSERT_TRUE(plat::WriteProfileString("Lumenfold", "VDViewStyle", "1", SettingsFile()));
    // The setting was written after MakeView, so FinalConstruct runs once more here, before
    // ShowView builds the window and its list.
    ASSERT_EQ(view->FinalConstruct(), S_OK);
    ASSERT_EQ(ShowView(view), S_OK);
    // The recorder needs the list window, which exists only after ShowView, and must be in place
    // before Settled serves the GUI thread and the pages arrive.
    CPageRecorder recorder(view->ListWindow());
    ASSERT_TRUE(Settled(view));

    CVDListView* list = view->ListWindow();
    // At least three, not exactly three, because a listing event can bring a further fill with
    // pages of its own. It is an ASSERT because the next lines index the first three.
    ASSERT_GE(recorder.pages.size(), 3u);
    EXPECT_EQ(recorder.pages[0], std::make_pair(0, 200));
    EXPECT_EQ(recorder.pages[1], std::make_pair(200, 400));
    // Ranges are asked for in whole steps of 200, so the last one ends at 600 although only the 50
    // items from 400 to 449 are left.
    EXPECT_EQ(recorder.pages[2], std::make_pair(400, 600));
    EXPECT_EQ(list->ItemCount(), 450);
    ASSERT_EQ(list->ColumnCount(), 3);
    EXPECT_EQ(list->ColumnText(0), QStringLiteral("名称"));
    EXPECT_EQ(list->ColumnText(1), QStringLiteral("大小"));
    EXPECT_EQ(list->ColumnText(2), QStringLiteral("修改日期"));
    EXPECT_EQ(list->ColumnWidth(0), 240);
    // Each row owns a copy of its item, and shows the size and time columns.
    LPCITEMIDLIST first = list->ItemData(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QString::fromStdU16String(VDPidlMgr::NameOf(first)), list->ItemText(0, 0));
    EXPECT_FALSE(list->ItemText(0, 1).isEmpty());
    EXPECT_FALSE(list->ItemText(0, 2).isEmpty());
    EXPECT_FALSE(view->LoadingBar()->isVisible());
    EXPECT_TRUE(list->IsReport());

    // A picture is saved only when the environment names a file for it; an ordinary run skips this
    // block.
    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        QApplication::processEvents();
        const QFileInfo file(QString::fromUtf8(shot));
        // QPixmap::save does not create missing directories, so the path is made first.
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(m_window->grab().save(file.absoluteFilePath()));
    }
}

TEST_F(VdShellView, AnEmptyFolderKeepsTheLoadingBarThroughItsFirstFillAndLaterFillsNeverShowIt)
{
    LPITEMIDLIST empty = CloudFolder("empty", 0);
    ASSERT_NE(empty, nullptr);
    CIVDShellView* view = MakeView(empty);
    VDPidlMgr::Delete(empty);
    ASSERT_EQ(ShowView(view), S_OK);
    // What the bar shows while each fill hands its page over.
    struct CBarAtPage : QObject
    {
        CIVDShellView* view = nullptr;
        std::vector<std::pair<int, bool>> seen; // fill, bar visible
        int shows = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // One filter watches two objects. Events of the bar itself only count its Show events;
            // events of the list window are checked for page messages further down.
            if (watched == view->LoadingBar()) {
                shows += event->type() == QEvent::Show;
                return false;
            }
            // From gives null for an event that is no window message, hence the test before
            // Message is called.
            const CWindowMessage* message = CWindowMessage::From(event);
            if (message && message->Message() == WM_VD_LIST_FILL_PAGE)
                seen.emplace_back(view->FillCount(), view->LoadingBar()->isVisible());
            // False lets the event go on to its receiver; true would swallow the page and the fill
            // would add nothing.
            return false;
        }
    } watch;
    // The filter dereferences this pointer at its first event, so it is set before the filter is
    // installed.
    watch.view = view;
    // Only the list is watched during the first fill. The bar is added after it, so the Show event
    // that belongs to the first fill is not counted in shows.
    view->ListWindow()->installEventFilter(&watch);
    ASSERT_TRUE(Settled(view));
    ASSERT_FALSE(watch.seen.empty());
    // Even a folder without items hands over a page, and the bar is still visible at that moment
    // of fill 1.
    EXPECT_EQ(watch.seen.front(), std::make_pair(1, true));
    EXPECT_EQ(view->ListWindow()->ItemCount(), 0);

    // Later fills (the caches' listing of the folder, refreshes) hide the bar and never show it.
    view->LoadingBar()->installEventFilter(&watch);
    // Two refreshes after the first fill make at least three fills in all. Listing events may add
    // more, which is why the count below is a lower bound.
    for (int refresh = 0; refresh < 2; ++refresh) {
        ASSERT_EQ(view->Refresh(), S_OK);
        ASSERT_TRUE(Settled(view));
    }
    EXPECT_GE(view->FillCount(), 3);
    // The pages of fill 1 are passed over, since the bar belongs there; each page of a later fill
    // must have found it hidden.
    for (const auto& [fill, visible] : watch.seen)
        if (fill > 1)
            EXPECT_FALSE(visible) << "fill " << fill;
    EXPECT_FALSE(view->LoadingBar()->isVisible());
    EXPECT_FALSE(view->LoadingBar()->IsAnimating());
    EXPECT_FALSE(view->LoadingBarWanted());
    EXPECT_EQ(watch.shows, 0);
}

TEST_F(VdShellView, TwoRefreshesDuringAFillCauseExactlyOneMoreFill)
{
    LPITEMIDLIST big = CloudFolder("big", 450);
    CIVDShellView* view = OpenView(big);
    VDPidlMgr::Delete(big);
    ASSERT_TRUE(Settled(view));
    // Opening the folder may already have taken more than one fill, so the count is compared with
    // this number and not with a fixed one.
    const int before = view->FillCount();

    // The fill starts and waits for the GUI thread, which does not serve it until both requests are in.
    ASSERT_EQ(view->Refresh(), S_OK);
    // WaitUntil, unlike Pump, leaves the GUI events unserved. The new fill therefore stays open at
    // its first page while the two requests below arrive.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->FillCount() == before + 1; }));
    ASSERT_EQ(view->Refresh(), S_OK);
    ASSERT_EQ(view->Refresh(), S_OK);
    ASSERT_TRUE(Settled(view));
    // One fill for the refresh that started it and one for both requests that came during it: with
    // before at 2, the count ends at 4, not 5.
    EXPECT_EQ(view->FillCount(), before + 2);
    EXPECT_EQ(view->ListWindow()->ItemCount(), 450);
}

TEST_F(VdShellView, Code410ThreeTimesAddsThePagesInTurnTheFirstToAnEmptiedList)
{
    std::string id;
    LPITEMIDLIST big = CloudFolder("big", 450, &id);
    CIVDShellView* view = OpenView(big);
    VDPidlMgr::Delete(big);
    ASSERT_TRUE(Settled(view));
    // Installed after the opening fills have settled, so it holds only the pages that the requests
    // below bring and their number can be checked exactly.
    CPageRecorder recorder(view->ListWindow());

    const std::pair<int, int> pages[] = {{0, 200}, {200, 400}, {400, 600}};
    // The first page replaces the 450 rows shown so far with 200, the second makes 400, and the
    // third finds only 50 more.
    const int rows[] = {200, 400, 450};
    for (int i = 0; i < 3; ++i) {
        SendToViews(kVDCatalogPageCode, id);
        // Each request is settled before the next is sent, so that its single page can be counted
        // by itself.
        ASSERT_TRUE(Settled(view));
        ASSERT_EQ(recorder.pages.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(recorder.pages[i], pages[i]);
        EXPECT_EQ(view->ListWindow()->ItemCount(), rows[i]);
        // 3 is the kind a page request leaves behind; a listing event leaves 2, as the test of the
        // two events below shows.
        EXPECT_EQ(view->RefreshKind(), 3);
    }
    // The pages follow on without a gap or a repeat.
    EXPECT_EQ(Names(view->ListWindow(), 199, 2), QStringLiteral("f199.txt,f200.txt"));
    // Another folder's page changes nothing here; a whole fill starts the pages again.
    SendToViews(kVDCatalogPageCode, "00019700101999999999");
    ASSERT_TRUE(Settled(view));
    EXPECT_EQ(recorder.pages.size(), 3u);
    ASSERT_EQ(view->Refresh(), S_OK);
    ASSERT_TRUE(Settled(view));
    // The refresh has sent its own pages through the recorder; they are dropped so that only the
    // page asked for next is left.
    recorder.pages.clear();
    SendToViews(kVDCatalogPageCode, id);
    ASSERT_TRUE(Settled(view));
    ASSERT_EQ(recorder.pages.size(), 1u);
    // The whole fill has set the position back: without that the fourth request would go on behind
    // 600.
    EXPECT_EQ(recorder.pages[0], std::make_pair(0, 200));
}

TEST_F(VdShellView, TeardownDuringTheFirstFillEndsTheThreadAndAsksForNoPage)
{
    LPITEMIDLIST big = CloudFolder("big", 450);
    CIVDShellView* view = MakeView(big);
    VDPidlMgr::Delete(big);
    ASSERT_EQ(ShowView(view), S_OK);
    // The first fill has started and waits for the GUI thread, which tears the view down instead.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view->FillCount() == 1; }));
    // This call is made on the very thread the fill is waiting for, so the teardown must end the
    // list thread without that thread's page ever being served.
    EXPECT_EQ(view->DestroyViewWindow(), S_OK);
    // The teardown waited (at most 2 s) until the thread ended.
    EXPECT_FALSE(view->ListThreadRunning());
    // The fill had started but had not got as far as asking for its first page.
    EXPECT_EQ(view->PagesAsked(), 0);
    EXPECT_EQ(view->ViewWindow(), nullptr);
    // Its queued work finds the view gone quiet; a listing event for the folder reaches nobody.
    CIVDShellView::OnVDCacheNotify(kRootId);
    // Handling an event can post another, so the queue is run several times to bring out late work
    // too.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(view->PagesAsked(), 0);
    // A request for an update after the window has gone must not start a new list thread.
    view->PostUpdateMainWnd(false);
    EXPECT_FALSE(view->ListThreadRunning());
    CloseView(view);
}

TEST_F(VdShellView, AListingEventQueuedForAViewThatGoesDoesNothing)
{
    std::string id;
    LPITEMIDLIST folder = CloudFolder("docs", 3, &id);
    CIVDShellView* view = OpenView(folder);
    VDPidlMgr::Delete(folder);
    ASSERT_TRUE(Settled(view));
    // The event is left in the queue on purpose: no GUI events are handled before the view is
    // closed on the next line.
    CIVDShellView::OnVDCacheNotify(id);
    CloseView(view);
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    // There is no value to compare. The test passes if the queued event was handled above without
    // touching the closed view.
    SUCCEED();
}

TEST_F(VdShellView, AListingEventReachesThisProcessesViewsAndAPageEventEveryViewEndpoint)
{
    std::string id;
    LPITEMIDLIST folder = CloudFolder("docs", 3, &id);
    CIVDShellView* view = OpenView(folder);
    VDPidlMgr::Delete(folder);
    ASSERT_TRUE(Settled(view));
    // A view window of another process: an endpoint of the same class.
    std::mutex lock;
    std::vector<plat::CopyData> other;
    plat::LocalEndpoint endpoint;
    // The handler may run outside the test's thread, so each access to the received messages takes
    // the lock. The endpoint is declared after the lock and the vector and is therefore destroyed
    // before them.
    ASSERT_EQ(endpoint.Open(VD_VIEW_CLASS, "another process", [&](const plat::CopyData& message) {
        std::lock_guard guard(lock);
        other.push_back(message);
        return 0;
    }), 0);

    const int before = view->FillCount();
    // The join blocks the GUI thread until the call returns, so the notification must only queue
    // its work. If it waited for the GUI thread, the test would hang here.
    std::thread([&] { CIVDShellView::OnVDCacheNotify(id); }).join();
    ASSERT_TRUE(Pump([&] { return view->FillCount() == before + 1; }));
    ASSERT_TRUE(Settled(view));
    // 2 marks a fill that came from a listing event.
    EXPECT_EQ(view->RefreshKind(), 2);
    EXPECT_EQ(view->ListWindow()->ItemCount(), 3);
    {
        // The lock is held for this check only. The page event below reaches the same handler,
        // which could not take the lock if it were still held.
        std::lock_guard guard(lock);
        EXPECT_TRUE(other.empty());
    }

    // Unlike the listing event, this one goes through the endpoints, this view's among them, so
    // the GUI thread is served while the call runs.
    std::future<void> sent = std::async(std::launch::async, [&] { CIVDShellView::OnVDPageCacheNotify(id); });
    ASSERT_TRUE(Pump([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(Settled(view));
    // One fill for the listing event and one for the page event, counted from the number taken
    // before both.
    EXPECT_EQ(view->FillCount(), before + 2);
    EXPECT_EQ(view->RefreshKind(), 3);
    std::lock_guard guard(lock);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].dwData, kVDCatalogPageCode);
    // The other endpoint gets the id with its terminating zero byte, the same form in which
    // SendToViews sends it.
    EXPECT_EQ(other[0].bytes, id + std::string(1, '\0'));
}

TEST_F(VdShellView, TheViewModeComesFromTheAccountsSettingAndASwitchIsKeptForTheNextView)
{
    const std::string file = SettingsFile();
    // A missing file makes the case without a setting. Removing a file that does not exist is no
    // error, so this also works on a fresh account folder.
    std::filesystem::remove(file);
    // No setting: thumbnails, without a header.
    CIVDShellView* first = MakeView(nullptr);
    // The mode is read from two style bits: LVS_REPORT stands for the list, LVS_NOCOLUMNHEADER for
    // the icons.
    EXPECT_FALSE(first->GetViewStyle() & LVS_REPORT);
    EXPECT_TRUE(first->GetViewStyle() & LVS_NOCOLUMNHEADER);
    ASSERT_TRUE(plat::WriteProfileString("Lumenfold", "VDViewStyle", "2", file));
    CIVDShellView* second = MakeView(nullptr);
    // "2" gives the list just as "1" does, while "0" and a missing setting give the thumbnails.
    EXPECT_TRUE(second->GetViewStyle() & LVS_REPORT);
    EXPECT_FALSE(second->GetViewStyle() & LVS_NOCOLUMNHEADER);
    EXPECT_TRUE(first->GetViewStyle() & LVS_NOCOLUMNHEADER) << "a view keeps the mode it was made in";
    CloseView(first);
    CloseView(second);

    ASSERT_TRUE(plat::WriteProfileString("Lumenfold", "VDViewStyle", "0", file));
    CIVDShellView* view = OpenView(nullptr);
    ASSERT_TRUE(Settled(view));
    EXPECT_FALSE(view->ListWindow()->IsReport());
    // The switch to the list changes the list and is written for the next view.
    EXPECT_TRUE(view->ModifyStyle(LVS_NOCOLUMNHEADER, LVS_REPORT));
    EXPECT_TRUE(view->ListWindow()->IsReport());
    EXPECT_EQ(plat::GetProfileString("Lumenfold", "VDViewStyle", "", file), "1");
    CIVDShellView* next = MakeView(nullptr);
    EXPECT_TRUE(next->GetViewStyle() & LVS_REPORT);
    CloseView(next);
    // Asking for the mode the first list has already changes nothing and writes nothing.
    ASSERT_TRUE(plat::WriteProfileString("Lumenfold", "VDViewStyle", "7", file));
    // The 7 serves as a marker: a switch to the list would have written "1" over it, so finding it
    // again proves that nothing was written.
    EXPECT_FALSE(view->ModifyStyle(0, LVS_REPORT));
    EXPECT_EQ(plat::GetProfileString("Lumenfold", "VDViewStyle", "", file), "7");
}

TEST_F(VdShellView, TheViewStateStreamCarriesTheModeBothWays)
{
    // The browser's stream is filled before the view opens. The same eight bytes, with the mode in
    // the fifth, must come back from SaveViewState.
    m_browser->state = {1, 0, 0, 0, FVM_THUMBNAIL, 0, 0, 0};
    CIVDShellView* view = OpenView(nullptr);
    FOLDERSETTINGS settings{};
    ASSERT_EQ(view->GetCurrentInfo(&settings), S_OK);
    EXPECT_EQ(settings.ViewMode, FVM_THUMBNAIL);
    ASSERT_EQ(view->SaveViewState(), S_OK);
    const std::vector<std::vector<uint8_t>> written = m_browser->Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], (std::vector<uint8_t>{1, 0, 0, 0, FVM_THUMBNAIL, 0, 0, 0}));
    HWND hwnd = nullptr;
    ASSERT_EQ(view->GetWindow(&hwnd), S_OK);
    EXPECT_EQ(WidgetOf(hwnd), view->ViewWindow());
    EXPECT_EQ(WidgetOf(hwnd)->objectName(), QStringLiteral("VDViewClass"));
    view->DestroyViewWindow();
    // The view object outlives its window, but from then on it has no window handle to give.
    EXPECT_EQ(view->GetWindow(&hwnd), E_FAIL);
}

TEST_F(VdShellView, ThreeRowsClickedWithControlGiveThreeCopiesInListOrder)
{
    LPITEMIDLIST folder = CloudFolder("five", 5);
    // The mode is written before the view opens, so the first half of the test works on report
    // rows.
    ASSERT_TRUE(plat::WriteProfileString("Lumenfold", "VDViewStyle", "1", SettingsFile()));
    CIVDShellView* view = OpenView(folder);
    ASSERT_TRUE(Settled(view));
    // The test's window is no file manager: the view made its list single-selection; a host that is
    // one has several.
    ASSERT_TRUE(view->GetViewStyle() & LVS_SINGLESEL);
    ASSERT_TRUE(view->ModifyStyle(LVS_SINGLESEL, 0));
    CVDListView* list = view->ListWindow();
    ASSERT_EQ(list->ItemCount(), 5);

    // With nothing selected the chain is not null but one node with a null pidl. Code that walks a
    // chain must test pidl, and this single node is freed like a longer chain.
    PidlListNode* none = view->_GetSelectItem(false);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->pidl, nullptr);
    EXPECT_EQ(none->next, nullptr);
    VDPidlMgr::DeleteList(none);

    QAbstractItemView* shown = list->ActiveView();
    auto click = [&](int row, Qt::KeyboardModifiers keys) {
        // ItemRect is in the list's coordinates while the click needs those of the shown view's
        // viewport, so the centre is mapped from one to the other.
        const QPoint at = shown->viewport()->mapFrom(list, list->ItemRect(row).center());
        QTest::mouseClick(shown->viewport(), Qt::LeftButton, keys, at);
    };
    // The plain click starts a new selection and the control clicks add to it. The clicks go 3, 0,
    // 4, and the chain is expected as 0, 3, 4.
    click(3, {});
    click(0, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedCount(), 3);
    EXPECT_EQ(list->HitTest(list->ItemRect(4).center()), 4);

    PidlListNode* chain = view->_GetSelectItem(false);
    std::vector<QString> names;
    for (PidlListNode* node = chain; node; node = node->next) {
        ASSERT_NE(node->pidl, nullptr);
        names.push_back(QString::fromStdU16String(VDPidlMgr::NameOf(node->pidl)));
    }
    EXPECT_EQ(names, (std::vector<QString>{list->ItemText(0, 0), list->ItemText(3, 0), list->ItemText(4, 0)}));
    EXPECT_NE(chain->pidl, list->ItemData(0)) << "a copy, not the row's own list";
    VDPidlMgr::DeleteList(chain);
    PidlListNode* absolute = view->_GetSelectItem(true);
    // The absolute item joins the folder's list and the row's and is 3 bytes shorter than both
    // together: sizes of 40 and 60 would give 97.
    EXPECT_EQ(VDPidlMgr::GetByteSize(absolute->pidl), VDPidlMgr::GetByteSize(folder) + VDPidlMgr::GetByteSize(list->ItemData(0)) - 3);
    VDPidlMgr::DeleteList(absolute);
    VDPidlMgr::Delete(folder);

    // In the icons the same: clicked rows in list order.
    ASSERT_TRUE(view->ModifyStyle(LVS_REPORT, LVS_NOCOLUMNHEADER));
    // Pending events are handled first, so that the rectangles clicked below belong to the icons
    // and not to the earlier rows.
    QApplication::processEvents();
    // Each mode has its own active view. The click lambda holds this variable by reference, so the
    // new value also redirects the clicks below.
    shown = list->ActiveView();
    ASSERT_FALSE(list->IsReport());
    // Without a key this click drops the three rows selected before, and the control click then
    // adds row 1, clicked after row 2 but listed before it.
    click(2, {});
    click(1, Qt::ControlModifier);
    EXPECT_EQ(list->SelectedCount(), 2);
    PidlListNode* icons = view->_GetSelectItem(false);
    ASSERT_NE(icons->next, nullptr);
    EXPECT_EQ(QString::fromStdU16String(VDPidlMgr::NameOf(icons->pidl)), list->ItemText(1, 0));
    EXPECT_EQ(QString::fromStdU16String(VDPidlMgr::NameOf(icons->next->pidl)), list->ItemText(2, 0));
    EXPECT_EQ(icons->next->next, nullptr);
    VDPidlMgr::DeleteList(icons);

    void* out = nullptr;
    // A context menu is asked for through a different interface id; here the request fails and
    // leaves the out pointer null.
    EXPECT_EQ(view->GetItemObject(SVGIO_SELECTION, IID_IContextMenu, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    // The data object is made of what the caller names: the selection, every row or the folder alone.
    static int s_items = -1;
    const VDViewSeams previous = VDGetViewSeams();
    VDViewSeams seams = previous;
    // The lambda captures nothing and reports through the static counter. It starts at -1, so that
    // a call that never came differs from one that named no items.
    seams.dataObject = [](CIVDShellFolder*, IShellView*, const PidlListNode* selection, REFIID, void** made) {
        s_items = 0;
        // Only nodes with an item count, so the single empty node of an empty selection gives 0.
        for (const PidlListNode* node = selection; node; node = node->next)
            s_items += node->pidl != nullptr;
        *made = nullptr;
        return E_FAIL;
    };
    VDSetViewSeams(seams);
    // Rows 1 and 2 are still selected, the folder has five rows, and the background names the
    // folder alone, so the seam sees 2, 5 and 0 items.
    const std::pair<UINT, int> asked[] = {{SVGIO_SELECTION, 2}, {SVGIO_ALLVIEW, 5}, {SVGIO_BACKGROUND, 0}};
    for (const auto& [item, items] : asked) {
        EXPECT_EQ(view->GetItemObject(item, IID_IDataObject, &out), E_FAIL);
        EXPECT_EQ(s_items, items) << item;
    }
    // The seams are shared by the whole process, so the former set is put back for the tests that
    // follow.
    VDSetViewSeams(previous);
    // Emptying the list takes its selection with it.
    view->DeleteCtrlItem();
    EXPECT_EQ(list->SelectedCount(), 0);
    EXPECT_EQ(list->GetNextSelected(-1), -1);
}

TEST_F(VdShellView, TheReceivedSharesFolderHasFourColumnsAndAFolderInsideAShareThree)
{
    LPITEMIDLIST shares = VDPidlMgr::Create(VDItemFields{3, u"收到的分享", {}, 11});
    CIVDShellView* top = OpenView(shares);
    ASSERT_TRUE(Settled(top));
    CVDListView* list = top->ListWindow();
    ASSERT_EQ(list->ColumnCount(), 4);
    EXPECT_EQ(list->ColumnText(1), QStringLiteral("分享人"));
    EXPECT_EQ(list->ColumnText(2), QStringLiteral("大小"));
    EXPECT_EQ(list->ColumnText(3), QStringLiteral("更新时间"));
    EXPECT_TRUE(top->ShareView());

    LPITEMIDLIST item = FolderItem("00019700101000000777", u"shared");
    // Concatenate makes a third list of its own, so the two parts and the result are each freed at
    // the end.
    LPITEMIDLIST inside = VDPidlMgr::Concatenate(shares, item);
    CIVDShellView* child = OpenView(inside);
    ASSERT_TRUE(Settled(child));
    EXPECT_EQ(child->ListWindow()->ColumnCount(), 3);
    // The share view is tied to the received-shares folder itself; a folder below it counts as an
    // ordinary one.
    EXPECT_FALSE(child->ShareView());
    VDPidlMgr::Delete(inside);
    VDPidlMgr::Delete(item);
    VDPidlMgr::Delete(shares);
}

// The row of the list whose item has the given name; -1 for none.
int RowNamed(CVDListView* list, const QString& name)
{
    // The first row with exactly this text wins. A caller must rule out -1 before it uses the
    // result as a row.
    for (int row = 0; row < list->ItemCount(); ++row)
        if (list->ItemText(row, 0) == name)
            return row;
    return -1;
}

TEST_F(VdShellView, ReceivedSharesNotReadYetAndTheirFolderInTheRootCarryTheNewMark)
{
    // Another account shares two folders with the view's account, which reads one of them.
    const std::string sharer = "13900000002";
    ASSERT_TRUE(m_cloud.AddAccount(sharer, "b-password-9"));
    const std::string sharerToken = m_cloud.IssueToken(sharer);
    servertest::CDiskShaper disk(m_cloud);
    const std::vector<std::string> ids = disk.MakeFolders(sharer, kRootId, {"Team", "Seen"});
    ASSERT_EQ(ids.size(), 2u);
    // The token info decides for which account the client calls act: the sharer sends the
    // invitation here, and further down the view's account takes over before it replies.
    CAas::SetTokenInfo(sharer, sharerToken, "PC-SHARER");
    tagInviteShareReq invite;
    invite.sharer = sharer;
    invite.shareeInfoList = {{m_cloud.Account(), "1", "", "", "1"}};
    // Both folders are shared, but the reply below names only the second, so "Team" stays unread
    // and "Seen" does not.
    invite.sharingRscList = {{ids[0], "2", ""}, {ids[1], "2", ""}};
    invite.ntfType = "0";
    tagInviteShareRet invited;
    ASSERT_EQ(CIShare::inviteShare(invite, invited, nullptr, nullptr), 0);
    // Back to the view's account, for the reply and for the listings of the views opened after it.
    CAas::SetTokenInfo(m_cloud.Account(), Token(), "PC-VIEW");
    tagReplyShareReq read;
    read.account = m_cloud.Account();
    read.catalogIDList = {ids[1]};
    read.status = "1";
    read.readStatus = "1";
    read.replyAllFlag = "0";
    tagReplyShareRsp replied;
    ASSERT_EQ(CIShare::replyShare(read, replied, nullptr, nullptr), 0);

    CIVDShellView* root = OpenView(nullptr);
    ASSERT_TRUE(Settled(root));
    CVDListView* rootList = root->ListWindow();
    int sharesRow = -1;
    // The folder is found by its special index and not by its name, since a name can also belong
    // to an ordinary folder.
    for (int row = 0; row < rootList->ItemCount(); ++row)
        if (VDPidlMgr::GetSpecialIndex(rootList->ItemData(row)) == VDSPECIAL_RECEIVED_SHARES)
            sharesRow = row;
    ASSERT_GE(sharesRow, 0);
    // One unread share inside is enough to put the mark on the folder in the root.
    EXPECT_EQ(VDPidlMgr::GetFlag(rootList->ItemData(sharesRow)), VDOVERLAY_NEW_FUNCTION);

    LPITEMIDLIST shares = VDPidlMgr::Create(VDItemFields{3, u"收到的分享", {}, VDSPECIAL_RECEIVED_SHARES});
    CIVDShellView* top = OpenView(shares);
    CVDListView* list = top->ListWindow();
    // The first fill may answer from an empty cache; the listing's event fills again.
    ASSERT_TRUE(Pump([&] { return top->ListIdle() && RowNamed(list, "Team") >= 0 && RowNamed(list, "Seen") >= 0; }));
    EXPECT_EQ(VDPidlMgr::GetFlag(list->ItemData(RowNamed(list, "Team"))), VDOVERLAY_NEW_FUNCTION);
    EXPECT_NE(VDPidlMgr::GetFlag(list->ItemData(RowNamed(list, "Seen"))), VDOVERLAY_NEW_FUNCTION);
    VDPidlMgr::Delete(shares);
}

TEST_F(VdShellView, ASyncFolderLinkOpensTheLocalFolderItNumbersAndMakesNoWindow)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, TANSY_REG_KEY), plat::kErrorSuccess);
    // The folders are separated by semicolons, with one after the last as well. The link's number
    // counts from 0, so 1 means the second folder.
    ASSERT_EQ(key.SetString("SyncDirPath", "/home/a/first;/home/a/second;"), plat::kErrorSuccess);
    struct Case
    {
        const char16_t* id;
        std::vector<std::string> browsed;
    };
    const Case cases[] = {
        {u"SyncDir:1", {"/home/a/second"}},
        {u"SyncDir:0", {"/home/a/first"}},
        {u"SyncDir:5", {}},
        {u"SyncDir:-1", {}},
    };
    for (const Case& c : cases) {
        // The browser keeps what it was asked to open; without clearing it, a case that must open
        // nothing would still find the folder of the case before.
        m_browser->browsed.clear();
        LPITEMIDLIST link = VDPidlMgr::Create(VDItemFields{1, u"同步目录", c.id});
        CIVDShellView* view = MakeView(link);
        VDPidlMgr::Delete(link);
        // Showing fails for each link, also when its folder was found: the browser is sent to the
        // local folder and no view window is made.
        EXPECT_EQ(ShowView(view), E_FAIL);
        EXPECT_EQ(view->ViewWindow(), nullptr);
        EXPECT_EQ(m_browser->browsed, c.browsed) << QString::fromStdU16String(c.id).toStdString();
        CloseView(view);
    }
}

TEST_F(VdShellView, TheSideBarDocksAtTheRightAndCollapsesTo8Pixels)
{
    const VDViewSeams previous = VDGetViewSeams();
    VDViewSeams seams = previous;
    // A bare widget takes the place of the side bar. The seam must be set before the view opens,
    // since the view asks it for the bar.
    seams.sideBar = [](QWidget*) { return new QWidget; };
    VDSetViewSeams(seams);
    CIVDShellView* view = OpenView(nullptr);
    // The bar may come only after OpenView has returned, so the test pumps until it is there
    // before measuring.
    ASSERT_TRUE(Pump([&] { return view->SideBar() != nullptr; }));
    ASSERT_TRUE(Settled(view));
    QWidget* bar = view->SideBar();
    const int width = view->ViewWindow()->width();
    // The bar takes the right 240 pixels and the list the rest: in a window 800 wide the bar
    // starts at 560 and the list is 560 wide.
    EXPECT_EQ(bar->geometry(), QRect(width - 240, 0, 240, view->ViewWindow()->height()));
    EXPECT_EQ(view->ListWindow()->width(), width - 240);

    // The side bar reports it collapsed; the list takes all but 8 pixels.
    SendWindowMessage(view->ListWindow(), WM_VD_VIEW_SIDEBAR_EXPANDED, 0);
    EXPECT_EQ(bar->width(), 8);
    // The list grows by what the bar gave up: 792 of 800 pixels.
    EXPECT_EQ(view->ListWindow()->width(), width - 8);
    // A view 8 pixels wide leaves its list the whole width.
    view->OnSize(8, 300);
    // The collapsed bar's 8 pixels taken from a width of 8 would leave the list nothing, so in
    // this case it is given the full width.
    EXPECT_EQ(view->ListWindow()->width(), 8);
    SendWindowMessage(view->ListWindow(), WM_VD_VIEW_SIDEBAR_EXPANDED, 1);
    VDSetViewSeams(previous);
}

TEST_F(VdShellView, F5InTheBrowserWindowRefreshesTheViewItShows)
{
    CIVDShellView* view = OpenView(nullptr);
    ASSERT_TRUE(Settled(view));
    const int before = view->FillCount();
    // The key goes to the browser's window and not to the list, so the refresh depends on the
    // window passing it to the view it shows.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
    ASSERT_TRUE(Settled(view));
    // The refresh, and the caches' new listing it brought about.
    EXPECT_GT(view->FillCount(), before);
    // The view gone, F5 reaches nobody.
    CloseView(view);
    // Nothing is left to compare; the key press only has to be handled without reaching the closed
    // view.
    QTest::keyClick(m_window.get(), Qt::Key_F5);
}

TEST_F(VdShellView, APageMessageWithoutItsRangeIsIgnored)
{
    LPITEMIDLIST folder = CloudFolder("docs", 3);
    CIVDShellView* view = OpenView(folder);
    VDPidlMgr::Delete(folder);
    ASSERT_TRUE(Settled(view));
    IEnumIDList* page = nullptr;
    ASSERT_EQ(view->Folder()->EnumObjects(reinterpret_cast<HWND>(1), 0x60, &page), S_OK);
    // The page travels in wParam and its range in lParam. With lParam 0 the list must add nothing,
    // although the enumerator itself is valid.
    EXPECT_EQ(SendWindowMessage(view->ListWindow(), WM_VD_LIST_FILL_PAGE, reinterpret_cast<WPARAM>(page), 0), 0);
    EXPECT_EQ(view->ListWindow()->ItemCount(), 3);
    // The ignored message has not taken the enumerator over, so its reference is still the test's
    // to release.
    page->Release();
}

// The keys that reach a widget, in order.
class CKeyRecorder : public QObject
{
public:
    // Qt removes a filter by itself when the filter object is destroyed, so a recorder on the
    // stack needs no removal.
    explicit CKeyRecorder(QObject* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys.push_back(static_cast<QKeyEvent*>(event)->key());
        // The key is only noted and still reaches the widget, so recording does not change what is
        // tested.
        return false;
    }
    std::vector<int> keys;
};

TEST_F(VdShellView, BackspaceInTheListReachesItAsDelete)
{
    CIVDShellView* view = OpenView(nullptr);
    ASSERT_TRUE(Settled(view));
    QAbstractItemView* shown = view->ListWindow()->ActiveView();
    CKeyRecorder recorder(shown);
    QTest::keyClick(shown, Qt::Key_Backspace);
    // Qt calls the filter installed last first, so the recorder sees the Backspace before an
    // earlier filter could take it, and then the Delete sent in its place.
    EXPECT_EQ(recorder.keys, (std::vector<int>{Qt::Key_Backspace, Qt::Key_Delete}));
    recorder.keys.clear();
    QTest::keyClick(shown, Qt::Key_Down);
    // Other keys pass through once and unchanged.
    EXPECT_EQ(recorder.keys, std::vector<int>{Qt::Key_Down});
}

// What the view handed to the drive's other classes through its seams.
struct CSeamCalls
{
    std::vector<std::pair<int, std::u16string>> programViews;
    std::vector<std::u16string> thumbnails;
    std::vector<std::string> batches;
    std::vector<std::pair<bool, UINT>> commands; // with a folder, id
    std::vector<std::u16string> commandItems;
    int downloads = 0;
};
// The recording seams capture nothing and write here, so a test empties this record before it
// installs them.
CSeamCalls g_seamCalls;

VDViewSeams RecordingSeams()
{
    // Starting from the current set keeps the seams that are not replaced below.
    VDViewSeams seams = VDGetViewSeams();
    seams.programView = [](CIVDShellView*, LPCITEMIDLIST special) {
        g_seamCalls.programViews.emplace_back(VDPidlMgr::GetSpecialIndex(special), VDPidlMgr::NameOf(special));
    };
    // The comma counts the call first and then gives 0 as the seam's result.
    seams.downloadSelection = [](CIVDShellView*) { return ++g_seamCalls.downloads, 0; };
    seams.updateThumbnail = [](CIVDShellView*, LPCITEMIDLIST, const std::u16string& id) {
        g_seamCalls.thumbnails.push_back(id);
    };
    seams.updateThumbnails = [](CIVDShellView*, ThumbnailUpdateBatch* batch) {
        // The batch and its entries belong to whoever takes the message, so the seam deletes each
        // entry and then the batch itself.
        for (ThumbnailUpdateEntry* entry : *batch) {
            g_seamCalls.batches.push_back(entry->contentId);
            delete entry;
        }
        delete batch;
    };
    seams.menuCommand = [](CIVDShellFolder* folder, LPCITEMIDLIST, UINT id, const PidlListNode* selection) {
        g_seamCalls.commands.emplace_back(folder != nullptr, id);
        // The walk ends at a null pidl, so the single node of an empty selection adds no name. The
        // items may be whole paths, of which only the last part is kept.
        for (; selection && selection->pidl; selection = selection->next)
            g_seamCalls.commandItems.push_back(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(selection->pidl)));
        return 1;
    };
    return seams;
}

TEST_F(VdShellView, TheSideBarsProgramViewsAndTheThumbnailMessagesReachTheirHandlersWhichFreeTheirData)
{
    g_seamCalls = {};
    // VDSetViewSeams hands back the set it replaces, which is kept for the end of the test.
    const VDViewSeams previous = VDSetViewSeams(RecordingSeams());
    CIVDShellView* view = OpenView(nullptr);
    ASSERT_TRUE(Settled(view));
    CVDListView* list = view->ListWindow();
    // 1034: 1 messages, 2 contacts, 3 calendar, 4 notes; other numbers open nothing.
    for (WPARAM which : {1, 2, 3, 4, 0, 5})
        SendWindowMessage(list, WM_VD_SIDEBAR_OPEN_VIEW, which);
    EXPECT_EQ(g_seamCalls.programViews,
              (std::vector<std::pair<int, std::u16string>>{
                  {VDSPECIAL_MESSAGES, u"短彩信"}, {VDSPECIAL_CONTACTS, u"通讯录"}, {VDSPECIAL_CALENDAR, u"日历"},
                  {VDSPECIAL_NOTES, u"Brindle笔记"}}));
    // 1347: the selection's download.
    SendWindowMessage(list, WM_VD_DOWNLOAD_SELECTED);
    EXPECT_EQ(g_seamCalls.downloads, 1);

    // 2027 with a folder and an id (both freed here), and with only a folder (queued).
    LPITEMIDLIST folder = FolderItem("00019700101000000555", u"pics");
    // The message takes over both heap objects. It is given a copy because the test goes on using
    // its own folder item and frees it at the end.
    SendWindowMessage(list, WM_VD_UPDATE_THUMBNAIL, reinterpret_cast<WPARAM>(VDPidlMgr::Copy(folder)),
                      reinterpret_cast<LPARAM>(new std::u16string(u"c42")));
    EXPECT_EQ(g_seamCalls.thumbnails, std::vector<std::u16string>{u"c42"});
    // With wParam 0 the folder comes in lParam, and it goes into the queue instead of to the
    // thumbnail seam.
    SendWindowMessage(list, WM_VD_UPDATE_THUMBNAIL, 0, reinterpret_cast<LPARAM>(VDPidlMgr::Copy(folder)));
    // The queue belongs to no single view. Taking the item out again makes the caller its owner
    // and leaves the queue empty, as the registry test below expects to find it.
    LPITEMIDLIST queued = CIVDShellView::GetPidlList(nullptr);
    ASSERT_NE(queued, nullptr);
    EXPECT_TRUE(VDPidlMgr::IsEqualID(queued, folder));
    VDPidlMgr::Delete(queued);

    // 2029: a batch passes to the refresh; with wParam set nobody takes it and it is freed.
    for (WPARAM flag : {0, 1}) {
        auto* batch = new ThumbnailUpdateBatch;
        batch->push_back(new ThumbnailUpdateEntry("c" + std::to_string(flag), VDPidlMgr::Copy(folder)));
        SendWindowMessage(list, WM_VD_UPDATE_THUMBNAIL_LIST, flag, reinterpret_cast<LPARAM>(batch));
    }
    // Only the batch sent with wParam 0 arrived; "c1" never reached the seam.
    EXPECT_EQ(g_seamCalls.batches, std::vector<std::string>{"c0"});
    VDPidlMgr::Delete(folder);
    VDSetViewSeams(previous);
}

TEST_F(VdShellView, TheMenuBarsRefreshListsTheShownFolderAgain)
{
    LPITEMIDLIST folder = CloudFolder("docs", 3);
    CIVDShellView* view = OpenView(folder);
    VDPidlMgr::Delete(folder);
    ASSERT_TRUE(Settled(view));
    // Without the menus' runner the view fills again.
    const int before = view->FillCount();
    // A posted event must come from the heap, because Qt's queue takes it over and deletes it
    // after delivery.
    QCoreApplication::postEvent(view->ViewWindow(), new CWindowMessage(WM_VD_COMMAND, IDM_VD_REFRESH, 0));
    ASSERT_TRUE(Pump([&] { return view->FillCount() > before && view->ListIdle(); }));
    EXPECT_EQ(view->ListWindow()->ItemCount(), 3);

    // With it: the view's command with its folder, then the menu bar's refresh of the shown folder.
    g_seamCalls = {};
    const VDViewSeams previous = VDSetViewSeams(RecordingSeams());
    SendWindowMessage(view->ViewWindow(), WM_VD_COMMAND, IDM_VD_REFRESH);
    // Three commands arrive for one message: the first with the view's folder and two without one.
    // Only one of them carries an item, as the names checked next show.
    EXPECT_EQ(g_seamCalls.commands, (std::vector<std::pair<bool, UINT>>{{true, IDM_VD_REFRESH}, {false, IDM_VD_REFRESH},
                                                                        {false, IDM_VD_REFRESH}}));
    EXPECT_EQ(g_seamCalls.commandItems, std::vector<std::u16string>{u"docs"});
    VDSetViewSeams(previous);
}

// A desktop style whose item views open items with one click.
class COneClickStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        // Only this one hint is changed; the others keep the answers of the style underneath.
        if (hint == SH_ItemView_ActivateItemOnSingleClick)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

TEST_F(VdShellView, TheListTakesItsClickStylesFromTheDesktopAndFollowsAChange)
{
    CIVDShellView* view = OpenView(nullptr);
    ASSERT_TRUE(Settled(view));
    CVDListView* list = view->ListWindow();
    // The desktop's own answer is read first, so that the test holds on desktops with either
    // habit.
    const bool oneClick = view->ViewWindow()->style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick,
                                                                 nullptr, view->ViewWindow());
    EXPECT_EQ(list->ExtendedStyle() != 0, oneClick);
    COneClickStyle style;
    // setStyle does not take ownership. The style lives on this stack, so it must be taken off
    // again before the test ends, as the last lines do.
    view->ViewWindow()->setStyle(&style);
    EXPECT_EQ(list->ExtendedStyle(), LVS_EX_UNDERLINEHOT | LVS_EX_ONECLICKACTIVATE | LVS_EX_TRACKSELECT);
    // Qt reports moves without a pressed button only while tracking is on, and highlighting the
    // item under the pointer needs them.
    EXPECT_TRUE(list->ActiveView()->viewport()->hasMouseTracking());
    view->ViewWindow()->setStyle(nullptr);
    EXPECT_EQ(list->ExtendedStyle() != 0, oneClick);
}

TEST_F(VdShellView, TheFolderChooserGivesTheTypedFolderInUtf8OrNothingWhenCancelled)
{
    CIVDShellView* view = OpenView(nullptr);
    ASSERT_TRUE(Settled(view));
    // The space and the Chinese characters show that the path comes back whole and in UTF-8.
    const std::filesystem::path target = std::filesystem::path(testing::TempDir()) / "下载 目录";
    std::filesystem::create_directories(target);
    // Answers the chooser as a person does: types the folder and presses Enter, or Escape.
    auto answer = [](const QString& typed) {
        // GetPath does not return until the chooser closes, so the answer is queued beforehand and
        // runs inside the chooser's own event loop. The text is captured by value because the
        // lambda's parameter is gone by then.
        QTimer::singleShot(0, [typed] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(chooser, nullptr);
            EXPECT_EQ(chooser->windowTitle(), QStringLiteral("请选择路径: "));
            // An empty text stands for cancelling.
            if (typed.isEmpty()) {
                QTest::keyClick(chooser, Qt::Key_Escape);
                return;
            }
            auto* edit = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            // The field may already hold a name, and the committed text would be added to it.
            edit->clear();
            // Chinese text arrives from the input method, the Enter key from the keyboard.
            QInputMethodEvent typing;
            typing.setCommitString(typed);
            QApplication::sendEvent(edit, &typing);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    };
    answer(QString::fromStdString(target.string()));
    EXPECT_EQ(view->GetPath(), target.string());
    answer(QString());
    // Cancelling gives an empty string, which callers must tell apart from a path.
    EXPECT_EQ(view->GetPath(), "");
}

// The registries that need no window.
TEST(VdViewRegistries, BreviaryTimesKeepTheLastTimeAndIgnoreEmptyTexts)
{
    CIVDShellView::InsertBreviaryMap("", "20260101");
    CIVDShellView::InsertBreviaryMap("c1", "");
    // Neither call above stored anything, so "c1" is still unknown, and an unknown id gives an
    // empty text.
    EXPECT_EQ(CIVDShellView::BreviaryTime("c1"), "");
    CIVDShellView::InsertBreviaryMap("c1", "20260101");
    CIVDShellView::InsertBreviaryMap("c1", "20260202");
    EXPECT_EQ(CIVDShellView::BreviaryTime("c1"), "20260202");
    EXPECT_EQ(CIVDShellView::BreviaryTime(""), "");
}

TEST(VdViewRegistries, TheThumbnailQueueGivesTheOldestFirstAndClearsTheFlagWhenEmpty)
{
    // The view is made without a browser or a window, since the queue and its flag need neither;
    // the reference is released at the end.
    CIVDShellView* view = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&view)));
    view->m_bTbImgUpdating = true;
    // This counts on an empty queue at the start, so a test that queues an item has to take it out
    // again.
    EXPECT_EQ(CIVDShellView::GetPidlList(view), nullptr);
    EXPECT_FALSE(view->m_bTbImgUpdating);
    const char16_t* names[] = {u"a", u"b", u"c"};
    for (const char16_t* name : names)
        CIVDShellView::PostUpdateTbImg(VDPidlMgr::Create(VDItemFields{1, name, u"1"}));
    view->m_bTbImgUpdating = true;
    for (const char16_t* name : names) {
        // An item taken from the queue belongs to the caller, who frees it below.
        LPITEMIDLIST oldest = CIVDShellView::GetPidlList(view);
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(VDPidlMgr::NameOf(oldest), name);
        VDPidlMgr::Delete(oldest);
    }
    // Taking the last item leaves the flag set. Only the fourth call, which finds the queue empty,
    // clears it.
    EXPECT_TRUE(view->m_bTbImgUpdating);
    EXPECT_EQ(CIVDShellView::GetPidlList(view), nullptr);
    EXPECT_FALSE(view->m_bTbImgUpdating);
    view->Release();
}

TEST(VdViewRegistries, TheLoadingBarTurnsOnlyOnItsOwnTimer)
{
    // Qt needs its application object before the first widget, and this test has no fixture that
    // would have made one.
    apptest::QtApp();
    QWidget parent;
    // The bar is declared after its parent and so destroyed before it; the other way round the
    // parent would delete a child that lives on the stack.
    CVDLoadingBar bar(&parent);
    EXPECT_EQ(bar.size(), QSize(260, 32));
    // A tick from a foreign timer id must leave the frame where it is.
    bar.Tick(7);
    EXPECT_EQ(bar.Frame(), 0);
    // The six frames run in a ring: ticks 1 to 5 show frames 1 to 5, and the sixth returns to
    // frame 0.
    for (int tick = 1; tick <= 6; ++tick) {
        bar.Tick(CVDLoadingBar::kTimerId);
        EXPECT_EQ(bar.Frame(), tick % 6);
    }
    EXPECT_FALSE(bar.FrameImage(0).isNull());
    EXPECT_NE(bar.FrameImage(0), bar.FrameImage(1));
    bar.Start();
    EXPECT_TRUE(bar.IsAnimating());
    bar.Stop();
    EXPECT_FALSE(bar.IsAnimating());
    EXPECT_FALSE(bar.isVisible());
}

} // namespace
