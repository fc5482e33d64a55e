// COverlayIdentifiers: the overlay handlers registered under
// "Software\Microsoft\Windows\CurrentVersion\Explorer\ShellIconOverlayIdentifiers" (one subkey per
// handler, its default value the class id; the user's hive before the machine's for a name in both),
// taken in the order of their key names as the file manager takes them. Each is asked once for its
// icon (GetOverlayInfo) and priority (GetPriority); an item's overlay is that of the handler with the
// lowest priority value among those whose IsMemberOf says S_OK, the earlier name on a tie.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/shell/ShellExt.h"

#include <QIcon>

#include <string>
#include <vector>

class COverlayIdentifiers
{
public:
    static constexpr char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellIconOverlayIdentifiers";
    // The file manager keeps this many overlay slots; handlers past them are never asked.
    static constexpr size_t kMaxHandlers = 15;

    // Loads the registered handlers (those that cannot be made or answer no icon are left out).
    COverlayIdentifiers();

    // The overlay of the item (the index of its handler), or -1 for none.
    int OverlayOf(const std::string& path, DWORD attributes) const;
    // The handler's overlay image, its registered key name.
    QIcon Icon(int overlay) const;
    std::string Name(int overlay) const;
    size_t Count() const { return m_handlers.size(); }

    // The item's icon with the overlay drawn over its lower left corner.
    QIcon Compose(const QIcon& icon, int overlay) const;

private:
    struct SHandler
    {
        std::string name;
        CComPtr<IShellIconOverlayIdentifier> identifier;
        QIcon icon;
        int priority = 0;
    };
    std::vector<SHandler> m_handlers;
};
