/*
 * Lays out item lists that each carry a type and a local path, and reads those two fields back;
 * copying, joining, walking and freeing are passed on to VDPidlMgr. The text readers all go
 * through SyncPathOf, which copies the path out within the item's cb, and the name readers then
 * cut its last component. Paths and names come from the first item but the type from the last, so
 * on a joined list they can describe different items. Nothing is kept between calls.
 */
#include "VDPidlMgr2.h"

#include "VDPidlMgr.h"

#include "Logger/FuncTrace.h"
#include "platform/com/TaskMem.h"

#include <algorithm>
#include <cstring>

namespace {

const uint8_t* SyncItemBytes(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

bool IsEmptySyncList(LPCITEMIDLIST list)
{
    return !list || ILItemSize(list) == 0;
}

// The first item's path, read no further than its cb (a path without its terminator inside the item
// ends at the item's end). Empty for a null or empty list or an item too short to hold a path.
std::u16string SyncPathOf(LPCITEMIDLIST list)
{
    if (IsEmptySyncList(list))
        return {};
    const size_t cb = ILItemSize(list);
    std::u16string path;
    // Fields are unaligned, hence the memcpy for each unit. With a four-unit path cb is 21: units
    // are read at 10 to 16 and the terminator at 18 ends the loop. A cb below 12 reads nothing.
    for (size_t at = vdsyncpidl::kPath; at + 2 <= cb; at += 2) {
        char16_t unit;
        std::memcpy(&unit, SyncItemBytes(list) + at, sizeof unit);
        if (unit == 0)
            break;
        path += unit;
    }
    return path;
}

// "C:/Sync/Work" gives "Work" and "C:/" gives an empty name. A backslash is not a separator here,
// so a path written with backslashes comes back whole.
std::u16string SyncLastComponent(const std::u16string& path)
{
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

} // namespace

LPITEMIDLIST VDPidlMgr2::Create(int type, std::u16string_view path)
{
    XLOG_FUNC_TRACE("VDPidlMgr2::Create");
    // Readers stop at the first zero unit, so anything behind it is dropped before cb is computed.
    path = path.substr(0, path.find(u'\0'));
    // A longer path would wrap the 16-bit cb and the item would not hold its own path.
    if (path.size() > vdsyncpidl::kMaxPathUnits)
        return nullptr;
    const size_t cb = vdsyncpidl::kFixed + 2 * path.size();
    auto* bytes = static_cast<uint8_t*>(SHAlloc(cb + vdsyncpidl::kTerminator));
    if (!bytes)
        return nullptr;
    // Zeroing supplies the path's terminator, the odd byte after it and the three bytes that end
    // the list; the copies below write none of these.
    std::memset(bytes, 0, cb + vdsyncpidl::kTerminator);
    const uint16_t size = static_cast<uint16_t>(cb);
    const int32_t fields[2] = {type, 0};
    std::memcpy(bytes + vdsyncpidl::kCb, &size, sizeof size);
    std::memcpy(bytes + vdsyncpidl::kType, fields, sizeof fields);
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!path.empty())
        std::memcpy(bytes + vdsyncpidl::kPath, path.data(), path.size() * sizeof(char16_t));
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

LPITEMIDLIST VDPidlMgr2::Copy(LPCITEMIDLIST list)
{
    XLOG_FUNC_TRACE("VDPidlMgr2::Copy");
    return VDPidlMgr::Copy(list);
}

LPITEMIDLIST VDPidlMgr2::Concatenate(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    XLOG_FUNC_TRACE("VDPidlMgr2::Concatenate");
    return VDPidlMgr::Concatenate(first, second);
}

void VDPidlMgr2::Delete(LPITEMIDLIST list)
{
    XLOG_FUNC_TRACE("VDPidlMgr2::Delete");
    VDPidlMgr::Delete(list);
}

LPITEMIDLIST VDPidlMgr2::GetNextItem(LPCITEMIDLIST item)
{
    return VDPidlMgr::GetNextItem(item);
}

LPITEMIDLIST VDPidlMgr2::GetLastItem(LPCITEMIDLIST list)
{
    return VDPidlMgr::GetLastItem(list);
}

UINT VDPidlMgr2::GetByteSize(LPCITEMIDLIST list)
{
    return VDPidlMgr::GetByteSize(list);
}

// The pointer lies inside the caller's list and is not aligned for a 32-bit read; it lasts only as
// long as the list.
void* VDPidlMgr2::GetDataPointer(LPCITEMIDLIST item)
{
    if (!item)
        return nullptr;
    return const_cast<uint8_t*>(SyncItemBytes(item)) + vdsyncpidl::kType;
}

int VDPidlMgr2::GetItemType(LPCITEMIDLIST list)
{
    const LPCITEMIDLIST last = GetLastItem(list);
    // cb counts its own two bytes, so the type at bytes 2 to 5 needs a cb of at least 6.
    if (!last || ILItemSize(last) < vdsyncpidl::kType + sizeof(int32_t))
        return 0;
    int32_t type;
    std::memcpy(&type, SyncItemBytes(last) + vdsyncpidl::kType, sizeof type);
    return type;
}

HRESULT VDPidlMgr2::GetFullName(LPCITEMIDLIST list, char16_t* buffer, int32_t* length)
{
    XLOG_FUNC_TRACE("VDPidlMgr2::GetFullName");
    if (!length || !list)
        return E_FAIL;
    const std::u16string path = SyncPathOf(list);
    if (!buffer) {
        *length = static_cast<int32_t>(path.size());
        return E_FAIL;
    }
    // A negative length counts as zero, which leaves room for the terminator alone.
    const size_t capacity = static_cast<size_t>(std::max<int32_t>(*length, 0));
    std::fill_n(buffer, capacity, u'\0');
    const size_t units = std::min(path.size(), capacity);
    std::copy_n(path.data(), units, buffer);
    buffer[units] = 0;
    return S_OK;
}

int VDPidlMgr2::GetName(LPCITEMIDLIST list, char16_t* buffer, int32_t* length)
{
    XLOG_FUNC_TRACE("VDPidlMgr2::GetName");
    // The answer 1 also comes from the sizing form, but here length stays untouched. An item with
    // an empty path passes this test and yields an empty name.
    if (IsEmptySyncList(list))
        return 1;
    const std::u16string name = SyncLastComponent(SyncPathOf(list));
    if (buffer) {
        const size_t capacity = length ? static_cast<size_t>(std::max<int32_t>(*length, 0)) : 0;
        const size_t units = std::min(name.size(), capacity);
        std::copy_n(name.data(), units, buffer);
        buffer[units] = 0;
        return 0;
    }
    if (length) {
        *length = static_cast<int32_t>(name.size());
        return 1;
    }
    return 0;
}

std::u16string VDPidlMgr2::FullNameOf(LPCITEMIDLIST list)
{
    return SyncPathOf(list);
}

std::u16string VDPidlMgr2::NameOf(LPCITEMIDLIST list)
{
    return SyncLastComponent(SyncPathOf(list));
}
