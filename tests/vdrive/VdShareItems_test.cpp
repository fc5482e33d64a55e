// The received-share items of the enumerator over a stand-in for the received-share cache
// (CFakeShares: one share list and one folder listing, or a result code): the top level's items with
// their sharers and limited flags, the paths they leave in the id-to-path map, the children of a
// shared folder, and the notices of failed listings.
#include "vdrive/CloudPathMap.h"
#include "vdrive/IVDPidlEnumEx.h"
#include "vdrive/VDNotice.h"

#include "inc/server/src/ICatalog.h"
#include "inc/server/src/ShareRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kRoot[] = "00019700101000000001";

// The answer is filled in even when result is a failure. A test of a failed listing can therefore
// leave shares in place and show that the enumerator goes by the code and not by the data.
class CFakeShares final : public IVDShareListingSource
{
public:
    tagGetShareListRsp shares;
    tagGetDiskRet children;
    // One code serves all six calls, so a test sets it again before each listing that should end
    // differently.
    int result = 0;
    std::vector<std::string> calls;
    // Holds only the newest folder request. The two calls that fetch the share list leave it
    // alone.
    tagGetDiskParam lastParam;

    int GetDiskEx(const std::string&, const tagGetShareListReq&, tagGetShareListRsp& rsp) override
    {
        calls.push_back("GetDiskEx");
        rsp = shares;
        return result;
    }
    // The two numbers are ignored, so the full share list comes back whatever page is asked for.
    // Whether that was the last page is left to the enumerator to judge.
    int GetDiskFromCacheEx(const std::string&, int64_t, int64_t, tagGetShareListRsp& rsp) override
    {
        calls.push_back("GetDiskFromCacheEx");
        rsp = shares;
        return result;
    }
    int GetSubCatalogList(const tagGetDiskParam& p, tagGetDiskRet& r) override { return Sub("GetSubCatalogList", p, r); }
    int GetSubCatalogListEx(const tagGetDiskParam& p, tagGetDiskRet& r) override
    {
        return Sub("GetSubCatalogListEx", p, r);
    }
    int GetSubCatalogFromCache(const tagGetDiskParam& p, tagGetDiskRet& r) override
    {
        return Sub("GetSubCatalogFromCache", p, r);
    }
    int GetSubCatalogFromCacheEx(const tagGetDiskParam& p, tagGetDiskRet& r) override
    {
        return Sub("GetSubCatalogFromCacheEx", p, r);
    }

private:
    // Common body of the four folder listings. The recorded name is the only thing that tells them
    // apart, since they share children and result.
    int Sub(const char* call, const tagGetDiskParam& p, tagGetDiskRet& r)
    {
        calls.push_back(call);
        lastParam = p;
        r = children;
        return result;
    }
};

// Global because the handler is a plain function with no object to write into. SetUp empties it,
// and loops that check several failures must empty it again for each case.
std::vector<int> g_notices;
void RecordNotice(int text, int /*caption*/)
{
    g_notices.push_back(text);
}

// Values copied out of an item list, so they stay valid after Items has deleted the list itself.
struct Item
{
    int kind;
    std::u16string name;
    std::u16string column;
    int limited;
};

class VdShareItems : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The enumerator is given a bare pointer to a member of this fixture, so TearDown has to
        // withdraw it before the fixture is destroyed.
        CIVDPidlEnumEx::SetShareListingSource(&m_fake);
        // Returns the handler it replaces, which TearDown puts back.
        m_previous = VDSetNoticeHandler(&RecordNotice);
        g_notices.clear();
    }
    void TearDown() override
    {
        CIVDPidlEnumEx::SetShareListingSource(nullptr);
        VDSetNoticeHandler(m_previous);
        // The fixture owns this list; a test must not delete what SharesFolder returns.
        VDPidlMgr::Delete(m_sharesFolder);
    }

    // The two share types act separately. With shareType 5 the item is limited; with
    // catalogShareType 5 its sharer is hidden. F1 (catalog 1, share 5) comes out limited with
    // sharer A, while F3 (5 and 5) comes out limited with an empty column. An empty path makes the
    // enumerator build one from the root id.
    static tagDetailShareRspInfo FolderShare(const std::string& id, const std::string& name, const std::string& sharer,
                                             const std::string& catalogShareType, const std::string& shareType,
                                             const std::string& path = {})
    {
        tagDetailShareRspInfo s;
        s.shareInfo.sharer = sharer;
        s.shareInfo.shareType = shareType;
        s.catalogInfo.catalogID = id;
        s.catalogInfo.catalogName = name;
        s.catalogInfo.shareType = catalogShareType;
        s.catalogInfo.path = path;
        return s;
    }
    // Each role becomes one sharee in the given order, and the order matters because the first one
    // decides the limited flag. No roles leaves the sharee list empty, which also gives a limited
    // item.
    static tagDetailShareRspInfo FileShare(const std::string& id, const std::string& name, const std::string& sharer,
                                           std::vector<std::string> roles)
    {
        tagDetailShareRspInfo s;
        s.shareInfo.sharer = sharer;
        for (const std::string& role : roles)
            s.shareInfo.shareeInfoList.push_back({"13900000002", role, "", "", ""});
        s.contentInfo.contentID = id;
        s.contentInfo.contentName = name;
        s.contentInfo.contentSize = "12";
        return s;
    }

    // The received-shares folder as the view lists it: [cloud root][received shares].
    LPITEMIDLIST SharesFolder()
    {
        // Built on first use and kept, so every listing in a test starts from the same list.
        if (!m_sharesFolder) {
            VDItemFields root, shares;
            root.kind = shares.kind = VDPIDL_SPECIAL;
            root.specialIndex = 4;
            shares.specialIndex = 11;
            root.name = u"root";
            shares.name = u"shares";
            LPITEMIDLIST a = VDPidlMgr::Create(root), b = VDPidlMgr::Create(shares);
            m_sharesFolder = VDPidlMgr::Concatenate(a, b);
            // The joined list does not depend on its parts, so both are deleted at once.
            VDPidlMgr::Delete(a);
            VDPidlMgr::Delete(b);
        }
        return m_sharesFolder;
    }

    // Drains the enumerator but does not release it; that stays with the caller. A second call on
    // the same enumerator would go on from its end.
    static std::vector<Item> Items(CIVDPidlEnumEx* e)
    {
        std::vector<Item> out;
        PITEMID_CHILD item = nullptr;
        // One item is asked for at a time, so the result code alone says whether one was delivered
        // and no count is needed. Each delivered item belongs to this loop, which deletes it after
        // copying.
        while (e->Next(1, &item, nullptr) == S_OK) {
            char16_t column[260];
            VDPidlMgr::GetColumnText(item, 1, column, 260);
            out.push_back({VDPidlMgr::GetItemType(item), VDPidlMgr::NameOf(item), column, VDPidlMgr::GetLimited(item)});
            VDPidlMgr::Delete(item);
        }
        return out;
    }

    // Lists the top level in one piece. The flags are the shell's: 0x20 asks for folders and 0x40
    // for other items, so the default 0x60 asks for both. With fromCache 0 the request goes to
    // GetDiskEx.
    std::vector<Item> ListTop(DWORD flags = 0x60, int fromCache = 0)
    {
        CIVDPidlEnumEx* e = nullptr;
        EXPECT_TRUE(SUCCEEDED(CreateComObjectRaw(&e)));
        EXPECT_TRUE(e->Init(SharesFolder(), flags, fromCache, SHARE_LIST_ROOT));
        std::vector<Item> items = Items(e);
        e->Release();
        return items;
    }

    // A shared folder inside the received shares, with the given limited byte.
    LPITEMIDLIST SharedFolder(uint8_t limited)
    {
        // The finished list has three parts: cloud root, received shares, then this folder with
        // the id S1. The caller deletes it.
        VDItemFields f;
        f.kind = VDPIDL_CATALOG;
        f.name = u"shared";
        f.id = u"S1";
        f.limited = limited;
        LPITEMIDLIST item = VDPidlMgr::Create(f);
        LPITEMIDLIST list = VDPidlMgr::Concatenate(SharesFolder(), item);
        VDPidlMgr::Delete(item);
        return list;
    }

    CFakeShares m_fake;
    VDNoticeHandler m_previous = nullptr;
    LPITEMIDLIST m_sharesFolder = nullptr;
};

TEST_F(VdShareItems, AFolderShareAndAFileShareGiveTwoLimitedItemsWithTheirSharers)
{
    // The flags come from different fields: the folder is limited by its share type 5, the file by
    // its only sharee's role 2. Neither names a path, so the map gets the root id, a slash and the
    // item's own id.
    m_fake.shares.detailShareRspInfoList = {FolderShare("F1", "photos", "A", "1", "5"),
                                            FileShare("C1", "plan.txt", "B", {"2"})};
    const std::vector<Item> items = ListTop();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind, VDPIDL_CATALOG);
    EXPECT_EQ(items[0].name, u"photos");
    EXPECT_EQ(items[0].column, u"A");
    EXPECT_EQ(items[0].limited, 1);
    EXPECT_EQ(items[1].kind, VDPIDL_CONTENT);
    EXPECT_EQ(items[1].column, u"B");
    EXPECT_EQ(items[1].limited, 1);
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("F1"), std::string(kRoot) + "/F1");
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("C1"), std::string(kRoot) + "/C1");
    // One fetch supplies both folders and files; asking for both kinds must not cause a second
    // request.
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"GetDiskEx"});
}

TEST_F(VdShareItems, SharersLimitedFlagsAndPathsRowByRow)
{
    m_fake.shares.detailShareRspInfoList = {
        FolderShare("F2", "a", "A", "1", "1", "P/F2"),   // writable, its own path
        FolderShare("F3", "b", "A", "5", "5"),           // read-only: no sharer shown
        FolderShare("F4", "", "A", "1", "1"),            // no name: no item, no path
        FileShare("C2", "w.txt", "B", {"1", "2"}),       // the first sharee's role decides
        FileShare("C3", "n.txt", "B", {}),               // no sharee: changes refused
    };
    const std::vector<Item> items = ListTop();
    // Five shares give four items because the nameless F4 is dropped, so items[2] is C2 and
    // items[3] is C3.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].limited, 0);
    EXPECT_EQ(items[0].column, u"A");
    EXPECT_EQ(items[1].limited, 1);
    EXPECT_EQ(items[1].column, u"") << "a share of type 5 shows no sharer";
    // C2 has the roles 1 and 2. The first makes it writable; going by the second would have made
    // it limited, as C1 is.
    EXPECT_EQ(items[2].limited, 0);
    EXPECT_EQ(items[3].name, u"n.txt");
    EXPECT_EQ(items[3].limited, 1);
    // A path that comes with the share is recorded as it is, without the root id in front.
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("F2"), "P/F2");
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("F4"), "");

    m_fake.shares.detailShareRspInfoList = {FolderShare("F5", "c", "A", "1", "1"), FileShare("C5", "x", "B", {"1"})};
    // Without 0x20 the folder share F5 is passed over before its path is recorded, while C5 in the
    // same answer is still listed.
    const std::vector<Item> files = ListTop(0x40);
    ASSERT_EQ(files.size(), 1u) << "files only";
    EXPECT_EQ(files[0].kind, VDPIDL_CONTENT);
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("F5"), "") << "a skipped folder share records no path";
}

TEST_F(VdShareItems, FailedListingsShowTheRightNoticeAndListNothing)
{
    // A share is present on purpose, so an empty listing can only come from the result code.
    m_fake.shares.detailShareRspInfoList = {FileShare("C6", "x", "B", {"1"})};
    struct
    {
        int result;
        // 0x80000006 does not fit a signed int, hence the cast; it becomes -2147483642. This code
        // stays silent, while -10 shows notice 154.
        std::vector<int> notices;
    } const cases[] = {{-10, {154}}, {static_cast<int>(0x80000006u), {}}};
    for (const auto& c : cases) {
        g_notices.clear();
        m_fake.result = c.result;
        // ListTop also expects Init to succeed, so a failed fetch still yields an enumerator, only
        // an empty one.
        EXPECT_TRUE(ListTop().empty()) << c.result;
        EXPECT_EQ(g_notices, c.notices) << c.result;
    }
    // Inside a share every failure is told: the network's, or that the folder could not be listed.
    LPITEMIDLIST folder = SharedFolder(0);
    // -10 gives the same notice as at the top level, and 5 gives 256.
    for (const auto& [result, notice] : {std::pair{-10, 154}, std::pair{5, 256}}) {
        g_notices.clear();
        m_fake.result = result;
        CIVDPidlEnumEx* e = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&e)));
        EXPECT_TRUE(e->Init(folder, 0x60, 0, SHARE_LIST_INSIDE)) << "the enumerator is still handed out";
        EXPECT_TRUE(Items(e).empty());
        EXPECT_EQ(g_notices, std::vector<int>{notice});
        e->Release();
    }
    VDPidlMgr::Delete(folder);
}

TEST_F(VdShareItems, ChildrenOfAReadOnlyShareAreLimitedInWholeAndPagedListings)
{
    tagCatalogInfo sub;
    sub.catalogID = "S2";
    sub.catalogName = "inner";
    sub.path = "X/S1/S2";
    tagContentInfo file;
    file.contentID = "K1";
    file.contentName = "k.txt";
    // The file carries no path of its own, only its parent's id. Its path is put together from the
    // parent's recorded path: X/S1 plus K1 gives X/S1/K1.
    file.parentCatalogId = "S1";
    m_fake.children.catalogList = {sub};
    m_fake.children.contentList = {file};
    // Must be recorded before the listing, because the request for S1 takes its path from the map.
    // The check on lastParam.path depends on it.
    CIVDPidlEnumEx::AddAllPaths("S1", "X/S1");
    // Neither child says anything about being limited, so the flag seen on both can only have been
    // taken over from the folder's own limited byte.
    for (uint8_t limited : {0, 1}) {
        LPITEMIDLIST folder = SharedFolder(limited);
        CIVDPidlEnumEx* whole = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&whole)));
        ASSERT_TRUE(whole->Init(folder, 0x60, 0, SHARE_LIST_INSIDE));
        for (const Item& item : Items(whole))
            EXPECT_EQ(item.limited, limited) << "whole listing, " << int(limited);
        whole->Release();
        EXPECT_EQ(m_fake.lastParam.catalogID, "S1");
        EXPECT_EQ(m_fake.lastParam.path, "X/S1");

        CIVDPidlEnumEx* page = nullptr;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&page)));
        // Both start at the opposite of the expected value, so the checks fail if InitEx leaves
        // either one unwritten.
        bool lastPage = false, noItems = true;
        ASSERT_TRUE(page->InitEx(folder, 0x60, 0, lastPage, noItems, 0, 200, SHARE_LIST_INSIDE));
        EXPECT_TRUE(lastPage);
        EXPECT_FALSE(noItems);
        const std::vector<Item> items = Items(page);
        ASSERT_EQ(items.size(), 2u);
        for (const Item& item : items)
            EXPECT_EQ(item.limited, limited) << "paged listing, " << int(limited);
        page->Release();
        // The page bounds travel as decimal text in the request, although InitEx takes them as
        // numbers.
        EXPECT_EQ(m_fake.lastParam.startNumber, "0");
        EXPECT_EQ(m_fake.lastParam.endNumber, "200");
        VDPidlMgr::Delete(folder);
    }
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("S2"), "X/S1/S2");
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths("K1"), "X/S1/K1") << "the paged listing records a file's path";
}

TEST_F(VdShareItems, APagedTopLevelWithFewerSharesThanAskedIsTheLastPage)
{
    m_fake.shares.detailShareRspInfoList = {FileShare("C7", "x", "B", {"1"})};
    CIVDPidlEnumEx* e = nullptr;
    ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&e)));
    bool lastPage = false, noItems = true;
    // With fromCache 1 the page is served by GetDiskFromCacheEx instead of GetDiskEx. One share
    // against a page of 200 means nothing can follow, so lastPage turns true, and noItems turns
    // false because there is one item.
    ASSERT_TRUE(e->InitEx(SharesFolder(), 0x60, 1, lastPage, noItems, 0, 200, SHARE_LIST_ROOT));
    EXPECT_TRUE(lastPage);
    EXPECT_FALSE(noItems);
    EXPECT_EQ(Items(e).size(), 1u);
    EXPECT_EQ(m_fake.calls, std::vector<std::string>{"GetDiskFromCacheEx"});
    e->Release();
}

} // namespace
