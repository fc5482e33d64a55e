// The host window asking the shell extensions as the file manager does, with the tests' module
// registered for them: copy hooks before folder copies, moves and deletes, overlay identifiers on the
// local view's items (asked again for an item that changed), context menus merged from registered
// handlers and module folders (right click and the menu key), the property frame, and the settings
// change handed to a module's view. Driven with real pointer and keyboard events.
#include "host/ContextMenuHost.h"
#include "host/HostWindow.h"
#include "host/OverlayIdentifiers.h"
#include "host/ShellExtensions.h"
#include "app/ShellViews.h"
#include "module/HostTestProbe.h"
#include "platform/shellqt/PropertyFrame.h"
#include "platform/shellqt/WidgetHandle.h"
#include "vdrive/support/ShellStore.h"

#include "support/ModalAnswer.h"
#include "support/QtApp.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace hosttest;
namespace fs = std::filesystem;

namespace {

class HostShellExtTest : public vdrivetest::ShellStore
{
protected:
    void SetUp() override
    {
        ShellStore::SetUp();
        apptest::QtApp();
        RegisterModule(HOST_TEST_MODULE);
        AddJunction(kClsidTestNamespace, kNamespaceName);
        m_log = m_store.File("calls.log");
        setenv(kLogEnv, m_log.c_str(), 1);
        setenv(kOverlayListEnv, m_store.File("overlays.txt").c_str(), 1);
        setenv(kStateFileEnv, m_store.File("state.txt").c_str(), 1);
        const std::string icon = m_store.File("overlay.png");
        QImage mark(16, 16, QImage::Format_ARGB32);
        mark.fill(Qt::green);
        ASSERT_TRUE(mark.save(QString::fromStdString(icon)));
        setenv(kOverlayIconEnv, icon.c_str(), 1);
    }
    void TearDown() override
    {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        for (const char* name : {kLogEnv, kOverlayListEnv, kStateFileEnv, kOverlayIconEnv})
            unsetenv(name);
        ShellStore::TearDown();
    }

    std::vector<std::string> LogLines() const
    {
        std::ifstream in(m_log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    void ClearLog() const { std::ofstream(m_log, std::ios::trunc); }

    static bool Settle(const std::function<bool()>& done)
    {
        return testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return done();
        });
    }
    static QListWidgetItem* Item(QListWidget& list, const QString& text)
    {
        const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.front();
    }
    static void Select(QListWidget& list, const QString& text)
    {
        QListWidgetItem* item = Item(list, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
    }
    static void CtrlSelect(QListWidget& list, const QString& text)
    {
        QListWidgetItem* item = Item(list, text);
        ASSERT_NE(item, nullptr) << text.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier, list.visualItemRect(item).center());
    }
    // A right click as a person makes it; the menu it opens (null when none opened).
    static QMenu* RightClick(CHostWindow& window, QWidget* viewport, const QPoint& at)
    {
        QTest::mouseClick(viewport, Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        Settle([&] {
            menu = window.ContextMenu();
            return menu && menu->isVisible();
        });
        return menu && menu->isVisible() ? menu : nullptr;
    }
    // The menu's entries as shown ("-" for a separator, "name>" for a submenu).
    static QStringList Entries(const QMenu& menu)
    {
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->menu() ? action->text() + ">" : action->text());
        return texts;
    }
    static QAction* Action(const QMenu& menu, const QString& text)
    {
        for (QAction* action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    static void ClickAction(QMenu& menu, const QString& text)
    {
        QAction* action = Action(menu, text);
        ASSERT_NE(action, nullptr) << text.toStdString();
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
    }
    static bool SendToView(CHostWindow& window, uint64_t message, const std::string& path = {})
    {
        std::string bytes;
        const std::u16string wide = QString::fromStdString(path).toStdU16String();
        bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        return window.OnViewMessage(plat::CopyData{message, 0, bytes}) == 1;
    }

    std::string m_log;
};

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// Copy, move and delete in the local view ask the copy hooks about every folder: "no" skips that
// folder, "cancel" stops what is left, files are never asked, and nothing is overwritten.
TEST_F(HostShellExtTest, CopyHookIsAskedBeforeFolderCopiesMovesAndDeletesAndItsNoSkipsTheFolder)
{
    AddShellExt("Directory", CShellExtensions::kCopyHook, kClsidCopyHook, "TestCopyHook");
    testsupport::TempDir from;
    testsupport::TempDir to;
    fs::create_directory(from.File("copyme"));
    testsupport::WriteFile(from.File("copyme/inside.txt"), "inside");
    fs::create_directory(from.File("keepme"));
    testsupport::WriteFile(from.File("file.txt"), "file");

    CHostWindow window;
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(from.Path())), 0);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(items, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(to.Path())), 0);
    QTest::keyClick(items, Qt::Key_V, Qt::ControlModifier);

    EXPECT_TRUE(fs::exists(to.File("copyme/inside.txt"))) << "the hook said yes";
    EXPECT_FALSE(fs::exists(to.File("keepme"))) << "the hook's no skipped the copy";
    EXPECT_TRUE(fs::exists(to.File("file.txt"))) << "files are not asked about";
    EXPECT_TRUE(fs::exists(from.File("keepme"))) << "a copy leaves the source";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "copyhook 2 " + from.File("copyme") + " -> " + to.File("copyme") + " = 6",
                              "copyhook 2 " + from.File("keepme") + " -> " + to.File("keepme") + " = 7",
                          }));
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("跳过 1 个")));
    QStringList shown;
    for (int i = 0; i < items->count(); ++i)
        shown << items->item(i)->text();
    EXPECT_EQ(shown, (QStringList{"copyme", "file.txt"})) << "the view shows what was copied";

    // Pasting again into the same place clashes with what is there: nothing is overwritten.
    testsupport::WriteFile(to.File("file.txt"), "changed");
    QTest::keyClick(items, Qt::Key_V, Qt::ControlModifier);
    std::ifstream kept(to.File("file.txt"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "changed");

    // A cut and paste moves; the hook is asked with the move operation and its no keeps the folder.
    ClearLog();
    fs::create_directory(from.File("movable"));
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(from.Path())), 0);
    Select(*items, "keepme");
    CtrlSelect(*items, "movable");
    QTest::keyClick(items, Qt::Key_X, Qt::ControlModifier);
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(to.Path())), 0);
    QTest::keyClick(items, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(fs::exists(to.File("movable")));
    EXPECT_FALSE(fs::exists(from.File("movable")));
    EXPECT_TRUE(fs::exists(from.File("keepme")));
    EXPECT_FALSE(fs::exists(to.File("keepme")));
    EXPECT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines().at(0).rfind("copyhook 1 " + from.File("keepme"), 0), 0u) << LogLines().at(0);

    // Delete: asked with no destination; "cancel" stops the rest of the selection.
    ClearLog();
    fs::create_directory(to.File("stopper"));
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(to.Path())), 0);
    Select(*items, "file.txt");
    CtrlSelect(*items, "stopper");
    CtrlSelect(*items, "movable");
    QTest::keyClick(items, Qt::Key_Delete);
    EXPECT_FALSE(fs::exists(to.File("movable"))) << "the hook said yes: moved to the trash";
    EXPECT_TRUE(fs::exists(to.File("stopper"))) << "the hook's cancel";
    EXPECT_TRUE(fs::exists(to.File("file.txt"))) << "after the cancel nothing more is deleted";
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "copyhook 3 " + to.File("movable") + " ->  = 6",
                              "copyhook 3 " + to.File("stopper") + " ->  = 2",
                          }));
    EXPECT_TRUE(window.statusBar()->currentMessage().contains(QStringLiteral("操作已取消")));
}

// The overlay handlers are asked for each local item; of those that claim it the lower priority value
// wins over the earlier name; a changed item is asked again, and only that item.
TEST_F(HostShellExtTest, OverlayIdentifiersAreAskedForLocalItemsAndAgainForAChangedItem)
{
    AddOverlay("1TestSynced", kClsidOverlaySynced);
    AddOverlay("2TestError", kClsidOverlayError);
    AddOverlay("3Broken", MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5FFF}")); // no such class: left out
    testsupport::TempDir folder;
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        testsupport::WriteFile(folder.File(name), name);
    testsupport::WriteFile(m_store.File("overlays.txt"),
                           "S " + folder.File("a.txt") + "\nS " + folder.File("b.txt") + "\nE " + folder.File("b.txt") + "\n");

    CHostWindow window;
    window.show();
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(folder.Path())), 0);
    ASSERT_EQ(window.Overlays().Count(), 2u);
    EXPECT_EQ(window.Overlays().Name(0), "1TestSynced");
    EXPECT_EQ(window.Overlays().Name(1), "2TestError");
    auto* items = window.findChild<QListWidget*>("items");
    auto overlay = [&](const char* name) { return Item(*items, name)->data(CHostWindow::kOverlayRole).toInt(); };
    EXPECT_EQ(overlay("a.txt"), 0);
    EXPECT_EQ(overlay("b.txt"), 1) << "claimed by both: the error overlay's priority 1 beats 5";
    EXPECT_EQ(overlay("c.txt"), -1);
    EXPECT_FALSE(Item(*items, "a.txt")->icon().isNull());

    // The program says c.txt changed: only c.txt is asked again.
    testsupport::WriteFile(m_store.File("overlays.txt"), "E " + folder.File("c.txt") + "\n");
    EXPECT_TRUE(SendToView(window, CShellViews::kItemChanged, folder.File("c.txt")));
    EXPECT_EQ(overlay("c.txt"), 1);
    EXPECT_EQ(overlay("a.txt"), 0) << "not asked again";
    // An item of another folder leaves the window alone.
    EXPECT_FALSE(SendToView(window, CShellViews::kItemChanged, m_store.File("elsewhere.txt")));
    // A settings change asks every item again.
    EXPECT_TRUE(SendToView(window, CShellViews::kSettingChange));
    EXPECT_EQ(overlay("a.txt"), -1);
    EXPECT_EQ(overlay("b.txt"), -1);
    EXPECT_EQ(overlay("c.txt"), 1);
}

// A right click on a local item: the host's commands with the registered handler's items merged in
// after "打开"; the chosen item goes back to its handler with its offset, the selection and the folder.
TEST_F(HostShellExtTest, RightClickMergesTheRegisteredHandlersItemsAndInvokesTheChosenOne)
{
    AddShellExt("*", CShellExtensions::kContextMenu, kClsidContextMenu);
    AddShellExt("Directory\\Background", CShellExtensions::kContextMenu, kClsidContextMenu);
    testsupport::TempDir folder;
    testsupport::WriteFile(folder.File("a.txt"), "a");
    testsupport::WriteFile(folder.File("b.txt"), "b");
    fs::create_directory(folder.File("sub"));

    CHostWindow window;
    window.show();
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(folder.Path())), 0);
    auto* items = window.findChild<QListWidget*>("items");
    QMenu* menu = RightClick(window, items->viewport(), items->visualItemRect(Item(*items, "a.txt")).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu), (QStringList{"打开", "-", Q(kMenuCommand), Q(kMenuSubmenu) + ">", "-", "剪切", "复制", "-",
                                           "删除", "-", "属性"}));
    EXPECT_EQ(Action(*menu, Q(kMenuCommand))->data().toUInt(), CContextMenuHost::kFirstHandlerId);
    EXPECT_TRUE(Action(*menu, "打开")->font().bold()) << "the default command";

    // Chosen with the keyboard: down past "打开" and the separator to the handler's command.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(Settle([&] { return !LogLines().empty(); }));
    EXPECT_EQ(LogLines().back(), "invoke 0 " + folder.File("a.txt") + " in " + folder.Path());

    // Two items chosen, the menu key, the submenu's command by pointer.
    ClearLog();
    Select(*items, "a.txt");
    CtrlSelect(*items, "b.txt");
    QTest::keyClick(items, Qt::Key_Menu);
    menu = window.ContextMenu();
    ASSERT_TRUE(menu && Settle([&] { return menu->isVisible(); }));
    QMenu* sub = Action(*menu, Q(kMenuSubmenu))->menu();
    ASSERT_NE(sub, nullptr);
    ClickAction(*menu, Q(kMenuSubmenu));
    ASSERT_TRUE(Settle([&] { return sub->isVisible(); }));
    ClickAction(*sub, Q(kMenuSubCommand));
    ASSERT_TRUE(Settle([&] { return !LogLines().empty(); }));
    EXPECT_EQ(LogLines().back(), "invoke 1 " + folder.File("a.txt") + ";" + folder.File("b.txt") + " in " + folder.Path());

    // A folder has no handler registered under "Directory": only the host's commands.
    menu = RightClick(window, items->viewport(), items->visualItemRect(Item(*items, "sub")).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Action(*menu, Q(kMenuCommand)), nullptr);
    QTest::keyClick(menu, Qt::Key_Escape);

    // The folder's empty space: the background's handler, given the folder and no selection.
    ClearLog();
    const QRect last = items->visualItemRect(items->item(items->count() - 1));
    menu = RightClick(window, items->viewport(), QPoint(last.left() + 4, last.bottom() + 40));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu), (QStringList{"刷新", "-", "粘贴", Q(kMenuCommand), Q(kMenuSubmenu) + ">", "-", "属性"}));
    EXPECT_FALSE(Action(*menu, "粘贴")->isEnabled()) << "nothing to paste";
    ClickAction(*menu, Q(kMenuCommand));
    ASSERT_TRUE(Settle([&] { return !LogLines().empty(); }));
    EXPECT_EQ(LogLines().back(), "invoke 0  in " + folder.Path());
}

// The tree: a namespace root has the handlers registered under its class, an item inside a module has
// its folder's own menu (GetUIObjectOf), and "打开" opens it.
TEST_F(HostShellExtTest, TreeMenusComeFromTheNamespacesHandlersAndItsFolders)
{
    AddShellExt("CLSID\\" + plat::GuidToString(kClsidTestNamespace), CShellExtensions::kContextMenu, kClsidContextMenu);
    CHostWindow window;
    window.show();
    auto* tree = window.findChild<QTreeWidget*>("tree");
    QTreeWidgetItem* junction = tree->findItems(Q(kNamespaceName), Qt::MatchExactly | Qt::MatchRecursive).front();
    QMenu* menu = RightClick(window, tree->viewport(), tree->visualItemRect(junction).center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Entries(*menu), (QStringList{"打开", "-", Q(kMenuCommand), Q(kMenuSubmenu) + ">"}));
    ClickAction(*menu, Q(kMenuCommand));
    ASSERT_TRUE(Settle([&] { return !LogLines().empty(); }));
    EXPECT_EQ(LogLines().back(), "invoke 0  in ");

    junction->setExpanded(true);
    QTreeWidgetItem* alpha = junction->child(0);
    ASSERT_NE(alpha, nullptr);
    tree->setCurrentItem(alpha);
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
    menu = window.ContextMenu();
    ASSERT_TRUE(menu && Settle([&] { return menu->isVisible(); }));
    EXPECT_EQ(Entries(*menu), (QStringList{"打开", "-", Q(kItemCommand)}));
    ClickAction(*menu, Q(kItemCommand));
    ASSERT_TRUE(Settle([&] { return LogLines().back() == "item 0 Alpha"; }));

    menu = RightClick(window, tree->viewport(), tree->visualItemRect(alpha).center());
    ASSERT_NE(menu, nullptr);
    ClickAction(*menu, "打开");
    ASSERT_TRUE(Settle([&] {
        auto* view = window.findChild<QListWidget*>(kViewListName);
        return view && view->count() == 1 && view->item(0)->text() == "Inner";
    }));
}

// "属性" opens the property frame: the host's general page and the registered handler's page; a change
// on the handler's page enables "应用(&A)" and "确定" applies it.
TEST_F(HostShellExtTest, PropertiesShowTheHostsPageAndTheHandlersPagesAndOkAppliesThem)
{
    AddShellExt("*", CShellExtensions::kPropertySheet, kClsidPropertySheet);
    testsupport::TempDir folder;
    testsupport::WriteFile(folder.File("a.txt"), "12345");
    CHostWindow window;
    window.show();
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(folder.Path())), 0);
    auto* items = window.findChild<QListWidget*>("items");
    QMenu* menu = RightClick(window, items->viewport(), items->visualItemRect(Item(*items, "a.txt")).center());
    ASSERT_NE(menu, nullptr);
    ClickAction(*menu, "属性");
    QWidget* frame = nullptr;
    ASSERT_TRUE(Settle([&] { return (frame = window.PropertyFrame()) && frame->isVisible(); }));
    auto* tabs = frame->findChild<QTabWidget*>("pages");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "常规");
    EXPECT_EQ(tabs->tabText(1), Q(kPageTitle));
    EXPECT_EQ(frame->findChild<QLabel*>("name")->text(), "a.txt");
    EXPECT_TRUE(frame->findChild<QLabel*>("size")->text().contains("(5 字节)"));
    EXPECT_EQ(frame->windowTitle(), "a.txt 属性");

    auto* apply = frame->findChild<QPushButton*>("apply");
    EXPECT_FALSE(apply->isEnabled());
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
    auto* check = frame->findChild<QCheckBox*>(kPageCheckName);
    ASSERT_NE(check, nullptr);
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(apply->isEnabled()) << "the page told its site it changed";
    QTest::mouseClick(frame->findChild<QPushButton*>("ok"), Qt::LeftButton);
    ASSERT_TRUE(Settle([&] { return window.PropertyFrame() == nullptr; })) << "closed and gone";
    EXPECT_EQ(LogLines(), std::vector<std::string>{"apply checked " + folder.File("a.txt")});

    // Alt+Enter opens it too; "取消" applies nothing.
    ClearLog();
    Select(*items, "a.txt");
    QTest::keyClick(items, Qt::Key_Return, Qt::AltModifier);
    ASSERT_TRUE(Settle([&] { return (frame = window.PropertyFrame()) && frame->isVisible(); }));
    QTest::mouseClick(frame->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    ASSERT_TRUE(Settle([&] { return window.PropertyFrame() == nullptr; }));
    EXPECT_TRUE(LogLines().empty());
}

// The system's call a module makes: a modal frame with the pages of the classes it names.
TEST_F(HostShellExtTest, OleCreatePropertyFrameShowsThePagesOfTheGivenClassesModally)
{
    CHostWindow window;
    window.show();
    int pages = -1;
    QString title;
    apptest::ModalAnswer answer("cancel", [&](QDialog& dialog) {
        pages = dialog.findChild<QTabWidget*>("pages")->count();
        title = dialog.windowTitle();
    });
    const CLSID classes[] = {kClsidTestPage, MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5FFE}")};
    EXPECT_EQ(OleCreatePropertyFrame(HwndOf(&window), 0, 0, u"测试对象", 0, nullptr, 2, classes, 0, 0, nullptr), S_OK);
    EXPECT_TRUE(answer.Answered());
    EXPECT_EQ(pages, 1) << "a class that cannot be made is left out";
    EXPECT_EQ(title, "测试对象");
    const CLSID none[] = {MakeGuid("{5E1F0C2A-3B4D-4E6F-8A90-1B2C3D4E5FFE}")};
    EXPECT_EQ(OleCreatePropertyFrame(HwndOf(&window), 0, 0, nullptr, 0, nullptr, 1, none, 0, 0, nullptr), E_FAIL)
        << "no page: no frame";
}

// The program's settings change reaches the module's view as WM_SETTINGCHANGE; the view rereads its
// state file each time.
TEST_F(HostShellExtTest, SettingChangeMakesTheModulesViewRereadItsStateFile)
{
    CHostWindow window;
    window.show();
    ASSERT_EQ(window.OpenAddress(Q(kNamespaceName)), 0);
    testsupport::WriteFile(m_store.File("state.txt"), "first");
    EXPECT_TRUE(SendToView(window, CShellViews::kSettingChange));
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromStdU16String(kStatePrefix) + "first");
    testsupport::WriteFile(m_store.File("state.txt"), "second");
    EXPECT_TRUE(SendToView(window, CShellViews::kSettingChange));
    EXPECT_EQ(window.statusBar()->currentMessage(), QString::fromStdU16String(kStatePrefix) + "second");
}

// The local view with a context menu open, as the display shows it when TANSY_SCREENSHOT names a file
// (the run under Xvfb), else as the window renders itself.
TEST_F(HostShellExtTest, ShowsAContextMenuOverTheLocalView)
{
    AddShellExt("*", CShellExtensions::kContextMenu, kClsidContextMenu);
    AddOverlay("1TestSynced", kClsidOverlaySynced);
    testsupport::TempDir folder;
    for (const char* name : {"报告.txt", "照片.png", "笔记.md"})
        testsupport::WriteFile(folder.File(name), name);
    fs::create_directory(folder.File("文档"));
    testsupport::WriteFile(m_store.File("overlays.txt"), "S " + folder.File("报告.txt") + "\nS " + folder.File("文档") + "\n");
    CHostWindow window;
    window.show();
    ASSERT_EQ(window.OpenAddress(QString::fromStdString(folder.Path())), 0);
    ASSERT_TRUE(Settle([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    auto* items = window.findChild<QListWidget*>("items");
    QMenu* menu = RightClick(window, items->viewport(), items->visualItemRect(Item(*items, "报告.txt")).center());
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_TRUE(Settle([&] { return menu->windowHandle() && menu->windowHandle()->isExposed(); }));
    QImage shot;
    if (const char* file = std::getenv("TANSY_SCREENSHOT")) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(0).toImage();
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
        screen.save(QString::fromLocal8Bit(file));
        shot = screen.copy(menu->geometry());
    } else {
        shot = menu->grab().toImage();
    }
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4u);
    QTest::keyClick(menu, Qt::Key_Escape);
}

} // namespace
