// The sync disk's view as a person uses it (offscreen): the list of sync folders with their state
// overlays from a fixture state file, the context menu by right click with and without a selection, the
// File entries greyed without one, Open on three selected folders, shortcuts named after whole folder
// names, the view-open lock the program looks for, and the monitor that asks every host window once to
// reread when the program's lock goes. The sync-disk folder's side (its items, shortcuts, opening real
// folders) is a fake here.
#include "vdrive/IVDShellView2.h"
#include "vdrive/ShellImageLists2.h"
#include "vdrive/SyncDiskMonitor.h"

#include "app/ShellViews.h"
#include "app/SyncDirStateFile.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/LocalEndpoint.h"
#include "platform/shell/ShellMenu.h"
#include "platform/shellqt/WidgetHandle.h"
#include "platform/shellqt/WindowMessage.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace syncviewtest {
namespace {

// The browser the host hands a view: its view area and the status text.
class CFakeBrowser : public CComObject<CFakeBrowser, IShellBrowser>
{
public:
    explicit CFakeBrowser(QWidget* area) : m_area(area) {}
    HRESULT GetWindow(HWND* hwnd) override
    {
        *hwnd = HwndOf(m_area);
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT InsertMenusSB(HMENU, OLEMENUGROUPWIDTHS*) override { return S_OK; }
    HRESULT SetMenuSB(HMENU, HOLEMENU, HWND) override { return S_OK; }
    HRESULT RemoveMenusSB(HMENU) override { return S_OK; }
    HRESULT SetStatusTextSB(LPCWSTR) override { return S_OK; }
    HRESULT EnableModelessSB(BOOL) override { return S_OK; }
    // S_FALSE tells the caller that the browser did not use the keystroke, so the view goes on
    // handling it itself.
    HRESULT TranslateAcceleratorSB(MSG*, uint16_t) override { return S_FALSE; }
    HRESULT BrowseObject(PCUIDLIST_RELATIVE, UINT) override { return E_NOTIMPL; }
    HRESULT GetViewStateStream(DWORD, IStream**) override { return E_NOTIMPL; }
    HRESULT GetControlWindow(UINT, HWND*) override { return E_NOTIMPL; }
    HRESULT SendControlMsg(UINT id, UINT message, WPARAM, LPARAM lParam, LRESULT*) override
    {
        // Only text meant for the status bar is kept. The string travels as a pointer in lParam
        // and is copied here, so it has to stay valid just for the length of the call.
        if (id == FCW_STATUS && message == SB_SETTEXTW)
            status = reinterpret_cast<const char16_t*>(lParam);
        return S_OK;
    }
    HRESULT QueryActiveShellView(IShellView**) override { return E_NOTIMPL; }
    HRESULT OnViewWindowActive(IShellView*) override { return S_OK; }
    HRESULT SetToolbarItems(void*, UINT, UINT) override { return S_OK; }

    std::u16string status;

private:
    // Not owned. The fixture's m_area holds the widget, and one test destroys it while this
    // browser is still alive, so GetWindow is of no use after that.
    QWidget* m_area;
};

// Only its identity matters: the fake services list the items.
class CFakeFolder : public CComObject<CFakeFolder, IShellFolder>
{
public:
    // Every method refuses, so the rows the tests see can only come from the list service set in
    // SetUp.
    HRESULT ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override { return E_NOTIMPL; }
    HRESULT EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
    HRESULT BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override { return E_NOTIMPL; }
    HRESULT CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void**) override { return E_NOTIMPL; }
    HRESULT GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, STRRET*) override { return E_NOTIMPL; }
    HRESULT SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override { return E_NOTIMPL; }
};

// One call of the openDir service. newWindow is true when the folder is to get a window of its own
// and false when the current window is to go there.
struct tagOpened
{
    std::u16string path;
    bool newWindow;
    bool operator==(const tagOpened& other) const { return path == other.path && newWindow == other.newWindow; }
};

// Builds a live view over fakes. The state file and the services are put in place first, then the
// folder, the browser and the view with its window. What the view asks of the services ends up in
// m_opened and m_links, in call order, and the tests compare those.
class VdSyncDiskView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        m_area = std::make_unique<QWidget>();
        m_area->resize(640, 400);
        m_area->show();
        ShellImageLists2::Module().SetStateFilePath(m_dir.File("SyncDirStateFile.dat"));
        // Chosen to cover both outcomes: 2 and 1 come back as overlays 2 and 1, while 9 yields
        // overlay 0, as the first test checks.
        ASSERT_TRUE(CSyncDirStateFile(m_dir.File("SyncDirStateFile.dat"))
                        .Write({{u"/home/u/a.docs", 2}, {u"/home/u/b", 1}, {u"/home/u/c", 9}}));
        SyncDiskViewServices services;
        // The folder argument is ignored. The paths repeat those of the state file exactly, so
        // each row has a state to be matched with.
        services.list = [](IShellFolder*) {
            return std::vector<SyncDiskViewItem>{
                {u"a.docs", u"/home/u/a.docs", 1}, {u"b", u"/home/u/b", 1}, {u"c", u"/home/u/c", 1}};
        };
        services.openDir = [this](IShellBrowser*, const std::u16string& path, bool newWindow) {
            m_opened.push_back({path, newWindow});
        };
        // Only the link's name is recorded; returning true reports the shortcut as created.
        services.createQuickLink = [this](const std::u16string& name, const std::u16string&) {
            m_links.push_back(name);
            return true;
        };
        // Has to come before the view is made, since the view gets its rows from these services.
        // The lambdas capture this fixture, so TearDown must take them out again.
        VDSetSyncDiskViewServices(services);
        CreateComObjectRaw(&m_folder);
        CreateComObjectRaw(&m_browser, m_area.get());
        ASSERT_EQ(CreateSyncDiskView(m_folder, nullptr, &m_view), S_OK);
        // Details mode is asked for on purpose: the first test expects the view to show icons all
        // the same.
        FOLDERSETTINGS settings{FVM_DETAILS, 0};
        RECT rect{0, 0, 640, 400};
        HWND hwnd = nullptr;
        ASSERT_EQ(m_view->CreateViewWindow(nullptr, &settings, m_browser, &rect, &hwnd), S_OK);
        m_window = WidgetOf(hwnd);
        // Gives the list known room, so that a point such as (600, 380) lies beyond the three
        // icons and counts as empty space.
        m_window->resize(640, 400);
        m_view->UIActivate(SVUIA_ACTIVATE_FOCUS);
        m_list = View()->List();
        // The tests click at positions computed from the laid-out rows, so the window has to be on
        // screen before they start.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_area->window()));
    }
    void TearDown() override
    {
        // Google Test runs TearDown even when an assertion in SetUp failed, hence the null checks.
        // The view goes before the browser, folder and area it was given. Some tests have already
        // destroyed the view window, so a second DestroyViewWindow must be harmless.
        if (m_view) {
            m_view->DestroyViewWindow();
            m_view->Release();
        }
        if (m_browser)
            m_browser->Release();
        if (m_folder)
            m_folder->Release();
        m_area.reset();
        // The services still hold lambdas pointing at this fixture; an empty set replaces them
        // before the fixture is gone.
        VDSetSyncDiskViewServices({});
    }
    // An unchecked cast: it holds because m_view comes from CreateSyncDiskView and nowhere else.
    CIVDShellView2* View() const { return static_cast<CIVDShellView2*>(m_view); }
    // In viewport coordinates, so clicks at this point must be sent to the list's viewport and not
    // to the list.
    QPoint Centre(int row) const { return m_list->visualItemRect(m_list->item(row)).center(); }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, modifiers, Centre(row));
    }
    // Returns null when no menu is showing after the click. The menu is still open when this
    // returns, so the caller has to hide it or pick an entry.
    QMenu* RightClick(QPoint at)
    {
        QTest::mouseClick(m_list->viewport(), Qt::RightButton, {}, at);
        QMenu* menu = View()->PopupMenu();
        return menu && menu->isVisible() ? menu : nullptr;
    }
    static QStringList Texts(const QMenu* menu)
    {
        QStringList texts;
        for (const QAction* action : menu->actions())
            texts << action->text();
        return texts;
    }
    // True only for an entry that exists and is grey. False can mean enabled, but also that the
    // File menu or the command is missing.
    bool Greyed(UINT id) const
    {
        // The state read back by setting it and putting the previous one back.
        HMENU file = GetSubMenu(View()->Menu(), 0);
        if (!file)
            return false;
        // EnableMenuItem returns the entry's former state, which is the only thing wanted here;
        // the greying itself is undone by the next call.
        const UINT previous = EnableMenuItem(file, id, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(file, id, MF_BYCOMMAND | (previous & MF_GRAYED));
        // A missing entry gives -1, which has every bit set, MF_GRAYED included, so it must be
        // ruled out before the bit is tested.
        return previous != static_cast<UINT>(-1) && (previous & MF_GRAYED) != 0;
    }

    testsupport::TempDir m_dir;
    std::unique_ptr<QWidget> m_area;
    // These three raw pointers each carry a reference that TearDown releases.
    CFakeFolder* m_folder = nullptr;
    CFakeBrowser* m_browser = nullptr;
    IShellView* m_view = nullptr;
    // Borrowed from the view, like m_list: neither may be touched once the view window or the host
    // area is destroyed.
    QWidget* m_window = nullptr;
    QListWidget* m_list = nullptr;
    std::vector<tagOpened> m_opened;
    std::vector<std::u16string> m_links;
};

TEST_F(VdSyncDiskView, ListsTheSyncFoldersWithTheirOverlaysWhileTheProgramHoldsItsLock)
{
    ASSERT_EQ(m_list->count(), 3);
    EXPECT_EQ(m_list->viewMode(), QListView::IconMode) << "always icons, whatever the browser asked";
    EXPECT_EQ(m_list->item(0)->text(), QStringLiteral("a.docs"));
    EXPECT_EQ(m_browser->status, u"Brindle本地同步盘");
    // The state file already says 2 for this row, yet no overlay shows while nobody holds the
    // program's lock.
    EXPECT_EQ(m_list->item(0)->data(Qt::UserRole + 3).toInt(), 0) << "the program does not run";

    plat::NamedMutex program(ShellImageLists2::kConfigLockName);
    ASSERT_TRUE(program.TryLock());
    // The overlays are compared right after this, with no event processing in between, so the
    // reread has to be finished when the message returns.
    SendWindowMessage(m_window, WM_SETTINGCHANGE); // as the host hands the program's kSettingChange on
    EXPECT_EQ(m_list->item(0)->data(Qt::UserRole + 3).toInt(), 2);
    EXPECT_EQ(m_list->item(1)->data(Qt::UserRole + 3).toInt(), 1);
    EXPECT_EQ(m_list->item(2)->data(Qt::UserRole + 3).toInt(), 0);
    // Runs only when the variable is set; its value is the path of the picture to save.
    if (const char* shot = std::getenv("TANSY_SCREENSHOT")) {
        ClickRow(1);
        QApplication::processEvents();
        const QFileInfo file(QString::fromUtf8(shot));
        QDir().mkpath(file.absolutePath());
        EXPECT_TRUE(m_area->grab().save(file.absoluteFilePath()));
    }
    program.Unlock();
}

TEST_F(VdSyncDiskView, WithoutSelectionTheMenuHoldsOnlyRefreshAndTheFileEntriesAreGreyed)
{
    EXPECT_TRUE(Greyed(kSyncViewOpen));
    EXPECT_TRUE(Greyed(kSyncViewOpenNew));
    EXPECT_TRUE(Greyed(kSyncViewShortcut));
    EXPECT_FALSE(Greyed(kSyncViewRefresh));
    QMenu* menu = RightClick(QPoint(600, 380));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(menu), QStringList{QStringLiteral("刷新(&E)")});
    menu->hide();

    ClickRow(1);
    EXPECT_FALSE(Greyed(kSyncViewOpen));
    EXPECT_FALSE(Greyed(kSyncViewShortcut));
    // The row is already selected, so the menu is the one for a selection.
    menu = RightClick(Centre(1));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(menu).size(), 4);
    menu->hide();
}

TEST_F(VdSyncDiskView, OpenOnThreeFoldersOpensTwoNewWindowsAndTakesThisOneToTheFirst)
{
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    ClickRow(2, Qt::ControlModifier);
    // A right click on a row that is already selected must keep all three selected; otherwise Open
    // would get one folder.
    QMenu* menu = RightClick(Centre(2));
    ASSERT_NE(menu, nullptr);
    QAction* open = menu->actions().value(0);
    ASSERT_EQ(open->text(), QStringLiteral("打开(&O)"));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(open).center());
    // The selection is worked through from the last row to the first: c and b get new windows, and
    // a.docs comes last and takes over the current one.
    const std::vector<tagOpened> expected{{u"/home/u/c", true}, {u"/home/u/b", true}, {u"/home/u/a.docs", false}};
    EXPECT_EQ(m_opened, expected);

    m_opened.clear();
    // A plain click drops the three-row selection, leaving b alone for Enter.
    ClickRow(1);
    QTest::keyClick(m_list, Qt::Key_Return);
    EXPECT_EQ(m_opened, (std::vector<tagOpened>{{u"/home/u/b", false}})) << "Enter opens in place";
}

TEST_F(VdSyncDiskView, ShortcutsAreNamedAfterTheWholeFolderName)
{
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    View()->OnCommand(kSyncViewShortcut);
    // Last row first again, as with Open. The name a.docs keeps its ending, because a folder's dot
    // does not start an extension.
    EXPECT_EQ(m_links, (std::vector<std::u16string>{u"b", u"a.docs"}));
    // The last case has a trailing slash: /x/y/ must give y and not an empty name.
    const struct
    {
        const char16_t* path;
        const char16_t* name;
    } cases[] = {{u"/home/u/a.b", u"a.b"}, {u"/home/u/a.c", u"a.c"}, {u"/home/u/plain", u"plain"}, {u"/x/y/", u"y"}};
    for (const auto& c : cases)
        EXPECT_EQ(SyncDiskShortcutName(c.path), c.name);
}

TEST_F(VdSyncDiskView, TheModuleHoldsTheViewOpenLockWhileAnyViewHasAWindow)
{
    EXPECT_TRUE(plat::NamedMutex::IsHeld("EVENT_SYNVD_OPEN"));
    IShellView* second = nullptr;
    ASSERT_EQ(CreateSyncDiskView(m_folder, nullptr, &second), S_OK);
    HWND hwnd = nullptr;
    // Settings and rectangle are null here, so CreateViewWindow has to do without both.
    ASSERT_EQ(second->CreateViewWindow(nullptr, nullptr, m_browser, nullptr, &hwnd), S_OK);
    EXPECT_EQ(CIVDShellView2::OpenViews(), 2);
    second->DestroyViewWindow();
    second->Release();
    EXPECT_TRUE(plat::NamedMutex::IsHeld("EVENT_SYNVD_OPEN")) << "the first view is still open";
    // The count falls from one to zero here, and only that frees the lock. The object itself lives
    // on, and Refresh then fails for want of a window.
    m_view->DestroyViewWindow();
    EXPECT_FALSE(plat::NamedMutex::IsHeld("EVENT_SYNVD_OPEN"));
    EXPECT_EQ(m_view->Refresh(), E_FAIL);
}

TEST_F(VdSyncDiskView, AViewWhoseHostAreaWentFirstEndsCleanly)
{
    // Destroying the area takes its child widgets along, so DestroyViewWindow must not reach for a
    // widget that is already gone. TearDown calls it once more afterwards.
    m_area.reset(); // the host window closes with the view still alive
    EXPECT_EQ(m_view->DestroyViewWindow(), S_OK);
    EXPECT_FALSE(plat::NamedMutex::IsHeld("EVENT_SYNVD_OPEN"));
}

// A host window's endpoint, counting what it is sent.
class CHostWindowEndpoint
{
public:
    CHostWindowEndpoint()
    {
        m_rc = m_endpoint.Open(SHELL_VIEW_CLASS, "", [this](const plat::CopyData& message) {
            if (message.dwData == CShellViews::kSettingChange)
                ++m_settingChanges;
            return 0;
        });
    }
    int OpenResult() const { return m_rc; }
    int SettingChanges() const { return m_settingChanges.load(); }

private:
    plat::LocalEndpoint m_endpoint;
    // Atomic, so the test can read it while the handler counts on another thread.
    std::atomic<int> m_settingChanges{0};
    int m_rc = -1;
};

TEST(VdSyncDiskMonitor, EveryHostWindowIsAskedOnceWhenTheProgramsLockGoes)
{
    CHostWindowEndpoint first;
    CHostWindowEndpoint second;
    ASSERT_EQ(first.OpenResult(), 0);
    ASSERT_EQ(second.OpenResult(), 0);
    plat::NamedMutex program(ShellImageLists2::kConfigLockName);
    ASSERT_TRUE(program.TryLock());

    CSyncDiskMonitor monitor(ShellImageLists2::kConfigLockName);
    monitor.Start();
    // The monitor has to have seen the lock held before it is freed, since what it reports is the
    // change from held to free.
    monitor.WaitForLooks(2);
    EXPECT_EQ(first.SettingChanges() + second.SettingChanges(), 0) << "the program runs: nothing sent";

    program.Unlock();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return first.SettingChanges() == 1 && second.SettingChanges() == 1; }));
    // More looks at a lock that stays free must add nothing: one broadcast reaches both endpoints,
    // and the counts stay at 1.
    monitor.WaitForLooks(6);
    EXPECT_EQ(first.SettingChanges(), 1);
    EXPECT_EQ(second.SettingChanges(), 1);
    EXPECT_EQ(monitor.Broadcasts(), 1);
}

TEST(VdSyncDiskMonitor, AProgramThatNeverTookItsLockCausesNothing)
{
    std::atomic<int> sent{0};
    // The callback takes the place of the broadcast to host windows. It refers to sent, which is
    // declared first and so outlives the monitor.
    CSyncDiskMonitor monitor("EVENT_OF_SYNCDIR_CONFIG_NAME-never", [&] { ++sent; });
    monitor.Start();
    monitor.WaitForLooks(3);
    // Stopped before the count is read, so that the zero covers everything the monitor did.
    monitor.Stop();
    EXPECT_EQ(sent.load(), 0);
}

} // namespace
} // namespace syncviewtest
