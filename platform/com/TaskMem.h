// The task allocator: CoTaskMemAlloc, the shell's SHAlloc and the IMalloc that SHGetMalloc hands out
// are one allocator, so a block one module allocates (an item-ID list, a STRRET text) the host or
// another module frees. Blocks come from the C heap: every copy of this code in a module agrees.
#pragma once

#include "platform/com/Unknown.h"

void* CoTaskMemAlloc(size_t size);
void* CoTaskMemRealloc(void* block, size_t size);
void CoTaskMemFree(void* block);
void* SHAlloc(size_t size);
void SHFree(void* block);
// The process's task allocator, with a reference added; E_POINTER for a null out.
HRESULT SHGetMalloc(IMalloc** out);
HRESULT CoGetMalloc(DWORD context, IMalloc** out);
