// Item-ID lists: a folder's items as byte strings. Each item starts with its size cb (2 bytes,
// little-endian, counting itself) followed by cb - 2 bytes that only the folder that made it reads
// (names inside are UTF-16); a zero cb ends the list. Items are not aligned, so nothing here reads a
// cb through a uint16_t pointer.
//
// Lists come from the task allocator (TaskMem.h); a list an operation returns belongs to the caller,
// who frees it with ILFree. The IL* functions walk lists that a folder of this process made, as the
// system's do. Bytes from outside (a data object, a clipboard block, a stream) go through ILCheckSize
// or ILCloneChecked first: a cb that runs past the buffer, a cb of 1, or a missing terminator refuses
// the whole list.
#pragma once

#include "platform/shell/ShellTypes.h"

#include <cstddef>

#pragma pack(push, 1)
struct SHITEMID
{
    USHORT cb;
    uint8_t abID[1];
};
struct ITEMIDLIST
{
    SHITEMID mkid;
};
#pragma pack(pop)

using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
// The system's names for the kinds of list; here they are all the same type.
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;
using PIDLIST_RELATIVE = ITEMIDLIST*;
using PUIDLIST_RELATIVE = ITEMIDLIST*;
using PCUIDLIST_RELATIVE = const ITEMIDLIST*;
using PITEMID_CHILD = ITEMIDLIST*;
using PCITEMID_CHILD = const ITEMIDLIST*;
using PCUITEMID_CHILD = const ITEMIDLIST*;
using PCUITEMID_CHILD_ARRAY = const ITEMIDLIST* const*;
using PCUIDLIST_RELATIVE_ARRAY = const ITEMIDLIST* const*;

// The cb of the item at p (read byte-wise).
USHORT ILItemSize(const void* item);

// Bytes of the list, terminator included; 0 for null.
UINT ILGetSize(PCUIDLIST_RELATIVE pidl);
// The item after this one, or null at the end (a null or empty list).
PUIDLIST_RELATIVE ILGetNext(PCUIDLIST_RELATIVE pidl);
bool ILIsEmpty(PCUIDLIST_RELATIVE pidl);
// The last item (its cb not 0); the list itself when it is empty; null for null.
PUIDLIST_RELATIVE ILFindLastID(PCUIDLIST_RELATIVE pidl);
// Cuts the last item off in place; false for a null or empty list.
bool ILRemoveLastID(PUIDLIST_RELATIVE pidl);
// Number of items.
UINT ILCount(PCUIDLIST_RELATIVE pidl);

// New lists from the task allocator; null for a null source or when allocation fails.
PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE pidl);
PITEMID_CHILD ILCloneFirst(PCUIDLIST_RELATIVE pidl);
// first's items followed by second's; either may be null (a copy of the other; null when both are).
PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second);
// A one-item list holding data (cb = size + 2); null when size + 2 exceeds a cb.
PITEMID_CHILD ILCreateItem(const void* data, size_t size);
void ILFree(PIDLIST_RELATIVE pidl);

// Byte equality of two whole lists; parent is a prefix of child (of exactly one item less when
// immediate is set).
bool ILIsEqual(PCIDLIST_ABSOLUTE a, PCIDLIST_ABSOLUTE b);
bool ILIsParent(PCIDLIST_ABSOLUTE parent, PCIDLIST_ABSOLUTE child, bool immediate);
// The rest of child after parent's items, or null when parent is not a prefix.
PUIDLIST_RELATIVE ILFindChild(PCIDLIST_ABSOLUTE parent, PCIDLIST_ABSOLUTE child);

// The bounded walk for bytes from outside: the size of the well-formed list at the start of data
// (terminator included, at most size), or 0 when it is refused. maxItems bounds the walk as well.
size_t ILCheckSize(const void* data, size_t size, size_t maxItems = 0xFFFF);
// A copy of the list at the start of data, or null when ILCheckSize refuses it.
PIDLIST_RELATIVE ILCloneChecked(const void* data, size_t size);
