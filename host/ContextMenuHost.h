// CContextMenuHost: one context menu as the file manager builds it. The host's own commands (ids below
// kFirstHandlerId) are put in first; then each handler (IContextMenu: those registered for the items'
// class keys, made and initialised with the selection through IShellExtInit, and a module folder's own
// from GetUIObjectOf) adds its items with QueryContextMenu at the place before the host's trailing
// commands, given the ids from the next free one up; the count it answers moves the next handler's
// first id on. A chosen id goes back to the host, or to the handler that owns it through
// InvokeCommand with its offset.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellExt.h"

#include <functional>
#include <string>
#include <vector>

class QMenu;
class QWidget;
struct IDataObject;

class CContextMenuHost
{
public:
    static constexpr UINT kFirstHandlerId = 0x100;
    static constexpr UINT kLastHandlerId = 0x7FFF;

    CContextMenuHost();
    ~CContextMenuHost();
    CContextMenuHost(const CContextMenuHost&) = delete;
    CContextMenuHost& operator=(const CContextMenuHost&) = delete;

    // The menu the host's own commands go into before Merge; its last `tail` items stay last.
    HMENU Menu() const { return m_menu; }

    // Makes and initialises the handlers registered for these class keys (CShellExtensions). folder is
    // the folder holding the selection, data the selection (may be null for a folder's empty space).
    void AddRegistered(const std::vector<std::string>& classKeys, PCIDLIST_ABSOLUTE folder, IDataObject* data);
    // A handler already made (a module folder's GetUIObjectOf).
    void Add(IContextMenu* menu);
    size_t HandlerCount() const { return m_handlers.size(); }

    // Asks each handler for its items, inserted before the menu's last `tail` items.
    void Merge(UINT flags, size_t tail);

    // The menu as Qt shows it: each command's action carries its id as data (QAction::data).
    QMenu* BuildMenu(QWidget* parent) const;

    // Hands a handler's id to its handler (InvokeCommand with the offset); false when the id is none of
    // theirs.
    bool Invoke(UINT id, HWND owner, const std::string& directory);
    // The verb a handler's id stands for (GetCommandString GCS_VERBA), empty when none.
    std::string Verb(UINT id);

private:
    struct SHandler
    {
        CComPtr<IContextMenu> menu;
        UINT first = 0;
        UINT count = 0;
    };
    const SHandler* Owner(UINT id) const;

    HMENU m_menu;
    std::vector<SHandler> m_handlers;
};
