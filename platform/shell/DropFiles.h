// The file list of a drag or paste (CF_HDROP): a 20-byte DROPFILES header, then each path as UTF-16
// with its terminator, then one more terminator. Paths are the system's: local paths with '/'.
#pragma once

#include "platform/shell/GlobalMem.h"
#include "platform/shell/ShellTypes.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
struct DROPFILES
{
    DWORD pFiles; // offset of the first path from the start of the block
    POINT pt;
    BOOL fNC;
    BOOL fWide; // 1: UTF-16 paths; 0: narrow (UTF-8 here)
};
#pragma pack(pop)
static_assert(sizeof(DROPFILES) == 20);

class CDropFiles
{
public:
    // A new block (header pFiles = 20, point (0, 0), fNC 0, fWide 1); null when memory runs out.
    static HGLOBAL Build(const std::vector<std::u16string>& paths);
    // The paths of a block of size bytes; false for a header or path list that runs past the block
    // (a missing final terminator, an offset outside it). Narrow lists are read as UTF-8.
    static bool Parse(const void* block, size_t size, std::vector<std::u16string>& paths);
};

// The system's query of a file list: with index 0xFFFFFFFF the number of paths; else the length of
// path index and, when buffer is given, the path copied into it (at most size - 1 units). 0 for a
// malformed block or an index past the end.
UINT DragQueryFileW(HGLOBAL drop, UINT index, LPWSTR buffer, UINT size);
