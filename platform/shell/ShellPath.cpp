// Local paths as item-ID lists (ShellPath.h).
#include "platform/shell/ShellPath.h"

#include "platform/core/TextCodec.h"

#include <cstring>
#include <vector>

PIDLIST_ABSOLUTE ILCreateFromPath(const std::string& path)
{
    // An item holds at most 0xFFFF bytes with its size and kind.
    if (path.empty() || path.size() > 0xFFFF - 3)
        return nullptr;
    // The payload is the kind byte followed by the path's bytes, without a terminator; the item's
    // size gives the length.
    std::vector<uint8_t> bytes(1 + path.size());
    bytes[0] = kPathItemKind;
    std::memcpy(bytes.data() + 1, path.data(), path.size());
    return ILCreateItem(bytes.data(), bytes.size());
}

bool ILPathOf(PCIDLIST_ABSOLUTE pidl, std::string& path)
{
    if (!pidl || ILIsEmpty(pidl))
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pidl);
    const USHORT cb = ILItemSize(pidl);
    // Needs two size bytes, the kind and at least one path byte, and no second item after it. An
    // item of 8 bytes holds a path of 5.
    if (cb < 4 || bytes[2] != kPathItemKind || !ILIsEmpty(ILGetNext(pidl)))
        return false;
    path.assign(reinterpret_cast<const char*>(bytes + 3), cb - 3);
    return true;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR buffer)
{
    if (!buffer)
        return 0;
    buffer[0] = 0;
    std::string path;
    if (!ILPathOf(pidl, path))
        return 0;
    const std::u16string wide = plat::TextCodec::Utf8ToUtf16(path);
    // At least one unit must remain for the terminator. A path that is too long isn't cut: the
    // buffer stays empty.
    if (wide.size() >= kShellPathChars)
        return 0;
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
    return 1;
}
