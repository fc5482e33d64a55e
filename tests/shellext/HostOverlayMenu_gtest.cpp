// TansyShellEx in the shell host's window, as a person meets it: the module registered in the registry
// store, the GUI program's real overlay-state pipe server over a bound folder, and its command window
// (a recorder here: the program's own runs on its GUI thread, which in one test process is the host's).
// The overlays drawn on the bound folder and its items, and the "Brindle" submenu opened by hovering
// with the pointer and by the keyboard, whose chosen item reaches the command window.
#include "support/GuiSide.h"
#include "support/HostDriver.h"
#include "support/QtApp.h"
#include "support/ShellExStore.h"
#include "support/Waiting.h"

#include "host/HostWindow.h"
#include "host/OverlayIdentifiers.h"
#include "shellext/VerbDocument.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using namespace shellextest;

class HostOverlayMenuTest : public shellextest::ShellExStore
{
protected:
    void SetUp() override
    {
        apptest::QtApp();
        ShellExStore::SetUp();
        // The installation folder: the module's, with the state icons beside it.
        SetSetup(std::filesystem::path(TANSYSHELLEX_MODULE).parent_path().string());
        RegisterModule(TANSYSHELLEX_MODULE);
        std::filesystem::create_directories(m_dir.File("Out"));
        testsupport::WriteFile(m_dir.File("笔记.txt"), "note");
        auto& tree = m_gui.Tree();
        m_synced = tree.File("报告.txt");
        m_syncing = tree.File("照片.png");
        tree.Row(tree.File("计划.md"), 0);
        tree.Row(m_synced, 2);
        tree.Row(m_syncing, 1);
        SetSyncDirPath(tree.Root() + ";");
        ASSERT_EQ(m_gui.Start(), 0);
        ASSERT_EQ(m_window.Open(), 0);
    }
    void TearDown() override
    {
        m_window.Close();
        ShellExStore::TearDown();
    }

    std::vector<std::string> Documents() const
    {
        std::vector<std::string> documents;
        for (const plat::CopyData& msg : m_window.Messages())
            documents.push_back(std::to_string(msg.dwData) + " " + shellextest::PathOfRequest(msg.bytes));
        return documents;
    }

    testsupport::TempDir m_dir;
    shellextest::GuiSide m_gui{m_dir.File("同步盘")};
    shellextest::CommandRecorder m_window;
    std::string m_synced;
    std::string m_syncing;
};

} // namespace

TEST_F(HostOverlayMenuTest, TheBoundFolderAndItsItemsShowTheirOverlays)
{
    CHostWindow window;
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    ASSERT_EQ(window.OpenAddress(Q(m_dir.Path())), 0);
    EXPECT_EQ(window.Overlays().Count(), 6u);
    EXPECT_EQ(OverlayOf(window, *items, "同步盘"), "TansySynFlag");
    EXPECT_EQ(OverlayOf(window, *items, "Out"), "");
    EXPECT_EQ(OverlayOf(window, *items, "笔记.txt"), "");

    ASSERT_EQ(window.OpenAddress(Q(m_gui.Tree().Root())), 0);
    EXPECT_EQ(OverlayOf(window, *items, "报告.txt"), "TansySynOk");
    EXPECT_EQ(OverlayOf(window, *items, "照片.png"), "TansySyning");
    EXPECT_EQ(OverlayOf(window, *items, "计划.md"), "TansySynStop");
}

TEST_F(HostOverlayMenuTest, TheSubmenuOpensUnderThePointerAndItsChoiceReachesTheGuiProgram)
{
    CHostWindow window;
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    ASSERT_EQ(window.OpenAddress(Q(m_gui.Tree().Root())), 0);
    ASSERT_EQ(OverlayOf(window, *items, "报告.txt"), "TansySynOk");

    // A finished file: sharing and history enabled.
    QMenu* menu = RightClick(window, *items, "报告.txt");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(Entries(*menu).contains("Brindle>"));
    QMenu* sub = HoverSubmenu(*menu, "Brindle");
    ASSERT_NE(sub, nullptr) << "the submenu opens under the resting pointer";
    EXPECT_EQ(Entries(*sub), (QStringList{"文件共享", "-", "链接分享", "-", "管理同步文件夹", "-", "查看历史版本"}));
    QTest::mouseMove(sub, sub->actionGeometry(Action(*sub, "链接分享")).center());
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(Action(*sub, "链接分享")).center());
    ASSERT_TRUE(Settle([&] { return m_window.Messages().size() == 1; }));
    EXPECT_EQ(Documents().back(), "2 " + shellex::VerbDocument("SyncShareLink", {m_synced}));

    // A file still syncing: sharing and history grayed.
    menu = RightClick(window, *items, "照片.png");
    ASSERT_NE(menu, nullptr);
    sub = HoverSubmenu(*menu, "Brindle");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Entries(*sub), (QStringList{"文件共享 (grayed)", "-", "链接分享 (grayed)", "-", "管理同步文件夹", "-",
                                          "查看历史版本 (grayed)"}));
    QTest::keyClick(sub, Qt::Key_Escape);
    QTest::keyClick(menu, Qt::Key_Escape);

    // An outside folder: "设为同步文件夹" sends the folder to be bound.
    ASSERT_EQ(window.OpenAddress(Q(m_dir.Path())), 0);
    menu = RightClick(window, *items, "Out");
    ASSERT_NE(menu, nullptr);
    sub = HoverSubmenu(*menu, "Brindle");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Entries(*sub), (QStringList{"上传到Brindle", "-", "设为同步文件夹", "-", "取消同步 (grayed)", "-",
                                          "管理同步文件夹"}));
    QTest::mouseMove(sub, sub->actionGeometry(Action(*sub, "设为同步文件夹")).center());
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->actionGeometry(Action(*sub, "设为同步文件夹")).center());
    ASSERT_TRUE(Settle([&] { return m_window.Messages().size() == 2; }));
    EXPECT_EQ(Documents().back(), "2 " + shellex::VerbDocument("SyncSet", {m_dir.File("Out")}));
}

TEST_F(HostOverlayMenuTest, TheKeyboardOpensTheSubmenuAndChoosesItsFirstItem)
{
    CHostWindow window;
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    ASSERT_EQ(window.OpenAddress(Q(m_dir.Path())), 0);
    QListWidgetItem* file = Item(*items, "笔记.txt");
    ASSERT_NE(file, nullptr);
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualItemRect(file).center());
    QTest::keyClick(items, Qt::Key_Menu);
    QMenu* menu = window.ContextMenu();
    ASSERT_TRUE(menu && Settle([&] { return menu->isVisible(); }));
    // Down to "打开", down past the separators to "Brindle", right into the submenu, return.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_NE(menu->activeAction(), nullptr);
    EXPECT_EQ(menu->activeAction()->text(), "Brindle");
    QTest::keyClick(menu, Qt::Key_Right);
    QMenu* sub = menu->activeAction()->menu();
    ASSERT_TRUE(Settle([&] { return sub->isVisible(); }));
    EXPECT_EQ(Entries(*sub), (QStringList{"上传到Brindle", "-", "文件共享", "-", "链接分享"}));
    QTest::keyClick(sub, Qt::Key_Return);
    ASSERT_TRUE(Settle([&] { return m_window.Messages().size() == 1; }));
    EXPECT_EQ(Documents().back(), "2 " + shellex::VerbDocument("OneClickUpload", {m_dir.File("笔记.txt")}));
}

// The bound folder's items with their overlays and the "Brindle" submenu open over them, as the display
// shows it when TANSY_SCREENSHOT names a file (the run under Xvfb), else as the menus render themselves.
TEST_F(HostOverlayMenuTest, ShowsTheOverlaysAndTheOpenSubmenu)
{
    CHostWindow window;
    window.resize(760, 520);
    window.show();
    auto* items = window.findChild<QListWidget*>("items");
    ASSERT_EQ(window.OpenAddress(Q(m_gui.Tree().Root())), 0);
    ASSERT_TRUE(Settle([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QMenu* menu = RightClick(window, *items, "报告.txt");
    ASSERT_NE(menu, nullptr);
    QMenu* sub = HoverSubmenu(*menu, "Brindle");
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(Settle([&] { return sub->windowHandle() && sub->windowHandle()->isExposed(); }));
    QImage shot;
    if (const char* file = std::getenv("TANSY_SCREENSHOT")) {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QImage screen = window.screen()->grabWindow(0).toImage();
        QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
        screen.save(QString::fromLocal8Bit(file));
        shot = screen.copy(sub->geometry());
    } else {
        shot = sub->grab().toImage();
    }
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4u) << "the submenu is drawn";
    QTest::keyClick(sub, Qt::Key_Escape);
    QTest::keyClick(menu, Qt::Key_Escape);
}
