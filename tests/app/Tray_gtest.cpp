// The tray: which states the application lets through to the icon (a fake tray records what it is
// asked), a state set on another thread arriving on the GUI thread, the icon's frames and animation,
// events posted from any thread reaching the registered callback, the signed-in and signed-out menus
// as the tray builds them (driven with real pointer events), and their web entries.
#include "support/ModalAnswer.h"
#include "support/OverlayTree.h"
#include "support/QtApp.h"
#include "support/Recorders.h"
#include "support/SkinTest.h"
#include "support/TempDir.h"
#include "support/WindowShot.h"

#include "app/HelpDlg.h"
#include "app/LoginUserInfo.h"
#include "app/MenuDlg.h"
#include "app/Tansy.h"
#include "app/Tray.h"
#include "app/TrayUi.h"
#include "app/UrlTemplate.h"
#include "skin/DUIIconText.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using apptest::FakeUIDatabase;
using apptest::OpenTestSkin;
using apptest::QtApp;
using apptest::WaitUntil;

namespace {

// Takes the place of the real tray behind theApp, so that the state cases can tell what
// SetTrayState passes on without any icon. It keeps the shown states in order, counts the stops
// and remembers a call from a wrong thread; the other requests are ignored. The cases further down
// use a real CTray instead, first for its icon and events and then, with the test skin and a fake
// database, for its menus.
class FakeTray : public ITrayUi
{
public:
    std::vector<int> shown;
    int stops = 0;
    bool offGuiThread = false;

    void ShowState(int state) override
    {
        // The application object lives on the GUI thread. The flag is only ever added to, so one
        // call from elsewhere stays on record even if later ones are right.
        offGuiThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        shown.push_back(state);
    }
    void StopAnimate() override { ++stops; }
    void PopupTrayMenu(int, int) override {}
    void PostEvent(int) override {}
    void ShowProgressTip() override {}
    void HideTips() override {}
};

// Puts the application's tray, network and upload flags back after each case.
class TrayStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        theApp.SetTrayUi(&m_tray);
        theApp.SetTrayState(0x10001); // clears the state
        g_bNetDown = false;
        theApp.m_bVDUpload = false;
        // Clearing the state has already reached the fake as a stop, so its record is emptied.
        // Assigning to the object keeps its address, which theApp holds.
        m_tray = FakeTray();
    }
    void TearDown() override
    {
        // The fake dies with the fixture, so theApp has to let go of it first; clearing the state
        // afterwards then reaches no tray.
        theApp.SetTrayUi(nullptr);
        theApp.SetTrayState(0x10001);
        g_bNetDown = true;
        theApp.m_bVDUpload = false;
    }

    FakeTray m_tray;
};

} // namespace

TEST_F(TrayStateTest, OnlyStatesThatApplyReachTheIcon)
{
    // A row gives the state before, the two flags and the state asked for, then the state kept,
    // what the icon was told and how often the animation was stopped. Being refused and being kept
    // but not drawn differ: with the network down, NORMAL leaves SYNCING in place, while during an
    // upload NORMAL becomes the state though the icon is not told. Both still stop the animation
    // once; only repeating the current state leaves it running.
    const struct
    {
        const char* what;
        int before;
        bool netDown;
        bool vdUpload;
        int state;
        int after;
        std::vector<int> shown;
        int stops;
    } cases[] = {
        {"a sign-in state", 0, false, false, APP_STATE_LOGINING, APP_STATE_LOGINING, {APP_STATE_LOGINING}, 1},
        {"syncing",
         APP_STATE_NORMAL,
         false,
         false,
         APP_STATE_SYNCING,
         APP_STATE_SYNCING,
         {APP_STATE_SYNCING},
         1},
        {"the same state again keeps the animation",
         APP_STATE_SYNCING,
         false,
         false,
         APP_STATE_SYNCING,
         APP_STATE_SYNCING,
         {},
         0},
        {"signed in while the network is down",
         APP_STATE_SYNCING,
         true,
         false,
         APP_STATE_NORMAL,
         APP_STATE_SYNCING,
         {},
         1},
        {"paused while the network is down",
         APP_STATE_DISCONNECT,
         true,
         false,
         APP_STATE_RECONNECTED,
         APP_STATE_DISCONNECT,
         {},
         1},
        {"disconnected while the network is down",
         APP_STATE_NORMAL,
         true,
         false,
         APP_STATE_DISCONNECT,
         APP_STATE_DISCONNECT,
         {APP_STATE_DISCONNECT},
         1},
        {"signed in during a virtual-drive upload",
         APP_STATE_SYNCING,
         false,
         true,
         APP_STATE_NORMAL,
         APP_STATE_NORMAL,
         {},
         1},
        {"an unknown value", APP_STATE_NORMAL, false, false, 0x10001, 0, {}, 1},
        {"zero", APP_STATE_NORMAL, false, false, 0, 0, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each row from state 0. Without it, a row whose starting state equals the last
        // row's result would count as a repeat.
        theApp.SetTrayState(0x10001);
        if (c.before != 0)
            theApp.SetTrayState(c.before);
        ASSERT_EQ(theApp.GetTrayState(), c.before);
        // Forgets what reaching the starting state recorded, so that the expectations cover the
        // one call under test.
        m_tray = FakeTray();
        // The flags come after the starting state, since a network that is down would already
        // refuse some of the starting states.
        g_bNetDown = c.netDown;
        theApp.m_bVDUpload = c.vdUpload;
        theApp.SetTrayState(c.state);
        EXPECT_EQ(theApp.GetTrayState(), c.after);
        EXPECT_EQ(m_tray.shown, c.shown);
        EXPECT_EQ(m_tray.stops, c.stops);
        g_bNetDown = false;
        theApp.m_bVDUpload = false;
    }
}

TEST_F(TrayStateTest, AStateSetOnAnotherThreadIsShownOnTheGuiThread)
{
    std::thread worker([] { theApp.SetTrayState(APP_STATE_DISCONNECT); });
    // The GUI thread waits here without handling events, so SetTrayState must hand the state over
    // and return. If it waited for the GUI thread instead, the two would block each other for
    // good.
    worker.join();
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return theApp.GetTrayState() == APP_STATE_DISCONNECT;
    }));
    // Exactly one entry: the hand-over must not show the state twice.
    EXPECT_EQ(m_tray.shown, std::vector<int>{APP_STATE_DISCONNECT});
    EXPECT_FALSE(m_tray.offGuiThread);
}

TEST(CTray, StatesPickTipFramesAndAnimation)
{
    QtApp();
    CTray tray;
    ASSERT_EQ(tray.Create(), 1);
    // The interval is compared only for the animated rows; the 0 in the others is a filler.
    const struct
    {
        int state;
        const wchar_t* tip;
        size_t frames;
        bool animating;
        int interval;
    } cases[] = {
        {APP_STATE_NOLOGIN, L"Brindle:\n未登录,正在等待登录...", 1, false, 0},
        {APP_STATE_LOGINING, L"Brindle:\n正在登录...", 2, true, CTray::kSigningInterval},
        {APP_STATE_NORMAL, L"Brindle", 1, false, 0},
        {APP_STATE_RECONNECTED, L"Brindle", 1, false, 0},
        {APP_STATE_SYNCING, L"", 4, true, CTray::kSyncingInterval},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        // The same tray serves all rows, so an animation left from the row before must not be
        // taken for this one's.
        tray.StopAnimate();
        tray.ShowState(c.state);
        EXPECT_EQ(tray.Tip(), c.tip);
        EXPECT_EQ(tray.FrameCount(), c.frames);
        EXPECT_FALSE(tray.CurrentIcon().pixmap(16).isNull()) << "the picture is beside the program";
        EXPECT_EQ(tray.IsAnimating(), c.animating);
        if (c.animating) {
            EXPECT_EQ(tray.AnimateInterval(), c.interval);
        }
    }
    // A longer tip is cut to 127 characters and not refused.
    tray.SetTip(std::wstring(200, L'x'));
    EXPECT_EQ(tray.Tip().size(), 127u);
}

TEST(CTray, SyncingCyclesItsFourFramesInOrder)
{
    QtApp();
    CTray tray;
    ASSERT_EQ(tray.Create(), 1);
    tray.ShowState(APP_STATE_SYNCING);
    ASSERT_EQ(tray.AnimateInterval(), 500);
    // Starts with the frame on show, and the loop below adds an index only when it differs from
    // the last one. Five entries mean four changes, about two seconds at 500 ms each, and the
    // fifth entry proves that the cycle wraps from 3 to 0.
    std::vector<int> seen{tray.FrameIndex()};
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        if (tray.FrameIndex() != seen.back())
            seen.push_back(tray.FrameIndex());
        return seen.size() >= 5;
    }));
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 0}));

    // Stopping shows the first frame again.
    tray.StopAnimate();
    EXPECT_EQ(tray.FrameIndex(), 0);
    EXPECT_FALSE(tray.IsAnimating());
}

TEST(CTray, OneFrameBlinks)
{
    QtApp();
    CTray tray;
    ASSERT_EQ(tray.Create(), 1);
    tray.ShowState(APP_STATE_NORMAL);
    // The normal state has a single frame and does not animate by itself, so the case starts the
    // animation, with a short interval to keep the wait brief.
    tray.StartAnimate(10);
    bool blank = false;
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        blank |= tray.CurrentIcon().isNull();
        // Needs both halves of a blink: the flag stays set once an empty icon has been seen, and
        // the wait ends only when a picture is back after it.
        return blank && !tray.CurrentIcon().isNull();
    }));
    tray.StopAnimate();
}

TEST(CTray, PostedEventsReachTheCallbackUntilTheTrayGoes)
{
    QtApp();
    // Declared outside the inner block because the callback refers to it and the last check is
    // made after the tray has gone.
    std::vector<int> events;
    {
        CTray tray;
        ASSERT_EQ(tray.Create(), 1);
        tray.RegisterCallback([&](int event, int, int) { events.push_back(event); });
        std::thread worker([&] { tray.PostEvent(1126); });
        worker.join();
        ASSERT_TRUE(WaitUntil([&] {
            QApplication::processEvents();
            return !events.empty();
        }));
        EXPECT_EQ(events, std::vector<int>{1126});
        // No events are handled between this post and the end of the block, so the event is still
        // waiting when the tray is destroyed. The pump after the block would deliver it if it had
        // survived.
        tray.PostEvent(1127);
    }
    QApplication::processEvents();
    EXPECT_EQ(events, std::vector<int>{1126}) << "an event posted while the tray went is dropped";
}

TEST(CTray, WebAddressesFillTheirPlaceholdersOnly)
{
    // The values T and P are used in order. A format may use fewer than it is given, but a third
    // %s has no value: the call fails and the address stays empty. An escape such as %3A passes
    // through untouched, %% becomes a single %, and an empty format succeeds with an empty result.
    const struct
    {
        const char* format;
        bool ok;
        const char* url;
    } cases[] = {
        {"https://w.example/p?token=%s&passid=%s", true, "https://w.example/p?token=T&passid=P"},
        {"https://w.example/p?token=%s", true, "https://w.example/p?token=T"},
        {"https://w.example/a%3Ab?x=%s&%%d", true, "https://w.example/a%3Ab?x=T&%d"},
        {"https://w.example/%s/%s/%s", false, ""},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        std::string url;
        EXPECT_EQ(FillUrlTemplate(c.format, {"T", "P"}, url), c.ok);
        EXPECT_EQ(url, c.url);
    }
}

namespace {

// The tray's menus, with the test skin, a signed-in account or none, and the UI database's bindings.
class TrayMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
        // The lambda holds the fixture's this pointer, so TearDown must remove it before the
        // fixture and its database go.
        theApp.SetUIDatabaseSource([this]() -> IDatabase* { return &m_db; });
        g_CurUser = LoginUserInfo{L"13800000000", L"", L"13800000000", L"", 1};
        m_tray = std::make_unique<CTray>();
        ASSERT_EQ(m_tray->Create(), 1);
    }
    void TearDown() override
    {
        // The tray goes first, while the database source and the skin are still there. The sign-in
        // flag and the other globals follow, since they would otherwise leak into the next case.
        m_tray.reset();
        theApp.m_bIsLoginSuccess = false;
        theApp.SetUIDatabaseSource(nullptr);
        theApp.SetTrayState(0x10001);
        g_CurUser = LoginUserInfo{};
        g_strDiskUseInfo.clear();
        g_nDiskUsePercent = 0;
        FreeSkin();
    }

    // The names of a list's entries, separators as "-".
    static std::vector<std::wstring> Names(QListWidget* list)
    {
        std::vector<std::wstring> names;
        // A missing list gives an empty vector, so the comparison fails with a readable message
        // instead of a crash.
        for (int i = 0; list && i < list->count(); ++i) {
            // A separator's form has no stcName control, which is how it is told from an entry.
            QWidget* name = DUIFindControl(DUIItemGetForm(list->item(i)), QStringLiteral("stcName"));
            names.push_back(name ? DUIGetText(name).toStdWString() : L"-");
        }
        return names;
    }

    FakeUIDatabase m_db;
    std::unique_ptr<CTray> m_tray;
};

} // namespace

TEST_F(TrayMenuTest, SignedInMenuListsTheSyncFoldersByTheirLastComponent)
{
    theApp.m_bIsLoginSuccess = true;
    // Two folders in different places: the sub-menu must show 工作 and photos, while MenuSyncPaths
    // keeps the full paths.
    m_db.Set({{1, "r1", "/home/u/文档/工作", "0"}, {2, "r2", "/data/photos", "0"}}, {});
    m_tray->PopupTrayMenu(1, 1);
    CMenuDlg* menu = MenuCreator::GetMenuHwnd();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->GetShowTop(), 1);
    EXPECT_EQ(DUIGetText(menu->findChild<QWidget*>(QStringLiteral("AccountInfoStatic"))), "帐号:");
    EXPECT_EQ(DUIGetText(menu->findChild<QWidget*>(QStringLiteral("AccountNumStatic"))), "13800000000");
    auto* list = menu->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
    // Positions in this list count the separators too: 打开Brindle网站 is at 2, 搜索 at 9, 帮助 at 12 and
    // 退出 at 16. The cases below pick entries by these positions, so a change of order here has to
    // be carried over to them.
    EXPECT_EQ(Names(list),
              (std::vector<std::wstring>{L"打开云端文件", L"打开同步文件夹", L"打开Brindle网站",
                                         L"打开回收站", L"时光", L"-", L"立即同步", L"同步管理", L"分享管理",
                                         L"搜索", L"-", L"设置", L"帮助", L"-", L"注销", L"-", L"退出"}));

    ASSERT_TRUE(apptest::WaitShown(*menu));
    // Resting the pointer on the second entry, 打开同步文件夹, is enough to open its sub-menu; no click
    // is needed.
    QTest::mouseMove(list->itemWidget(list->item(1)));
    CMenuDlg* sub = menu->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return sub->isVisible();
    }));
    auto* subList = sub->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
    EXPECT_EQ(Names(subList), (std::vector<std::wstring>{L"工作", L"photos"}));
    // An entry's value is the base plus its position, so the second folder has kSyncFolderBase + 1
    // and matches index 1 of MenuSyncPaths. Both must keep the same order.
    EXPECT_EQ(DUIItemGetValue(subList->item(1)), CTray::kSyncFolderBase + 1);
    EXPECT_EQ(m_tray->MenuSyncPaths(), (std::vector<std::string>{"/home/u/文档/工作", "/data/photos"}));
}

TEST_F(TrayMenuTest, SignedOutMenuShowsItsStatusDisabled)
{
    for (const auto& [state, status] :
         {std::pair{APP_STATE_NOLOGIN, L"正在等待登录"}, std::pair{APP_STATE_LOGINING, L"正在登录..."}}) {
        SCOPED_TRACE(state);
        // The menu takes its status line from the application's state; this tray is not registered
        // with theApp, so its icon plays no part.
        theApp.SetTrayState(state);
        m_tray->PopupTrayMenu(1, 1);
        CMenuDlg* menu = MenuCreator::GetMenuHwnd();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetShowTop(), 0);
        EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("AccountInfoStatic")), nullptr) << "no header";
        auto* list = menu->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
        EXPECT_EQ(Names(list), (std::vector<std::wstring>{status, L"重新登录", L"关于", L"退出"}));
        IDUITVItem* sync = menu->GetItem(301);
        ASSERT_NE(sync, nullptr);
        EXPECT_FALSE(sync->flags() & Qt::ItemIsEnabled);
        EXPECT_TRUE(menu->GetItem(302)->flags() & Qt::ItemIsEnabled);
        // Puts this round's menu away before the next state pops up its own.
        menu->Hide(1, 1, 1);
    }
}

TEST_F(TrayMenuTest, CommandsNeedingTheServiceFollowTheCallersFlag)
{
    // The last argument says whether the service can be used. With false the first group of ids
    // must be disabled, while the second group, which works without the service, stays enabled.
    const std::vector<_st_menu_data> items = CTray::LoggedInItems({}, L"立即同步", 0, false);
    // Never shown; it only lends its search, which returns 1 and fills entry when the id exists
    // and 0 when it does not.
    CMenuDlg lookup(nullptr, 0);
    _st_menu_data entry;
    for (long id : {101L, 103L, 104L, 105L, 106L, 107L, 108L, 109L, 201L, 202L, 203L, 205L, 206L}) {
        ASSERT_EQ(lookup.GetMenuInfobyId(items, static_cast<unsigned long>(id), entry), 1) << id;
        EXPECT_EQ(entry.nEnable, 0) << id;
    }
    for (long id : {102L, 110L, 111L, 112L, 113L, 207L}) {
        ASSERT_EQ(lookup.GetMenuInfobyId(items, static_cast<unsigned long>(id), entry), 1) << id;
        EXPECT_EQ(entry.nEnable, 1) << id;
    }
    // Looked up again because entry still holds the last id of the loop, 207.
    ASSERT_EQ(lookup.GetMenuInfobyId(items, 102, entry), 1);
    EXPECT_TRUE(entry.vecSubMenu.empty()) << "no bound folder: an empty sub-menu";
    EXPECT_EQ(lookup.GetMenuInfobyId(items, 204, entry), 0) << "no add-in entry";
}

TEST_F(TrayMenuTest, TheSyncEntryAlsoStartsTheCalendarSync)
{
    apptest::RecordingTarget settings;
    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, &settings);
    m_tray->OnMenuNotify(106);
    // Taken out before the assertions: one that fails leaves the function at once, and the target
    // list would keep a pointer to a local object.
    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, nullptr);
    const auto messages = settings.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, WM_START_CAL_SYNC);
    EXPECT_EQ(messages[0].wParam, 1u) << "the tray's trigger";
}

TEST_F(TrayMenuTest, ShowsTheSignedInMenuWithItsHeader)
{
    theApp.m_bIsLoginSuccess = true;
    m_db.Set({{1, "r1", "/home/u/工作", "0"}, {2, "r2", "/home/u/照片", "0"}}, {});
    // The disk information of the sign-in (megabytes), and a pass id of the usual 32 characters.
    CTansyApp::SetDiskUse("10240", "2048");
    const std::wstring passId = L"0123456789abcdef0123456789ABCDEF";
    g_CurUser.strPassID = passId;
    // Where a tray at the bottom right corner is clicked: the menu opens up and to the left.
    const QRect work = QApplication::primaryScreen()->availableGeometry();
    // Close to the corner there is room neither below nor to the right, which forces the placement
    // checked further down.
    QCursor::setPos(work.right() - 20, work.bottom() - 10);
    m_tray->PopupTrayMenu(1, 1);
    CMenuDlg* menu = MenuCreator::GetMenuHwnd();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(apptest::WaitShown(*menu));
    auto* list = menu->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
    // The pointer comes up the menu and rests on 帮助 (with its "new" mark on the check for updates),
    // no button held.
    QTest::mouseMove(list->itemWidget(list->item(16)));
    QTest::mouseMove(list->itemWidget(list->item(12)));
    CMenuDlg* sub = menu->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(apptest::WaitShown(*sub));
    EXPECT_GT(apptest::Colours(apptest::ShotOf(*menu)), 4u) << "the menu is blank";

    EXPECT_TRUE(work.contains(menu->frameGeometry())) << "inside the work area";
    EXPECT_TRUE(work.contains(sub->frameGeometry())) << "the sub-menu inside the work area";
    EXPECT_LT(sub->x(), menu->x()) << "no room on the right: the sub-menu opens to the left";
    // PlacedIn gives a position inside the menu, so it is mapped to the screen before being
    // compared with the sub-menu's frame.
    EXPECT_LE(sub->frameGeometry().right(), menu->mapToGlobal(apptest::PlacedIn(*menu, "lstvMenu").topLeft()).x())
        << "the sub-menu leaves its parent's entries readable";
    const QRect window(QPoint(0, 0), menu->size());
    for (const char* name :
         {"AccountInfoStatic", "AccountNumStatic", "StaticSizeUsed", "ProgressSizeUse", "lstvMenu"})
        EXPECT_TRUE(window.contains(apptest::PlacedIn(*menu, name))) << name;
    EXPECT_GT(apptest::PlacedIn(*menu, "AccountNumStatic").left(),
              apptest::PlacedIn(*menu, "AccountInfoStatic").left());
    // The header: the pass id inside the panel (whole, or its two ends with the whole as the tip), and
    // the used space as text and bar.
    QWidget* account = menu->findChild<QWidget*>(QStringLiteral("AccountNumStatic"));
    const QString shown = DUIGetText(account);
    EXPECT_LE(apptest::PlacedIn(*menu, "AccountNumStatic").right(),
              apptest::PlacedIn(*menu, "lstvMenu").right());
    // Measures the text in the label's own font, as whether the whole id fits depends on the fonts
    // of the machine. Both outcomes accepted below must pass this check.
    EXPECT_LE(account->fontMetrics().horizontalAdvance(shown), account->width());
    if (shown != QString::fromStdWString(passId)) {
        EXPECT_TRUE(shown.startsWith(QStringLiteral("0123")) && shown.endsWith(QStringLiteral("CDEF"))) << shown.toStdString();
        EXPECT_EQ(account->toolTip(), QString::fromStdWString(passId));
    }
    EXPECT_EQ(DUIGetText(menu->findChild<QWidget*>(QStringLiteral("StaticSizeUsed"))).toStdWString(),
              g_strDiskUseInfo);
    // rfind with position 0 can match only at the start, so this is a test for the prefix.
    EXPECT_EQ(g_strDiskUseInfo.rfind(L"已使用", 0), 0u);
    // The first figure is the total and the second what is free: (10240 - 2048) / 10240 gives 80
    // percent used.
    EXPECT_EQ(menu->findChild<QWidget*>(QStringLiteral("ProgressSizeUse"))->property("value").toInt(), 80);
    EXPECT_GT(apptest::PlacedIn(*menu, "lstvMenu").top(),
              apptest::PlacedIn(*menu, "ProgressSizeUse").bottom());
    // The 13 and the 4 are the entries and separators of the signed-in list, so adding one to the
    // menu changes this sum.
    EXPECT_EQ(menu->height(), 13 * CMenuDlg::kItemHeight + 4 * CMenuDlg::kSeparatorHeight + 66 + 2 + 13);

    // 关于, the sub-menu's last entry, clicked: the about window opens and the menus close.
    auto* subList = sub->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
    ASSERT_NE(subList, nullptr);
    ASSERT_EQ(Names(subList).back(), L"关于");
    QWidget* about = subList->itemWidget(subList->item(subList->count() - 1));
    QTest::mouseMove(about);
    QTest::mouseClick(about, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([] {
        QApplication::processEvents();
        // The about window is searched for among the application's windows, as neither the tray
        // nor the menu is asked for it here.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (dynamic_cast<CHelpDlg*>(window) && window->isVisible())
                return true;
        return false;
    })) << "no about window";
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(TrayMenuTest, WebEntriesOpenTheirConfiguredAddressesAndOnesWithoutAreGrey)
{
    // The settings of a run against a local cloud: the web site and the help centre have addresses,
    // the other web entries none.
    testsupport::TempDir dir;
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before the menu is built.
    std::ofstream(dir.File("Config.ini")) << "[Tansy]\nWebMainPage=http://127.0.0.1:9/web/main?token=%s&passID=%s\n"
                                             "HelpCenter=http://127.0.0.1:9/web/help?token=\nSearchCloudFile=\n";
    setenv("TANSY_SDK_CONFIG_DIR", dir.Path().c_str(), 1);
    std::vector<QString> opened;
    // Takes the place of the browser and reports success. It refers to a local vector, so it has
    // to be removed again before the case ends.
    CTansyApp::SetWebOpener([&](const QUrl& url) {
        opened.push_back(url.toString());
        return true;
    });
    theApp.m_bIsLoginSuccess = true;
    g_CurUser.strPassID = L"P1";
    m_tray->PopupTrayMenu(1, 1);
    CMenuDlg* menu = MenuCreator::GetMenuHwnd();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(apptest::WaitShown(*menu));
    for (long id : {104L, 105L, 108L, 109L})
        EXPECT_FALSE(menu->GetItem(id)->flags() & Qt::ItemIsEnabled) << id << " has no address";
    EXPECT_TRUE(menu->GetItem(103)->flags() & Qt::ItemIsEnabled);

    auto* list = menu->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
    ASSERT_EQ(Names(list)[9], L"搜索");
    QTest::mouseClick(list->itemWidget(list->item(9)), Qt::LeftButton);
    // There is nothing to wait for when nothing should happen; one pass over the events gives a
    // wrongly opened address the chance to show up.
    QApplication::processEvents();
    EXPECT_TRUE(opened.empty()) << "a grey entry opens nothing";
    ASSERT_EQ(Names(list)[2], L"打开Brindle网站");
    QTest::mouseClick(list->itemWidget(list->item(2)), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !opened.empty();
    }));
    ASSERT_EQ(opened.size(), 1u);
    // Only the start and the end are compared, which leaves the token's value open; P1 is the pass
    // id set above.
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("http://127.0.0.1:9/web/main?token="))) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("&passID=P1"))) << opened[0].toStdString();

    CTansyApp::SetWebOpener(nullptr);
    unsetenv("TANSY_SDK_CONFIG_DIR");
}

TEST_F(TrayMenuTest, ADesktopThatOpensNoBrowserSaysSoInABox)
{
    testsupport::TempDir dir;
    std::ofstream(dir.File("Config.ini")) << "[Tansy]\nHelpCenter=http://127.0.0.1:9/web/help?token=\n";
    setenv("TANSY_SDK_CONFIG_DIR", dir.Path().c_str(), 1);
    int tries = 0;
    // Returning false plays a desktop that could not open the address, which is what leads to the
    // box.
    CTansyApp::SetWebOpener([&](const QUrl&) {
        ++tries;
        return false;
    });
    std::string said;
    // Must exist before the call below, which does not return until its modal box is closed. It
    // reads the message while the box is still there and answers with the OK button.
    apptest::ModalAnswer answer(QStringLiteral("OKBtn"), [&](QDialog& box) {
        const auto* content = box.findChild<CDUIIconText*>("TipIconAndContentBtn");
        said = content ? content->text().toStdString() : "<no text>";
    });
    EXPECT_FALSE(CTansyApp::OpenWebAddress("HelpCenter", "http://127.0.0.1:9/web/help?token=t"));
    EXPECT_EQ(tries, 1);
    EXPECT_TRUE(answer.Answered());
    EXPECT_NE(said.find("浏览器"), std::string::npos) << said;
    EXPECT_EQ(said.find("token"), std::string::npos) << "the address (and its token) stays out of the box";
    // An empty address opens nothing and asks nothing.
    EXPECT_FALSE(CTansyApp::OpenWebAddress("SearchCloudFile", ""));
    EXPECT_EQ(tries, 1);

    CTansyApp::SetWebOpener(nullptr);
    unsetenv("TANSY_SDK_CONFIG_DIR");
}
