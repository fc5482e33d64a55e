// The menu tree and the system's menu calls over it.
#include "platform/shell/ShellMenu.h"

#include <algorithm>

#include <new>

// The pointer leads into the vector, so an Insert or Remove on this menu can invalidate it.
CShellMenu::Item* CShellMenu::At(size_t position)
{
    return position < m_items.size() ? &m_items[position] : nullptr;
}

const CShellMenu::Item* CShellMenu::At(size_t position) const
{
    return position < m_items.size() ? &m_items[position] : nullptr;
}

// Separators and items with a submenu never match, as their id is usually the default 0 and would
// answer a search for command 0. Among duplicate ids the first in tree order wins.
CShellMenu::Item* CShellMenu::FindById(UINT id)
{
    for (Item& item : m_items) {
        if (!item.submenu && !item.separator && item.id == id)
            return &item;
        if (item.submenu)
            if (Item* found = item.submenu->FindById(id))
                return found;
    }
    return nullptr;
}

// Item is taken by value and moved in because its unique_ptr submenu can't be copied. The returned
// reference holds only until the list changes again.
CShellMenu::Item& CShellMenu::Insert(size_t position, Item item)
{
    if (position > m_items.size())
        position = m_items.size();
    return *m_items.insert(m_items.begin() + static_cast<ptrdiff_t>(position), std::move(item));
}

bool CShellMenu::Remove(size_t position)
{
    if (position >= m_items.size())
        return false;
    // Erasing destroys the item's unique_ptr, which frees the whole submenu tree under it.
    m_items.erase(m_items.begin() + static_cast<ptrdiff_t>(position));
    return true;
}

namespace {

// The item that position names: a place with MF_BYPOSITION, else an id anywhere in the tree.
CShellMenu::Item* Locate(HMENU menu, UINT position, UINT flags)
{
    if (!menu)
        return nullptr;
    // MF_BYCOMMAND is 0 and can't be tested for, so a missing MF_BYPOSITION means an id. A
    // position looks at this menu's own items only.
    return (flags & MF_BYPOSITION) ? menu->At(position) : menu->FindById(position);
}

// The menu and the place of an item named by id, for removal.
bool LocateForRemoval(HMENU menu, UINT position, UINT flags, HMENU& owner, size_t& place)
{
    if (!menu)
        return false;
    // A position needs no search. Both outputs are set even when the place is past the end, so
    // callers may use them only after true.
    if (flags & MF_BYPOSITION) {
        owner = menu;
        place = position;
        return position < menu->Count();
    }
    for (size_t i = 0; i < menu->Count(); ++i) {
        CShellMenu::Item* item = menu->At(i);
        // Same matching rule as FindById, repeated here because removal needs the menu that
        // directly holds the item, not just the item.
        if (!item->submenu && !item->separator && item->id == position) {
            owner = menu;
            place = i;
            return true;
        }
        // Reached only without MF_BYPOSITION, so the nested call searches by id too and sets owner
        // to the innermost menu.
        if (item->submenu && LocateForRemoval(item->submenu.get(), position, flags, owner, place))
            return true;
    }
    return false;
}

UINT StateOf(const CShellMenu::Item& item)
{
    // Both bits can be set at once: a grayed and checked item gives 0x1 | 0x8 = 0x9.
    return (item.grayed ? MF_GRAYED : 0) | (item.checked ? MF_CHECKED : 0);
}

} // namespace

HMENU CreateMenu()
{
    return new (std::nothrow) CShellMenu;
}

HMENU CreatePopupMenu()
{
    return CreateMenu();
}

// Only for a menu that isn't attached to another: an attached one belongs to its parent item's
// unique_ptr and would be freed twice. Null is accepted and returns 0.
BOOL DestroyMenu(HMENU menu)
{
    delete menu;
    return menu != nullptr;
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, uintptr_t item, LPCWSTR text)
{
    if (!menu)
        return 0;
    CShellMenu::Item entry;
    entry.separator = (flags & MF_SEPARATOR) != 0;
    entry.grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    entry.checked = (flags & MF_CHECKED) != 0;
    entry.isDefault = (flags & MF_DEFAULT) != 0;
    // With MF_POPUP, item is a menu handle, and the new entry owns it from here on; the id stays
    // 0. When menu is null the function has already returned, so the caller still owns the
    // submenu.
    if (flags & MF_POPUP)
        entry.submenu.reset(reinterpret_cast<HMENU>(item));
    else
        entry.id = static_cast<UINT>(item);
    if (text && !entry.separator)
        entry.text = text;
    size_t place = menu->Count();
    if (flags & MF_BYPOSITION) {
        // 0xFFFFFFFF means the end; Insert also moves any other position past the end back to it.
        place = position == 0xFFFFFFFFu ? menu->Count() : position;
    } else if (position != 0xFFFFFFFFu) {
        // Before the item with that id, in this menu only.
        for (size_t i = 0; i < menu->Count(); ++i)
            if (menu->At(i)->id == position && !menu->At(i)->submenu)
                place = i;
    }
    menu->Insert(place, std::move(entry));
    return 1;
}

BOOL AppendMenuW(HMENU menu, UINT flags, uintptr_t item, LPCWSTR text)
{
    // Forcing MF_BYPOSITION makes 0xFFFFFFFF mean the end, whichever way of addressing the
    // caller's flags name.
    return InsertMenuW(menu, 0xFFFFFFFFu, (flags & ~MF_BYPOSITION) | MF_BYPOSITION, item, text);
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    if (!menu || !info)
        return 0;
    CShellMenu::Item entry;
    // A field of info counts only when its fMask bit is set; otherwise the entry keeps its
    // default, such as id 0 or not grayed.
    if (info->fMask & (MIIM_TYPE | MIIM_FTYPE))
        entry.separator = (info->fType & MFT_SEPARATOR) != 0;
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData && !entry.separator)
        entry.text = info->dwTypeData;
    if (info->fMask & MIIM_STATE) {
        // MFS_GRAYED is 0x3, so either of its two bits grays the item.
        entry.grayed = (info->fState & MFS_GRAYED) != 0;
        entry.checked = (info->fState & MFS_CHECKED) != 0;
        entry.isDefault = (info->fState & MFS_DEFAULT) != 0;
    }
    if (info->fMask & MIIM_ID)
        entry.id = info->wID;
    if (info->fMask & MIIM_SUBMENU)
        entry.submenu.reset(info->hSubMenu);
    if (info->fMask & MIIM_CHECKMARKS)
        entry.bitmap = info->hbmpUnchecked;
    // Comes after MIIM_CHECKMARKS on purpose of order: both write the one bitmap an item has, so
    // hbmpItem wins when both bits are set.
    if (info->fMask & MIIM_BITMAP)
        entry.bitmap = info->hbmpItem;
    size_t place = menu->Count();
    if (byPosition) {
        place = item;
    } else {
        // Looks in this menu only. Without a match, place stays at the end.
        for (size_t i = 0; i < menu->Count(); ++i)
            if (menu->At(i)->id == item && !menu->At(i)->submenu)
                place = i;
    }
    menu->Insert(place, std::move(entry));
    return 1;
}

// Frees the removed item's submenu too. An item with a submenu can be named only by position,
// since the id search skips it.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU owner = nullptr;
    size_t place = 0;
    if (!LocateForRemoval(menu, position, flags, owner, place))
        return 0;
    return owner->Remove(place) ? 1 : 0;
}

// The detached submenu isn't returned, so the caller must already hold its handle, for example
// from GetSubMenu, and becomes responsible for DestroyMenu on it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags)
{
    HMENU owner = nullptr;
    size_t place = 0;
    if (!LocateForRemoval(menu, position, flags, owner, place))
        return 0;
    // The system's RemoveMenu keeps the submenu alive for its holder.
    (void)owner->At(place)->submenu.release();
    return owner->Remove(place) ? 1 : 0;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    CShellMenu::Item* entry = Locate(menu, item, flags);
    if (!entry)
        return 0xFFFFFFFFu;
    const UINT before = StateOf(*entry);
    // MF_ENABLED is 0, so leaving out both the grayed and disabled bits is what enables the item.
    entry->grayed = (flags & (MF_GRAYED | MF_DISABLED)) != 0;
    return before;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    CShellMenu::Item* entry = Locate(menu, item, flags);
    if (!entry)
        return 0xFFFFFFFFu;
    const UINT before = StateOf(*entry);
    entry->checked = (flags & MF_CHECKED) != 0;
    return before;
}

BOOL SetMenuItemBitmaps(HMENU menu, UINT position, UINT flags, HBITMAP unchecked, HBITMAP /*checked*/)
{
    CShellMenu::Item* entry = Locate(menu, position, flags);
    if (!entry)
        return 0;
    // An item keeps a single bitmap, so the checked one is ignored.
    entry->bitmap = unchecked;
    return 1;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition)
{
    if (!menu)
        return 0;
    CShellMenu::Item* target = Locate(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    // Clears the old default among this menu's direct items before marking the target, even when
    // no target was found.
    for (size_t i = 0; i < menu->Count(); ++i)
        menu->At(i)->isDefault = false;
    if (target)
        target->isDefault = true;
    // 0xFFFFFFFF asks for no default at all, so finding no item counts as success then.
    return target != nullptr || item == 0xFFFFFFFFu;
}

int GetMenuItemCount(HMENU menu)
{
    // -1 tells a null menu from an empty one, which gives 0.
    return menu ? static_cast<int>(menu->Count()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    const CShellMenu::Item* item = menu && position >= 0 ? menu->At(static_cast<size_t>(position)) : nullptr;
    if (!item || item->submenu)
        return 0xFFFFFFFFu;
    return item->id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    CShellMenu::Item* item = menu && position >= 0 ? menu->At(static_cast<size_t>(position)) : nullptr;
    return item ? item->submenu.get() : nullptr;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int max, UINT flags)
{
    const CShellMenu::Item* found = Locate(menu, item, flags);
    // Emptied first, so the buffer holds a valid empty string when the item is missing or a
    // separator.
    if (buffer && max > 0)
        buffer[0] = 0;
    if (!found || found->separator)
        return 0;
    const size_t length = found->text.size();
    if (!buffer || max <= 0)
        return static_cast<int>(length);
    // One unit is kept for the terminator: with max 5, "Delete" becomes "Dele" and the result is
    // 4, the units copied rather than the full length.
    const size_t copied = std::min(length, static_cast<size_t>(max - 1));
    std::copy_n(found->text.data(), copied, buffer);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}
