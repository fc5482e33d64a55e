// The cloud folder enumerator over the catalog cache, listing the demo account's disk on the local
// cloud through the SDK as the drive does: the root with the symbol links and without the user's own
// system catalogs, sync folders with their flags, pages of a large folder from the cache, and a folder
// the server does not know. The cache runs in its synchronous mode, so every listing has arrived when
// the enumerator's initialiser returns.
#include "vdrive/IVDPidlEnumEx.h"
#include "vdrive/VDCache.h"

#include "inc/server/src/ICatalog.h"
#include "sdk/SdkCloud.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using servertest::CDiskShaper;
using servertest::kRootCatalog;

constexpr DWORD kAll = 0x60;
// A user prefix of twelve characters: the user's own system catalogs carry it before the fixed id.
constexpr char kUserPrefix[] = "400000000077";

class PidlEnumCloud : public sdktest::SdkCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SdkCloudTest::SetUp());
        const char* hive = std::getenv("TANSY_USER_HIVE_DIR");
        m_hadHive = hive != nullptr;
        m_hive = hive ? hive : "";
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("hive").c_str(), 1);
        ASSERT_EQ(m_cache.Initialize(VDCACHE_MODE_SYNC, true, m_dir.File("cache.db"), Account()), VDCACHE_OK);
    }
    void TearDown() override
    {
        m_cache.Destroy();
        if (m_hadHive)
            setenv("TANSY_USER_HIVE_DIR", m_hive.c_str(), 1);
        else
            unsetenv("TANSY_USER_HIVE_DIR");
        SdkCloudTest::TearDown();
    }

    struct Item
    {
        int kind;
        std::u16string name;
        std::u16string id;
        unsigned flags;
    };

    // Everything an enumerator hands out, in order.
    static std::vector<Item> Items(CIVDPidlEnumEx* e)
    {
        std::vector<Item> out;
        PITEMID_CHILD item = nullptr;
        while (e->Next(1, &item, nullptr) == S_OK) {
            out.push_back({VDPidlMgr::GetItemType(item), VDPidlMgr::NameOf(item), VDPidlMgr::IdOf(item),
                           static_cast<unsigned>(VDPidlMgr::GetFlag(item))});
            VDPidlMgr::Delete(item);
        }
        return out;
    }

    static LPITEMIDLIST FolderItem(const std::string& id)
    {
        VDItemFields f;
        f.kind = VDPIDL_CATALOG;
        f.name = u"folder";
        const std::u16string wide(id.begin(), id.end());
        f.id = wide;
        return VDPidlMgr::Create(f);
    }

    testsupport::TempDir m_dir;
    CVDCache& m_cache = *CVDCache::GetInstance();
    bool m_hadHive = false;
    std::string m_hive;
};

TEST_F(PidlEnumCloud, TheRootShowsSymbolLinksInPlaceOfTheSystemCatalogs)
{
    // The user's own phone-pictures catalog, as real servers name it: the user prefix and the fixed id.
    MakeFolder(kRootCatalog, "手机图片", std::string(kUserPrefix) + "00019700101000000043");
    ASSERT_EQ(Names(kRootCatalog).count("手机图片"), 1u);
    const std::string docs = MakeFolder(kRootCatalog, "docs");
    const std::vector<std::string> sync = m_disk.MakeFolders(Account(), kRootCatalog, {"同步"}, {}, 7);
    ASSERT_EQ(sync.size(), 1u);
    ASSERT_EQ(PutFiles(kRootCatalog, {"a.txt"}).size(), 1u);

    CIVDPidlEnumEx* e = nullptr;
    ASSERT_EQ(CreateComObjectRaw(&e), S_OK);
    ASSERT_TRUE(e->Init(nullptr, kAll, 1, SHARE_LIST_NONE));
    const std::vector<Item> items = Items(e);
    e->Release();

    std::vector<std::u16string> names;
    for (const Item& item : items)
        names.push_back(item.name);
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(std::vector<std::u16string>(names.begin(), names.begin() + 4),
              (std::vector<std::u16string>{u"收到的分享", u"手机视频", u"手机图片", u"手机文档"}));
    size_t folders = 0;
    for (size_t i = 4; i < items.size(); ++i) {
        EXPECT_NE(items[i].name, u"手机图片") << "the user's own phone-pictures catalog is hidden";
        if (items[i].kind == VDPIDL_CATALOG)
            ++folders;
        else
            EXPECT_EQ(folders, 2u) << "files come after every folder";
        if (items[i].name == u"同步")
            EXPECT_EQ(items[i].flags, 0x80000005u);
        if (items[i].name == u"docs")
            EXPECT_EQ(items[i].id, std::u16string(docs.begin(), docs.end()));
    }
    EXPECT_EQ(folders, 2u);
    EXPECT_EQ(items.back().name, u"a.txt");
    EXPECT_EQ(items.back().kind, VDPIDL_CONTENT);
}

TEST_F(PidlEnumCloud, PagesOfALargeFolder)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    ASSERT_EQ(MakeFolders(big, {"s1", "s2"}).size(), 2u);
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("f", 248, ".txt")).size(), 248u);
    LPITEMIDLIST folder = FolderItem(big);

    // The whole listing first, from the server; then the view's pages, from the cache.
    CIVDPidlEnumEx* whole = nullptr;
    ASSERT_EQ(CreateComObjectRaw(&whole), S_OK);
    ASSERT_TRUE(whole->Init(folder, kAll, 0, SHARE_LIST_NONE));
    EXPECT_EQ(Items(whole).size(), 250u);
    whole->Release();

    struct Page
    {
        int start, end;
        size_t items;
        bool last;
    };
    for (const Page& p : {Page{0, 200, 200, false}, Page{200, 400, 50, true}}) {
        CIVDPidlEnumEx* e = nullptr;
        ASSERT_EQ(CreateComObjectRaw(&e), S_OK);
        bool lastPage = false;
        bool noItems = true;
        ASSERT_TRUE(e->InitEx(folder, kAll, 1, lastPage, noItems, p.start, p.end, SHARE_LIST_NONE));
        const std::vector<Item> items = Items(e);
        EXPECT_EQ(items.size(), p.items) << p.start;
        EXPECT_EQ(lastPage, p.last) << p.start;
        EXPECT_FALSE(noItems);
        if (p.start == 0) {
            EXPECT_EQ(items[0].name, u"s1");
            EXPECT_EQ(items[2].kind, VDPIDL_CONTENT);
        }
        e->Release();
    }
    VDPidlMgr::Delete(folder);
}

TEST_F(PidlEnumCloud, AFolderTheServerDoesNotKnowFailsWithNothingListed)
{
    LPITEMIDLIST folder = FolderItem("10020990101000000001");
    CIVDPidlEnumEx* e = nullptr;
    ASSERT_EQ(CreateComObjectRaw(&e), S_OK);
    EXPECT_FALSE(e->Init(folder, kAll, 0, SHARE_LIST_NONE));
    EXPECT_TRUE(Items(e).empty());
    // The cache holds nothing for it: an empty listing.
    EXPECT_TRUE(e->Init(folder, kAll, 1, SHARE_LIST_NONE));
    EXPECT_TRUE(Items(e).empty());
    e->Release();
    VDPidlMgr::Delete(folder);
}

} // namespace
