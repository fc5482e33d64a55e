// Building and reading file lists.
#include "platform/shell/DropFiles.h"

#include "platform/core/TextCodec.h"

#include <cstring>

// Packs paths into one memory block and reads such blocks back. Build computes the size first,
// then writes the header and the paths; Parse walks the bytes within the given size and yields the
// whole list or nothing. DragQueryFileW parses the block afresh on each call, so it keeps no state
// between calls.
HGLOBAL CDropFiles::Build(const std::vector<std::u16string>& paths)
{
    size_t units = 1; // the list's final terminator
    for (const std::u16string& path : paths)
        units += path.size() + 1;
    // Two paths of 3 and 5 units need 1 + 4 + 6 = 11 units, so the block takes 20 + 22 = 42 bytes.
    HGLOBAL block = GlobalAlloc(GHND | GMEM_SHARE, sizeof(DROPFILES) + units * sizeof(char16_t));
    if (!block)
        return nullptr;
    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = 1;
    std::memcpy(bytes, &header, sizeof header);
    size_t at = sizeof(DROPFILES);
    for (const std::u16string& path : paths) {
        std::memcpy(bytes + at, path.data(), path.size() * sizeof(char16_t));
        at += (path.size() + 1) * sizeof(char16_t); // the block is zero-filled: terminators are there
    }
    GlobalUnlock(block);
    return block;
}

bool CDropFiles::Parse(const void* block, size_t size, std::vector<std::u16string>& paths)
{
    paths.clear();
    if (!block || size < sizeof(DROPFILES))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(block);
    DROPFILES header;
    std::memcpy(&header, bytes, sizeof header);
    // An offset equal to size passes here; the loops then find nothing to read and the list is
    // refused for want of a terminator.
    if (header.pFiles < sizeof(DROPFILES) || header.pFiles > size)
        return false;
    size_t at = header.pFiles;
    if (!header.fWide) {
        std::string path;
        for (; at < size; ++at) {
            if (bytes[at] != 0) {
                path.push_back(static_cast<char>(bytes[at]));
                continue;
            }
            if (path.empty())
                return true;
            paths.push_back(plat::TextCodec::Utf8ToUtf16(path));
            path.clear();
        }
        paths.clear();
        return false;
    }
    std::u16string path;
    for (; at + sizeof(char16_t) <= size; at += sizeof(char16_t)) {
        char16_t unit;
        std::memcpy(&unit, bytes + at, sizeof unit);
        if (unit != 0) {
            path.push_back(unit);
            continue;
        }
        // An empty path is the final terminator: bytes after it are ignored, and a list that
        // starts with it gives true with no paths.
        if (path.empty())
            return true;
        paths.push_back(std::move(path));
        // A moved-from string has an unspecified value, so it must be cleared before the next
        // path.
        path.clear();
    }
    paths.clear();
    return false; // no final terminator inside the block
}

UINT DragQueryFileW(HGLOBAL drop, UINT index, LPWSTR buffer, UINT size)
{
    std::vector<std::u16string> paths;
    if (!CDropFiles::Parse(GlobalLock(drop), GlobalSize(drop), paths))
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(paths.size());
    if (index >= paths.size())
        return 0;
    const std::u16string& path = paths[index];
    if (buffer && size > 0) {
        // One unit is kept for the terminator: a path of 10 units with size 4 copies 3 and returns
        // 3, not 10.
        const size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
        path.copy(buffer, n);
        buffer[n] = 0;
        return static_cast<UINT>(n);
    }
    return static_cast<UINT>(path.size());
}
