// The local sync disk's item-ID lists. Every child of the sync disk (one of the user's bound sync
// folders) is named by a list of VDSyncDirPidlItem items that the sync-disk folder makes and the host
// keeps and hands back; VDPidlMgr2 is the stateless toolbox the folder, its enumerator, its icon
// extractor and the sync-disk view use to create, copy, join, walk and read them.
//
// One item, little-endian, unaligned (read byte-wise):
//   0 cb (16 bit, = 13 + 2n for a path of n UTF-16 units)   2 type (32 bit: 1 folder, 2 file)
//   6 reserved (32 bit, 0)   10 full local path, UTF-16 with its terminator   12 + 2n one zero byte
// A list is a run of items ended by three zero bytes, as the cloud drive's lists are: the framing
// (copy, join, walk, size) is VDPidlMgr's; only the item's fields are read here, never past its cb.
//
// Lists come from the shell allocator; a list an operation returns belongs to the caller (Delete).
#pragma once

#include "platform/shell/ItemIdList.h"

#include <cstdint>
#include <string>
#include <string_view>

// Item types.
constexpr int VDSYNCDIR_FOLDER = 1;
constexpr int VDSYNCDIR_FILE = 2;

namespace vdsyncpidl {
constexpr size_t kCb = 0;
constexpr size_t kType = 2;
constexpr size_t kReserved = 6;
constexpr size_t kPath = 10;
constexpr size_t kFixed = 13;     // cb of an item with an empty path
constexpr size_t kTerminator = 3; // a list's end: a zero cb and one more zero byte
// The longest path an item's 16-bit cb can describe.
constexpr size_t kMaxPathUnits = (0xFFFF - kFixed) / 2;
} // namespace vdsyncpidl

class VDPidlMgr2
{
public:
    // A new one-item list (cb + 3 bytes, zeroed, then the fields); null when allocation fails or the
    // path is longer than kMaxPathUnits (its cb would not fit 16 bits).
    static LPITEMIDLIST Create(int type, std::u16string_view path);
    // New lists; null for null or when allocation fails. Concatenate: the first list's items, then the
    // whole second list (one terminator); a copy of the other when one is null.
    static LPITEMIDLIST Copy(LPCITEMIDLIST list);
    static LPITEMIDLIST Concatenate(LPCITEMIDLIST first, LPCITEMIDLIST second);
    static void Delete(LPITEMIDLIST list);

    static LPITEMIDLIST GetNextItem(LPCITEMIDLIST item);
    // The last item with a non-zero cb; null for a null or empty list.
    static LPITEMIDLIST GetLastItem(LPCITEMIDLIST list);
    // All cb values plus 3; 0 for null (3 for the empty list).
    static UINT GetByteSize(LPCITEMIDLIST list);
    // The item's type field (item + 2); null for null.
    static void* GetDataPointer(LPCITEMIDLIST item);
    // The type of the last item; 0 for a null or empty list.
    static int GetItemType(LPCITEMIDLIST list);

    // The first item's path. length is in/out: without a buffer it receives the path's length and the
    // answer is E_FAIL (the sizing form); with a buffer of length + 1 units the first length units are
    // cleared, min(path, length) copied and terminated, S_OK. E_FAIL for a null list or length.
    static HRESULT GetFullName(LPCITEMIDLIST list, char16_t* buffer, int32_t* length);
    // The last component of the first item's path (after its last '/'; the whole path without one).
    // With a buffer of length + 1 units: min(name, length) copied and terminated, 0. Without a buffer:
    // the name's length into length and 1, or 0 when length is null too. 1 when the list has no path.
    static int GetName(LPCITEMIDLIST list, char16_t* buffer, int32_t* length);

    // The same texts as strings.
    static std::u16string FullNameOf(LPCITEMIDLIST list);
    static std::u16string NameOf(LPCITEMIDLIST list);
};
