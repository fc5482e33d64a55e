// Menus as handlers fill them: a context menu's submenu with a bitmap (as the overlay module's menu is
// built), state changes by command id anywhere in the tree, removal, and the counts the callers read.
#include "platform/shell/ShellMenu.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellMenu, HandlerBuildsASubmenuIntoTheHostsMenu)
{
    HMENU host = CreatePopupMenu();
    AppendMenuW(host, MF_STRING, 1, u"Open");
    AppendMenuW(host, MF_STRING, 2, u"Delete");

    HMENU sub = CreatePopupMenu();
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE;
    info.fType = MFT_STRING;
    info.wID = 101;
    info.dwTypeData = const_cast<LPWSTR>(u"上传");
    ASSERT_TRUE(InsertMenuItemW(sub, 0, 1, &info));
    info.wID = 102;
    info.fState = MFS_GRAYED;
    info.dwTypeData = const_cast<LPWSTR>(u"分享");
    ASSERT_TRUE(InsertMenuItemW(sub, 1, 1, &info));

    const auto bitmap = reinterpret_cast<HBITMAP>(0x1234);
    ASSERT_TRUE(InsertMenuW(host, 1, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr));
    ASSERT_TRUE(InsertMenuW(host, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(sub), u"Brindle"));
    ASSERT_TRUE(SetMenuItemBitmaps(host, 2, MF_BYPOSITION, bitmap, nullptr));

    ASSERT_EQ(GetMenuItemCount(host), 4);
    EXPECT_EQ(GetMenuItemID(host, 0), 1u);
    EXPECT_TRUE(host->At(1)->separator);
    EXPECT_EQ(GetMenuItemID(host, 2), 0xFFFFFFFFu) << "a submenu has no id";
    EXPECT_EQ(GetSubMenu(host, 2), sub);
    EXPECT_EQ(host->At(2)->text, u"Brindle");
    EXPECT_EQ(host->At(2)->bitmap, bitmap);
    EXPECT_EQ(GetMenuItemID(host, 3), 2u);
    EXPECT_FALSE(sub->At(0)->grayed);
    EXPECT_TRUE(sub->At(1)->grayed);

    // By command, the tree is searched; by position, only this menu.
    EXPECT_EQ(EnableMenuItem(host, 102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_FALSE(sub->At(1)->grayed);
    EXPECT_EQ(CheckMenuItem(host, 101, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_TRUE(sub->At(0)->checked);
    EXPECT_EQ(EnableMenuItem(host, 999, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);

    ASSERT_TRUE(DeleteMenu(host, 101, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(sub), 1);
    EXPECT_FALSE(DeleteMenu(host, 101, MF_BYCOMMAND));
    ASSERT_TRUE(RemoveMenu(host, 2, MF_BYPOSITION));
    EXPECT_EQ(GetMenuItemCount(sub), 1) << "a removed submenu stays its holder's";
    EXPECT_EQ(GetMenuItemCount(host), 3);
    DestroyMenu(sub);
    DestroyMenu(host);
}

} // namespace
