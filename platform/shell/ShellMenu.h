// Menus as the handlers build them (context menus, a view's menu-bar entries) and the host shows them:
// a plain tree of items, no Qt. The system's menu calls are kept as free functions over it
// (CreatePopupMenu, InsertMenuW, InsertMenuItemW, EnableMenuItem, ...), so a handler fills a menu as it
// would on the system; the host turns the tree into its own menus (platform/shellqt) and hands the
// chosen id back.
//
// A menu owns the submenus attached to it: DestroyMenu on the top frees the tree.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <memory>
#include <string>
#include <vector>

constexpr UINT MF_BYCOMMAND = 0x0;
constexpr UINT MF_BYPOSITION = 0x400;
constexpr UINT MF_STRING = 0x0;
constexpr UINT MF_ENABLED = 0x0;
constexpr UINT MF_GRAYED = 0x1;
constexpr UINT MF_DISABLED = 0x2;
constexpr UINT MF_UNCHECKED = 0x0;
constexpr UINT MF_CHECKED = 0x8;
constexpr UINT MF_POPUP = 0x10;
constexpr UINT MF_SEPARATOR = 0x800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MFT_STRING = MF_STRING;
constexpr UINT MFT_SEPARATOR = MF_SEPARATOR;
constexpr UINT MFS_ENABLED = 0x0;
constexpr UINT MFS_GRAYED = 0x3;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;
constexpr UINT MIIM_STATE = 0x1;
constexpr UINT MIIM_ID = 0x2;
constexpr UINT MIIM_SUBMENU = 0x4;
constexpr UINT MIIM_CHECKMARKS = 0x8;
constexpr UINT MIIM_TYPE = 0x10;
constexpr UINT MIIM_STRING = 0x40;
constexpr UINT MIIM_BITMAP = 0x80;
constexpr UINT MIIM_FTYPE = 0x100;

struct MENUITEMINFOW
{
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    uintptr_t dwItemData;
    LPWSTR dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

class CShellMenu
{
public:
    struct Item
    {
        UINT id = 0;
        std::u16string text;
        bool separator = false;
        bool grayed = false;
        bool checked = false;
        bool isDefault = false;
        HBITMAP bitmap = nullptr; // shown beside the text (the unchecked bitmap)
        std::unique_ptr<CShellMenu> submenu;
    };

    size_t Count() const { return m_items.size(); }
    Item* At(size_t position);
    const Item* At(size_t position) const;
    // The item with that id, searched depth first; null when none.
    Item* FindById(UINT id);
    // Inserts before position (at the end when position is past it); returns the new item.
    Item& Insert(size_t position, Item item);
    // Removes the item (and its submenu); false when there is none.
    bool Remove(size_t position);

private:
    std::vector<Item> m_items;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
// item is the command id, or the submenu (taken over) with MF_POPUP.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, uintptr_t item, LPCWSTR text);
BOOL AppendMenuW(HMENU menu, UINT flags, uintptr_t item, LPCWSTR text);
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous state (MF_GRAYED, MF_CHECKED bits), or (UINT)-1 for a missing item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP checked);
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
int GetMenuItemCount(HMENU menu);
// The id at position; (UINT)-1 for a submenu or a missing item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// The item's text into buffer (at most max units with the terminator, cut where it must); the text's
// length, 0 for a separator or a missing item. A null buffer asks for the length alone.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags);
