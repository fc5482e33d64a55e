// The skinned popup menu: one menu object per header choice, the entry changes by id, a choice in a
// sub-menu reaching the notify window once with the whole menu hidden, an entry with sub-items that
// is no choice, and where a menu and its sub-menu near the screen's corner open. The pointer is moved
// and clicked on the rows as a mouse does it (through the window system's event path, with no button
// held while it rests), so the rows' forms must pass the moves on to the list.
#include "skin/UIMsgEvent.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/MenuDlg.h"
#include "app/Tansy.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

using apptest::OpenTestSkin;
using apptest::QtApp;
using apptest::WaitUntil;

namespace {

// The notify window: counts the commands it receives.
class CommandRecorder : public QObject
{
public:
    std::vector<std::pair<uintptr_t, intptr_t>> commands;

protected:
    void customEvent(QEvent* event) override
    {
        if (const CUIMsgEvent* msg = CUIMsgEvent::From(event); msg && msg->Msg() == WM_MENU_COMMAND)
            commands.emplace_back(msg->WParam(), msg->LParam());
    }
};

_st_menu_data Item(long id, const wchar_t* name, std::vector<_st_menu_data> sub = {})
{
    _st_menu_data entry;
    entry.lId = id;
    entry.strName = name;
    entry.vecSubMenu = std::move(sub);
    return entry;
}

QListWidget* ListOf(CMenuDlg* menu)
{
    return menu ? menu->findChild<QListWidget*>(QStringLiteral("lstvMenu")) : nullptr;
}

// The form a row shows: where the pointer lands on it.
QWidget* RowOf(QListWidget* list, int row)
{
    return list && row < list->count() ? list->itemWidget(list->item(row)) : nullptr;
}

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QtApp();
        ASSERT_TRUE(OpenTestSkin());
    }
    void TearDown() override
    {
        MenuCreator::DestroyMenu();
        FreeSkin();
    }
};

} // namespace

TEST_F(MenuTest, GetMenuKeepsOneMenuPerHeaderChoice)
{
    CMenuDlg* withTop = MenuCreator::GetMenu(nullptr, 1);
    ASSERT_NE(withTop, nullptr);
    EXPECT_FALSE(withTop->isVisible());
    EXPECT_EQ(withTop->GetState(), MENU_STATE_HIDDEN);
    EXPECT_EQ(MenuCreator::GetMenu(nullptr, 1), withTop) << "the same flag gives the same object";
    EXPECT_EQ(MenuCreator::GetMenuHwnd(), withTop);

    QPointer<CMenuDlg> old = withTop;
    CMenuDlg* noTop = MenuCreator::GetMenu(nullptr, 0);
    ASSERT_NE(noTop, nullptr);
    EXPECT_TRUE(old.isNull()) << "the other flag destroys the old menu";
    EXPECT_EQ(noTop->findChild<QWidget*>(QStringLiteral("AccountInfoStatic")), nullptr);

    MenuCreator::DestroyMenu();
    EXPECT_EQ(MenuCreator::GetMenuHwnd(), nullptr);
}

TEST_F(MenuTest, WithoutASkinThereIsNoMenu)
{
    FreeSkin();
    theApp.m_pDUIRes = nullptr;
    EXPECT_EQ(MenuCreator::GetMenu(nullptr, 1), nullptr);
    ASSERT_TRUE(OpenTestSkin());
}

TEST_F(MenuTest, UpdateMenuListAddsModifiesAndDeletesById)
{
    CMenuDlg* menu = MenuCreator::GetMenu(nullptr, 0);
    ASSERT_NE(menu, nullptr);
    const auto ids = [](const std::vector<_st_menu_data>& items) {
        std::vector<long> out;
        for (const _st_menu_data& e : items) {
            out.push_back(e.lId);
            for (const _st_menu_data& s : e.vecSubMenu)
                out.push_back(-s.lId); // sub-items negative, after their parent
        }
        return out;
    };
    const struct
    {
        const char* what;
        E_MENU_CHANGETYPE change;
        long id;
        long parent;
        int result;
        std::vector<long> after;
    } cases[] = {
        {"add at the top level", E_MENU_ADD, 9, 0, 1, {1, 2, -21, -22, 9}},
        {"add below an entry", E_MENU_ADD, 23, 2, 1, {1, 2, -21, -22, -23}},
        {"add below an unknown entry", E_MENU_ADD, 23, 77, 0, {1, 2, -21, -22}},
        {"modify a sub-item", E_MENU_MODIFY, 22, 0, 1, {1, 2, -21, -22}},
        {"modify an unknown entry", E_MENU_MODIFY, 77, 0, 0, {1, 2, -21, -22}},
        {"delete a sub-item", E_MENU_DELETE, 21, 0, 1, {1, 2, -22}},
        {"delete an entry with its sub-items", E_MENU_DELETE, 2, 0, 1, {1}},
        {"delete an unknown entry", E_MENU_DELETE, 77, 0, 0, {1, 2, -21, -22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<_st_menu_data> items = {Item(1, L"one"),
                                            Item(2, L"two", {Item(21, L"a"), Item(22, L"b")})};
        EXPECT_EQ(menu->UpdateMenuList(items, Item(c.id, L"changed"), c.change, c.parent), c.result);
        EXPECT_EQ(ids(items), c.after);
    }
    std::vector<_st_menu_data> items = {Item(2, L"two", {Item(22, L"b")})};
    ASSERT_EQ(menu->UpdateMenuList(items, Item(22, L"renamed"), E_MENU_MODIFY, 0), 1);
    _st_menu_data found;
    ASSERT_EQ(menu->GetMenuInfobyId(items, 22, found), 1);
    EXPECT_EQ(found.strName, L"renamed");
    EXPECT_EQ(menu->GetMenuInfobyId(items, 77, found), 0);
}

TEST_F(MenuTest, ASubMenuChoiceReachesTheNotifyWindowOnceAndHidesTheWholeMenu)
{
    CommandRecorder recorder;
    CMenuDlg* menu = MenuCreator::GetMenu(nullptr, 0);
    ASSERT_NE(menu, nullptr);
    menu->SetNotifyWnd(&recorder);
    menu->SetNotifyWnd(nullptr); // a null window keeps the previous one
    menu->Show(QPoint(100, 100),
               {Item(1, L"打开"), Item(2, L"帮助", {Item(21, L"帮助中心"), Item(22, L"关于")})});
    ASSERT_TRUE(menu->isVisible());
    QListWidget* list = ListOf(menu);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);

    ASSERT_TRUE(apptest::WaitShown(*menu));
    ASSERT_NE(RowOf(list, 1), nullptr);
    // A click on the entry with sub-items is no choice: nothing is posted, the menu stays.
    QTest::mouseClick(RowOf(list, 1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(recorder.commands.empty());

    // Resting on it (no button held) opens the sub-menu with its entries.
    QTest::mouseMove(RowOf(list, 0));
    QTest::mouseMove(RowOf(list, 1));
    CMenuDlg* sub = menu->GetSubMenu();
    ASSERT_NE(sub, nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return sub->isVisible();
    }));
    QListWidget* subList = ListOf(sub);
    ASSERT_NE(subList, nullptr);
    ASSERT_EQ(subList->count(), 2);
    EXPECT_GE(sub->x(), menu->x() + menu->width() / 2) << "the sub-menu opens to the right";

    ASSERT_TRUE(apptest::WaitShown(*sub));
    QTest::mouseMove(RowOf(subList, 1));
    QTest::mouseClick(RowOf(subList, 1), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        return !recorder.commands.empty();
    }));
    QApplication::processEvents();
    ASSERT_EQ(recorder.commands.size(), 1u);
    EXPECT_EQ(recorder.commands[0].first, 22u);
    EXPECT_EQ(recorder.commands[0].second, 1);
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(menu->GetState(), MENU_STATE_HIDDEN);
}

TEST_F(MenuTest, ADisabledEntryIsGreyAndOpensNothing)
{
    CommandRecorder recorder;
    CMenuDlg* menu = MenuCreator::GetMenu(nullptr, 0);
    ASSERT_NE(menu, nullptr);
    menu->SetNotifyWnd(&recorder);
    menu->Show(QPoint(100, 100), {Item(1, L"打开"), Item(2, L"帮助", {Item(21, L"关于")})});
    QListWidget* list = ListOf(menu);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(menu->EnableMenuItemById(2, 0), 1);
    ASSERT_EQ(menu->EnableMenuItemById(1, 0), 1);
    QWidget* name = DUIFindControl(DUIItemGetForm(list->item(1)), QStringLiteral("stcName"));
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->isEnabled()) << "greyed at once";

    ASSERT_TRUE(apptest::WaitShown(*menu));
    QTest::mouseMove(RowOf(list, 1));
    QTest::mouseClick(RowOf(list, 0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(menu->GetSubMenu()->isVisible());
    EXPECT_TRUE(recorder.commands.empty());
    EXPECT_TRUE(menu->isVisible());
}

TEST(CMenuDlg, OpensUpAndLeftNearTheBottomRightCorner)
{
    const QRect work(0, 0, 800, 560);
    const QSize size(170, 300);
    const struct
    {
        QPoint point;
        QPoint expected;
    } cases[] = {
        {{790, 550}, {620, 250}}, // the corner: up and to the left
        {{10, 10}, {10, 10}},     // room everywhere
        {{700, 100}, {530, 100}}, // right edge only
        {{100, 400}, {100, 100}}, // bottom only
        {{630, 260}, {630, 260}}, // exactly fits
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMenuDlg::CalMenuShowPoint(c.point, size, work), c.expected)
            << c.point.x() << "," << c.point.y();
}

TEST(CMenuDlg, ASubMenuStaysOnTheWorkAreaAndOffItsParentsText)
{
    const QRect work(0, 0, 800, 560);
    const QRect parent(600, 200, 170, 300); // panel 5 px inside each side
    const QSize size(120, 100);
    const struct
    {
        QRect parent;
        int rowTop;
        QPoint expected;
    } cases[] = {
        {QRect(100, 100, 170, 300), 150, {100 + 169 - 5 - 13, 150}}, // room on the right: over the edge
        {parent, 250, {600 + 5 - 120, 250}},                         // no room on the right: on the left
        {parent, 500, {600 + 5 - 120, 560 - 100}},                   // and none below: moved up
        {QRect(0, 0, 790, 300), 10, {0, 10}},                        // no room on either side
    };
    for (const auto& c : cases) {
        const QPoint at = CMenuDlg::CalSubMenuShowPoint(c.parent, 5, 13, c.rowTop, size, work);
        EXPECT_EQ(at, c.expected) << c.parent.x() << "," << c.rowTop;
        EXPECT_TRUE(work.contains(QRect(at, size)));
    }
}
