// CCloudSyncDirQuickLink_: the user's sync folders (CGetSyncDir) and the quick link to one of them. The
// sync disk's enumerator lists the folders through it; the sync disk's view puts a link to a selected
// folder on the user's desktop. The link is a freedesktop ".desktop" entry of type Link that opens the
// folder, written into the user's own desktop folder (never a desktop other users see).
#pragma once

#include "GetSyncDir.h"

#include <string>

class CCloudSyncDirQuickLink_ : public CGetSyncDir
{
public:
    // The sync folders read again; null when the registry key is missing or unreadable.
    const SyncDirMap* GetSycnDirs(const std::u16string& filter) { return GetSycnDirsResult(true, filter); }

    // Writes "<folder>/<name>.desktop" opening target; folder empty: the user's desktop folder
    // (plat::Folders::DesktopDir, made when missing). A link of the same name is replaced whole. False
    // when the folder does not exist or cannot be written, or for a name that is no plain file name.
    static bool CreateQuickLink(const std::u16string& name, const std::u16string& target,
                                const std::u16string& folder);
    // The entry's text (a value's '\', newline, tab and return escaped as the format asks).
    static std::string DesktopEntry(const std::string& name, const std::string& target);
};
