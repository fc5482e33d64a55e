// The local sync disk's folder, enumerator, icon extractor, drop target and quick link, called as the
// host calls them, in process. The sync folders are the program's values under HKCU
// "Software\Quorlane\Tansy\SyncDir" in the test's own hive, pointing at folders of a temporary folder.
#include "vdrive/CloudSyncDirQuickLink_.h"
#include "vdrive/IVDDropTarget2.h"
#include "vdrive/IVDExtractIcon2.h"
#include "vdrive/IVDPidlEnumEx2.h"
#include "vdrive/IVDShellFolder2.h"

#include "VdFixture.h"
#include "platform/com/ComPtr.h"
#include "platform/com/TaskMem.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ShellIcon.h"
#include "platform/shell/StrRet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A value name is this 12-digit id followed directly by a 20-digit catalog id, 32 digits in all.
// The root uses the id part to tell whose folder a value is.
constexpr char kUserId[] = "400000000012";
// The three catalog ids differ in their last digit only, so for one user the value names sort A,
// B, C.
constexpr char kCatalogA[] = "10020261217000000001";
constexpr char kCatalogB[] = "10020261217000000002";
constexpr char kCatalogC[] = "10020261217000000003";

// Items made by VDPidlMgr2::Create have to go back through VDPidlMgr2::Delete, so the default
// deleter of unique_ptr would not do.
struct PidlFree
{
    void operator()(ITEMIDLIST* p) const { VDPidlMgr2::Delete(p); }
};
using Pidl = std::unique_ptr<ITEMIDLIST, PidlFree>;

std::u16string U16(const std::string& text)
{
    return plat::TextCodec::Utf8ToUtf16(text);
}

// AddSyncDir and SetUserId write the registry values the program would have left, and RootPaths
// reads the outcome back through a folder object from Root. The set-up must come before the
// enumeration it is meant to affect.
class VdSyncDisk : public vdtest::HiveFixture
{
protected:
    // A sync folder on disk and its value, named as the program names it.
    std::string AddSyncDir(const std::string& valueName, const std::string& folder, bool onDisk = true)
    {
        const std::string path = m_dir.File(folder);
        // With onDisk false the value is still written but its folder is not made, which gives the
        // case of a sync folder deleted behind the program's back.
        if (onDisk)
            EXPECT_TRUE(plat::Folders::MakeDirs(path));
        plat::RegKey key;
        // Create has to succeed on an existing key too, since tests call this helper several times
        // in a row.
        EXPECT_EQ(key.Create(plat::RegHive::CurrentUser, "Software\\Quorlane\\Tansy\\SyncDir"),
                  plat::kErrorSuccess);
        EXPECT_EQ(key.SetString(valueName, path), plat::kErrorSuccess);
        return path;
    }
    // This makes the parent key only. The SyncDir key below it stays absent until AddSyncDir or a
    // test creates it, and the missing-key test depends on that.
    static void SetUserId(const std::string& id)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("User_ID", id), plat::kErrorSuccess);
    }

    // The root's items as the host lists them, as full paths.
    static std::vector<std::string> RootPaths(IShellFolder* root)
    {
        CComPtr<IEnumIDList> items;
        EXPECT_EQ(root->EnumObjects(nullptr, SHCONTF_FOLDERS, &items), S_OK);
        std::vector<std::string> paths;
        PITEMID_CHILD child = nullptr;
        ULONG fetched = 0;
        // The caller owns what Next hands out, so the path is copied into a string before the item
        // is deleted. The test on items keeps a failed EnumObjects from ending in a null call.
        while (items && items->Next(1, &child, &fetched) == S_OK) {
            paths.push_back(plat::TextCodec::Utf16ToUtf8(VDPidlMgr2::FullNameOf(child)));
            EXPECT_EQ(VDPidlMgr2::GetItemType(child), VDSYNCDIR_FOLDER);
            VDPidlMgr2::Delete(child);
        }
        return paths;
    }

    // CreateComObjectRaw returns a pointer that already carries one reference. Attach takes that
    // reference over without adding another, so the object goes away with the last CComPtr.
    static CComPtr<CIVDShellFolder2> Root()
    {
        CIVDShellFolder2* folder = nullptr;
        EXPECT_EQ(CreateComObjectRaw(&folder), S_OK);
        CComPtr<CIVDShellFolder2> kept;
        kept.Attach(folder);
        return kept;
    }
};

TEST_F(VdSyncDisk, TheRootListsTheUsersExistingFoldersByValueName)
{
    SetUserId(kUserId);
    // B is added before A, so the expected order {a, b} can come from the value names but not from
    // the order of creation.
    const std::string b = AddSyncDir(std::string(kUserId) + kCatalogB, "b-first-on-disk");
    const std::string a = AddSyncDir(std::string(kUserId) + kCatalogA, "a-second");
    AddSyncDir(std::string(kUserId) + kCatalogC, "deleted", false);
    // Another account whose id begins with this one's, a name that holds the id later, a name that is
    // only a shorter part of the id, and the bare id.
    AddSyncDir(std::string(kUserId) + "9" + kCatalogA, "longer-user");
    AddSyncDir(std::string("7") + kUserId + kCatalogA, "id-later");
    AddSyncDir(std::string(kUserId).substr(0, 6), "shorter");
    AddSyncDir(kUserId, "bare-id");
    // The four foreign names point at folders that do exist, so nothing but the name can keep them
    // out. The longer user's value is 33 digits and starts with the whole id, so a bare prefix
    // test would let it through. Catalog C has the right name but no folder on disk.
    EXPECT_EQ(RootPaths(Root().Get()), (std::vector<std::string>{a, b}));
}

TEST_F(VdSyncDisk, WithoutAUserIdEveryExistingFolderIsListed)
{
    const std::string a = AddSyncDir(std::string(kUserId) + kCatalogA, "mine");
    const std::string b = AddSyncDir(std::string("500000000077") + kCatalogB, "theirs");
    AddSyncDir(std::string(kUserId) + kCatalogC, "deleted", false);
    // No User_ID was written, so the filter by user falls away while the check for an existing
    // folder stays. The names begin with 4 and 5, which puts "mine" first.
    EXPECT_EQ(RootPaths(Root().Get()), (std::vector<std::string>{a, b}));
}

TEST_F(VdSyncDisk, AMissingKeyGivesNoMapAndNoItems)
{
    SetUserId(kUserId);
    CCloudSyncDirQuickLink_ dirs;
    EXPECT_EQ(dirs.GetSycnDirs(U16(kUserId)), nullptr);
    // RootPaths also checks that EnumObjects answers S_OK, so a missing key means an empty list
    // for the host and not an error.
    EXPECT_TRUE(RootPaths(Root().Get()).empty());
    // An existing but empty key is an empty map, not none.
    plat::RegKey key;
    ASSERT_EQ(key.Create(plat::RegHive::CurrentUser, "Software\\Quorlane\\Tansy\\SyncDir"),
              plat::kErrorSuccess);
    // The same object is asked again after the key was created, so an earlier null answer must not
    // be remembered.
    const SyncDirMap* map = dirs.GetSycnDirs(U16(kUserId));
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->empty());
}

TEST_F(VdSyncDisk, EntriesCarryTheFolderName)
{
    const std::string path = AddSyncDir(std::string(kUserId) + kCatalogA, "Photos");
    CCloudSyncDirQuickLink_ dirs;
    // An empty user id turns the filter off, so the entry is found although its name begins with
    // an id.
    const SyncDirMap* map = dirs.GetSycnDirs(u"");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->size(), 1u);
    const SyncDirEntry& entry = map->begin()->second;
    EXPECT_EQ(entry.name, U16(std::string(kUserId) + kCatalogA));
    EXPECT_EQ(entry.path, U16(path));
    EXPECT_EQ(entry.folderName, u"Photos");
    // A path without any slash is its own folder name.
    EXPECT_EQ(CGetSyncDir::FolderNameOf(u"Photos"), u"Photos");
    // With false as the first argument the user id has no influence: the map already built comes
    // back, at the same address.
    EXPECT_EQ(dirs.GetSycnDirsResult(false, u"ignored"), map);
}

TEST_F(VdSyncDisk, NextHandsOutWhatIsLeftAndRefusesACountWithoutFetched)
{
    SetUserId(kUserId);
    AddSyncDir(std::string(kUserId) + kCatalogA, "one");
    AddSyncDir(std::string(kUserId) + kCatalogB, "two");
    CComPtr<IEnumIDList> items;
    // The folder from Root() is a temporary that is released at the end of this statement, so the
    // enumerator must keep working without the caller holding the folder.
    ASSERT_EQ(Root()->EnumObjects(nullptr, SHCONTF_FOLDERS, &items), S_OK);
    PITEMID_CHILD lists[5] = {};
    // Without a fetched count a caller asking for two could not tell how many it got. The refusal
    // must not use up items either, because the next call still expects both.
    EXPECT_EQ(items->Next(2, lists, nullptr), E_INVALIDARG);
    ULONG fetched = 0;
    // Five are asked for and two are left, so the answer is S_FALSE with fetched at 2. The two
    // items handed out are still the caller's to free, and a loop that looks at S_OK alone would
    // leak them.
    EXPECT_EQ(items->Next(5, lists, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(VDPidlMgr2::NameOf(lists[0]), u"one");
    EXPECT_EQ(VDPidlMgr2::NameOf(lists[1]), u"two");
    for (ULONG i = 0; i < fetched; ++i)
        VDPidlMgr2::Delete(lists[i]);
    // At the end fetched is written as 0 and does not keep the 2 of the call before.
    EXPECT_EQ(items->Next(1, lists, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(items->Reset(), S_OK);
    EXPECT_EQ(items->Skip(1), S_OK);
    // For a count of one the result code says it all, so fetched may be null. After Reset and
    // Skip(1) the item is "two".
    ASSERT_EQ(items->Next(1, lists, nullptr), S_OK);
    EXPECT_EQ(VDPidlMgr2::NameOf(lists[0]), u"two");
    VDPidlMgr2::Delete(lists[0]);
    EXPECT_EQ(items->Skip(1), S_FALSE);
    CComPtr<IEnumIDList> clone;
    EXPECT_EQ(items->Clone(&clone), E_NOTIMPL);
    // Fast asynchronous items are not offered; a folder below the root has no children.
    CComPtr<IEnumIDList> none;
    EXPECT_EQ(Root()->EnumObjects(nullptr, 0x8000 | 0x2000 | SHCONTF_FOLDERS, &none), E_FAIL);
    CComPtr<IShellFolder> child;
    const Pidl one(VDPidlMgr2::Create(VDSYNCDIR_FOLDER, U16(m_dir.File("one"))));
    // The item is built by hand from its path and did not come from an enumeration, so binding
    // must work from the item's own contents.
    ASSERT_EQ(Root()->BindToObject(one.get(), nullptr, IID_IShellFolder, child.PutVoid()), S_OK);
    EXPECT_TRUE(RootPaths(child.Get()).empty());
}

TEST_F(VdSyncDisk, AttributesAndNamesOfTheRootAndItsItems)
{
    const CComPtr<CIVDShellFolder2> root = Root();
    const Pidl folder(VDPidlMgr2::Create(VDSYNCDIR_FOLDER, u"/home/u/Photos"));
    const Pidl file(VDPidlMgr2::Create(VDSYNCDIR_FILE, u"/home/u/a.txt"));
    const Pidl odd(VDPidlMgr2::Create(5, u"/home/u/x"));
    struct Case
    {
        std::vector<LPCITEMIDLIST> items;
        SFGAOF attributes;
    };
    // Attributes of a selection are the bits its items share: 0x60000100 and 0x40000000 leave
    // 0x40000000. An item of the unknown type 5 contributes no bits and brings the whole selection
    // to 0. An empty selection asks for the root's own attributes.
    const Case cases[] = {
        {{}, 0xA0000140},
        {{folder.get()}, 0x60000100},
        {{file.get()}, 0x40000000},
        {{folder.get(), file.get()}, 0x40000000},
        {{folder.get(), odd.get()}, 0},
    };
    for (const Case& c : cases) {
        SFGAOF attributes = 0x1; // the asked mask is not consulted
        EXPECT_EQ(root->GetAttributesOf(static_cast<UINT>(c.items.size()), c.items.data(), &attributes),
                  S_OK);
        EXPECT_EQ(attributes, c.attributes) << c.items.size();
    }

    struct NameCase
    {
        LPCITEMIDLIST item;
        SHGDNF flags;
        HRESULT hr;
        std::u16string name;
    };
    // A null item stands for the root itself. Parsing and editing names are refused for the items,
    // while the root answers a parsing request with its name and a trailing slash.
    const NameCase names[] = {
        {folder.get(), SHGDN_NORMAL, S_OK, u"Photos"},
        {folder.get(), SHGDN_INFOLDER, S_OK, u"Photos"},
        {folder.get(), SHGDN_FORADDRESSBAR, S_OK, u"Photos"},
        {folder.get(), SHGDN_FORPARSING, E_INVALIDARG, u""},
        {folder.get(), SHGDN_FOREDITING, E_INVALIDARG, u""},
        {nullptr, SHGDN_NORMAL, S_OK, u"Brindle本地同步盘"},
        {nullptr, SHGDN_FORPARSING, S_OK, u"Brindle本地同步盘/"},
    };
    for (const NameCase& c : names) {
        STRRET name{};
        EXPECT_EQ(root->GetDisplayNameOf(c.item, c.flags, &name), c.hr) << c.flags;
        // A refused request gives no name to convert, so the empty name in those rows is never
        // compared.
        if (c.hr != S_OK)
            continue;
        std::u16string text;
        ASSERT_EQ(StrRetToString(&name, c.item, text), S_OK);
        EXPECT_EQ(text, c.name);
    }
    LPWSTR tip = nullptr;
    ASSERT_EQ(root->GetInfoTip(0, &tip), S_OK);
    EXPECT_EQ(std::u16string(tip), u"Item in Lumenfold");
    // The tip was allocated for the caller, so it is compared first and then given back through
    // SHFree.
    SHFree(tip);
}

TEST_F(VdSyncDisk, ComparisonsOfTheHostAndOfTheViewsSort)
{
    const CComPtr<CIVDShellFolder2> root = Root();
    const Pidl upper(VDPidlMgr2::Create(VDSYNCDIR_FOLDER, u"/home/u/Photos"));
    const Pidl lower(VDPidlMgr2::Create(VDSYNCDIR_FOLDER, u"/home/u/photos"));
    const Pidl file(VDPidlMgr2::Create(VDSYNCDIR_FILE, u"/home/u/a"));
    // The host's comparison: code units with case (upper case first), folders before files.
    EXPECT_EQ(root->CompareIDs(0, upper.get(), lower.get()), -1);
    // 'P' is 0x50 and 'p' is 0x70, so "Photos" comes before "photos". Swapping the arguments has
    // to flip the sign, or a host sorting with this would get an inconsistent order.
    EXPECT_EQ(root->CompareIDs(0, lower.get(), upper.get()), 1);
    EXPECT_EQ(root->CompareIDs(0, upper.get(), upper.get()), 0);
    EXPECT_EQ(root->CompareIDs(0, file.get(), upper.get()), 1);
    EXPECT_EQ(root->CompareIDs(0, upper.get(), file.get()), -1);

    // The view's: without case, direction applied, empty lists first ascending.
    const uint8_t emptyBytes[3] = {};
    // An item list ends at a two-byte size of zero, so these zero bytes read as a list without
    // items.
    const auto* empty = reinterpret_cast<LPCITEMIDLIST>(emptyBytes);
    // The fields are the folder, the column and the direction, where 0 is descending and 1
    // ascending. A null request behaves as column 0 ascending. The folder is held as a plain
    // pointer, so root has to outlive the requests.
    const VDSyncSortRequest descending{root.Get(), 0, 0};
    const VDSyncSortRequest column1{root.Get(), 1, 1};
    const VDSyncSortRequest column2{root.Get(), 2, 1};
    EXPECT_EQ(root->_CompareIDs(nullptr, upper.get(), lower.get()), 0);
    EXPECT_EQ(root->_CompareIDs(nullptr, file.get(), upper.get()), 1);
    EXPECT_EQ(root->_CompareIDs(&descending, file.get(), upper.get()), -1);
    // By name alone "a" would come before "photos"; the result 1 shows that the item type is
    // compared before the name.
    EXPECT_EQ(root->_CompareIDs(nullptr, file.get(), lower.get()), 1);
    const Pidl b(VDPidlMgr2::Create(VDSYNCDIR_FOLDER, u"/home/u/b"));
    EXPECT_EQ(root->_CompareIDs(nullptr, b.get(), lower.get()), -1);
    EXPECT_EQ(root->_CompareIDs(&descending, b.get(), lower.get()), 1);
    EXPECT_EQ(root->_CompareIDs(&column1, b.get(), lower.get()), 0);
    // Column 2 finds a file and a folder equal, so the folders-first rule does not reach this
    // column.
    EXPECT_EQ(root->_CompareIDs(&column2, file.get(), lower.get()), 0);
    // An empty list and a null pointer count as the same thing. Against a real item they give -1
    // ascending and 1 descending.
    EXPECT_EQ(root->_CompareIDs(nullptr, empty, nullptr), 0);
    EXPECT_EQ(root->_CompareIDs(nullptr, empty, b.get()), -1);
    EXPECT_EQ(root->_CompareIDs(&descending, empty, b.get()), 1);
    EXPECT_EQ(root->_CompareIDs(nullptr, b.get(), nullptr), 1);
}

TEST_F(VdSyncDisk, UiObjectsAreTheIconExtractorOnly)
{
    const CComPtr<CIVDShellFolder2> root = Root();
    const Pidl folder(VDPidlMgr2::Create(VDSYNCDIR_FOLDER, u"/home/u/Photos"));
    PCUITEMID_CHILD items[] = {folder.get()};
    CComPtr<IExtractIconW> icon;
    EXPECT_EQ(root->GetUIObjectOf(nullptr, 0, items, IID_IExtractIconW, nullptr, icon.PutVoid()),
              E_INVALIDARG);
    ASSERT_EQ(root->GetUIObjectOf(nullptr, 1, items, IID_IExtractIconW, nullptr, icon.PutVoid()), S_OK);
    // The index starts at -1 so that the 0 checked below must have been written by the call.
    int index = -1;
    // A null buffer of length 0 is accepted; the index is still filled in.
    EXPECT_EQ(icon->GetIconLocation(0, nullptr, 0, &index, nullptr), S_OK);
    EXPECT_EQ(index, 0);
    HICON large = nullptr;
    HICON small = nullptr;
    EXPECT_EQ(icon->Extract(nullptr, 0, &large, &small, 0), S_OK);
    EXPECT_EQ(IconName(large), "folder");
    EXPECT_EQ(IconName(small), "folder");
    // Extract gives the caller two icons of its own, so each is destroyed separately.
    DestroyIcon(large);
    DestroyIcon(small);
    CComPtr<IUnknown> other;
    EXPECT_EQ(root->GetUIObjectOf(nullptr, 1, items, IID_IDropTarget, nullptr, other.PutVoid()),
              E_NOINTERFACE);
    EXPECT_EQ(other.Get(), nullptr);
    EXPECT_EQ(root->GetUIObjectOf(nullptr, 1, items, IID_IExtractIconW, nullptr, nullptr), E_POINTER);

    CIVDExtractIcon2* bare = nullptr;
    // An extractor made directly, without GetUIObjectOf, has no item to answer for and fails
    // instead of guessing an icon.
    ASSERT_EQ(CreateComObjectRaw(&bare), S_OK);
    EXPECT_EQ(bare->GetIconLocation(0, nullptr, 0, &index, nullptr), E_FAIL);
    bare->Release();
}

// The root's view comes from the view's maker, handed the folder and its own list (none for the root);
// without a maker the root has no view of its own and the host lists its items.
HRESULT g_madeViewResult = S_OK;
// The maker is a plain function pointer and cannot carry state, so what it received and what it
// should answer are kept in globals.
CIVDShellFolder2* g_viewFolder = nullptr;
// Starting from a non-null value makes the later check for null prove that the root really passed
// a null list.
LPCITEMIDLIST g_viewList = reinterpret_cast<LPCITEMIDLIST>(1);
// Records its arguments and returns the preset result, but never yields a view. That covers a
// maker's error and a success with nothing behind it.
HRESULT FakeSyncView(CIVDShellFolder2* folder, LPCITEMIDLIST list, IShellView** out)
{
    g_viewFolder = folder;
    g_viewList = list;
    *out = nullptr;
    return g_madeViewResult;
}

TEST_F(VdSyncDisk, TheRootsViewComesFromTheViewsMaker)
{
    const CComPtr<CIVDShellFolder2> root = Root();
    // A non-null start shows that the out pointer is cleared even when the call fails.
    void* view = reinterpret_cast<void*>(1);
    // The setter returns the maker it replaces. It is shared by the whole process, so it is put
    // back at the end; the checks in between are EXPECTs, which carry on after a failure and so
    // reach the restore.
    const VDSyncViewFactory before = VDSetSyncViewFactory(nullptr);
    EXPECT_EQ(root->CreateViewObject(nullptr, IID_IShellView, &view), E_NOTIMPL);
    EXPECT_EQ(view, nullptr);
    VDSetSyncViewFactory(&FakeSyncView);
    g_madeViewResult = E_OUTOFMEMORY;
    EXPECT_EQ(root->CreateViewObject(nullptr, IID_IShellView, &view), E_OUTOFMEMORY);
    EXPECT_EQ(g_viewFolder, root.Get());
    EXPECT_EQ(g_viewList, nullptr);
    g_madeViewResult = S_OK; // a maker that answers success without a view
    // S_OK with a null view would have the host use a null pointer, so the folder turns it into
    // E_FAIL. A real error, as above, is passed on unchanged.
    EXPECT_EQ(root->CreateViewObject(nullptr, IID_IShellView, &view), E_FAIL);
    EXPECT_EQ(root->CreateViewObject(nullptr, IID_IShellView, nullptr), E_POINTER);
    VDSetSyncViewFactory(before);
}

// Whatever the source proposes, the sync disk takes nothing: a move source that read a proposal left
// standing would delete files that were never taken.
TEST_F(VdSyncDisk, TheDropTargetAcceptsNothingAtAnyStep)
{
    CComPtr<IDropTarget> target;
    ASSERT_EQ(Root()->CreateViewObject(nullptr, IID_IDropTarget, target.PutVoid()), S_OK);
    for (const DWORD proposed :
         {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK}) {
        // The proposal is set again before each step because the step before has cleared it;
        // otherwise the later checks would pass without the target doing anything.
        DWORD effect = proposed;
        EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{1, 1}, &effect), S_OK);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        effect = proposed;
        EXPECT_EQ(target->DragOver(0, POINTL{2, 2}, &effect), S_OK);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
        EXPECT_EQ(target->DragLeave(), S_OK);
        effect = proposed;
        EXPECT_EQ(target->Drop(nullptr, 0, POINTL{3, 3}, &effect), S_OK);
        EXPECT_EQ(effect, DROPEFFECT_NONE);
    }
    CComPtr<IUnknown> none;
    // The icon extractor belongs to an item and comes from GetUIObjectOf, so it is not available
    // here.
    EXPECT_EQ(Root()->CreateViewObject(nullptr, IID_IExtractIconW, none.PutVoid()), E_NOINTERFACE);
}

TEST_F(VdSyncDisk, TheQuickLinkIsADesktopEntryThatOpensTheFolder)
{
    // The desktop folder is only named here and not created, so that the link call has to make it.
    const std::string desktop = m_dir.File("desktop");
    const std::string target = m_dir.File("sync/My Photos");
    ASSERT_TRUE(plat::Folders::MakeDirs(target));
    setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
    // An empty folder: the user's own desktop, made when missing.
    EXPECT_TRUE(CCloudSyncDirQuickLink_::CreateQuickLink(u"My Photos", U16(target), u""));
    const std::string entry = testsupport::ReadFile(desktop + "/My Photos.desktop");
    // The variable belongs to the whole process and would point later tests at a temporary folder
    // that is gone.
    unsetenv("XDG_DESKTOP_DIR");
    // The space is kept in the file name and in Name, but becomes %20 in URL.
    EXPECT_EQ(entry, "[Desktop Entry]\nVersion=1.0\nType=Link\nName=My Photos\nURL=file://" + m_dir.Path() +
                         "/sync/My%20Photos\nIcon=folder\n");

    // A given folder; a second link of the same name replaces the first.
    const std::string other = m_dir.File("links");
    ASSERT_TRUE(plat::Folders::MakeDirs(other));
    EXPECT_TRUE(CCloudSyncDirQuickLink_::CreateQuickLink(u"x", u"/srv/a", U16(other)));
    EXPECT_TRUE(CCloudSyncDirQuickLink_::CreateQuickLink(u"x", u"/srv/b", U16(other)));
    EXPECT_NE(testsupport::ReadFile(other + "/x.desktop").find("URL=file:///srv/b\n"), std::string::npos);
    // One entry in the folder means the second link neither took a numbered name nor left a
    // working file behind.
    EXPECT_EQ(plat::Folders::Names(other).size(), 1u);

    // A folder given by the caller is not created when missing, unlike the desktop folder above.
    EXPECT_FALSE(CCloudSyncDirQuickLink_::CreateQuickLink(u"x", u"/srv/a", U16(m_dir.File("missing"))));
}

// A folder name is outside input: it stays one value and one file name.
TEST_F(VdSyncDisk, AQuickLinkNameStaysOneFileNameAndOneValue)
{
    const std::string links = m_dir.File("links");
    ASSERT_TRUE(plat::Folders::MakeDirs(links));
    // These names would be empty, mean a directory, or lead into another one. "../escape", for
    // instance, would put its file beside links, which is what the count in m_dir looks for.
    for (const char16_t* bad : {u"", u".", u"..", u"../escape", u"a/b"})
        EXPECT_FALSE(CCloudSyncDirQuickLink_::CreateQuickLink(bad, u"/srv/a", U16(links)));
    EXPECT_TRUE(plat::Folders::Names(links).empty());
    EXPECT_TRUE(plat::Folders::Names(m_dir.Path()).size() == 1u); // nothing escaped the folder

    EXPECT_TRUE(CCloudSyncDirQuickLink_::CreateQuickLink(u"evil\nType=Application\nExec=rm -rf ~",
                                                         u"/srv/a\nExec=x", U16(links)));
    // A line break is legal in a file name, so the file keeps it raw, and it must be spelled the
    // same way here to be found.
    const std::string entry = testsupport::ReadFile(links + "/evil\nType=Application\nExec=rm -rf ~.desktop");
    // A raw line break in either the name or the target would begin a new key in the entry. In
    // Name it is written as a backslash and an n, which keeps the text on one line.
    EXPECT_EQ(entry.find("\nExec="), std::string::npos) << entry;
    EXPECT_EQ(entry.find("\nType=Application"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Name=evil\\nType=Application\\nExec=rm -rf ~\n"), std::string::npos) << entry;
}

} // namespace
