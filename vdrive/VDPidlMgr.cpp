/*
 * Builds, walks, copies and reads item-ID lists: runs of items that each begin with their own byte
 * count and end at a zero count. Create writes the fields at fixed offsets into a zeroed block,
 * and the getters read them back from there. List-level calls check the list with Walk first and
 * mostly answer for its last item; item-level calls look only at the item given. Lists from
 * Create, Copy, CopyParent and Concatenate belong to the caller and go back through Delete, while
 * GetNextItem and GetLastItem point into the caller's list.
 */
#include "VDPidlMgr.h"

#include "VDModule.h"
#include "VDUserRegistry.h"

#include "Public/inc/Untils/Untils.h"
#include "platform/com/TaskMem.h"
#include "platform/core/TextCodec.h"

#include <QMimeDatabase>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace vdpidl;

namespace {

// Lists made in this process carry no size; their walk is bounded by their own cb values only.
constexpr size_t kTrusted = static_cast<size_t>(-1) / 2;
// The same id as special type 11 has in the module's table; GetCloudPath searches for it to take
// that component out.
constexpr char16_t kReceivedSharesId[] = u"00019700101000000067";
constexpr size_t kCloudPathIdUnits = 519;
// Buffer size for IsEqualID. With the terminator counted, at most 127 units of an id take part in
// the comparison.
constexpr size_t kEqualIdUnits = 128;

const uint8_t* Bytes(const void* p)
{
    return static_cast<const uint8_t*>(p);
}

// Copies the bytes instead of casting the pointer: items follow one another at arbitrary byte
// counts, so a field need not be aligned for its type.
template <typename T> T Read(const void* item, size_t offset)
{
    T value;
    std::memcpy(&value, Bytes(item) + offset, sizeof value);
    return value;
}

template <typename T> void Write(void* item, size_t offset, T value)
{
    std::memcpy(static_cast<uint8_t*>(item) + offset, &value, sizeof value);
}

size_t Cb(const void* item)
{
    return ILItemSize(item);
}

// Units of the text at offset up to its terminator, read no further than the item's cb; npos when the
// item ends first.
size_t TextUnits(const void* item, size_t offset, size_t cb)
{
    for (size_t at = offset, units = 0; at + 2 <= cb; at += 2, ++units)
        if (Read<char16_t>(item, at) == 0)
            return units;
    return std::u16string::npos;
}

// Stops at the terminator, at the item's end or at maxUnits, whichever comes first, so a text
// without a terminator cannot lead into the next item.
std::u16string ReadText(const void* item, size_t offset, size_t maxUnits)
{
    const size_t cb = Cb(item);
    std::u16string text;
    for (size_t at = offset; at + 2 <= cb && text.size() < maxUnits; at += 2) {
        const char16_t unit = Read<char16_t>(item, at);
        if (unit == 0)
            break;
        text += unit;
    }
    return text;
}

// What IsVDPidl asks of one item: room for the fixed part, a name and a column text that end inside
// the item, each shorter than 260 units.
bool IsVDItem(const void* item)
{
    const size_t cb = Cb(item);
    if (cb < kMinCb)
        return false;
    const size_t name = TextUnits(item, kName, cb);
    const size_t column = TextUnits(item, kColumn, cb);
    // A text that does not end inside the item reports npos, which exceeds the limit too, so one
    // comparison refuses both unterminated and overlong texts.
    return name <= kMaxTextUnits && column <= kMaxTextUnits;
}

// The one walk of a list, the shell layer's bounded walk (ILCheckSize: every cb inside size bytes, a
// terminator inside them), with room for the drive's third terminator byte and, for cloud-drive items
// (items set), every item one of the drive's. Returns the list's bytes with its three-byte terminator,
// or 0 when refused. first and last receive the first and the last item (null for the empty list).
size_t Walk(const void* data, size_t size, bool items, const uint8_t** first = nullptr,
            const uint8_t** last = nullptr)
{
    if (first)
        *first = nullptr;
    if (last)
        *last = nullptr;
    // The check covers two terminator bytes and the drive writes three, so the block must hold one
    // byte more. With 10 bytes of items, checked is 12, a size of 12 is refused, and a size of 13
    // or more returns 13.
    const size_t checked = ILCheckSize(data, size);
    if (checked == 0 || checked == size)
        return 0;
    const uint8_t* bytes = Bytes(data);
    const size_t end = checked - 2; // the zero cb
    for (size_t offset = 0; offset < end; offset += Cb(bytes + offset)) {
        // A refusal can come after first and last were already set by earlier items, so callers
        // have to test the return value before using them.
        if (items && !IsVDItem(bytes + offset))
            return 0;
        if (first && !*first)
            *first = bytes + offset;
        if (last)
            *last = bytes + offset;
    }
    return checked + 1;
}

// Item bytes of a list made in this process (its terminator not counted); 0 for null or a list the
// walk refuses.
size_t ItemBytes(LPCITEMIDLIST list)
{
    const size_t size = Walk(list, kTrusted, false);
    return size == 0 ? 0 : size - kTerminator;
}

// The last item of a well-formed cloud-drive list, or null.
const uint8_t* LastVDItem(LPCITEMIDLIST list)
{
    // An empty list passes the walk but sets no last item, so it also gives null here.
    const uint8_t* last = nullptr;
    return Walk(list, kTrusted, true, nullptr, &last) ? last : nullptr;
}

// Returns a zeroed block with room for the items and the terminator. Callers therefore copy item
// bytes only: the list's end, and the end of texts shorter than their field, are already there.
LPITEMIDLIST Allocate(size_t itemBytes)
{
    const size_t size = itemBytes + kTerminator;
    void* block = SHAlloc(size);
    if (block)
        std::memset(block, 0, size);
    return static_cast<LPITEMIDLIST>(block);
}

// Yields the id of one item whichever way it is stored: a special item holds an index into the
// fixed ids, a catalog or content item the text itself. Other kinds, null and items too short for
// the fixed part give an empty text.
std::u16string ItemIdText(const void* item, size_t maxUnits)
{
    if (!item || Cb(item) < kMinCb)
        return {};
    const int kind = Read<int32_t>(item, kKind);
    if (kind == VDPIDL_SPECIAL)
        return std::u16string(VDPidlMgr::SpecialId(Read<int32_t>(item, kId)).substr(0, maxUnits));
    if (kind != VDPIDL_CATALOG && kind != VDPIDL_CONTENT)
        return {};
    return ReadText(item, kId, std::min(maxUnits, kIdUnits));
}

// Copies text into a buffer of capacity units, cut to capacity - 1 and terminated; the units written.
uint32_t CopyOut(std::u16string_view text, char16_t* buffer, uint32_t capacity)
{
    // Must come before capacity - 1, which would wrap to a huge unsigned value, and before the
    // terminator is written.
    if (capacity == 0)
        return 0;
    // Ten units into a capacity of 8 copy 7, put the terminator at index 7 and return 7.
    const size_t units = std::min<size_t>(text.size(), capacity - 1);
    if (units)
        std::memcpy(buffer, text.data(), units * sizeof(char16_t));
    buffer[units] = 0;
    return static_cast<uint32_t>(units);
}

std::u16string SizeText(uint64_t bytes)
{
    const double x = static_cast<double>(bytes);
    struct Unit
    {
        double scale;
        const char* format;
    };
    static constexpr Unit kUnits[] = {{1073741824.0, "%.1f GB"}, {1048576.0, "%.1f MB"}, {1024.0, "%.1f KB"}};
    char text[64];
    std::snprintf(text, sizeof text, "%.1f B", x);
    // Tries the largest unit first and requires more than one whole unit: 1536 bytes become "1.5
    // KB", while exactly 1024 stay "1024.0 B".
    for (const Unit& unit : kUnits) {
        if (x / unit.scale > 1.0) {
            std::snprintf(text, sizeof text, unit.format, x / unit.scale);
            break;
        }
    }
    return plat::TextCodec::Utf8ToUtf16(text);
}

std::u16string TimeText(int64_t seconds)
{
    const time_t t = static_cast<time_t>(seconds);
    // localtime_r fills this local struct; plain localtime shares one buffer between threads.
    struct tm local {};
    if (!localtime_r(&t, &local))
        return {};
    const std::string format = plat::TextCodec::Utf16ToUtf8(VDModule::LoadString(197));
    char text[128];
    // The string's five conversions have to match these five ints in number and order. tm counts
    // years from 1900 and months from 0, so tm_year 124 and tm_mon 2 print as 2024 and 3.
    std::snprintf(text, sizeof text, format.c_str(), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min);
    return plat::TextCodec::Utf8ToUtf16(text);
}

std::u16string TypeName(int kind, const std::u16string& name)
{
    if (kind == VDPIDL_CATALOG)
        return u"Folder";
    // Built on first use and kept, so the MIME database is not set up again for each item.
    static const QMimeDatabase database;
    // Matching by extension alone needs no file on disk; the name belongs to a cloud item.
    const QMimeType type =
        database.mimeTypeForFile(QString::fromUtf16(name.data(), static_cast<qsizetype>(name.size())),
                                 QMimeDatabase::MatchExtension);
    // The database answers an unknown extension with its default type, which gets the plain label,
    // as does a type without a description.
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return u"File";
    return type.comment().toStdU16String();
}

} // namespace

std::u16string_view VDPidlMgr::SpecialId(int index)
{
    return VDModule::FixedSpecialId(index);
}

// Builds a list of one item. Everything that can refuse the fields is tested before the
// allocation, so no early return has a block to free.
LPITEMIDLIST VDPidlMgr::Create(const VDItemFields& f)
{
    // A text counts only up to its first zero unit, because readers stop there. Without one, find
    // gives npos and substr keeps the whole text.
    const std::u16string_view name = f.name.substr(0, f.name.find(u'\0'));
    // Only the name changes the item's size; id and column text have fixed room.
    const size_t cb = kFixed + 2 * name.size();
    // The count is stored in 16 bits. A larger one would be cut down, and a walk would then step
    // into the middle of the item.
    if (cb > 0xFFFF)
        return nullptr;
    const bool hasId = f.kind == VDPIDL_CATALOG || f.kind == VDPIDL_CONTENT;
    const std::u16string_view id = f.id.substr(0, f.id.find(u'\0'));
    // An overlong id refuses the item, since a shortened one would no longer match; the column
    // text below is simply cut.
    if (hasId && id.size() > kMaxIdChars)
        return nullptr;
    LPITEMIDLIST list = Allocate(cb);
    if (!list)
        return nullptr;
    Write<uint16_t>(list, kCb, static_cast<uint16_t>(cb));
    Write<int32_t>(list, kKind, f.kind);
    Write<int32_t>(list, kFlags, f.flags);
    Write<int64_t>(list, kSize, f.size);
    Write<int64_t>(list, kTime, f.time);
    Write<uint8_t>(list, kLimited, f.limited);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(list);
    // An empty view may carry no data pointer at all: copy only what there is.
    const auto put = [bytes](size_t offset, std::u16string_view text) {
        if (!text.empty())
            std::memcpy(bytes + offset, text.data(), text.size() * 2);
    };
    put(kName, name);
    put(kColumn, f.column.substr(0, std::min(f.column.find(u'\0'), kColumnUnits)));
    // The id field has two forms: text for catalog and content items, a 32-bit index for special
    // ones. For other kinds it stays zero.
    if (hasId)
        put(kId, id);
    else if (f.kind == VDPIDL_SPECIAL)
        Write<int32_t>(list, kId, f.specialIndex);
    return list;
}

// Gives null for a list the walk refuses; an empty list gives a new empty list.
LPITEMIDLIST VDPidlMgr::Copy(LPCITEMIDLIST list)
{
    if (!list || !Walk(list, kTrusted, false))
        return nullptr;
    const size_t bytes = ItemBytes(list);
    LPITEMIDLIST copy = Allocate(bytes);
    if (copy)
        std::memcpy(copy, list, bytes);
    return copy;
}

// Copies what lies before the last item: with items of 40 and 60 bytes, the first 40. A single
// item leaves an empty list. A refused list also gives a new empty list, not null as in Copy, so
// null here means the allocation failed.
LPITEMIDLIST VDPidlMgr::CopyParent(LPCITEMIDLIST list)
{
    const uint8_t* last = nullptr;
    const size_t size = Walk(list, kTrusted, false, nullptr, &last);
    const size_t bytes = last ? static_cast<size_t>(last - Bytes(list)) : 0;
    LPITEMIDLIST copy = Allocate(size ? bytes : 0);
    if (copy && size)
        std::memcpy(copy, list, bytes);
    return copy;
}

// A null side counts as nothing to add, so the result is a copy of the other. A side that is
// present but refused by the walk makes the whole call fail. Neither input is changed or taken
// over.
LPITEMIDLIST VDPidlMgr::Concatenate(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    if (!first && !second)
        return nullptr;
    if (!first)
        return Copy(second);
    if (!second)
        return Copy(first);
    if (!Walk(first, kTrusted, false) || !Walk(second, kTrusted, false))
        return nullptr;
    const size_t a = ItemBytes(first);
    const size_t b = ItemBytes(second);
    LPITEMIDLIST joined = Allocate(a + b);
    if (!joined)
        return nullptr;
    std::memcpy(joined, first, a);
    // The second list starts where the first one's terminator would be, so items of 40 and 60
    // bytes form one run of 100 with a single end.
    std::memcpy(reinterpret_cast<uint8_t*>(joined) + a, second, b);
    return joined;
}

void VDPidlMgr::Delete(LPITEMIDLIST list)
{
    if (list)
        SHFree(list);
}

int VDPidlMgr::DeleteList(PidlListNode* first)
{
    while (first) {
        // Read before the node is deleted, as the link goes with it. The node and the list it
        // holds are both freed.
        PidlListNode* next = first->next;
        Delete(first->pidl);
        delete first;
        first = next;
    }
    return 0;
}

PidlListNode* VDPidlMgr::CopyList(const PidlListNode* first)
{
    PidlListNode* head = nullptr;
    // Points at the link that receives the next copy, first head and then the last node's next, so
    // the order is kept without a special case for the first node.
    PidlListNode** tail = &head;
    // A node without a list ends the chain, and nodes behind it are not copied.
    for (const PidlListNode* node = first; node && node->pidl; node = node->next) {
        auto* copy = new PidlListNode;
        copy->pidl = Copy(node->pidl);
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

// Steps by the item's own count without a bounds check, so the list has to be validated before. At
// the terminator the count is zero and the same address comes back; loops must test the count, not
// wait for null.
LPITEMIDLIST VDPidlMgr::GetNextItem(LPCITEMIDLIST item)
{
    if (!item)
        return nullptr;
    return reinterpret_cast<LPITEMIDLIST>(const_cast<uint8_t*>(Bytes(item)) + Cb(item));
}

// The result lies inside the list and must not be freed; it is null for an empty or refused list.
LPITEMIDLIST VDPidlMgr::GetLastItem(LPCITEMIDLIST list)
{
    const uint8_t* last = nullptr;
    if (!Walk(list, kTrusted, false, nullptr, &last))
        return nullptr;
    return reinterpret_cast<LPITEMIDLIST>(const_cast<uint8_t*>(last));
}

// Counts the three terminator bytes, so an empty list measures 3 and 0 means refused.
UINT VDPidlMgr::GetByteSize(LPCITEMIDLIST list)
{
    return static_cast<UINT>(Walk(list, kTrusted, false));
}

bool VDPidlMgr::IsVDPidl(LPCITEMIDLIST list)
{
    // Bounded by the list's own counts only, so this overload is for lists made in this process.
    // Bytes of known length belong to the overload with a size. An empty list passes either one.
    return Walk(list, kTrusted, true) != 0;
}

bool VDPidlMgr::IsVDPidl(const void* data, size_t size)
{
    return CheckedSize(data, size) != 0;
}

size_t VDPidlMgr::CheckedSize(const void* data, size_t size)
{
    return Walk(data, size, true);
}

// Zero stands for an empty or refused list.
int VDPidlMgr::GetItemType(LPCITEMIDLIST list)
{
    const uint8_t* last = LastVDItem(list);
    return last ? Read<int32_t>(last, kKind) : 0;
}

// Reads the item passed in, without walking a list; GetFlag finds the last item first.
int VDPidlMgr::GetItemFlag(LPCITEMIDLIST item)
{
    return item && Cb(item) >= kMinCb ? Read<int32_t>(item, kFlags) : 0;
}

int VDPidlMgr::GetFlag(LPCITEMIDLIST list)
{
    const uint8_t* last = LastVDItem(list);
    return last ? Read<int32_t>(last, kFlags) : 0;
}

// Changes the last item in place, so whoever shares this list sees the new flags. A result of 0
// can mean that the flags were 0 or that nothing was written.
int VDPidlMgr::SetFlag(LPITEMIDLIST list, int value)
{
    uint8_t* last = const_cast<uint8_t*>(LastVDItem(list));
    if (!last)
        return 0;
    const int previous = Read<int32_t>(last, kFlags);
    Write<int32_t>(last, kFlags, value);
    return previous;
}

int VDPidlMgr::GetSpecialIndex(LPCITEMIDLIST list)
{
    const uint8_t* last = LastVDItem(list);
    return last ? GetItemSpecialIndex(reinterpret_cast<LPCITEMIDLIST>(last)) : -1;
}

int VDPidlMgr::GetItemSpecialIndex(LPCITEMIDLIST item)
{
    // The kind is tested because the same field holds text in catalog and content items, which
    // would otherwise be read as a number. The failure value is -1, which keeps index 0 usable.
    if (!item || Cb(item) < kMinCb || Read<int32_t>(item, kKind) != VDPIDL_SPECIAL)
        return -1;
    return Read<int32_t>(item, kId);
}

int64_t VDPidlMgr::GetSize(LPCITEMIDLIST list)
{
    const uint8_t* last = LastVDItem(list);
    return last ? Read<int64_t>(last, kSize) : 0;
}

uint8_t VDPidlMgr::GetLimited(LPCITEMIDLIST list)
{
    const uint8_t* last = LastVDItem(list);
    return last ? Read<uint8_t>(last, kLimited) : 0;
}

std::u16string VDPidlMgr::NameOf(LPCITEMIDLIST item)
{
    return item && Cb(item) >= kMinCb ? ReadText(item, kName, kMaxTextUnits) : std::u16string();
}

std::u16string VDPidlMgr::IdOf(LPCITEMIDLIST item)
{
    return ItemIdText(item, kCloudPathIdUnits);
}

// Answers for the first item, unlike the getters around it that take the last. Returns 0 on
// success and 1 on failure, with the buffer emptied if it has any room.
int VDPidlMgr::GetName(LPCITEMIDLIST list, char16_t* buffer, uint32_t capacity)
{
    const uint8_t* first = nullptr;
    if (capacity == 0 || !Walk(list, kTrusted, true, &first) || !first) {
        if (capacity)
            buffer[0] = 0;
        return 1;
    }
    CopyOut(NameOf(reinterpret_cast<LPCITEMIDLIST>(first)), buffer, capacity);
    return 0;
}

// On entry *length is the buffer's capacity in units, on return the units written without the
// terminator.
HRESULT VDPidlMgr::GetFullName(LPCITEMIDLIST list, char16_t* buffer, uint32_t* length)
{
    const uint32_t capacity = length ? *length : 0;
    if (capacity == 0 || !buffer || !IsVDPidl(list)) {
        if (capacity)
            buffer[0] = 0;
        if (length)
            *length = 0;
        return E_FAIL;
    }
    // Full names become local paths, so components are joined with '/'. Every component is measured
    // with what goes in front of it, so a long root name cannot run past the buffer.
    const std::u16string_view root = VDModule::FixedSpecialName(VDSPECIAL_CLOUD_ROOT);
    std::u16string text;
    for (LPCITEMIDLIST item = list; Cb(item) != 0; item = GetNextItem(item)) {
        const std::u16string name = NameOf(item);
        // The first component gets the root name in front unless it is the root itself, so "a",
        // "b" and root, "a", "b" both give "root/a/b".
        std::u16string component;
        if (text.empty() && name != root)
            component.append(root).append(u"/");
        else if (!text.empty())
            component += u'/';
        component += name;
        // Tested before appending, and a path that does not fit is dropped whole, since a cut path
        // would name a different place. The call still returns S_OK then, so callers have to look
        // at the length.
        if (text.size() + component.size() >= capacity - 1) {
            text.clear();
            break;
        }
        text += component;
    }
    *length = CopyOut(text, buffer, capacity);
    return S_OK;
}

void VDPidlMgr::GetItemID(LPCITEMIDLIST item, char16_t* buffer, uint32_t* length)
{
    const uint32_t capacity = length ? *length : 0;
    if (length)
        *length = CopyOut(ItemIdText(item, kCloudPathIdUnits), buffer, capacity);
}

void VDPidlMgr::GetID(LPCITEMIDLIST list, char16_t* buffer, uint32_t* length)
{
    if (!list || !length)
        return;
    const uint8_t* last = LastVDItem(list);
    if (!last) {
        // An empty list only gets the buffer's last unit terminated: *length and the units before
        // it keep their old values. Callers that may pass one should clear the buffer first, as
        // IsEqualID does.
        if (*length)
            buffer[*length - 1] = 0;
        if (*length == 0 || Cb(list) == 0)
            return;
        buffer[0] = 0; // not a cloud-drive list: no id
        *length = 0;
        return;
    }
    GetItemID(reinterpret_cast<LPCITEMIDLIST>(last), buffer, length);
}

void VDPidlMgr::GetIDText(LPCITEMIDLIST list, char16_t* buffer, uint32_t capacity)
{
    // capacity is this function's own copy, so the length GetID stores there is dropped.
    GetID(list, buffer, &capacity);
}

// Compares the ids of the two last items, ignoring case; their parents play no part. Two lists
// that both yield no id compare equal.
bool VDPidlMgr::IsEqualID(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    char16_t idA[kEqualIdUnits] = {};
    char16_t idB[kEqualIdUnits] = {};
    GetIDText(a, idA, kEqualIdUnits);
    GetIDText(b, idB, kEqualIdUnits);
    const QString left = QString::fromUtf16(idA);
    return left.compare(QString::fromUtf16(idB), Qt::CaseInsensitive) == 0;
}

std::u16string VDPidlMgr::GetCloudPath(LPCITEMIDLIST list)
{
    if (!IsVDPidl(list))
        return {};
    const std::u16string_view rootId = SpecialId(VDSPECIAL_CLOUD_ROOT);
    std::u16string path;
    for (LPCITEMIDLIST item = list; Cb(item) != 0; item = GetNextItem(item)) {
        const std::u16string id = ItemIdText(item, kCloudPathIdUnits);
        // An item without an id adds neither a component nor a separator.
        if (id.empty())
            continue;
        // Puts the root in front when the list starts below it, so the path begins at the root
        // either way.
        if (path.empty() && id != rootId)
            path.append(rootId).append(u"/");
        // Each id brings its own trailing separator. The removal below relies on one following the
        // shares id, and the last one is dropped at the end.
        path.append(id).append(u"/");
    }
    // Received shares are no server catalog: they leave the path with their separator.
    const size_t shares = path.find(kReceivedSharesId);
    // The extra unit is the separator: "root/shares/A/" becomes "root/A/", and popping the end
    // leaves "root/A".
    if (shares != std::u16string::npos)
        path.erase(shares, std::char_traits<char16_t>::length(kReceivedSharesId) + 1);
    if (!path.empty())
        path.pop_back();
    Untils::AddUserIdToCloudPath(VDCurrentUserId(), path);
    return path;
}

HRESULT VDPidlMgr::GetColumnText(LPCITEMIDLIST list, UINT column, char16_t* buffer, uint32_t capacity)
{
    if (capacity == 0)
        return 1;
    // Written before anything is looked up, so an unknown column leaves an empty text behind its
    // E_INVALIDARG.
    buffer[0] = 0;
    const uint8_t* last = LastVDItem(list);
    const int kind = last ? Read<int32_t>(last, kKind) : 0;
    const bool cloudItem = kind == VDPIDL_CATALOG || kind == VDPIDL_CONTENT;
    std::u16string text;
    // Only the low 16 bits select the column; higher bits are ignored.
    switch (column & 0xFFFF) {
    case 0:
        if (last)
            text = TypeName(kind, NameOf(reinterpret_cast<LPCITEMIDLIST>(last)));
        break;
    // The column text stored with the item at creation; special items leave this column empty.
    case 1:
        if (cloudItem)
            text = ReadText(last, kColumn, kColumnUnits);
        break;
    case 2:
        // Sizes are shown for content items only, so a folder's cell stays empty rather than
        // reading "0.0 B".
        if (kind == VDPIDL_CONTENT)
            text = SizeText(static_cast<uint64_t>(Read<int64_t>(last, kSize)));
        break;
    case 3:
        if (cloudItem)
            text = TimeText(Read<int64_t>(last, kTime));
        break;
    default:
        return E_INVALIDARG;
    }
    // Text longer than the buffer is cut, and the result is still 0.
    CopyOut(text, buffer, capacity);
    return 0;
}
