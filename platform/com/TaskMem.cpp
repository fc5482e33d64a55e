// The task allocator over the C heap.
#include "platform/com/TaskMem.h"

#include <cstdlib>
#include <malloc.h>

// Serves every task allocation from malloc, realloc and free, whether it comes through the plain
// functions, the shell's names or the IMalloc object, so a block from one way in can be freed
// through another. A size of 0 becomes 1, so a null result means only that memory ran out.
void* CoTaskMemAlloc(size_t size)
{
    return std::malloc(size ? size : 1);
}

void* CoTaskMemRealloc(void* block, size_t size)
{
    // realloc with size 0 may free the block and return null, which a caller would take for a
    // failure.
    return std::realloc(block, size ? size : 1);
}

void CoTaskMemFree(void* block)
{
    std::free(block);
}

void* SHAlloc(size_t size)
{
    return CoTaskMemAlloc(size);
}

void SHFree(void* block)
{
    CoTaskMemFree(block);
}

namespace {

// A static object: its count never ends its life.
class CTaskAllocator final : public IMalloc
{
public:
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (riid != IID_IUnknown && riid != IID_IMalloc) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IMalloc*>(this);
        return S_OK;
    }
    // Fixed counts: the object is static and never deleted.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    void* Alloc(size_t size) override { return CoTaskMemAlloc(size); }
    void* Realloc(void* block, size_t size) override { return CoTaskMemRealloc(block, size); }
    void Free(void* block) override { CoTaskMemFree(block); }
    // The usable size may be larger than the size asked for.
    size_t GetSize(void* block) override { return block ? malloc_usable_size(block) : static_cast<size_t>(-1); }
    int DidAlloc(void* block) override { return block ? -1 : 0; } // -1: cannot tell, as the system allows
    void HeapMinimize() override {}
};

CTaskAllocator g_taskAllocator;

} // namespace

HRESULT SHGetMalloc(IMalloc** out)
{
    if (!out)
        return E_POINTER;
    *out = &g_taskAllocator;
    return S_OK;
}

HRESULT CoGetMalloc(DWORD /*context*/, IMalloc** out)
{
    return SHGetMalloc(out);
}
