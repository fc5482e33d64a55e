// Moves and copies inside the cloud drive against the local cloud: the "NSEDRAGDROP" block of a drag
// or a paste turned into one move or up to two copies, the listings fetched again, the refusals and
// the error texts (a fault rule answers the 200-item code).
#include "vdrive/IVDShellFolder.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDCacheDefs.h"
#include "vdrive/VDDragDropBlock.h"
#include "vdrive/VDDropSeams.h"
#include "vdrive/VDModule.h"
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDSignIn.h"

#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"
#include "sdk/KestrelSdk.h"
#include "support/DiskShaper.h"
#include "support/ShareCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Guards g_messages in Record and Messages. Both variables sit outside the fixture because Record
// is installed as a bare callback and has no fixture to reach.
std::mutex g_lock;
std::vector<std::u16string> g_messages;

// Takes the place of the drop code's message display. Only the text is kept; the caption and the
// error flag are dropped, so the tests can compare texts and their number but nothing else.
void Record(const std::u16string& text, const std::u16string& /*caption*/, bool /*error*/)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_messages.push_back(text);
}

// Owns the item lists a test builds. As a fixture member it is destroyed after TearDown, so a list
// handed out by Keep stays valid for the whole test.
struct Lists
{
    std::vector<LPITEMIDLIST> owned;
    ~Lists()
    {
        for (LPITEMIDLIST list : owned)
            VDPidlMgr::Delete(list);
    }
    // Takes ownership and hands back a read-only view. The caller must not delete the list, or the
    // destructor would delete it a second time.
    LPCITEMIDLIST Keep(LPITEMIDLIST list)
    {
        owned.push_back(list);
        return list;
    }
};

class VdMoveCopyCloud : public servertest::ShareCloud
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ShareCloud::SetUp());
        // Signed in as the drive signs in inside a host: the program's record, its lock held.
        Keep("TANSY_USER_HIVE_DIR", m_hadHive, m_hive);
        // Both variables are saved before setenv overwrites them, since TearDown puts the saved
        // values back.
        Keep("TANSY_SDK_CONFIG_DIR", m_hadConfig, m_config);
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("hive").c_str(), 1);
        setenv("TANSY_SDK_CONFIG_DIR", servertest::ConfigDir().c_str(), 1);
        CVDSignIn::Instance().ResetForTest();
        // The hooks answer without a real program: signedIn is true at every call, and launch
        // reports success while starting nothing.
        CVDSignIn::Hooks hooks;
        hooks.signedIn = [] { return true; };
        hooks.launch = [](const std::string&, const std::vector<std::string>&) { return true; };
        CVDSignIn::Instance().SetHooks(hooks);
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        // The record has to be in the hive before Login runs; the Account check after it shows
        // that the first field came through as the account.
        ASSERT_EQ(key.SetString("RCSLoginInfo", AccountA() + ";" + m_token + ";PC-DRIVE;xmpp@host;https://bosh"),
                  plat::kErrorSuccess);
        ASSERT_EQ(CVDSignIn::Instance().Login(), S_OK);
        ASSERT_EQ(CVDSignIn::Instance().Account(), AccountA());
        // Each setter returns the hook it replaces, and TearDown installs those again.
        m_message = vddrop::SetMessage(&Record);
        m_empty = vddrop::SetEmptyClipboard(&CountEmpty);
        g_messages.clear();
        s_emptied = 0;
        ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&m_folder)));
        // The cloud root as a special item, with no id set. Under hangs the test items below it,
        // and one test also uses it as the drop target.
        VDItemFields root;
        root.kind = VDPIDL_SPECIAL;
        root.specialIndex = VDModule::kTypeCloudRoot;
        root.name = u"Brindle云盘";
        m_root = m_lists.Keep(VDPidlMgr::Create(root));
    }
    // The order matters: the folder is released and the outstanding requests have run out before
    // the caches are destroyed, so that no late answer meets a cache being taken down. The wait is
    // an EXPECT, so a timeout still lets the rest of the clean-up run.
    void TearDown() override
    {
        m_folder->Release();
        EXPECT_TRUE(testsupport::WaitUntil([] { return CVDCache::RequestsOutstanding() == 0; }));
        CVDCache::GetInstance()->Destroy();
        CVDShareFileCache::GetInstance()->Destroy();
        CVDSignIn::Instance().SetHooks({});
        CVDSignIn::Instance().ResetForTest();
        Restore("TANSY_USER_HIVE_DIR", m_hadHive, m_hive);
        Restore("TANSY_SDK_CONFIG_DIR", m_hadConfig, m_config);
        vddrop::SetMessage(m_message);
        vddrop::SetEmptyClipboard(m_empty);
        ShareCloud::TearDown();
    }

    static void CountEmpty() { ++s_emptied; }
    // The flag had tells an unset variable from an empty one: a null from getenv gives had = false
    // with an empty value, and Restore then unsets the name instead of setting it to "".
    static void Keep(const char* name, bool& had, std::string& value)
    {
        const char* v = std::getenv(name);
        had = v != nullptr;
        value = v ? v : "";
    }
    static void Restore(const char* name, bool had, const std::string& value)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

    // Joins a new item to parent, so Under(m_root, VDPIDL_CATALOG, "甲", id) is a two-item list,
    // the root and then the folder. The single item serves only for the join and is deleted;
    // m_lists keeps the joined list, so callers delete nothing.
    LPCITEMIDLIST Under(LPCITEMIDLIST parent, int kind, const std::string& name, const std::string& id)
    {
        VDItemFields f;
        f.kind = kind;
        const std::u16string wideName = plat::TextCodec::Utf8ToUtf16(name);
        const std::u16string wideId = plat::TextCodec::Utf8ToUtf16(id);
        f.name = wideName;
        f.id = wideId;
        LPITEMIDLIST item = VDPidlMgr::Create(f);
        LPITEMIDLIST whole = VDPidlMgr::Concatenate(parent, item);
        VDPidlMgr::Delete(item);
        return m_lists.Keep(whole);
    }

    // Runs one drop of items onto target. The caller sets m_bDragDrop and, for a paste,
    // m_bCutPending first; these tests pass mode 2 for a drag and 10 for a paste.
    HRESULT Drop(const std::vector<LPCITEMIDLIST>& items, LPCITEMIDLIST target, int mode)
    {
        // The vector gets its full size at once, so the next pointers into it are not broken by a
        // reallocation. The last node ends the chain with null.
        std::vector<PidlListNode> nodes(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            nodes[i].pidl = const_cast<LPITEMIDLIST>(items[i]);
            nodes[i].next = i + 1 < items.size() ? &nodes[i + 1] : nullptr;
        }
        HGLOBAL block = vddrag::BuildBlock(nodes.empty() ? nullptr : &nodes[0]);
        const HRESULT hr = m_folder->_DoDrop_NSEDRAGDROP(block, mode, target);
        GlobalFree(block);
        return hr;
    }

    // Asks with SyncLs instead of going through CVDCache, so the checks do not depend on what the
    // drive has cached. The result is a set, so the order of the listing does not matter.
    std::set<std::string> Names(const std::string& folder)
    {
        tagGetDiskRet page;
        EXPECT_EQ(SyncLs(servertest::CDiskShaper::PageParam(AccountA(), folder, 1, 200), page), 0);
        return servertest::CDiskShaper::Names(page);
    }

    std::vector<std::u16string> Messages()
    {
        std::lock_guard<std::mutex> guard(g_lock);
        return g_messages;
    }

    testsupport::TempDir m_dir;
    Lists m_lists;
    CIVDShellFolder* m_folder = nullptr;
    LPCITEMIDLIST m_root = nullptr;
    VDDropMessageFn m_message = nullptr;
    vddrop::VDEmptyClipboardFn m_empty = nullptr;
    // Static because CountEmpty is installed as a plain function without a fixture. SetUp zeroes
    // it, or the count would carry over from the test before.
    static inline int s_emptied = 0;
    bool m_hadHive = false, m_hadConfig = false;
    std::string m_hive, m_config;
};

TEST_F(VdMoveCopyCloud, AFolderDraggedIntoASiblingMovesOnceAndBothFoldersAreListedAgain)
{
    const auto ids = MakeFolders(AccountA(), kRoot, {"甲", "乙"});
    ASSERT_EQ(ids.size(), 2u);
    LPCITEMIDLIST a = Under(m_root, VDPIDL_CATALOG, "甲", ids[0]);
    LPCITEMIDLIST b = Under(m_root, VDPIDL_CATALOG, "乙", ids[1]);
    m_folder->m_bDragDrop = 1;
    EXPECT_EQ(Drop({a}, b, 2), S_OK);
    EXPECT_TRUE(Messages().empty());
    // A move shows in both places: the name is in the target and gone from the root. The root is
    // asked for this one name only, as it may hold other catalogs.
    EXPECT_EQ(Names(ids[1]), std::set<std::string>{"甲"});
    EXPECT_EQ(Names(kRoot).count("甲"), 0u);
    // The new listings may arrive after Drop has returned, so the test waits for both the source
    // folder and the target.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return CVDCache::GetInstance()->IsLoaded(kRoot) && CVDCache::GetInstance()->IsLoaded(ids[1]);
    }));
}

TEST_F(VdMoveCopyCloud, APasteOfFoldersAndFilesCopiesBothAndAPasteIntoTheirOwnFolderIsRefused)
{
    const auto ids = MakeFolders(AccountA(), kRoot, {"源", "目标"});
    ASSERT_EQ(ids.size(), 2u);
    const auto files = MakeFiles(AccountA(), kRoot, {"说明.txt"}, "text");
    ASSERT_EQ(files.size(), 1u);
    LPCITEMIDLIST folder = Under(m_root, VDPIDL_CATALOG, "源", ids[0]);
    LPCITEMIDLIST file = Under(m_root, VDPIDL_CONTENT, "说明.txt", files[0]);
    LPCITEMIDLIST target = Under(m_root, VDPIDL_CATALOG, "目标", ids[1]);
    m_folder->m_bDragDrop = 0;
    // With both flags clear the paste copies; m_bCutPending = 1 in the tests below makes a paste
    // with the same mode move its items.
    m_folder->m_bCutPending = 0;
    EXPECT_EQ(Drop({folder, file}, target, 10), S_OK);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Names(ids[1]), (std::set<std::string>{"源", "说明.txt"}));
    // Still in the root, so the folder was copied and not moved.
    EXPECT_EQ(Names(kRoot).count("源"), 1u);

    // Pasted into the folder they are in.
    EXPECT_EQ(Drop({folder}, m_root, 10), E_FAIL);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], VDModule::LoadString(137));
    // Dragged there: refused without a word.
    m_folder->m_bDragDrop = 1;
    EXPECT_EQ(Drop({folder}, m_root, 2), E_FAIL);
    // The one message is still that of the paste; the refused drag added none.
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(VdMoveCopyCloud, TheTwoHundredItemCodeShowsTheLimitTextOnlyForMoreThanTwoHundredItems)
{
    const std::string target = MakeFolder(AccountA(), kRoot, "目标");
    LPCITEMIDLIST to = Under(m_root, VDPIDL_CATALOG, "目标", target);
    struct Case
    {
        int files;
        std::u16string text;
        int emptied;
    };
    // Both cases get the same result code, so only the item count can choose the text: 201 is the
    // first count above the limit, while 10 gets the general failure text.
    const Case cases[] = {
        {201, u"选取文件超过200个最大限制，请重新再试", 0},
        {10, u"文件复制/移动失败!\n系统异常,请稍后重试", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        g_messages.clear();
        ASSERT_TRUE(m_cloud.Fault({.path = "/devapp/ICatalog", .root = "moveContentCatalog", .action = "result",
                                   .resultCode = 200000400}));
        // The items exist only in the drop block and were never put on the cloud. That is enough
        // here, because the fault rule answers the move request.
        std::vector<LPCITEMIDLIST> items;
        for (int i = 0; i < c.files; ++i)
            items.push_back(Under(m_root, VDPIDL_CONTENT, "f" + std::to_string(i), "c" + std::to_string(i)));
        // A paste of cut items: the failed move keeps the clipboard.
        m_folder->m_bDragDrop = 0;
        m_folder->m_bCutPending = 1;
        // S_OK although the move failed: the failure shows in the message, not in the return
        // value.
        EXPECT_EQ(Drop(items, to, 10), S_OK);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0], c.text);
        // The counter is not reset between the cases, so 0 in the second one also covers the
        // first.
        EXPECT_EQ(s_emptied, c.emptied);
    }
}

} // namespace

namespace {

TEST_F(VdMoveCopyCloud, ACutSyncFolderStaysWhileTheRestMovesAndTheRefusalShowsOnce)
{
    const auto sync = servertest::CDiskShaper(m_cloud).MakeFolders(AccountA(), kRoot, {"同步"}, {}, 7);
    const auto plain = MakeFolders(AccountA(), kRoot, {"普通", "目标"});
    ASSERT_EQ(sync.size(), 1u);
    ASSERT_EQ(plain.size(), 2u);
    // The root's listing is in the cache, as the view that showed it left it.
    tagGetDiskParam param;
    param.MSISDN = AccountA();
    param.catalogID = kRoot;
    tagGetDiskRet listing;
    CVDCache::GetInstance()->GetDisk(param, listing, false, false);
    // Waiting for the outstanding requests as well as the loaded mark keeps this fetch from
    // overlapping those of the drop.
    ASSERT_TRUE(testsupport::WaitUntil([] {
        return CVDCache::GetInstance()->IsLoaded(servertest::kRootCatalog) && CVDCache::RequestsOutstanding() == 0;
    }));
    LPCITEMIDLIST syncItem = Under(m_root, VDPIDL_CATALOG, "同步", sync[0]);
    LPCITEMIDLIST plainItem = Under(m_root, VDPIDL_CATALOG, "普通", plain[0]);
    LPCITEMIDLIST target = Under(m_root, VDPIDL_CATALOG, "目标", plain[1]);
    m_folder->m_bDragDrop = 0;
    m_folder->m_bCutPending = 1;
    // One refused item does not fail the whole drop: the result is S_OK and the refusal shows only
    // as message 138.
    EXPECT_EQ(Drop({syncItem, plainItem}, target, 10), S_OK);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], VDModule::LoadString(138));
    EXPECT_EQ(Names(plain[1]), std::set<std::string>{"普通"});
    EXPECT_EQ(Names(kRoot).count("同步"), 1u);
    // The cut items have moved: the clipboard is emptied.
    EXPECT_EQ(s_emptied, 1);
}

} // namespace
