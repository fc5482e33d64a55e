// The tray while the login window runs its modal loop, as a person meets it before signing in: the
// program's other windows still take the pointer (the login window is modal to no other window), the
// icon's right click shows the signed-out menu whose 关于 opens the about window, and a double click
// brings back a minimised login window. Pointer clicks go through the window system's event path,
// which drops them on a window a modal one blocks.
#include "support/LoginWindow.h"
#include "support/WindowShot.h"

#include "app/HelpDlg.h"
#include "app/MenuDlg.h"
#include "app/Tray.h"

#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using apptest::PumpUntil;

namespace {

class TrayWhileSignedOut : public ::testing::Test, protected apptest::LoginWindowDriver
{
protected:
    void SetUp() override
    {
        PrepareWindow();
        ASSERT_EQ(m_tray.Create(), 1);
        m_tray.RegisterCallback([](int event, int x, int y) { theApp.TrayCallback(event, x, y); });
        theApp.SetTrayUi(&m_tray);
        theApp.m_bIsLoginSuccess = false;
        theApp.SetTrayState(APP_STATE_NOLOGIN);
    }
    void TearDown() override
    {
        MenuCreator::DestroyMenu();
        theApp.SetTrayUi(nullptr);
        theApp.SetTrayState(0x10001);
        g_pMainWnd = nullptr;
        ReleaseWindow();
    }

    CTray m_tray;
};

std::vector<std::wstring> Names(QListWidget* list)
{
    std::vector<std::wstring> names;
    for (int i = 0; list && i < list->count(); ++i) {
        QWidget* name = DUIFindControl(DUIItemGetForm(list->item(i)), QStringLiteral("stcName"));
        names.push_back(name ? DUIGetText(name).toStdWString() : L"-");
    }
    return names;
}

bool AboutShown()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (dynamic_cast<CHelpDlg*>(window) && window->isVisible())
            return true;
    return false;
}

} // namespace

TEST_F(TrayWhileSignedOut, TheTrayAnswersWhileTheLoginWindowRuns)
{
    m_dlg = std::make_unique<CLoginDlg>();
    g_pMainWnd = m_dlg.get();
    bool reachedTheEnd = false;
    QTimer::singleShot(0, [&] {
        // Whatever fails below, the login window's loop ends.
        struct Close
        {
            CLoginDlg* dlg;
            ~Close() { dlg->reject(); }
        } close{m_dlg.get()};
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->isVisible(); }));

        // Another window of the program takes a click while the login window runs.
        QPushButton other(QStringLiteral("other"));
        int clicks = 0;
        QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
        other.setGeometry(600, 20, 120, 40);
        other.show();
        ASSERT_TRUE(apptest::WaitShown(other));
        QTest::mouseClick(&other, Qt::LeftButton);
        EXPECT_EQ(clicks, 1) << "the login window blocks the program's other windows";
        other.hide();

        // Minimised, then the icon's right click: the signed-out menu, and 关于 in it.
        m_dlg->showMinimized();
        ASSERT_TRUE(PumpUntil([&] { return m_dlg->isMinimized(); }));
        ASSERT_NE(m_tray.Icon(), nullptr);
        emit m_tray.Icon()->activated(QSystemTrayIcon::Context);
        CMenuDlg* menu = MenuCreator::GetMenuHwnd();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(apptest::WaitShown(*menu));
        auto* list = menu->findChild<QListWidget*>(QStringLiteral("lstvMenu"));
        ASSERT_EQ(Names(list), (std::vector<std::wstring>{L"正在等待登录", L"重新登录", L"关于", L"退出"}));
        QTest::mouseMove(list->itemWidget(list->item(2)));
        QTest::mouseClick(list->itemWidget(list->item(2)), Qt::LeftButton);
        EXPECT_TRUE(PumpUntil(AboutShown)) << "关于 opened no about window";

        // A double click on the icon brings the login window back.
        emit m_tray.Icon()->activated(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(PumpUntil([&] { return !m_dlg->isMinimized() && m_dlg->isVisible(); }));
        reachedTheEnd = true;
    });
    m_dlg->exec();
    EXPECT_TRUE(reachedTheEnd);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (dynamic_cast<CHelpDlg*>(window))
            window->hide();
}
