// CHostPidl: the host's own absolute item-ID lists. The empty list is the Computer root; a list whose
// first item is a junction item names a namespace module's root (the items after it are the module's
// own); a list of one path item names a local folder by its full path. Lists from outside are checked
// by ILCheckSize before they are read here.
#pragma once

#include "platform/com/Guid.h"
#include "platform/shell/ShellPath.h"

#include <string>

class CHostPidl
{
public:
    static constexpr uint8_t kJunctionKind = 0x1F;
    static constexpr uint8_t kPathKind = kPathItemKind;

    // New lists from the task allocator; the caller frees them with ILFree.
    static PIDLIST_ABSOLUTE Computer();
    static PIDLIST_ABSOLUTE Junction(REFCLSID clsid);
    static PIDLIST_ABSOLUTE Path(const std::string& path);

    // The junction's class id and the module's part after it (may be empty); false for other lists.
    static bool JunctionOf(PCIDLIST_ABSOLUTE pidl, CLSID* clsid, PCUIDLIST_RELATIVE* rest);
    // The local path of a path list; false for other lists.
    static bool PathOf(PCIDLIST_ABSOLUTE pidl, std::string& path);
};
