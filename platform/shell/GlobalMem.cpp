// Movable blocks over the C heap: a header with the size, then the bytes.
#include "platform/shell/GlobalMem.h"

#include <cstdlib>
#include <new>

struct tagGlobal
{
    size_t size;
    alignas(std::max_align_t) unsigned char bytes[1];
};

HGLOBAL GlobalAlloc(UINT /*flags*/, size_t size)
{
    if (size > static_cast<size_t>(1) << 40)
        return nullptr;
    void* raw = std::calloc(1, offsetof(tagGlobal, bytes) + (size ? size : 1));
    if (!raw)
        return nullptr;
    auto* block = static_cast<tagGlobal*>(raw);
    block->size = size;
    return block;
}

void* GlobalLock(HGLOBAL block)
{
    return block ? block->bytes : nullptr;
}

BOOL GlobalUnlock(HGLOBAL /*block*/)
{
    return 0; // no lock count is kept: the block stays where it is
}

size_t GlobalSize(HGLOBAL block)
{
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
    std::free(block);
    return nullptr;
}
