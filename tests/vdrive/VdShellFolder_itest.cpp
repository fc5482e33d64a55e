// The cloud-drive folder against the local cloud, signed in the way the drive signs in inside a host:
// the program's sign-in record "RCSLoginInfo" in the registry store, its sign-in lock (a stand-in says
// whether it is held) and a recording launcher for the program. Lists the root of the signed-in
// account's disk and the shares other accounts made with it.
//
// The caches run asynchronously as in a host: a first listing answers from memory and fetches; a test
// waits until the cache holds the catalog, then lists again.
#include "vdrive/IVDPidlEnumEx.h"
#include "vdrive/IVDShellFolder.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDShareFileCache.h"
#include "vdrive/VDSignIn.h"

#include "inc/server/src/IShare.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"
#include "support/ShareCloud.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Runs the drive's folder object from sign-in to listing and compares the items with folders and
// shares made in the cloud beforehand. A test writes the record, sets m_lockHeld, lists once to
// sign in and start the fetch, waits for the cache, and reads the items from a second listing. The
// sign-in object and both caches are shared by the whole process, so SetUp resets the sign-in and
// TearDown empties the caches after the last request has ended. Environment variables point the
// registry store and the SDK configuration at the test's own folders.
constexpr char kRootId[] = "00019700101000000001";
constexpr char kAccountC[] = "13900000003";
// Not a real window and never to be used as one; only its being non-null counts. While nobody is
// signed in, it makes EnumObjects start the program and answer E_ACCESSDENIED instead of a plain
// E_FAIL.
HWND const kOwner = reinterpret_cast<HWND>(1);

struct Item
{
    int kind;
    int special;
    std::u16string name;
    std::u16string column;
    int limited;
};

class VdShellFolderCloud : public servertest::ShareCloud
{
protected:
    void SetUp() override
    {
        // An ASSERT that fails inside the base's SetUp only leaves that function. The wrapper
        // makes this one stop as well.
        ASSERT_NO_FATAL_FAILURE(ShareCloud::SetUp());
        // The old values must be saved before setenv replaces them, or TearDown would restore the
        // test's own.
        Keep("TANSY_USER_HIVE_DIR", m_hadHive, m_hive);
        Keep("TANSY_SDK_CONFIG_DIR", m_hadConfig, m_config);
        setenv("TANSY_USER_HIVE_DIR", m_dir.File("hive").c_str(), 1);
        setenv("TANSY_SDK_CONFIG_DIR", servertest::ConfigDir().c_str(), 1);
        // The instance outlives a test, so a sign-in left by an earlier one would be taken for
        // this one's.
        CVDSignIn::Instance().ResetForTest();
        CVDSignIn::Hooks hooks;
        // Both hooks capture this fixture, so TearDown has to replace them before it is destroyed.
        hooks.signedIn = [this] { return m_lockHeld.load(); };
        hooks.launch = [this](const std::string& program, const std::vector<std::string>&) {
            std::lock_guard<std::mutex> guard(m_launchLock);
            m_launched.push_back(program);
            // Reports a successful start although nothing is run; the test looks at the recorded
            // path instead.
            return true;
        };
        CVDSignIn::Instance().SetHooks(hooks);
    }

    void TearDown() override
    {
        // Requests still under way may use the caches, the cloud and the hooks, so all of these
        // are taken down only after both counts reach zero.
        EXPECT_TRUE(testsupport::WaitUntil([] {
            return CVDCache::RequestsOutstanding() == 0 && CVDShareFileCache::RequestsOutstanding() == 0;
        }));
        CVDCache::GetInstance()->Destroy();
        CVDShareFileCache::GetInstance()->Destroy();
        CVDSignIn::Instance().SetHooks({});
        CVDSignIn::Instance().ResetForTest();
        Restore("TANSY_USER_HIVE_DIR", m_hadHive, m_hive);
        Restore("TANSY_SDK_CONFIG_DIR", m_hadConfig, m_config);
        ShareCloud::TearDown();
    }

    // The flag tells an unset variable from one set to an empty text, which the value alone
    // cannot. The text is copied because a later setenv may invalidate the pointer from getenv.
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

    // The record as the program writes it.
    static void WriteRecord(const std::string& account, const std::string& token)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        // Five fields separated by semicolons: account, token, device and two addresses. An ASSERT
        // here leaves only this helper, and the calling test goes on.
        ASSERT_EQ(key.SetString("RCSLoginInfo", account + ";" + token + ";PC-DRIVE;xmpp@host;https://bosh"),
                  plat::kErrorSuccess);
    }

    // Returns a copy taken under the lock, so the caller can look through it while another start
    // is being recorded.
    std::vector<std::string> Launched()
    {
        std::lock_guard<std::mutex> guard(m_launchLock);
        return m_launched;
    }

    // The owner defaults to null, which is enough once the sign-in lock is held. A failed call
    // yields an empty result besides the reported failure. An empty or short result can also mean
    // that the fetch has only just begun, so tests wait and list again.
    static std::vector<Item> List(CIVDShellFolder* folder, HWND owner = nullptr)
    {
        IEnumIDList* e = nullptr;
        std::vector<Item> out;
        EXPECT_EQ(folder->EnumObjects(owner, 0x60, &e), S_OK);
        if (!e)
            return out;
        PITEMID_CHILD item = nullptr;
        while (e->Next(1, &item, nullptr) == S_OK) {
            char16_t column[260];
            VDPidlMgr::GetColumnText(item, 1, column, 260);
            out.push_back({VDPidlMgr::GetItemType(item), VDPidlMgr::GetSpecialIndex(item), VDPidlMgr::NameOf(item),
                           column, VDPidlMgr::GetLimited(item)});
            VDPidlMgr::Delete(item);
        }
        e->Release();
        return out;
    }

    // The caller must release the folder. Without a list it stands for the drive's root.
    static CIVDShellFolder* NewFolder(LPCITEMIDLIST list = nullptr)
    {
        CIVDShellFolder* folder = nullptr;
        EXPECT_TRUE(SUCCEEDED(CreateComObjectRaw(&folder)));
        if (folder && list)
            folder->SetFolderList(list);
        return folder;
    }

    testsupport::TempDir m_dir;
    // Atomic because the hook may be asked from a thread other than the test's.
    std::atomic<bool> m_lockHeld{false};
    std::mutex m_launchLock;
    std::vector<std::string> m_launched;

private:
    bool m_hadHive = false, m_hadConfig = false;
    std::string m_hive, m_config;
};

TEST_F(VdShellFolderCloud, SignedInTheRootListsTheSymbolLinksAndTheCloudsFolders)
{
    MakeFolders(AccountA(), kRoot, {"docs", "music"});
    WriteRecord(AccountA(), m_token);
    CIVDShellFolder* root = NewFolder();

    // Nobody signed in: no listing without an owner; with one, the program is started and the call refused.
    IEnumIDList* e = nullptr;
    // Each refusal shows in the launcher too: the call without an owner starts nothing, and the
    // call with one accounts for the single start checked below.
    EXPECT_EQ(root->EnumObjects(nullptr, 0x60, &e), E_FAIL);
    EXPECT_TRUE(Launched().empty());
    EXPECT_EQ(root->EnumObjects(kOwner, 0x60, &e), E_ACCESSDENIED);
    EXPECT_EQ(e, nullptr);
    ASSERT_EQ(Launched().size(), 1u);
    // Only the file name is compared, since the folder in front of it depends on the installation.
    EXPECT_EQ(Launched()[0].substr(Launched()[0].rfind('/') + 1), "Nimbra");
    EXPECT_FALSE(root->IsSignedIn());

    // The record has been in place all along; holding the lock is what turns it into a valid
    // sign-in.
    m_lockHeld = true;
    List(root); // signs in; the first listing of the root is fetched
    EXPECT_TRUE(root->IsSignedIn());
    EXPECT_EQ(CVDSignIn::Instance().Account(), AccountA());
    ASSERT_TRUE(testsupport::WaitUntil([] { return CVDCache::GetInstance()->IsLoaded(kRootId); }));
    const std::vector<Item> items = List(root);
    // Four special items and the two new folders make six. More are accepted, because the
    // account's disk may hold other folders.
    ASSERT_GE(items.size(), 6u);
    // The special items must come first and in exactly this order; cloud folders start at index 4.
    const int specials[] = {11, 10, 6, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(items[i].kind, VDPIDL_SPECIAL);
        EXPECT_EQ(items[i].special, specials[i]);
    }
    std::vector<std::u16string> folders;
    for (size_t i = 4; i < items.size(); ++i) {
        EXPECT_EQ(items[i].kind, VDPIDL_CATALOG);
        folders.push_back(items[i].name);
    }
    // Looked up by name, so the order of the cloud's folders does not matter.
    EXPECT_NE(std::find(folders.begin(), folders.end(), u"docs"), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), u"music"), folders.end());
    root->Release();
}

TEST_F(VdShellFolderCloud, ASecondSignInChangesNothingAndANewTokenReachesOnlyTheSdk)
{
    m_lockHeld = true;
    WriteRecord(AccountA(), m_token);
    CIVDShellFolder* folder = NewFolder();
    // Later checks compare against these starting counts, so sign-ins counted earlier in the
    // process do no harm.
    const int setups = CVDSignIn::Instance().CacheSetups();
    const int tokens = CVDSignIn::Instance().TokenUpdates();
    ASSERT_EQ(folder->_Login(), S_OK);
    EXPECT_EQ(CVDSignIn::Instance().CacheSetups(), setups + 1);
    EXPECT_EQ(CVDSignIn::Instance().TokenUpdates(), tokens + 1);

    // Reading the unchanged record again succeeds but must raise neither count.
    EXPECT_TRUE(folder->_InitLoginInfoFromRegistry());
    EXPECT_EQ(CVDSignIn::Instance().CacheSetups(), setups + 1) << "same account and token: the caches stay";
    EXPECT_EQ(CVDSignIn::Instance().TokenUpdates(), tokens + 1);

    const std::string renewed = m_cloud.IssueToken();
    servertest::RememberSecret(renewed);
    // Same account, new token: only the token count goes up, so listings already cached survive a
    // renewal.
    WriteRecord(AccountA(), renewed);
    EXPECT_TRUE(folder->_InitLoginInfoFromRegistry());
    EXPECT_EQ(CVDSignIn::Instance().CacheSetups(), setups + 1) << "a new token keeps the caches";
    EXPECT_EQ(CVDSignIn::Instance().TokenUpdates(), tokens + 2) << "and reaches the SDK";
    EXPECT_EQ(CVDSignIn::Instance().Token(), renewed);

    // A record that names no plain account, or too few fields, signs nobody in.
    // Nor does one longer than the record's 2048 bytes.
    const std::string tooLong = AccountA() + ";" + std::string(1100, 't') + ";d";
    // Each record fails for one reason. The first has three fields but an account that is not a
    // plain name, the second has only two fields, and the third has valid fields but is too long:
    // 1100 characters at two bytes each are already 2200 bytes.
    for (const std::string& bad : {std::string("../x;t;d"), std::string("13900000001;t"), tooLong}) {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("RCSLoginInfo", bad), plat::kErrorSuccess);
        EXPECT_FALSE(folder->_InitLoginInfoFromRegistry()) << bad.substr(0, 20);
        // A refused record leaves the earlier sign-in untouched instead of signing the account
        // out.
        EXPECT_EQ(CVDSignIn::Instance().Account(), AccountA()) << bad.substr(0, 20);
        EXPECT_EQ(CVDSignIn::Instance().Token(), renewed) << bad.substr(0, 20);
    }
    folder->Release();
}

TEST_F(VdShellFolderCloud, SharesFromTwoAccountsAreLimitedItemsWithTheirSharers)
{
    const std::string tokenC = OtherAccount(kAccountC);
    ASSERT_FALSE(tokenC.empty());
    const std::string folderId = MakeFolder(AccountA(), kRoot, "shared-by-a");
    const std::vector<std::string> fileIds = MakeFiles(kAccountB, kRoot, {"from-b.txt"}, "data");
    ASSERT_EQ(fileIds.size(), 1u);
    // Invites C to one resource. The resource type is "2" for the folder and "1" for the file, and
    // the role "2" is what makes both items limited in C's listing. The sharer has to be signed in
    // at the time, so each call follows its own sign-in.
    auto share = [&](const std::string& sharer, const std::string& id, const char* type) {
        tagInviteShareReq req;
        req.sharer = sharer;
        req.shareeInfoList = {{kAccountC, "2", "", "", "1"}}; // C may only read
        req.sharingRscList = {{id, type, ""}};
        req.ntfType = "0";
        tagInviteShareRet ret;
        EXPECT_EQ(CIShare::inviteShare(req, ret, nullptr, nullptr), 0);
    };
    SignInA();
    share(AccountA(), folderId, "2");
    SignInB();
    share(kAccountB, fileIds[0], "1");

    // From here the drive acts as C, through the record and the lock, while the shares were made
    // as A and B.
    m_lockHeld = true;
    WriteRecord(kAccountC, tokenC);
    VDItemFields f;
    f.kind = VDPIDL_SPECIAL;
    f.specialIndex = 11;
    f.name = u"收到的分享";
    LPITEMIDLIST sharesList = VDPidlMgr::Create(f);
    CIVDShellFolder* shares = NewFolder(sharesList);
    // The folder remains usable after the list it was given is deleted.
    VDPidlMgr::Delete(sharesList);
    List(shares, kOwner); // signs in as C and fetches the share list
    // Waiting for the loaded list alone is not enough: other requests may still be running, and
    // the second listing should see their results.
    ASSERT_TRUE(testsupport::WaitUntil([] {
        return CVDShareFileCache::GetInstance()->IsLoaded(kReceivedSharesCatalogId) &&
               CVDShareFileCache::RequestsOutstanding() == 0;
    }));
    std::vector<Item> items = List(shares, kOwner);
    ASSERT_EQ(items.size(), 2u);
    // Newest first: B's file share, then A's folder share.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.kind < b.kind; });
    EXPECT_EQ(items[0].kind, VDPIDL_CATALOG);
    EXPECT_EQ(items[0].name, u"shared-by-a");
    EXPECT_EQ(items[0].column, plat::TextCodec::Utf8ToUtf16(AccountA()));
    EXPECT_EQ(items[0].limited, 1);
    EXPECT_EQ(items[1].kind, VDPIDL_CONTENT);
    EXPECT_EQ(items[1].name, u"from-b.txt");
    EXPECT_EQ(items[1].column, plat::TextCodec::Utf8ToUtf16(kAccountB));
    EXPECT_EQ(items[1].limited, 1);
    // For the folder it is only checked that some path was recorded; the file's path is known
    // exactly, as the root id followed by its own id.
    EXPECT_FALSE(CIVDPidlEnumEx::GetAllPaths(folderId).empty());
    EXPECT_EQ(CIVDPidlEnumEx::GetAllPaths(fileIds[0]), std::string(kRootId) + "/" + fileIds[0]);
    shares->Release();
}

} // namespace
