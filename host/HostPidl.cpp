/*
 * Builds and reads the host's absolute item-ID lists, leaving path items to the ShellPath
 * functions.
 */
#include "HostPidl.h"

#include "platform/com/TaskMem.h"
#include "platform/shell/ShellPath.h"

#include <cstring>
#include <vector>

namespace {

// The kind byte comes first, so JunctionOf can tell the item's type from the byte after the
// two-byte size.
PIDLIST_ABSOLUTE Item(uint8_t kind, const void* data, size_t size)
{
    std::vector<uint8_t> bytes(1 + size);
    bytes[0] = kind;
    if (size)
        std::memcpy(bytes.data() + 1, data, size);
    return ILCreateItem(bytes.data(), bytes.size());
}

} // namespace

PIDLIST_ABSOLUTE CHostPidl::Computer()
{
    // A list without items is just its two-byte zero terminator.
    auto* pidl = static_cast<PIDLIST_ABSOLUTE>(CoTaskMemAlloc(sizeof(USHORT)));
    if (pidl)
        std::memset(pidl, 0, sizeof(USHORT));
    return pidl;
}

PIDLIST_ABSOLUTE CHostPidl::Junction(REFCLSID clsid)
{
    return Item(kJunctionKind, &clsid, sizeof(CLSID));
}

PIDLIST_ABSOLUTE CHostPidl::Path(const std::string& path)
{
    return ILCreateFromPath(path);
}

bool CHostPidl::JunctionOf(PCIDLIST_ABSOLUTE pidl, CLSID* clsid, PCUIDLIST_RELATIVE* rest)
{
    if (!pidl || ILIsEmpty(pidl))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pidl);
    const USHORT cb = ILItemSize(pidl);
    // A junction item is exactly 2 size bytes, 1 kind byte and 16 bytes of class id, 19 in all;
    // checking the size first keeps the copy below inside the item.
    if (cb != 2 + 1 + sizeof(CLSID) || bytes[2] != kJunctionKind)
        return false;
    if (clsid)
        std::memcpy(clsid, bytes + 3, sizeof(CLSID));
    // rest points into pidl and is valid only as long as that list.
    if (rest)
        *rest = ILGetNext(pidl);
    return true;
}

bool CHostPidl::PathOf(PCIDLIST_ABSOLUTE pidl, std::string& path)
{
    return ILPathOf(pidl, path);
}
