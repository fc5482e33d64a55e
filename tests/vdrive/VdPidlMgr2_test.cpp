// The sync disk's item-ID lists: the item's bytes (cb = 13 + 2n, the path, a zero byte, three bytes of
// list end), joins with one terminator, the names read from the first item and the type from the last,
// and the refusal of a path whose item would not fit a 16-bit cb.
#include "vdrive/VDPidlMgr2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// unique_ptr calls this only for a non-null pointer, so a Pidl that holds the null of a refused
// path never reaches Delete.
struct PidlFree
{
    void operator()(ITEMIDLIST* p) const { VDPidlMgr2::Delete(p); }
};
using Pidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

// Gives an empty Pidl when Create refuses the path, which the length test at the end relies on.
Pidl Folder(std::u16string_view path, int type = VDSYNCDIR_FOLDER)
{
    return Pidl(VDPidlMgr2::Create(type, path));
}

// The size counts the three bytes of list end, so comparing two results also compares how the
// lists end. A null list has size 0 and gives an empty vector.
std::vector<uint8_t> Bytes(LPCITEMIDLIST list)
{
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    return std::vector<uint8_t>(p, p + VDPidlMgr2::GetByteSize(list));
}

std::u16string Name(LPCITEMIDLIST list)
{
    char16_t buffer[300] = {};
    // One less than the buffer holds, so the last unit stays zero and the text read back always
    // ends inside it.
    int32_t length = 299;
    EXPECT_EQ(VDPidlMgr2::GetName(list, buffer, &length), 0);
    return buffer;
}

TEST(VdPidlMgr2, OneItemHoldsItsPathAtFixedPlaces)
{
    const Pidl photos = Folder(u"/home/u/Photos");
    ASSERT_TRUE(photos);
    const std::vector<uint8_t> bytes = Bytes(photos.get());
    ASSERT_EQ(bytes.size(), 44u);
    // cb is stored low byte first: 13 + 2 * 14 = 41. It leaves out the list end, whose three bytes
    // bring the list to 44.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 41);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 2, bytes.begin() + 10),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0})); // type 1, reserved 0
    std::u16string path(14, u'\0');
    // The path starts at byte 10, after two bytes of cb and eight of type and reserved field.
    // Copying the bytes avoids reading char16_t units through a byte buffer.
    std::memcpy(path.data(), bytes.data() + 10, 28);
    EXPECT_EQ(path, u"/home/u/Photos");
    // The path's terminator, the pad byte and the list's three-byte end.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 38, bytes.end()),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(VDPidlMgr2::GetDataPointer(photos.get()), reinterpret_cast<uint8_t*>(photos.get()) + 2);
    EXPECT_EQ(VDPidlMgr2::GetDataPointer(nullptr), nullptr);
}

TEST(VdPidlMgr2, JoinsKeepOneTerminatorAndCopiesAreWhole)
{
    const Pidl a = Folder(u"/home/u/Photos");
    const Pidl b = Folder(u"/home/u/Music", VDSYNCDIR_FILE); // 13 units: 39 + 3 bytes
    const Pidl c = Folder(u"/srv/u/Photo");                  // 12 units: 37 + 3 = 40 bytes
    ASSERT_EQ(VDPidlMgr2::GetByteSize(c.get()), 40u);
    const Pidl joined(VDPidlMgr2::Concatenate(a.get(), c.get()));
    ASSERT_TRUE(joined);
    const std::vector<uint8_t> bytes = Bytes(joined.get());
    // Each list has its own three-byte end and the join keeps one of them: 44 + 40 - 3 = 81.
    EXPECT_EQ(bytes.size(), 81u);
    const std::vector<uint8_t> first = Bytes(a.get());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 41),
              std::vector<uint8_t>(first.begin(), first.begin() + 41));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 41, bytes.end()), Bytes(c.get()));
    // The first cb is 41, so the second item begins at an odd offset and code that reads its
    // fields cannot count on alignment.
    EXPECT_EQ(VDPidlMgr2::GetNextItem(joined.get()),
              reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<uint8_t*>(joined.get()) + 41));
    EXPECT_EQ(VDPidlMgr2::GetLastItem(joined.get()), VDPidlMgr2::GetNextItem(joined.get()));

    // Names come from the first item, the type from the last.
    const Pidl mixed(VDPidlMgr2::Concatenate(a.get(), b.get()));
    EXPECT_EQ(Name(mixed.get()), u"Photos");
    EXPECT_EQ(VDPidlMgr2::GetItemType(mixed.get()), VDSYNCDIR_FILE);

    const Pidl copy(VDPidlMgr2::Copy(joined.get()));
    EXPECT_EQ(Bytes(copy.get()), bytes);
    EXPECT_EQ(VDPidlMgr2::Copy(nullptr), nullptr);
    // With one null operand the result is still a separate allocation: it and the list it came
    // from are each freed by their own Pidl.
    const Pidl onlyFirst(VDPidlMgr2::Concatenate(a.get(), nullptr));
    EXPECT_EQ(Bytes(onlyFirst.get()), Bytes(a.get()));
    const Pidl onlySecond(VDPidlMgr2::Concatenate(nullptr, c.get()));
    EXPECT_EQ(Bytes(onlySecond.get()), Bytes(c.get()));
    EXPECT_EQ(VDPidlMgr2::Concatenate(nullptr, nullptr), nullptr);
}

TEST(VdPidlMgr2, NamesAreTheLastPathComponent)
{
    struct Case
    {
        std::u16string_view path;
        std::u16string_view name;
    };
    const Case cases[] = {
        {u"/home/u/Photos", u"Photos"}, {u"/", u""}, {u"Photos", u"Photos"}, {u"/home/u/Photos/", u""},
        {u"/home/u/相册", u"相册"},     {u"", u""},
    };
    for (const Case& c : cases) {
        const Pidl item = Folder(c.path);
        ASSERT_TRUE(item);
        EXPECT_EQ(Name(item.get()), c.name) << std::string(c.path.begin(), c.path.end());
        // Starts at -1 so that a true length of 0, as for "/", can be told from a length that was
        // never written.
        int32_t length = -1;
        EXPECT_EQ(VDPidlMgr2::GetName(item.get(), nullptr, &length), 1);
        EXPECT_EQ(length, static_cast<int32_t>(c.name.size()));
        EXPECT_EQ(VDPidlMgr2::GetName(item.get(), nullptr, nullptr), 0);
    }
    // An empty list has no path to name.
    const uint8_t empty[3] = {};
    // The result is 1 here as in the length queries above, so the return value does not show
    // whether a length was written. The untouched 5 does.
    int32_t length = 5;
    EXPECT_EQ(VDPidlMgr2::GetName(reinterpret_cast<LPCITEMIDLIST>(empty), nullptr, &length), 1);
    EXPECT_EQ(length, 5);
}

TEST(VdPidlMgr2, FullNameFillsAtMostTheCapacityAndTerminates)
{
    const Pidl item = Folder(u"/home/u/Photos");
    int32_t length = 0;
    // The length query reports E_FAIL and still writes the path's 14 units, so a caller has to
    // read the length in spite of the result.
    EXPECT_EQ(VDPidlMgr2::GetFullName(item.get(), nullptr, &length), E_FAIL);
    EXPECT_EQ(length, 14);

    char16_t buffer[20];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The capacity does not count the terminator: "/home/" takes units 0 to 5, the terminator unit
    // 6, and unit 7 keeps its mark. A cut path still returns S_OK.
    length = 6;
    EXPECT_EQ(VDPidlMgr2::GetFullName(item.get(), buffer, &length), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"/home/");
    EXPECT_EQ(buffer[7], u'#'); // the buffer holds length + 1 units; nothing after them is written

    length = 19;
    EXPECT_EQ(VDPidlMgr2::GetFullName(item.get(), buffer, &length), S_OK);
    EXPECT_EQ(std::u16string(buffer), u"/home/u/Photos");
    EXPECT_EQ(VDPidlMgr2::GetFullName(nullptr, buffer, &length), E_FAIL);
    EXPECT_EQ(VDPidlMgr2::GetFullName(item.get(), buffer, nullptr), E_FAIL);
}

TEST(VdPidlMgr2, TypesAndSizesOfEmptyAndNullLists)
{
    const uint8_t empty[3] = {};
    const auto* list = reinterpret_cast<LPCITEMIDLIST>(empty);
    EXPECT_EQ(VDPidlMgr2::GetItemType(list), 0);
    EXPECT_EQ(VDPidlMgr2::GetItemType(nullptr), 0);
    // An empty list is just its three-byte end, while a null list has no bytes at all; callers
    // that allocate by this size must tell the two apart.
    EXPECT_EQ(VDPidlMgr2::GetByteSize(list), 3u);
    EXPECT_EQ(VDPidlMgr2::GetByteSize(nullptr), 0u);
    EXPECT_EQ(VDPidlMgr2::GetLastItem(list), nullptr);
    EXPECT_EQ(VDPidlMgr2::GetLastItem(nullptr), nullptr);
    EXPECT_EQ(VDPidlMgr2::GetNextItem(nullptr), nullptr);
    // The type is handed back as it was stored, even when it is neither of the two constants used
    // above.
    const Pidl other = Folder(u"/x", 7);
    EXPECT_EQ(VDPidlMgr2::GetItemType(other.get()), 7);
}

// A path whose cb would pass 0xFFFF is refused: a wrapped cb would make an item too small for its path.
TEST(VdPidlMgr2, APathTooLongForTheSizeFieldIsRefused)
{
    // 13 + 2n stays within 0xFFFF up to n = 32761, where cb is exactly 65535. One unit more would
    // need 65537.
    const std::u16string longest(vdsyncpidl::kMaxPathUnits, u'a');
    const Pidl fits = Folder(longest);
    ASSERT_TRUE(fits);
    EXPECT_EQ(ILItemSize(fits.get()), 13 + 2 * longest.size());
    // The whole list is three bytes longer than its cb, so at this length the sum has to be held
    // in more than 16 bits.
    EXPECT_EQ(VDPidlMgr2::GetByteSize(fits.get()), 13 + 2 * longest.size() + 3);
    EXPECT_EQ(VDPidlMgr2::FullNameOf(fits.get()), longest);
    EXPECT_EQ(Folder(longest + u"a"), nullptr);
    // 13 + 80000 = 80013 would wrap to 14477, a size that looks plausible, so the check must come
    // before the value is narrowed to 16 bits.
    EXPECT_EQ(Folder(std::u16string(40000, u'a')), nullptr);
}

} // namespace
