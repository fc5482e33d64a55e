// Local paths as item-ID lists, as the file manager hands a folder to the handlers it asks (the folder
// of a background menu, IShellExtInit::Initialize): a list of one item of kind kPathItemKind holding the
// full path's UTF-8 bytes. The host builds such lists; a module reads them with SHGetPathFromIDListW.
#pragma once

#include "platform/shell/ItemIdList.h"

#include <string>

constexpr uint8_t kPathItemKind = 0x31;
// The capacity SHGetPathFromIDListW writes into, in UTF-16 units with the terminator.
constexpr UINT kShellPathChars = 4096;

// A new list (ILFree) for a full path; null for an empty path or one too long for an item.
PIDLIST_ABSOLUTE ILCreateFromPath(const std::string& path);
// The path of a path list; false for any other list.
bool ILPathOf(PCIDLIST_ABSOLUTE pidl, std::string& path);
// The path of a path list into buffer (kShellPathChars units); FALSE, with an empty buffer, for any
// other list or a path that does not fit.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR buffer);
