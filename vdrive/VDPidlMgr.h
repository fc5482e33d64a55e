// The cloud drive's item-ID lists. Every folder and file of the cloud drive is named by a list of
// VDFilePidlItem items that the drive builds and the host keeps, copies and hands back; VDPidlMgr is
// the stateless toolbox every other class of the drive uses to create, copy, join, walk and read them,
// and PidlListNode the chain in which a selection of several lists travels.
//
// One item, little-endian, unaligned (read byte-wise):
//   0 cb (16 bit, = 235 + 2n for a name of n units)   2 kind (32 bit: 1 catalog, 2 content, 3 special)
//   6 id: 33 UTF-16 units, or the special index       72 zero   74 flags (32 bit)   78 zero
//  82 size (64 bit)   90 time (64 bit, seconds since 1970)   98 limited byte   99 zero
// 100 column text: 65 UTF-16 units   230 name, UTF-16 with its terminator   then three zero bytes
// A list is a run of items ended by three zero bytes; every size computed here counts them.
//
// Lists come from the shell allocator (platform/com/TaskMem.h); a list an operation returns belongs
// to the caller (Delete). Every operation walks a list with the one bounded walk below: a cb that
// cannot hold an item, or one that runs past the known end, ends the walk with a refusal, so bytes
// from outside the process go through IsVDPidl(list, size) before anything else reads them.
#pragma once

#include "platform/shell/ItemIdList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Item kinds.
constexpr int VDPIDL_CATALOG = 1;
constexpr int VDPIDL_CONTENT = 2;
constexpr int VDPIDL_SPECIAL = 3;

// Special indices, persisted inside kind-3 items.
enum VDSpecialIndex : int
{
    VDSPECIAL_NONE = 0,
    VDSPECIAL_CALENDAR = 1,
    VDSPECIAL_MESSAGES = 2,
    VDSPECIAL_CONTACTS = 3,
    VDSPECIAL_CLOUD_ROOT = 4,
    VDSPECIAL_PHONE_DOCUMENTS = 5,
    VDSPECIAL_PHONE_PICTURES = 6,
    VDSPECIAL_PHONE_BACKUP = 7,
    VDSPECIAL_NOTES = 8,
    VDSPECIAL_LOCAL_SYNC = 9,
    VDSPECIAL_PHONE_VIDEOS = 10,
    VDSPECIAL_RECEIVED_SHARES = 11,
    VDSPECIAL_FOLDER = 12,
};

// The low 31 bits of the flags field; bit 31 marks a folder bound to a local sync folder.
enum VDOverlayState : int
{
    VDOVERLAY_NONE = 0,
    VDOVERLAY_SHARED = 1,
    VDOVERLAY_SHARED_LINK = 2,
    VDOVERLAY_SHARED_BOTH = 3,
    VDOVERLAY_NEW_FUNCTION = 4,
    VDOVERLAY_SYNC_OK = 5,
    VDOVERLAY_SYNCING = 6,
    VDOVERLAY_SYNC_OK_SHARED = 7,
    VDOVERLAY_SYNC_OK_SHARED_LINK = 8,
    VDOVERLAY_SYNC_OK_SHARED_BOTH = 9,
    VDOVERLAY_SYNCING_SHARED = 10,
    VDOVERLAY_SYNCING_SHARED_LINK = 11,
    VDOVERLAY_SYNCING_SHARED_BOTH = 12,
};
constexpr int VDFLAG_SYNC_FOLDER = static_cast<int>(0x80000000u);

// The byte layout of one item.
namespace vdpidl {
constexpr size_t kCb = 0;
constexpr size_t kKind = 2;
constexpr size_t kId = 6;
constexpr size_t kIdUnits = 33; // 32 characters and a terminator
constexpr size_t kFlags = 74;
constexpr size_t kSize = 82;
constexpr size_t kTime = 90;
constexpr size_t kLimited = 98;
constexpr size_t kColumn = 100;
constexpr size_t kColumnUnits = 65;
constexpr size_t kName = 230;
constexpr size_t kFixed = 235;    // cb of an item with an empty name
constexpr size_t kMinCb = 232;    // the smallest cb IsVDPidl accepts
constexpr size_t kTerminator = 3; // a list's end: a zero cb and one more zero byte
constexpr size_t kMaxTextUnits = 259; // names and column texts must stay shorter than 260 units
constexpr size_t kMaxIdChars = 32;
} // namespace vdpidl

// A selection: nodes from the ordinary heap, their lists from the shell allocator, owned by the chain.
struct PidlListNode
{
    PidlListNode* next = nullptr;
    LPITEMIDLIST pidl = nullptr;
};

// What a new item holds. id: kinds 1 and 2, at most 32 characters (longer ids are refused rather than
// cut, since a cut id names another item); specialIndex: kind 3.
struct VDItemFields
{
    int kind = 0;
    std::u16string_view name;
    std::u16string_view id;
    int specialIndex = 0;
    int flags = 0;
    int64_t size = 0;
    int64_t time = 0;
    std::u16string_view column{};
    uint8_t limited = 0;
};

class VDPidlMgr
{
public:
    // A new one-item list, or null when allocation fails, the cb would not fit 16 bits (a name of more
    // than 32650 units) or an id of kind 1 or 2 is longer than 32 characters.
    static LPITEMIDLIST Create(const VDItemFields& fields);
    // New lists (exactly the items and a 3-byte terminator); null for null or when allocation fails.
    static LPITEMIDLIST Copy(LPCITEMIDLIST list);
    static LPITEMIDLIST CopyParent(LPCITEMIDLIST list);
    static LPITEMIDLIST Concatenate(LPCITEMIDLIST first, LPCITEMIDLIST second);
    static void Delete(LPITEMIDLIST list);
    static int DeleteList(PidlListNode* first);
    static PidlListNode* CopyList(const PidlListNode* first);

    static LPITEMIDLIST GetNextItem(LPCITEMIDLIST item);
    static LPITEMIDLIST GetLastItem(LPCITEMIDLIST list);
    static UINT GetByteSize(LPCITEMIDLIST list);

    // A well-formed cloud-drive list made in this process (its end is trusted to be where its
    // terminator is), or read from outside: the list and every cb inside it must lie within size
    // bytes. First and last item: cb at least 232, name and column text shorter than 260 units.
    static bool IsVDPidl(LPCITEMIDLIST list);
    static bool IsVDPidl(const void* data, size_t size);
    // The bytes of the well-formed cloud-drive list at data (terminator included), or 0 when refused.
    static size_t CheckedSize(const void* data, size_t size);

    static int GetItemType(LPCITEMIDLIST list);
    static int GetItemFlag(LPCITEMIDLIST item);
    static int GetFlag(LPCITEMIDLIST list);
    static int SetFlag(LPITEMIDLIST list, int value);
    static int GetSpecialIndex(LPCITEMIDLIST list);
    static int GetItemSpecialIndex(LPCITEMIDLIST item);
    static int64_t GetSize(LPCITEMIDLIST list);
    static uint8_t GetLimited(LPCITEMIDLIST list);

    // Texts into caller buffers of char16_t units, as the shell code reads them.
    static int GetName(LPCITEMIDLIST list, char16_t* buffer, uint32_t capacity);
    static HRESULT GetFullName(LPCITEMIDLIST list, char16_t* buffer, uint32_t* length);
    static void GetItemID(LPCITEMIDLIST item, char16_t* buffer, uint32_t* length);
    static void GetID(LPCITEMIDLIST list, char16_t* buffer, uint32_t* length);
    static void GetIDText(LPCITEMIDLIST list, char16_t* buffer, uint32_t capacity);
    static bool IsEqualID(LPCITEMIDLIST a, LPCITEMIDLIST b);
    static std::u16string GetCloudPath(LPCITEMIDLIST list);
    static HRESULT GetColumnText(LPCITEMIDLIST list, UINT column, char16_t* buffer, uint32_t capacity);

    // The same texts as strings, for code that has no buffer to fill.
    static std::u16string NameOf(LPCITEMIDLIST item);
    static std::u16string IdOf(LPCITEMIDLIST item);

    // The fixed id of a special index ("" for one without).
    static std::u16string_view SpecialId(int index);
};
