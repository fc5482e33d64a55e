// Movable memory blocks (HGLOBAL) as data objects hand them out in a STGMEDIUM. A block knows its
// size, which GlobalSize answers exactly; a lock gives its bytes. Blocks come from the C heap with a
// fixed header, so a block one module made the host frees.
#pragma once

#include "platform/com/ComTypes.h"

#include <cstddef>

struct tagGlobal;
using HGLOBAL = tagGlobal*;

constexpr UINT GMEM_FIXED = 0x0;
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
constexpr UINT GMEM_DISCARDABLE = 0x100;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = GMEM_SHARE;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// Null when memory runs out. The flags are accepted; every block is zero-filled.
HGLOBAL GlobalAlloc(UINT flags, size_t size);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Null on success, as the system answers.
HGLOBAL GlobalFree(HGLOBAL block);
