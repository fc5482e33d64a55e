// The cloud folder enumerator over a stand-in for the catalog cache (CFakeListing: one catalog's
// children, paged as the cache pages them, or a result code), and the id-to-path map. What the
// enumerator hands out is read back through VDPidlMgr.
#include "vdrive/CloudPathMap.h"
#include "vdrive/IVDPidlEnumEx.h"

#include "VdFixture.h"
#include "inc/server/src/ICatalog.h"
#include "platform/registry/RegKey.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Asks for folders and files together. The test that passes 0x40 alone gets the files but not the
// folders, so 0x20 is the part that brings the folders.
constexpr DWORD kAll = 0x60;
// Twelve characters long, and the length counts: IsHideCatalog hides a fixed id behind this prefix
// but not behind the same prefix with one more character.
constexpr char kUser[] = "U12345678901";

// One listing for every catalog asked; records which calls came.
class CFakeListing final : public IVDListingSource
{
public:
    tagGetDiskRet listing;
    // Any value but 0 is returned as it is, with ret left untouched, to play a failed listing.
    int result = 0;
    std::vector<std::string> calls;
    std::string lastCatalog;

    // The four calls differ only in the name they record and in whether they page: the two Ex
    // calls honour startNumber and endNumber, the others return the whole listing.
    int GetDisk(const tagGetDiskParam& p, tagGetDiskRet& ret) override { return Answer("GetDisk", p, ret, false); }
    int GetDiskEx(const tagGetDiskParam& p, tagGetDiskRet& ret) override { return Answer("GetDiskEx", p, ret, true); }
    int GetDiskFromCache(const tagGetDiskParam& p, tagGetDiskRet& ret) override
    {
        return Answer("GetDiskFromCache", p, ret, false);
    }
    int GetDiskFromCacheEx(const tagGetDiskParam& p, tagGetDiskRet& ret) override
    {
        return Answer("GetDiskFromCacheEx", p, ret, true);
    }

private:
    // Serves a page as the half-open range [start, end), counted from 0 over the folders and then
    // the files. With 100 folders and 150 files, the page 200 to 400 passes over all folders and
    // f0 to f99, then copies f100 to f149, 50 items.
    int Answer(const char* call, const tagGetDiskParam& p, tagGetDiskRet& ret, bool paged)
    {
        // Recorded before the result is looked at, so a call that fails is counted too.
        calls.push_back(call);
        lastCatalog = p.catalogID;
        if (result != 0)
            return result;
        // These defaults take in everything. They also hold for a paged call whose startNumber is
        // "-1", which asks for the whole listing.
        size_t start = 0;
        size_t end = static_cast<size_t>(-1);
        if (paged && p.startNumber != "-1") {
            start = std::stoul(p.startNumber);
            end = std::stoul(p.endNumber);
        }
        // The position moves by one for each record, in one of two places: inside the page or past
        // it the at++ of the first condition counts, and before the page the else branch does.
        // Past the end that branch is false, so nothing is counted twice.
        size_t at = 0;
        for (const tagCatalogInfo& c : listing.catalogList)
            if (at >= start && at++ < end)
                ret.catalogList.push_back(c);
            else if (at < start)
                ++at;
        // The position is not set back here: the files go on counting where the folders stopped,
        // which lets one page span both kinds.
        for (const tagContentInfo& c : listing.contentList)
            if (at >= start && at++ < end)
                ret.contentList.push_back(c);
            else if (at < start)
                ++at;
        return 0;
    }
};

// The defaults describe a plain folder that is not shared; FolderFlags gives 0 for a type of "0"
// with an unknown share type.
tagCatalogInfo Catalog(const std::string& name, const std::string& id, const std::string& type = "0",
                       const std::string& share = "")
{
    tagCatalogInfo c;
    c.catalogName = name;
    c.catalogID = id;
    c.catalogType = type;
    c.shareType = share;
    return c;
}

tagContentInfo Content(const std::string& name, const std::string& id, const std::string& size = "1")
{
    tagContentInfo c;
    c.contentName = name;
    c.contentID = id;
    c.contentSize = size;
    return c;
}

// What one item holds, read out before the item is deleted, so that the checks need no live item.
struct Listed
{
    int kind;
    std::u16string name;
    std::u16string id;
    int flags;
    int special;
};

class VdPidlEnum : public vdtest::HiveFixture
{
protected:
    void SetUp() override
    {
        HiveFixture::SetUp();
        // The source is set before the enumerator is created and before any Init, so listings come
        // from m_fake and not from the real cache.
        CIVDPidlEnumEx::SetListingSource(&m_fake);
        ASSERT_EQ(CreateComObjectRaw(&m_enum), S_OK);
    }
    void TearDown() override
    {
        if (m_enum)
            m_enum->Release();
        // The source is shared by all enumerators and m_fake dies with the fixture, so the pointer
        // must be cleared here or a later test would call a destroyed object.
        CIVDPidlEnumEx::SetListingSource(nullptr);
        HiveFixture::TearDown();
    }

    // Starts with Reset, so it returns the full list however far an earlier call has read. Each
    // item from Next belongs to the caller and is deleted once its fields are copied.
    std::vector<Listed> All()
    {
        std::vector<Listed> out;
        m_enum->Reset();
        PITEMID_CHILD item = nullptr;
        while (m_enum->Next(1, &item, nullptr) == S_OK) {
            out.push_back({VDPidlMgr::GetItemType(item), VDPidlMgr::NameOf(item), VDPidlMgr::IdOf(item),
                           VDPidlMgr::GetFlag(item), VDPidlMgr::GetSpecialIndex(item)});
            VDPidlMgr::Delete(item);
        }
        return out;
    }

    CFakeListing m_fake;
    CIVDPidlEnumEx* m_enum = nullptr;
};

TEST_F(VdPidlEnum, RootListsSymbolLinksThenFoldersLessHiddenThenFiles)
{
    const std::string user32 = std::string(kUser) + "00019700101000000043";
    // Two of the five folders must vanish: the fixed id behind the user prefix, and the id that
    // contains 00019700101000000500. The bare fixed id of "p20" stays. Four links, three folders
    // and one file make the eight names below.
    m_fake.listing.catalogList = {Catalog("a", "A1"), Catalog("pictures", user32), Catalog("p20", "00019700101000000043"),
                                  Catalog("secret", "x00019700101000000500y"), Catalog("b", "B1")};
    m_fake.listing.contentList = {Content("f.txt", "F1")};
    ASSERT_TRUE(m_enum->Init(nullptr, kAll, 1, SHARE_LIST_NONE));
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"GetDisk"}); // the root ignores fromCache
    // A null folder stands for the root, which is asked for under this catalog id.
    EXPECT_EQ(m_fake.lastCatalog, "00019700101000000001");
    const auto items = All();
    const std::vector<std::u16string> names = {u"收到的分享", u"手机视频", u"手机图片", u"手机文档",
                                               u"a",           u"p20",     u"b",       u"f.txt"};
    ASSERT_EQ(items.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(items[i].name, names[i]) << i;
    EXPECT_EQ(items[0].special, 11);
    EXPECT_EQ(items[1].special, 10);
    EXPECT_EQ(items[2].special, 6);
    EXPECT_EQ(items[3].special, 5);
    EXPECT_EQ(items[4].kind, VDPIDL_CATALOG);
    EXPECT_EQ(items[7].kind, VDPIDL_CONTENT);
    EXPECT_EQ(items[7].id, u"F1");
}

TEST_F(VdPidlEnum, FlagsTimesAndSizesFromTheRecords)
{
    struct FolderCase
    {
        std::string type, share;
        unsigned flags;
    };
    // Type "7" sets the top bit, with 5 in the low part when there is no share type and 8, 7 and 9
    // for share types "1", "2" and "3". Other folders get 2, 1 and 3 for the same share types, and
    // 0 for an unknown one.
    const FolderCase folders[] = {{"7", "1", 0x80000008}, {"7", "2", 0x80000007}, {"7", "3", 0x80000009},
                                  {"7", "", 0x80000005},  {"0", "1", 2},          {"0", "2", 1},
                                  {"0", "3", 3},          {"0", "x", 0}};
    // Compared as unsigned, since the values with the top bit set do not fit a positive int.
    for (const FolderCase& c : folders)
        EXPECT_EQ(static_cast<unsigned>(CIVDPidlEnumEx::FolderFlags(c.type, c.share)), c.flags) << c.type << c.share;
    EXPECT_EQ(CIVDPidlEnumEx::FileFlags("1"), 2);
    EXPECT_EQ(CIVDPidlEnumEx::FileFlags("2"), 1);
    EXPECT_EQ(CIVDPidlEnumEx::FileFlags("3"), 3);
    EXPECT_EQ(CIVDPidlEnumEx::FileFlags("9"), 0);

    // The expected time holds for UTC only, so the zone is fixed, and tzset makes the C library
    // read the variable again. 2023-11-14 22:13:20 UTC is 1700000000.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(CIVDPidlEnumEx::ConvertTime("20231114221320"), 1700000000);
    EXPECT_EQ(CIVDPidlEnumEx::ConvertTime(""), 0);
    // Ten digits, without minutes and seconds, count as no time at all and give 0.
    EXPECT_EQ(CIVDPidlEnumEx::ConvertTime("2023111422"), 0);
    unsetenv("TZ");
    tzset();

    struct SizeCase
    {
        const char* text;
        int64_t size;
    };
    // Leading digits are read up to the first other character, so "123abc" is 123, and text
    // without any gives 0. 9000000000 does not fit 32 bits and shows that the size is kept in 64.
    const SizeCase sizes[] = {{"abc", 0}, {"123abc", 123}, {"", 0}, {"9000000000", 9000000000}};
    for (const SizeCase& c : sizes) {
        LPITEMIDLIST item = CIVDPidlEnumEx::MakeFileItem(Content("f", "F", c.text), 0, nullptr, 0);
        ASSERT_TRUE(item);
        EXPECT_EQ(VDPidlMgr::GetSize(item), c.size) << c.text;
        VDPidlMgr::Delete(item);
    }
}

TEST_F(VdPidlEnum, IdsLongerThanAnItemHoldsAreLeftOut)
{
    // The limit is 32 characters: an id of 33 is left out and one of exactly 32 stays. The file id
    // of 40 shows that files obey it too.
    m_fake.listing.catalogList = {Catalog("long", std::string(33, '7')), Catalog("ok", std::string(32, '7'))};
    m_fake.listing.contentList = {Content("long.txt", std::string(40, '8')), Content("ok.txt", "F")};
    LPITEMIDLIST folder = VDPidlMgr::Create({VDPIDL_CATALOG, u"f", u"F0"});
    ASSERT_TRUE(m_enum->Init(folder, kAll, 0, SHARE_LIST_NONE));
    // The folder list is deleted before anything is read, so the enumerator must not need it after
    // Init.
    VDPidlMgr::Delete(folder);
    const auto items = All();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, u"ok");
    EXPECT_EQ(items[1].name, u"ok.txt");
}

TEST_F(VdPidlEnum, FoldersAndFilesFollowTheFlagsButSymbolLinksDoNot)
{
    m_fake.listing.catalogList = {Catalog("a", "A")};
    m_fake.listing.contentList = {Content("f", "F")};
    // Without 0x20 the folder "a" is gone, but the four links are still there: four links and one
    // file are the five items.
    ASSERT_TRUE(m_enum->Init(nullptr, 0x40, 0, SHARE_LIST_NONE));
    const auto items = All();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[4].name, u"f");
}

TEST_F(VdPidlEnum, SymbolLinksOfBoundPhoneFoldersCarryTheSyncFlags)
{
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
    ASSERT_EQ(key.SetString("User_ID", kUser), plat::kErrorSuccess);
    plat::RegKey syncDir;
    ASSERT_EQ(syncDir.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy\\SyncDir"), plat::kErrorSuccess);
    // The binding is a value named by the user prefix and the fixed catalog id, holding the local
    // path. The prefix must match User_ID above for the link to find it.
    ASSERT_EQ(syncDir.SetString(std::string(kUser) + "00019700101000000043", "/home/u/pics"), plat::kErrorSuccess);
    ASSERT_TRUE(m_enum->Init(nullptr, kAll, 0, SHARE_LIST_NONE));
    const auto items = All();
    ASSERT_EQ(items.size(), 4u);
    // Only the link of the bound catalog changes; its flags equal those of an unshared folder of
    // type "7". The links without a binding keep 0.
    EXPECT_EQ(static_cast<unsigned>(items[2].flags), 0x80000005u); // phone pictures
    EXPECT_EQ(items[0].flags, 0);
    EXPECT_EQ(items[1].flags, 0);
}

TEST_F(VdPidlEnum, FoldersOfSpecialItemsAndTheirCatalogs)
{
    const struct
    {
        int special;
        const char* catalog;
        // The cloud root as a special item lists the links like a null folder does, but it does go
        // to the cache when asked. Another special item is a plain folder under its own catalog
        // id, without links.
        size_t links;
    } cases[] = {{VDSPECIAL_CLOUD_ROOT, "00019700101000000001", 4}, {VDSPECIAL_PHONE_VIDEOS, "00019700101000000044", 0}};
    for (const auto& c : cases) {
        CIVDPidlEnumEx* e = nullptr;
        ASSERT_EQ(CreateComObjectRaw(&e), S_OK);
        VDItemFields f;
        f.kind = VDPIDL_SPECIAL;
        f.name = u"s";
        f.specialIndex = c.special;
        LPITEMIDLIST folder = VDPidlMgr::Create(f);
        m_fake.calls.clear();
        ASSERT_TRUE(e->Init(folder, kAll, 1, SHARE_LIST_NONE));
        EXPECT_EQ(m_fake.calls, std::vector<std::string>{"GetDiskFromCache"});
        EXPECT_EQ(m_fake.lastCatalog, c.catalog);
        ULONG n = 0;
        // Eight places are more than the four links need, so n is the full count and not one cut
        // off by the buffer.
        PITEMID_CHILD items[8] = {};
        e->Next(8, items, &n);
        EXPECT_EQ(n, c.links);
        for (ULONG i = 0; i < n; ++i)
            VDPidlMgr::Delete(items[i]);
        VDPidlMgr::Delete(folder);
        e->Release();
    }
}

TEST_F(VdPidlEnum, ListingErrorsFailWithoutItems)
{
    m_fake.result = static_cast<int>(0x80000002u);
    LPITEMIDLIST folder = VDPidlMgr::Create({VDPIDL_CATALOG, u"f", u"F0"});
    EXPECT_FALSE(m_enum->Init(folder, kAll, 1, SHARE_LIST_NONE));
    EXPECT_FALSE(m_enum->Init(nullptr, kAll, 1, SHARE_LIST_NONE));
    bool lastPage = false;
    // Starts as true, and the failed InitEx must leave it so, as checked below.
    bool noItems = true;
    EXPECT_FALSE(m_enum->InitEx(nullptr, kAll, 0, lastPage, noItems, 0, 200, SHARE_LIST_NONE));
    // Three failed initialisations in a row have left nothing behind to hand out.
    EXPECT_TRUE(All().empty());
    EXPECT_TRUE(noItems);
    // A folder list that is no cloud-drive list is refused before anything is asked.
    m_fake.calls.clear();
    // Well formed as an item list: a first item of four bytes, its own two-byte length included,
    // and then a zero length that ends the list. Only the content "xy" is foreign, so the refusal
    // comes from the check of the item itself.
    const uint8_t foreign[] = {4, 0, 'x', 'y', 0, 0, 0};
    EXPECT_FALSE(m_enum->Init(reinterpret_cast<LPCITEMIDLIST>(foreign), kAll, 1, SHARE_LIST_NONE));
    EXPECT_TRUE(m_fake.calls.empty());
    VDPidlMgr::Delete(folder);
}

TEST_F(VdPidlEnum, Pages)
{
    for (int i = 0; i < 100; ++i)
        m_fake.listing.catalogList.push_back(Catalog("c" + std::to_string(i), "C" + std::to_string(i)));
    for (int i = 0; i < 150; ++i)
        m_fake.listing.contentList.push_back(Content("f" + std::to_string(i), "F" + std::to_string(i)));
    LPITEMIDLIST folder = VDPidlMgr::Create({VDPIDL_CATALOG, u"f", u"F0"});

    struct PageCase
    {
        int start, end;
        size_t items;
        bool lastPage;
        const char* first;
    };
    // The folder has 250 items. Page 0 to 200 is full and not the last, 200 to 400 holds the
    // remaining 50 and is the last, and 400 to 600 lies past the end: it succeeds, but with no
    // items and lastPage set.
    const PageCase pages[] = {{0, 200, 200, false, "c0"}, {200, 400, 50, true, "f100"}, {400, 600, 0, true, ""}};
    for (const PageCase& p : pages) {
        CIVDPidlEnumEx* e = nullptr;
        ASSERT_EQ(CreateComObjectRaw(&e), S_OK);
        // Both flags start opposite to what the first page must report, so a flag that is not
        // written would show.
        bool lastPage = false;
        bool noItems = true;
        ASSERT_TRUE(e->InitEx(folder, kAll, 0, lastPage, noItems, p.start, p.end, SHARE_LIST_NONE));
        EXPECT_EQ(lastPage, p.lastPage) << p.start;
        EXPECT_EQ(noItems, p.items == 0) << p.start;
        // Larger than a page, so one call to Next fetches everything and n is the true number of
        // items.
        std::vector<PITEMID_CHILD> items(300);
        ULONG n = 0;
        e->Next(300, items.data(), &n);
        EXPECT_EQ(n, p.items) << p.start;
        if (n)
            EXPECT_EQ(VDPidlMgr::NameOf(items[0]), std::u16string(p.first, p.first + strlen(p.first)));
        for (ULONG i = 0; i < n; ++i)
            VDPidlMgr::Delete(items[i]);
        e->Release();
    }
    EXPECT_EQ(m_fake.calls.front(), "GetDiskEx");

    // The root's first page carries the symbol links besides, from the cache when asked.
    bool lastPage = false;
    bool noItems = true;
    m_fake.calls.clear();
    ASSERT_TRUE(m_enum->InitEx(nullptr, kAll, 1, lastPage, noItems, 0, 200, SHARE_LIST_NONE));
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"GetDiskFromCacheEx"});
    // The links come on top of the page and do not use up its places: 200 records and 4 links.
    EXPECT_EQ(All().size(), 204u);
    VDPidlMgr::Delete(folder);
}

TEST_F(VdPidlEnum, NextSkipResetAndClone)
{
    m_fake.listing.contentList = {Content("a", "A"), Content("b", "B"), Content("c", "C")};
    LPITEMIDLIST folder = VDPidlMgr::Create({VDPIDL_CATALOG, u"f", u"F0"});
    ASSERT_TRUE(m_enum->Init(folder, kAll, 0, SHARE_LIST_NONE));
    VDPidlMgr::Delete(folder);

    PITEMID_CHILD items[10] = {};
    // A value no call here can give, so the check shows that Next wrote the count.
    ULONG n = 99;
    // Fewer items than asked for gives S_FALSE, yet the three that exist are handed out and must
    // be deleted by the caller.
    EXPECT_EQ(m_enum->Next(10, items, &n), S_FALSE);
    EXPECT_EQ(n, 3u);
    PITEMID_CHILD more = nullptr;
    EXPECT_EQ(m_enum->Next(1, &more, &n), S_FALSE);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(m_enum->Reset(), S_OK);
    PITEMID_CHILD again[3] = {};
    // Exactly as many as there are gives S_OK, and a null count pointer is accepted.
    EXPECT_EQ(m_enum->Next(3, again, nullptr), S_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(again[i], items[i]); // fresh copies
        EXPECT_EQ(VDPidlMgr::NameOf(again[i]), VDPidlMgr::NameOf(items[i]));
        VDPidlMgr::Delete(items[i]);
        VDPidlMgr::Delete(again[i]);
    }
    EXPECT_EQ(m_enum->Next(0, nullptr, &n), S_OK);
    m_enum->Reset();
    // Skipping exactly to the end is still S_OK; one step further, with Skip(4) on three items, is
    // S_FALSE.
    EXPECT_EQ(m_enum->Skip(3), S_OK);
    m_enum->Reset();
    EXPECT_EQ(m_enum->Skip(4), S_FALSE);
    // Not null on purpose, so the check shows that Clone clears the pointer even though it
    // refuses.
    IEnumIDList* clone = reinterpret_cast<IEnumIDList*>(1);
    EXPECT_EQ(m_enum->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
}

TEST(VdHideCatalog, Ids)
{
    const std::string user(kUser);
    const struct
    {
        std::string id;
        // Two rules show here. The ids ending in 43, 44, 46 and 67 are hidden only behind a user
        // prefix of exactly twelve characters, so the bare id and the one with thirteen stay
        // visible. The ids ending in 500 and 502 are hidden without such a prefix.
        bool hidden;
    } cases[] = {
        {user + "00019700101000000043", true},  {user + "00019700101000000044", true},
        {user + "00019700101000000046", true},  {user + "00019700101000000067", true},
        {"00019700101000000043", false},        {user + "00019700101000000001", false},
        {"x00019700101000000500", true},        {"00019700101000000502", true},
        {user + "1" + "00019700101000000043", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHideCatalog(c.id), c.hidden) << c.id;
    // A catalog value is either a small number or a pointer to text. Numbers compare by value and
    // texts by content, which is why a and b are separate arrays; a number never equals a text.
    EXPECT_TRUE(CIVDPidlEnumEx::IsCatalogEqual(4, 4));
    EXPECT_FALSE(CIVDPidlEnumEx::IsCatalogEqual(4, 0));
    const char16_t a[] = u"ABC";
    const char16_t b[] = u"ABC";
    EXPECT_TRUE(CIVDPidlEnumEx::IsCatalogEqual(reinterpret_cast<intptr_t>(a), reinterpret_cast<intptr_t>(b)));
    EXPECT_FALSE(CIVDPidlEnumEx::IsCatalogEqual(4, reinterpret_cast<intptr_t>(a)));
    // Link 8 can be found here although the root listing does not show it; an index without a link
    // gives null.
    ASSERT_TRUE(CIVDPidlEnumEx::FindSymbolLink(8));
    EXPECT_EQ(CIVDPidlEnumEx::FindSymbolLink(8)->DisplayName(), u"Brindle笔记");
    EXPECT_EQ(CIVDPidlEnumEx::FindSymbolLink(7), nullptr);
}

class VdCloudPathMap : public vdtest::HiveFixture
{
};

TEST_F(VdCloudPathMap, AddGetAndErase)
{
    // The map is shared by the whole process and may hold entries of other tests, so the size is
    // compared with its value before the lookup. Asking for an unknown id must not add one.
    const size_t before = CloudPathMap::Size();
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("never-added"), "");
    EXPECT_EQ(CloudPathMap::Size(), before);
    EXPECT_TRUE(CIVDPidlEnumEx::AddAllPaths("M1", "R/first"));
    // A second path for the same id replaces the first.
    EXPECT_TRUE(CIVDPidlEnumEx::AddAllPaths("M1", "R/second"));
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("M1"), "R/second");

    // GetPidlPath: the map's entry first; an empty entry counts as none.
    LPITEMIDLIST item = VDPidlMgr::Create({VDPIDL_CATALOG, u"m", u"M1"});
    EXPECT_EQ(CIVDPidlEnumEx::GetPidlPath(item), "R/second");
    CIVDPidlEnumEx::AddAllPaths("M1", "");
    // Without a usable entry the path is made up of the root's catalog id and the item's own id.
    EXPECT_EQ(CIVDPidlEnumEx::GetPidlPath(item), "00019700101000000001/M1");

    // A moved or deleted folder takes its own entry and every entry below it along.
    CIVDPidlEnumEx::AddAllPaths("M1", "R/M1");
    CIVDPidlEnumEx::AddAllPaths("M2", "R/M1/M2");
    // Begins with the same characters as "R/M1" but does not lie below it, so erasing M1 must
    // compare whole path parts and leave this entry alone.
    CIVDPidlEnumEx::AddAllPaths("M3", "R/M1x/M3");
    CloudPathMap::Erase("M1");
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("M1"), "");
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("M2"), "");
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("M3"), "R/M1x/M3");
    EXPECT_EQ(CIVDPidlEnumEx::GetPidlPath(item), "00019700101000000001/M1");
    VDPidlMgr::Delete(item);
}

TEST_F(VdCloudPathMap, ThreadsAddAndRead)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                // The 500 rounds go over only 50 ids, T0 to T49, shared by all eight threads, so
                // writes and reads of the same entry collide often.
                const std::string id = "T" + std::to_string(i % 50);
                CIVDPidlEnumEx::AddAllPaths(id, "R/" + std::to_string(t));
                const std::string path = CIVDPidlEnumEx::GetAllPaths(id);
                // Which thread's number comes back is open, but the path must begin with "R/": the
                // id was added just before and no thread erases it.
                EXPECT_EQ(path.rfind("R/", 0), 0u);
                // Each thread erases only what it alone adds, so a reader never finds its id gone.
                const std::string own = "E" + std::to_string(t);
                CIVDPidlEnumEx::AddAllPaths(own, "R/" + own);
                // True for i = 0, 100, 200, 300 and 400, so each thread erases five times while
                // the others add and read.
                if (i % 100 == 0)
                    CloudPathMap::Erase(own);
            }
        });
    for (std::thread& t : threads)
        t.join();
}

} // namespace
