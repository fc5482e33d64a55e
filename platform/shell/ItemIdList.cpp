// Item-ID list operations.
#include "platform/shell/ItemIdList.h"

#include "platform/com/TaskMem.h"

#include <cstring>

namespace {

// Walks, copies, joins and compares item-ID lists by stepping from cb to cb until a cb of 0. Most
// functions take no buffer size and rely on a well-formed list; ILCheckSize is the bounded walk,
// and ILCloneChecked copies only what it accepts. ILGetNext, ILFindLastID and ILFindChild return
// pointers into the list they were given, which must not be freed on their own, while the clone,
// combine and create functions return new allocations.
const uint8_t* Bytes(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

constexpr size_t kTerminator = sizeof(USHORT);

} // namespace

USHORT ILItemSize(const void* item)
{
    const uint8_t* b = Bytes(item);
    // Low byte first: the bytes 05 01 give 0x0105 = 261.
    return static_cast<USHORT>(b[0] | (b[1] << 8));
}

UINT ILGetSize(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return 0;
    size_t size = 0;
    for (USHORT cb = ILItemSize(pidl); cb != 0; cb = ILItemSize(Bytes(pidl) + size))
        size += cb;
    return static_cast<UINT>(size + kTerminator);
}

PUIDLIST_RELATIVE ILGetNext(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    const USHORT cb = ILItemSize(pidl);
    if (cb == 0)
        return nullptr;
    // After the last item this is the address of the terminator, not null; that is why the loops
    // here stop on ILIsEmpty.
    return reinterpret_cast<PUIDLIST_RELATIVE>(const_cast<uint8_t*>(Bytes(pidl) + cb));
}

bool ILIsEmpty(PCUIDLIST_RELATIVE pidl)
{
    return !pidl || ILItemSize(pidl) == 0;
}

PUIDLIST_RELATIVE ILFindLastID(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    PCUIDLIST_RELATIVE last = pidl;
    for (PCUIDLIST_RELATIVE item = pidl; !ILIsEmpty(item); item = ILGetNext(item))
        last = item;
    return const_cast<PUIDLIST_RELATIVE>(last);
}

bool ILRemoveLastID(PUIDLIST_RELATIVE pidl)
{
    if (ILIsEmpty(pidl))
        return false;
    auto* last = reinterpret_cast<uint8_t*>(ILFindLastID(pidl));
    // A zero cb turns the last item into the terminator. The allocation keeps its size, and a
    // one-item list becomes empty.
    last[0] = 0;
    last[1] = 0;
    return true;
}

UINT ILCount(PCUIDLIST_RELATIVE pidl)
{
    UINT n = 0;
    for (PCUIDLIST_RELATIVE item = pidl; !ILIsEmpty(item); item = ILGetNext(item))
        ++n;
    return n;
}

PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    const UINT size = ILGetSize(pidl);
    void* copy = CoTaskMemAlloc(size);
    if (copy)
        std::memcpy(copy, pidl, size);
    return static_cast<PIDLIST_RELATIVE>(copy);
}

PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE pidl)
{
    if (!pidl)
        return nullptr;
    const USHORT cb = ILItemSize(pidl);
    auto* copy = static_cast<uint8_t*>(CoTaskMemAlloc(cb + kTerminator));
    if (!copy)
        return nullptr;
    std::memcpy(copy, pidl, cb);
    copy[cb] = 0;
    copy[cb + 1] = 0;
    return reinterpret_cast<PITEMID_CHILD>(copy);
}

PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second)
{
    if (!first)
        return ILClone(second);
    if (!second)
        return ILClone(first);
    // Only the second list keeps its terminator, or the walk would stop between the two: lists of
    // 18 and 8 bytes give 16 + 8 = 24.
    const size_t head = ILGetSize(first) - kTerminator;
    const size_t tail = ILGetSize(second);
    auto* list = static_cast<uint8_t*>(CoTaskMemAlloc(head + tail));
    if (!list)
        return nullptr;
    std::memcpy(list, first, head);
    std::memcpy(list + head, second, tail);
    return reinterpret_cast<PIDLIST_ABSOLUTE>(list);
}

PITEMID_CHILD ILCreateItem(const void* data, size_t size)
{
    // The cb counts itself and must fit in 16 bits: 0xFFFD bytes of data give exactly 0xFFFF.
    if (size + kTerminator > 0xFFFF || (size && !data))
        return nullptr;
    const size_t cb = size + kTerminator;
    // Room for the item and the list's terminator: 3 bytes of data give cb 5 and 7 bytes in all.
    auto* list = static_cast<uint8_t*>(CoTaskMemAlloc(cb + kTerminator));
    if (!list)
        return nullptr;
    list[0] = static_cast<uint8_t>(cb & 0xFF);
    list[1] = static_cast<uint8_t>(cb >> 8);
    if (size)
        std::memcpy(list + kTerminator, data, size);
    list[cb] = 0;
    list[cb + 1] = 0;
    return reinterpret_cast<PITEMID_CHILD>(list);
}

void ILFree(PIDLIST_RELATIVE pidl)
{
    CoTaskMemFree(pidl);
}

bool ILIsEqual(PCIDLIST_ABSOLUTE a, PCIDLIST_ABSOLUTE b)
{
    if (!a || !b)
        return a == b;
    const UINT size = ILGetSize(a);
    // Equal sizes are required first, so memcmp cannot read past the shorter list.
    return size == ILGetSize(b) && std::memcmp(a, b, size) == 0;
}

PUIDLIST_RELATIVE ILFindChild(PCIDLIST_ABSOLUTE parent, PCIDLIST_ABSOLUTE child)
{
    if (!parent || !child)
        return nullptr;
    PCUIDLIST_RELATIVE p = parent;
    PCUIDLIST_RELATIVE c = child;
    for (; !ILIsEmpty(p); p = ILGetNext(p), c = ILGetNext(c)) {
        const USHORT cb = ILItemSize(p);
        if (ILIsEmpty(c) || ILItemSize(c) != cb || std::memcmp(p, c, cb) != 0)
            return nullptr;
    }
    // For equal lists this is child's terminator, an empty list rather than null.
    return const_cast<PUIDLIST_RELATIVE>(c);
}

bool ILIsParent(PCIDLIST_ABSOLUTE parent, PCIDLIST_ABSOLUTE child, bool immediate)
{
    PCUIDLIST_RELATIVE rest = ILFindChild(parent, child);
    if (!rest)
        return false;
    // Equal lists leave an empty rest, so they pass unless immediate is set, which asks for
    // exactly one item more.
    return immediate ? ILCount(rest) == 1 : true;
}

size_t ILCheckSize(const void* data, size_t size, size_t maxItems)
{
    if (!data)
        return 0;
    const uint8_t* bytes = Bytes(data);
    size_t offset = 0;
    // The bound is inclusive because the last round is for the terminator: a list of exactly
    // maxItems items is still accepted.
    for (size_t items = 0; items <= maxItems; ++items) {
        // The check on cb below keeps offset from exceeding size, so this subtraction cannot wrap.
        if (size - offset < kTerminator)
            return 0; // no room left for a cb: the terminator is missing
        const USHORT cb = ILItemSize(bytes + offset);
        if (cb == 0)
            return offset + kTerminator;
        if (cb < kTerminator || cb > size - offset)
            return 0; // a cb of 1, or one that runs past the buffer
        offset += cb;
    }
    return 0;
}

PIDLIST_RELATIVE ILCloneChecked(const void* data, size_t size)
{
    const size_t listSize = ILCheckSize(data, size);
    if (listSize == 0)
        return nullptr;
    void* copy = CoTaskMemAlloc(listSize);
    if (copy)
        std::memcpy(copy, data, listSize);
    return static_cast<PIDLIST_RELATIVE>(copy);
}
