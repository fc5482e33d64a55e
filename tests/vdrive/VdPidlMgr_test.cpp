// The cloud drive's item-ID lists: the item's bytes, the list operations, the bounded walk that
// refuses lists whose sizes do not hold together, and the texts the view shows. Lists here are made in
// the test; the registry values GetCloudPath reads live in the test's own hive.
#include "vdrive/VDPidlMgr.h"

#include "Public/inc/Untils/Untils.h"
#include "VdFixture.h"
#include "platform/registry/RegKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PidlFree
{
    void operator()(ITEMIDLIST* p) const { VDPidlMgr::Delete(p); }
};
using Pidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

// Flags, size, time, column and limited keep the defaults of VDItemFields; tests that need them
// fill the fields themselves. The result is empty when Create refuses the name or the id.
Pidl Item(int kind, std::u16string_view name, std::u16string_view id = u"", int special = 0)
{
    VDItemFields f;
    f.kind = kind;
    f.name = name;
    f.id = id;
    f.specialIndex = special;
    return Pidl(VDPidlMgr::Create(f));
}

Pidl Folder(std::u16string_view name, std::u16string_view id)
{
    return Item(VDPIDL_CATALOG, name, id);
}

// The index is what tells special items apart here; the name is a filler and no id is given.
Pidl Special(int index)
{
    return Item(VDPIDL_SPECIAL, u"s", u"", index);
}

Pidl Join(std::initializer_list<const Pidl*> parts)
{
    // Starts as null, so the first Concatenate returns a copy of the first part. The argument of
    // reset is built before the old list is freed, so each step can still read it. The parts stay
    // with the caller.
    Pidl list;
    for (const Pidl* part : parts)
        list.reset(VDPidlMgr::Concatenate(list.get(), part->get()));
    return list;
}

// Includes the list's three-byte end, so an empty list gives three zero bytes and not an empty
// vector.
std::vector<uint8_t> Bytes(LPCITEMIDLIST list)
{
    const auto* p = reinterpret_cast<const uint8_t*>(list);
    return std::vector<uint8_t>(p, p + VDPidlMgr::GetByteSize(list));
}

std::u16string Column(LPCITEMIDLIST list, UINT column)
{
    char16_t text[128] = {};
    EXPECT_EQ(VDPidlMgr::GetColumnText(list, column, text, 128), 0);
    return text;
}

// Differs only in case from VDPidlMgr, the class under test. The fixture gives each test its
// registry store, so a user id set in one does not change the cloud paths expected in another.
class VdPidlMgr : public vdtest::HiveFixture
{
};

TEST_F(VdPidlMgr, GoldenBytesOfAFileItem)
{
    VDItemFields f;
    f.kind = VDPIDL_CONTENT;
    f.name = u"a.txt";
    f.id = u"1234567890";
    // The bytes of flags and size all differ within each value, so a wrong byte order or offset
    // shows in the checks below.
    f.flags = 0x01020304;
    f.size = 0x1122334455667788;
    f.time = 86400;
    f.column = u"Bob";
    f.limited = 1;
    const Pidl list(VDPidlMgr::Create(f));
    ASSERT_TRUE(list);
    const std::vector<uint8_t> b = Bytes(list.get());
    // An item takes 235 bytes plus two for each unit of its name: 235 + 10 = 245 for "a.txt", and
    // three more for the list end.
    ASSERT_EQ(b.size(), 248u);
    EXPECT_EQ(b[0] | b[1] << 8, 245);
    EXPECT_EQ(b[2], 2);
    // The id starts at byte 6 with two bytes a unit, so its tenth character lies at 6 + 18 = 24
    // and its terminator at 26.
    EXPECT_EQ(b[6], '1');
    EXPECT_EQ(b[6 + 2 * 9], '0');
    EXPECT_EQ(b[6 + 2 * 10], 0);
    // Numbers are stored low byte first: of 0x01020304 the 04 is at byte 74 and the 01 at byte 77.
    EXPECT_EQ(b[74], 0x04);
    EXPECT_EQ(b[77], 0x01);
    EXPECT_EQ(b[82], 0x88);
    EXPECT_EQ(b[89], 0x11);
    // 86400 is 0x15180, so three bytes are enough to rebuild it: 0x80, 0x51 and 0x01.
    EXPECT_EQ(b[90] | b[91] << 8 | b[92] << 16, 86400);
    EXPECT_EQ(b[98], 1);
    EXPECT_EQ(b[100], 'B');
    // The name comes last because its length varies; the fields before it keep their offsets. Unit
    // 4, the final t, is at 230 + 8 = 238.
    EXPECT_EQ(b[230], 'a');
    EXPECT_EQ(b[238], 't');
    for (size_t i = 240; i < 248; ++i)
        EXPECT_EQ(b[i], 0) << i; // the name's terminator, the pad and the list's terminator
    EXPECT_TRUE(VDPidlMgr::IsVDPidl(list.get()));
    EXPECT_EQ(VDPidlMgr::GetSize(list.get()), 0x1122334455667788);
    EXPECT_EQ(VDPidlMgr::GetLimited(list.get()), 1);
}

TEST_F(VdPidlMgr, NameLengthsAtTheLimits)
{
    const Pidl empty = Item(VDPIDL_CATALOG, u"", u"x");
    ASSERT_TRUE(empty);
    EXPECT_EQ(VDPidlMgr::GetByteSize(empty.get()), 235u + 3);
    EXPECT_TRUE(VDPidlMgr::IsVDPidl(empty.get()));

    // Create and IsVDPidl have different limits: a name of 260 units can be stored, but the check
    // accepts 259 at most. A list made here is therefore not sure to pass IsVDPidl.
    const Pidl n259 = Item(VDPIDL_CATALOG, std::u16string(259, u'n'), u"x");
    const Pidl n260 = Item(VDPIDL_CATALOG, std::u16string(260, u'n'), u"x");
    EXPECT_TRUE(VDPidlMgr::IsVDPidl(n259.get()));
    ASSERT_TRUE(n260);
    EXPECT_FALSE(VDPidlMgr::IsVDPidl(n260.get()));
    // Left uninitialised on purpose of the check below: when GetName returns 1 it must still leave
    // an empty, terminated text.
    char16_t name[8];
    EXPECT_EQ(VDPidlMgr::GetName(n260.get(), name, 8), 1);
    EXPECT_EQ(name[0], 0);

    // cb is 16 bits: 32650 units still fit, one more would wrap the size.
    EXPECT_TRUE(Item(VDPIDL_CATALOG, std::u16string(32650, u'n'), u"x"));
    // 235 + 2 * 32650 is exactly 65535. With one unit more the sum is 65537, which would be stored
    // as 1.
    EXPECT_FALSE(Item(VDPIDL_CATALOG, std::u16string(32651, u'n'), u"x"));
    // 235 + 140000 would wrap to 9163, larger than the fixed part of an item, so the stored size
    // alone would not give the error away.
    EXPECT_FALSE(Item(VDPIDL_CATALOG, std::u16string(70000, u'n'), u"x"));
}

TEST_F(VdPidlMgr, IdsLongerThanAnItemHoldsAreRefused)
{
    EXPECT_TRUE(Folder(u"a", std::u16string(32, u'1')));
    // The id has a fixed place in the item, so one of 33 units is turned down as a whole and not
    // shortened to fit.
    EXPECT_FALSE(Folder(u"a", std::u16string(33, u'1')));
    EXPECT_TRUE(Item(VDPIDL_SPECIAL, u"a", std::u16string(40, u'1'), 4)); // kind 3 carries no id text
}

TEST_F(VdPidlMgr, ListOperations)
{
    const Pidl a = Folder(u"a", u"A");
    const Pidl b = Folder(u"bb", u"B");
    const Pidl ab = Join({&a, &b});
    ASSERT_TRUE(ab);
    // "a" makes an item of 237 bytes and "bb" one of 239; the joined list has a single end of
    // three bytes.
    EXPECT_EQ(VDPidlMgr::GetByteSize(ab.get()), 237u + 239 + 3);

    const Pidl parent(VDPidlMgr::CopyParent(ab.get()));
    EXPECT_EQ(Bytes(parent.get()), Bytes(a.get()));
    // The parent of a one-item list, and of null, is an empty list that must be freed, not a null
    // pointer. Concatenate and Copy do return null when given nothing.
    const Pidl none(VDPidlMgr::CopyParent(a.get()));
    EXPECT_EQ(Bytes(none.get()), std::vector<uint8_t>(3, 0));
    const Pidl fromNull(VDPidlMgr::CopyParent(nullptr));
    EXPECT_EQ(Bytes(fromNull.get()), std::vector<uint8_t>(3, 0));

    EXPECT_EQ(VDPidlMgr::Concatenate(nullptr, nullptr), nullptr);
    const Pidl onlySecond(VDPidlMgr::Concatenate(nullptr, b.get()));
    EXPECT_EQ(Bytes(onlySecond.get()), Bytes(b.get()));
    EXPECT_EQ(VDPidlMgr::Copy(nullptr), nullptr);

    // GetLastItem returns a place inside ab, so it must not be freed and is valid only as long as
    // ab is.
    EXPECT_EQ(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(ab.get())), u"bb");
    EXPECT_EQ(VDPidlMgr::GetLastItem(none.get()), nullptr);
    EXPECT_EQ(VDPidlMgr::GetNextItem(nullptr), nullptr);

    // The flags of the last item.
    EXPECT_EQ(VDPidlMgr::SetFlag(ab.get(), 7), 0);
    EXPECT_EQ(VDPidlMgr::GetFlag(ab.get()), 7);
    // GetItemFlag still gives 0 for the list where GetFlag gives 7, so the two cannot be swapped
    // for each other.
    EXPECT_EQ(VDPidlMgr::GetItemFlag(ab.get()), 0);
    // On an empty list there is no item to change and the result is 0 all the same; 0 is no proof
    // that a flag was stored.
    EXPECT_EQ(VDPidlMgr::SetFlag(none.get(), 7), 0);

    // Selections: the copy stops at the first node without a list.
    auto* third = new PidlListNode{nullptr, nullptr};
    auto* second = new PidlListNode{third, VDPidlMgr::Copy(b.get())};
    auto* first = new PidlListNode{second, VDPidlMgr::Copy(a.get())};
    PidlListNode* copy = VDPidlMgr::CopyList(first);
    ASSERT_TRUE(copy && copy->next);
    EXPECT_EQ(copy->next->next, nullptr);
    EXPECT_EQ(Bytes(copy->next->pidl), Bytes(b.get()));
    EXPECT_EQ(VDPidlMgr::DeleteList(copy), 0);
    EXPECT_EQ(VDPidlMgr::DeleteList(first), 0);
}

TEST_F(VdPidlMgr, SpecialIndexAndIds)
{
    const Pidl root = Special(VDSPECIAL_CLOUD_ROOT);
    const Pidl folder = Folder(u"a", u"Abc");
    const Pidl rootFolder = Join({&root, &folder});
    // The index is given for a list that is the special item itself. Once a folder follows it, as
    // for a null list, the answer is -1.
    EXPECT_EQ(VDPidlMgr::GetSpecialIndex(root.get()), 4);
    EXPECT_EQ(VDPidlMgr::GetSpecialIndex(rootFolder.get()), -1);
    EXPECT_EQ(VDPidlMgr::GetSpecialIndex(nullptr), -1);
    EXPECT_EQ(VDPidlMgr::GetItemType(rootFolder.get()), VDPIDL_CATALOG);
    // The root was made without an id, so IdOf has to supply the root's fixed one.
    EXPECT_EQ(VDPidlMgr::IdOf(root.get()), u"00019700101000000001");

    const Pidl upper = Folder(u"b", u"ABC");
    // The ids "Abc" and "ABC" count as equal, and the leading root in the first list does not
    // matter.
    EXPECT_TRUE(VDPidlMgr::IsEqualID(rootFolder.get(), upper.get()));
    EXPECT_FALSE(VDPidlMgr::IsEqualID(root.get(), upper.get()));

    char16_t id[8];
    // Here the capacity includes the terminator: 3 leaves room for "Ab", and the length that comes
    // back, 2, does not count it.
    uint32_t length = 3;
    VDPidlMgr::GetID(rootFolder.get(), id, &length);
    EXPECT_EQ(std::u16string(id), u"Ab");
    EXPECT_EQ(length, 2u);
    length = 0;
    VDPidlMgr::GetID(rootFolder.get(), id, &length);
    EXPECT_EQ(length, 0u);
}

TEST_F(VdPidlMgr, FullNamesStartAtTheRoot)
{
    // The name must match the one GetFullName puts in front of lists without a root, since the
    // cases expect the same text with and without it.
    const Pidl root = Item(VDPIDL_SPECIAL, u"Brindle云盘", u"", VDSPECIAL_CLOUD_ROOT);
    const Pidl a = Folder(u"a", u"A");
    const Pidl b = Folder(u"b", u"B");
    const struct
    {
        Pidl list;
        std::u16string name;
    } cases[] = {
        {Join({&root}), u"Brindle云盘"},
        {Join({&root, &a}), u"Brindle云盘/a"},
        {Join({&a}), u"Brindle云盘/a"},
        {Join({&a, &b}), u"Brindle云盘/a/b"},
        {Join({&root, &a, &b}), u"Brindle云盘/a/b"},
    };
    for (const auto& c : cases) {
        char16_t text[64] = {};
        // Goes in as the capacity of the buffer and comes back as the length of the text, so it
        // has to be set again for each case.
        uint32_t length = 64;
        EXPECT_EQ(VDPidlMgr::GetFullName(c.list.get(), text, &length), S_OK);
        EXPECT_EQ(std::u16string(text), c.name);
        EXPECT_EQ(length, c.name.size());
    }
}

TEST_F(VdPidlMgr, FullNameThatDoesNotFitIsEmptyNotCut)
{
    // The root name goes in front of the first component: its length counts too, so a buffer that
    // holds the name alone but not the root and the name is never written past.
    const Pidl a = Folder(u"abc", u"A");
    // Larger than the capacity passed on, so units 12 to 19 can show a write past the stated end
    // without leaving the vector.
    std::vector<char16_t> text(20, u'#');
    // The root name's 9 units, the slash and the 3 units of the name make 13, or 14 with the
    // terminator.
    uint32_t length = 12; // "Brindle云盘/abc" is 14 units
    // A text that does not fit still returns S_OK; the caller learns of it from the length 0.
    // E_FAIL comes only with a capacity of 0, as below.
    EXPECT_EQ(VDPidlMgr::GetFullName(a.get(), text.data(), &length), S_OK);
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(length, 0u);
    for (size_t i = 12; i < text.size(); ++i)
        EXPECT_EQ(text[i], u'#') << i;
    length = 0;
    EXPECT_EQ(VDPidlMgr::GetFullName(a.get(), text.data(), &length), E_FAIL);
}

TEST_F(VdPidlMgr, CloudPaths)
{
    const Pidl root = Special(VDSPECIAL_CLOUD_ROOT);
    const Pidl shares = Special(VDSPECIAL_RECEIVED_SHARES);
    const Pidl calendar = Special(VDSPECIAL_CALENDAR);
    const Pidl x = Folder(u"x", u"X");
    const Pidl pictures = Special(VDSPECIAL_PHONE_PICTURES);
    const Pidl catalog = Folder(u"c", u"11112222333344445555");
    // The received shares add nothing to the path, a list without the root gets the root's id in
    // front, the calendar has no path, and the phone pictures give an id of their own below the
    // root.
    const struct
    {
        Pidl list;
        std::u16string path;
    } cases[] = {
        {Join({&root, &shares, &x}), u"00019700101000000001/X"},
        {Join({&x}), u"00019700101000000001/X"},
        {Join({&root}), u"00019700101000000001"},
        {Join({&calendar}), u""},
        {Join({&pictures, &x}), u"00019700101000000001/00019700101000000043/X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VDPidlMgr::GetCloudPath(c.list.get()), c.path);

    // With the signed-in user's id, every 20-character catalog id carries it in front.
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    // Written only after the cases above, which expect ids without a prefix.
    ASSERT_EQ(key.SetString("User_ID", "U12345678901"), plat::kErrorSuccess);
    // Both 20-character ids get the 12-character user id in front and become 32 long; "X" is
    // shorter and stays as it is.
    const Pidl withUser = Join({&root, &catalog, &x});
    EXPECT_EQ(VDPidlMgr::GetCloudPath(withUser.get()),
              u"U1234567890100019700101000000001/U1234567890111112222333344445555/X");
}

TEST_F(VdPidlMgr, ColumnTexts)
{
    VDItemFields f;
    f.kind = VDPIDL_CONTENT;
    f.name = u"report.txt";
    f.id = u"c1";
    f.column = u"Alice";
    // The unit changes only above 1024, not at it: 1024 stays "1024.0 B" and 1025 becomes "1.0
    // KB". In the same way 1073741824 is still 1024.0 MB and one byte more is 1.0 GB.
    const struct
    {
        int64_t size;
        std::u16string text;
    } sizes[] = {{1073741824, u"1024.0 MB"}, {0, u"0.0 B"}, {1024, u"1024.0 B"}, {1025, u"1.0 KB"},
                 {1073741825, u"1.0 GB"}, {1572864, u"1.5 MB"}};
    for (const auto& s : sizes) {
        f.size = s.size;
        const Pidl file(VDPidlMgr::Create(f));
        EXPECT_EQ(Column(file.get(), 2), s.text) << s.size;
    }
    // f still has the size of the last row, 1572864 or 1.5 MB. The cut text at the end of this
    // test depends on that row staying last.
    const Pidl file(VDPidlMgr::Create(f));
    EXPECT_EQ(Column(file.get(), 1), u"Alice");
    EXPECT_EQ(Column(file.get(), 0 | 0x10000), Column(file.get(), 0)); // only the low 16 bits count
    EXPECT_NE(Column(file.get(), 0), u"File");                        // a known type has its own name

    const Pidl folder = Folder(u"docs", u"d1");
    EXPECT_EQ(Column(folder.get(), 0), u"Folder");
    EXPECT_EQ(Column(folder.get(), 2), u"");
    const Pidl unknown = Item(VDPIDL_CONTENT, u"data.zzqq", u"c2");
    EXPECT_EQ(Column(unknown.get(), 0), u"File");

    char16_t text[4] = {u'#'};
    // Columns 0 to 3 are in use in these tests; 4 is refused even with a usable buffer. A capacity
    // of 0 is a different failure, with result 1.
    EXPECT_EQ(VDPidlMgr::GetColumnText(file.get(), 4, text, 4), E_INVALIDARG);
    EXPECT_EQ(VDPidlMgr::GetColumnText(file.get(), 2, text, 0), 1);
    EXPECT_EQ(VDPidlMgr::GetColumnText(file.get(), 2, text, 4), 0);
    EXPECT_EQ(std::u16string(text), u"1.5"); // cut to the buffer, terminated
}

TEST_F(VdPidlMgr, TimeColumnIsLocalTime)
{
    // The expected text holds a local hour, so the zone is fixed first. tzset makes the C library
    // take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    VDItemFields f;
    f.kind = VDPIDL_CATALOG;
    f.name = u"a";
    f.id = u"A";
    f.time = 1700000000; // 2023-11-14 22:13:20 UTC
    const Pidl folder(VDPidlMgr::Create(f));
    // The 20 seconds are dropped, not rounded.
    EXPECT_EQ(Column(folder.get(), 3), u"2023年11月14日 22:13");
    unsetenv("TZ");
    tzset();
}

// Bytes from outside: every cb must lie inside the bytes given.
TEST_F(VdPidlMgr, OutsideBytesAreWalkedWithinTheirSize)
{
    const Pidl a = Folder(u"a", u"A");
    const Pidl b = Folder(u"bcd", u"B");
    const Pidl ab = Join({&a, &b});
    // The items take 237 and 241 bytes, so with the end the list is 481 bytes long and the second
    // cb lies at offset 237.
    std::vector<uint8_t> bytes = Bytes(ab.get());
    EXPECT_EQ(VDPidlMgr::CheckedSize(bytes.data(), bytes.size()), bytes.size());
    EXPECT_EQ(VDPidlMgr::CheckedSize(bytes.data(), bytes.size() - 1), 0u); // terminator cut off
    // 300 bytes hold the first item and only part of the second, which runs from 237 to 478. The
    // result is 0 and not the size of the part that is whole.
    EXPECT_EQ(VDPidlMgr::CheckedSize(bytes.data(), 300), 0u);              // second item cut

    struct Case
    {
        const char* what;
        size_t offset;
        uint16_t cb;
    };
    // Past the end means past the 481 bytes given. The small values are below the 235 bytes that
    // an item without a name needs, and a cb of 1 does not even cover the cb field itself.
    const Case cases[] = {
        {"first cb past the end", 0, 0xFFFF},
        {"second cb past the end", 237, 0x7000},
        {"cb too small for an item", 0, 100},
        {"cb of 1", 0, 1},
        {"second cb too small", 237, 2},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so that exactly one cb is damaged at a time.
        std::vector<uint8_t> bad = bytes;
        bad[c.offset] = c.cb & 0xFF;
        bad[c.offset + 1] = c.cb >> 8;
        EXPECT_FALSE(VDPidlMgr::IsVDPidl(bad.data(), bad.size())) << c.what;
    }
    // A name that does not end inside its item.
    std::vector<uint8_t> open = Bytes(a.get());
    // Overwrites the name's terminator at 232 and the pad up to 236, but not the list end at 237.
    // The sizes still hold together, so the name is the sole reason for the refusal.
    for (size_t at = 232; at < 237; ++at)
        open[at] = 'x';
    EXPECT_FALSE(VDPidlMgr::IsVDPidl(open.data(), open.size()));
    EXPECT_FALSE(VDPidlMgr::IsVDPidl(nullptr, 10));
    // One byte cannot hold a cb, so the walk has to compare the size before it reads the first
    // one.
    EXPECT_FALSE(VDPidlMgr::IsVDPidl(bytes.data(), 1));
}

// One function changes a UTF-16 path in place, the other returns a new narrow string. Both must
// pick the same components, or the two would build different paths for one item.
TEST(VdCloudPathUserId, TheTwoUserIdRulesAgree)
{
    const std::string user = "U12345678901";
    // Covers an empty path, a short component between two ids, empty components from doubled,
    // leading and trailing slashes, and an id of 19 characters, one short of the length that takes
    // the prefix.
    const std::string paths[] = {"", "00019700101000000001", "00019700101000000001/abc/11112222333344445555",
                                 "/x//00019700101000000043/", "0001970010100000000"};
    for (const std::string& path : paths) {
        // Widening character by character is correct because the paths are plain ASCII.
        std::u16string wide(path.begin(), path.end());
        Untils::AddUserIdToCloudPath(u"U12345678901", wide);
        const std::string narrow = Untils::InsertUserIdIntoPath(user, path);
        EXPECT_EQ(wide, std::u16string(narrow.begin(), narrow.end())) << path;
        std::u16string unchanged(path.begin(), path.end());
        Untils::AddUserIdToCloudPath(u"", unchanged);
        EXPECT_EQ(unchanged, std::u16string(path.begin(), path.end()));
    }
}

} // namespace
