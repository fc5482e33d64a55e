// CTansyShellMenu: the "Brindle" submenu of the file manager's context menu for files, folders and a
// folder's empty space. What it offers depends on how the selection relates to the bound sync folders
// (GetSyncDirRelation) and, for an item inside one, on whether the item last showed the finished
// overlay (SyncedPathList). It carries out nothing itself: the chosen command and the selected paths go
// to the GUI program's command window as a verb document (VerbDocument.h, copy-data code 2). The submenu
// is offered only while that window is there.
//
// Differences from the file manager's own platform: a selection is refused when it holds "/" or a mount
// point (the drive roots); there is no start-menu folder or desktop.ini special folder to refuse.
#pragma once

#include "platform/com/ComObject.h"
#include "platform/shell/ShellExt.h"

#include <string>
#include <vector>

class CTansyShellMenu : public CComObject<CTansyShellMenu, IShellExtInit, IContextMenu>
{
public:
    // The submenu's item offsets (from the first id the host grants).
    enum Offset : UINT
    {
        kUpload = 1,
        kMultiUpload = 2,
        kSyncSet = 4,
        kSyncAnnul = 6,
        kSyncManage = 8,
        kSyncNew = 10,
        kShareLink = 12,
        kShareFriends = 13,
        kShareOutsideLink = 14,
        kShareOutsideFriends = 15,
        kHistory = 17,
    };
    // What QueryContextMenu answers when it added the submenu: the count of ids it may use.
    static constexpr UINT kIdCount = 19;

    HRESULT Initialize(PCIDLIST_ABSOLUTE folder, IDataObject* data, HKEY progId) override;
    HRESULT QueryContextMenu(HMENU menu, UINT index, UINT first, UINT last, UINT flags) override;
    HRESULT InvokeCommand(CMINVOKECOMMANDINFO* info) override;
    HRESULT GetCommandString(uintptr_t command, UINT kind, UINT* reserved, char* name, UINT size) override;

    // 1 the path is a bound sync folder, -1 it lies inside one, -2 it contains one, 0 none of these;
    // "SyncDirPath" is read at every call.
    static int GetSyncDirRelation(const std::string& path);
    // The document a command sends for this object's selection; empty for an offset that names none.
    std::string DocumentFor(UINT offset) const;

    const std::vector<std::string>& Items() const { return m_items; }
    const std::vector<std::string>& Folder() const { return m_folder; }
    bool Suppressed() const { return m_suppressed; }

private:
    // Fills the submenu; false when there is nothing to offer.
    bool BuildSubmenu(HMENU submenu, UINT first) const;

    std::vector<std::string> m_items;
    std::vector<std::string> m_folder; // at most one: the folder whose empty space was clicked
    bool m_suppressed = false;
};
