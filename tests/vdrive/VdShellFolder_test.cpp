// The cloud-drive folder's services without a cloud: comparisons for the host and for the view's
// sorting, attributes, display names, child objects, the upload filter read from sdkconfig.ini, the
// icon extractor's indices, the name order people read, and the sign-in record's fields.
#include "vdrive/IVDExtractIcon.h"
#include "vdrive/IVDShellFolder.h"
#include "vdrive/NaturalCompare.h"
#include "vdrive/ShellImageLists.h"
#include "vdrive/VDSignIn.h"

#include "platform/com/TaskMem.h"
#include "platform/shell/ShellIcon.h"
#include "platform/shell/StrRet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Exercises the folder object, icon extractor, name order, upload filter and sign-in record
// without signing in or contacting a cloud. Catalog, Content and Special build item lists in
// memory and return them as List, which frees them through this deleter. The case tables hold only
// borrowed pointers from get(), so the lists must be declared first and outlive the loop. COM
// objects are released by hand, either in TearDown or at the end of a test.
struct ListDeleter
{
    void operator()(ITEMIDLIST* list) const { VDPidlMgr::Delete(list); }
};
using List = std::unique_ptr<ITEMIDLIST, ListDeleter>;

// Every catalog gets the id c1 unless told otherwise, and time stays 0, so tests that care about
// either must pass it.
List Catalog(std::u16string_view name, std::u16string_view id = u"c1", int64_t time = 0)
{
    VDItemFields f;
    f.kind = VDPIDL_CATALOG;
    f.name = name;
    f.id = id;
    f.time = time;
    return List(VDPidlMgr::Create(f));
}

// All files share the id f1, so two of them can differ only in name, size, time or column. The
// column is the sharer's name as the share view shows it.
List Content(std::u16string_view name, int64_t size = 0, int64_t time = 0, std::u16string_view column = {})
{
    VDItemFields f;
    f.kind = VDPIDL_CONTENT;
    f.name = name;
    f.id = u"f1";
    f.size = size;
    f.time = time;
    f.column = column;
    return List(VDPidlMgr::Create(f));
}

// Accepts any index, including ones that stand for no known item, which the icon tests use for
// their failures. The name is the same for all, so only the index tells two of them apart.
List Special(int index)
{
    VDItemFields f;
    f.kind = VDPIDL_SPECIAL;
    f.specialIndex = index;
    f.name = u"special";
    return List(VDPidlMgr::Create(f));
}

class VdShellFolder : public ::testing::Test
{
protected:
    // A fresh folder with no folder list set and nobody signed in, which is the state that the
    // tests below take for granted.
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CreateComObjectRaw(&m_folder))); }
    void TearDown() override { m_folder->Release(); }

    // CompareIDs packs the order into the low 16 bits of its result. It has to be read back as a
    // signed short, otherwise -1 would appear as 65535.
    int Compare(LPCITEMIDLIST a, LPCITEMIDLIST b)
    {
        return ShortFromResult(m_folder->CompareIDs(0, a, b));
    }

    CIVDShellFolder* m_folder = nullptr;
};

TEST_F(VdShellFolder, CompareIDsPutsSpecialItemsFirstInTheirOrderAndFoldersBeforeFiles)
{
    const List root = Special(4), shares = Special(11), sync = Special(9);
    // The names a and B are chosen to tell the two orders apart: by unit value B (66) comes before
    // a (97), while an order that ignores case would put a first.
    const List folder = Catalog(u"b"), file = Content(u"a"), file2 = Content(u"B");
    struct
    {
        LPCITEMIDLIST a;
        LPCITEMIDLIST b;
        int expected;
        const char* what;
    } const cases[] = {
        {root.get(), shares.get(), -1, "the root before the received shares"},
        {shares.get(), root.get(), 1, "the received shares after the root"},
        {root.get(), sync.get(), -1, "the root before the sync folders"},
        {root.get(), root.get(), 0, "a special item equals itself"},
        {folder.get(), file.get(), -1, "a folder before a file"},
        {file.get(), folder.get(), 1, "a file after a folder"},
        {shares.get(), folder.get(), -1, "a special item before a folder"},
        {file.get(), shares.get(), 1, "a file after a special item"},
        {file.get(), file2.get(), 1, "names by unit value: 'a' after 'B'"},
        {file2.get(), file.get(), -1, "and the other way round"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Compare(c.a, c.b), c.expected) << c.what;
}

TEST_F(VdShellFolder, TheViewsSortingComparesByColumnWithFoldersFirstInEitherDirection)
{
    // Size and time run in opposite directions: file10 is smaller (10 against 20) but newer (200
    // against 100). Mixing up the two columns would therefore turn the sign round and fail a case.
    const List f10 = Content(u"file10.txt", 10, 200, u"Zed");
    const List f9 = Content(u"File9.txt", 20, 100, u"alice");
    const List dir = Catalog(u"zzz");
    struct
    {
        // What a column means depends on shareView. The ordinary list has name, size and time as
        // 0, 1 and 2; the share list puts the sharer at 1 and moves size to 2 and time to 3.
        uint16_t key;
        // 1 sorts ascending and 0 descending. The direction turns only the comparison of values
        // round; folders stay ahead of files either way.
        int direction;
        bool shareView;
        LPCITEMIDLIST a;
        LPCITEMIDLIST b;
        int expected;
        const char* what;
    } const cases[] = {
        {0, 1, false, f9.get(), f10.get(), -1, "9 before 10, case ignored"},
        {0, 0, false, f9.get(), f10.get(), 1, "descending turns it round"},
        {1, 1, false, f10.get(), f9.get(), -1, "size 10 before 20"},
        {1, 0, false, f10.get(), f9.get(), 1, "size 10 and 20 descending"},
        {2, 1, false, f9.get(), f10.get(), -1, "older first"},
        {1, 1, true, f9.get(), f10.get(), -1, "sharer alice before Zed, case ignored"},
        {2, 1, true, f10.get(), f9.get(), -1, "the share list's size column"},
        {3, 1, true, f10.get(), f9.get(), 1, "the share list's time column"},
        {3, 1, false, f10.get(), f9.get(), 0, "a column past the ordinary list's last"},
        {0, 1, false, dir.get(), f9.get(), -1, "folder first"},
        {0, 0, false, dir.get(), f9.get(), -1, "folder first also descending"},
        {1, 0, false, f9.get(), dir.get(), 1, "file after folder, by size descending"},
    };
    for (const auto& c : cases) {
        VDSortRequest request{m_folder, c.key, c.direction, c.shareView};
        // The request carries the folder and the sorting choice, as the view hands them to its
        // sort callback.
        EXPECT_EQ(CIVDShellFolder::_CompareIDs(m_folder, &request, c.a, c.b), c.expected) << c.what;
    }
    // Missing lists are dealt with before the request is looked at, so a null request is accepted
    // here: one missing list goes first, and two are equal.
    EXPECT_EQ(CIVDShellFolder::_CompareIDs(m_folder, nullptr, nullptr, f9.get()), -1) << "an empty list first";
    EXPECT_EQ(CIVDShellFolder::_CompareIDs(m_folder, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(CIVDShellFolder::_CompareIDs(m_folder, nullptr, f9.get(), nullptr), 1);
    const List shares = Special(11);
    // CompareIDs puts the same pair in order with -1, but the view's sort reports them equal.
    EXPECT_EQ(CIVDShellFolder::_CompareIDs(m_folder, nullptr, shares.get(), f9.get()), 0)
        << "special items keep their order";
}

TEST(NaturalCompare, ReadsDigitRunsByValueAndIgnoresCase)
{
    // Equal values are told apart by their leading zeros, so x01 comes after x1. A dot ends a run,
    // which makes 1.10 later than 1.9 because 10 is greater than 9. The last pair has 20 and 21
    // digits, too large for a 64-bit integer, so runs cannot be compared by converting them to
    // one.
    struct
    {
        const char16_t* a;
        const char16_t* b;
        int expected;
    } const cases[] = {
        {u"a2", u"a10", -1},     {u"a10", u"a2", 1},    {u"A", u"a", 0},          {u"abc", u"ABD", -1},
        {u"x01", u"x1", 1},      {u"x1", u"x01", -1},   {u"1.10", u"1.9", 1},     {u"", u"a", -1},
        {u"文件2", u"文件10", -1}, {u"a", u"a1", -1},     {u"99999999999999999999", u"100000000000000000000", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NaturalCompare(c.a, c.b), c.expected) << std::string(c.a, c.a + 3);
        // A sort needs the swapped call to give the opposite sign; for equal names the expected
        // value stays 0.
        EXPECT_EQ(NaturalCompare(c.b, c.a), -c.expected) << "antisymmetric";
    }
}

TEST_F(VdShellFolder, AttributesAreAndedOverTheItems)
{
    const List folder = Catalog(u"docs"), file = Content(u"a.txt"), calendar = Special(1), root = Special(4);
    struct
    {
        std::vector<LPCITEMIDLIST> items;
        SFGAOF expected;
        const char* what;
    } const cases[] = {
        {{folder.get(), file.get()}, 0x40000000, "a catalog and a content"},
        {{folder.get()}, 0x60000100, "a catalog without sub folders in the cache"},
        {{file.get()}, 0x40000000, "a content"},
        {{calendar.get()}, 0x20000000, "the calendar"},
        {{root.get()}, 0x60000100, "the cloud root, no sub folders cached"},
    };
    for (const auto& c : cases) {
        // The value is both input and output: the caller names the bits it wants to know about.
        // Setting them all brings out the complete answer.
        SFGAOF attributes = 0xFFFFFFFF;
        EXPECT_EQ(m_folder->GetAttributesOf(static_cast<UINT>(c.items.size()), c.items.data(), &attributes), S_OK);
        EXPECT_EQ(attributes, c.expected) << c.what;
    }
    SFGAOF junction = 0xFFFFFFFF;
    // No items at all asks about the folder itself, and the null array is accepted because the
    // count is 0.
    EXPECT_EQ(m_folder->GetAttributesOf(0, nullptr, &junction), S_OK);
    EXPECT_EQ(junction, 0xA0000140u);
}

TEST_F(VdShellFolder, DisplayNamesOfTheJunctionAndOfItems)
{
    // A name comes back inside a STRRET whose form may depend on the item, so it is converted
    // together with that item. A null item asks for the folder's own name.
    auto name = [&](LPCITEMIDLIST item, SHGDNF flags) {
        STRRET ret{};
        EXPECT_EQ(m_folder->GetDisplayNameOf(item, flags, &ret), S_OK);
        std::u16string text;
        StrRetToString(&ret, item, text);
        return text;
    };
    EXPECT_EQ(name(nullptr, SHGDN_NORMAL), u"Brindle云盘");
    // The parsing form ends in a slash, ready for a child's name to follow.
    EXPECT_EQ(name(nullptr, SHGDN_FORPARSING), u"Brindle云盘/");
    const List file = Content(u"report.docx");
    EXPECT_EQ(name(file.get(), SHGDN_NORMAL), u"report.docx");
    // With SHGDN_INFOLDER the parsing form is relative to the folder, so it stays the bare name;
    // without it a full path under the temporary directory is given.
    EXPECT_EQ(name(file.get(), SHGDN_INFOLDER | SHGDN_FORPARSING), u"report.docx");
    const std::u16string parsing = name(file.get(), SHGDN_FORPARSING);
    // Only the beginning and the presence of the file name are fixed; what lies between them is
    // left open.
    EXPECT_EQ(parsing.substr(0, CIVDShellFolder::GetTempDirectory().size()), CIVDShellFolder::GetTempDirectory());
    EXPECT_NE(parsing.find(u"report.docx"), std::u16string::npos);
    // Outside the shell host the full name keeps its root component after the drive's name.
    EXPECT_EQ(name(file.get(), SHGDN_FOREDITING), u"Brindle云盘/Brindle云盘/report.docx");
}

TEST_F(VdShellFolder, ChildObjectsAndWhatItRefuses)
{
    const List file = Content(u"a.txt");
    LPCITEMIDLIST items[] = {file.get()};
    // Starts as a non-null value so that the next check can show a refused call writes null. A
    // caller that releases whatever it finds in the pointer depends on this.
    void* out = reinterpret_cast<void*>(1);
    // A count of 0 is refused even though the array holds an item.
    EXPECT_EQ(m_folder->GetUIObjectOf(nullptr, 0, items, IID_IExtractIconW, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(m_folder->GetUIObjectOf(nullptr, 1, items, IID_IContextMenu, nullptr, &out), E_NOTIMPL);
    EXPECT_EQ(m_folder->GetUIObjectOf(nullptr, 1, items, IID_IExtractIconW, nullptr, &out), S_OK);
    ASSERT_NE(out, nullptr);
    // A successful call hands over a reference, which must be released here.
    static_cast<IExtractIconW*>(out)->Release();

    const List folder = Catalog(u"docs");
    IShellFolder* sub = nullptr;
    ASSERT_EQ(m_folder->BindToObject(folder.get(), nullptr, IID_IShellFolder, reinterpret_cast<void**>(&sub)), S_OK);
    auto* child = static_cast<CIVDShellFolder*>(sub);
    // The child's folder list has to end with the item it was bound to, since that is how it knows
    // which catalog to list.
    EXPECT_EQ(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(child->FolderList())), u"docs");
    EXPECT_FALSE(child->IsSignedIn());
    sub->Release();
    EXPECT_EQ(m_folder->BindToObject(folder.get(), nullptr, IID_IQueryInfo, &out), E_NOINTERFACE);

    LPWSTR tip = nullptr;
    // The text comes from the COM task allocator, so the caller frees it with CoTaskMemFree and
    // not with delete or free.
    ASSERT_EQ(m_folder->GetInfoTip(0, &tip), S_OK);
    EXPECT_EQ(std::u16string(tip), u"Item in Lumenfold");
    CoTaskMemFree(tip);
    EXPECT_EQ(m_folder->GetInfoTip(0, nullptr), E_POINTER);
}

// Points the SDK configuration at an empty temporary folder for each test and puts the variable
// back afterwards. m_had keeps an unset variable apart from an empty one, so the restoring step
// does not leave it set where it was missing.
class VdUploadFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("TANSY_SDK_CONFIG_DIR");
        m_had = previous != nullptr;
        m_previous = previous ? previous : "";
        setenv("TANSY_SDK_CONFIG_DIR", m_dir.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_had)
            setenv("TANSY_SDK_CONFIG_DIR", m_previous.c_str(), 1);
        else
            unsetenv("TANSY_SDK_CONFIG_DIR");
    }
    testsupport::TempDir m_dir;
    bool m_had = false;
    std::string m_previous;
};

TEST_F(VdUploadFilter, RefusesWholeListedSuffixesWithTheirCase)
{
    // The stream is a temporary, so it is closed and its text written by the end of this
    // statement, before the filter is read.
    std::ofstream(m_dir.File("sdkconfig.ini")) << "[SDK]\nUploadFilterSuffix=.tmp;.temp\n";
    struct
    {
        const char16_t* name;
        bool refused;
    } const cases[] = {
        {u"a.tmp", true}, {u"b.temp", true}, {u"a.t", false},     {u"a.te", false},
        {u"a.TMP", false}, {u"README", false}, {u"x.tmp.gz", false}, {u"报告.tmp", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsForbidSuffix(std::u16string(c.name)), c.refused) << std::string(c.name, c.name + 4);
    // Rewriting the file within the test shows that the filter is read afresh and not kept from
    // the first question.
    std::ofstream(m_dir.File("sdkconfig.ini")) << "[SDK]\n";
    EXPECT_FALSE(IsForbidSuffix(std::u16string(u"a.tmp"))) << "no filter";
}

// Gives the extractor a copy of its own, so the caller's list stays with the caller. A null item
// makes an extractor with nothing to show. The caller releases the result.
IExtractIconW* IconOf(LPCITEMIDLIST item)
{
    CIVDExtractIcon* icon = nullptr;
    EXPECT_TRUE(SUCCEEDED(CreateComObjectRaw(&icon)));
    icon->SetItem(item ? VDPidlMgr::Copy(item) : nullptr);
    return icon;
}

TEST(VdExtractIcon, IndicesOfFoldersFileTypesAndSpecialItems)
{
    ShellImageLists& lists = ShellImageLists::Module();
    // The lists have to exist before an index is asked for, because the expected values in the
    // table are looked up in them.
    lists.Create();
    // Resource numbers such as 257 are not positions in the image list. IndexOfResource translates
    // them, and the tests compare only the resulting positions.
    const int folderIcon = lists.IndexOfResource(257);
    const List report = Content(u"report.docx"), other = Content(u"other.docx"), sheet = Content(u"t.xlsx");
    // The name photos.jpg checks that a catalog gets the folder icon even when its name ends like
    // a file's.
    const List a = Catalog(u"a"), b = Catalog(u"photos.jpg");
    const List shares = Special(11), root = Special(4), calendar = Special(1), sync = Special(9);
    struct
    {
        LPCITEMIDLIST item;
        int expected;
        const char* what;
    } const cases[] = {
        {a.get(), folderIcon, "a catalog: the folder icon 257"},
        {b.get(), folderIcon, "whatever its name"},
        {shares.get(), lists.IndexOfResource(236), "the received shares: 236"},
        {root.get(), lists.IndexOfResource(224), "the cloud root: 224"},
        {calendar.get(), lists.IndexOfResource(220), "the calendar: 220"},
        {sync.get(), lists.IndexOfResource(232), "the local sync folders: 232"},
        {report.get(), lists.GetSysFileIcon(u"x.docx", false), "the .docx type's icon"},
    };
    for (const auto& c : cases) {
        IExtractIconW* icon = IconOf(c.item);
        // A value that is no valid index, so an extractor that forgets to write one is noticed.
        int index = -5;
        UINT flags = 0;
        EXPECT_EQ(icon->GetIconLocation(0, nullptr, 0, &index, &flags), S_OK) << c.what;
        EXPECT_EQ(index, c.expected) << c.what;
        EXPECT_EQ(flags, 24u) << c.what;
        icon->Release();
    }
    EXPECT_NE(lists.GetSysFileIcon(u"t.xlsx", false), lists.GetSysFileIcon(u"a.docx", false));
    // Two different names with the same ending must share one icon, as only the ending chooses it.
    EXPECT_EQ(lists.IconName(lists.GetSysFileIcon(u"a.docx", false)),
              lists.IconName(lists.GetSysFileIcon(u"other.docx", false)));
}

TEST(VdExtractIcon, FailuresStillWriteAnIndex)
{
    // No icon is known for these special indices. The call fails, yet the index of the folder icon
    // 257 is written, so a host that ignores the result still draws something usable. The flags
    // pointer may be null.
    for (int special : {0, 12, 99}) {
        const List item = Special(special);
        IExtractIconW* icon = IconOf(item.get());
        int index = -5;
        EXPECT_EQ(icon->GetIconLocation(0, nullptr, 0, &index, nullptr), E_FAIL) << special;
        EXPECT_EQ(index, ShellImageLists::Module().IndexOfResource(257)) << special;
        icon->Release();
    }
    // An extractor without an item behaves the same way as one with an unknown index.
    IExtractIconW* empty = IconOf(nullptr);
    int index = -5;
    EXPECT_EQ(empty->GetIconLocation(0, nullptr, 0, &index, nullptr), E_FAIL);
    EXPECT_EQ(index, ShellImageLists::Module().IndexOfResource(257));
    empty->Release();
}

TEST(VdExtractIcon, ExtractGivesBothSizesOfTheSameIcon)
{
    const List item = Special(11);
    IExtractIconW* icon = IconOf(item.get());
    const int index = ShellImageLists::Module().IndexOfResource(236);
    HICON large = nullptr, small = nullptr;
    // Takes the position in the image list as an index, not the resource number 236. Both icons
    // belong to the caller, which destroys them below.
    EXPECT_EQ(icon->Extract(nullptr, static_cast<UINT>(index), &large, &small, 0), S_OK);
    ASSERT_NE(large, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(IconName(large), "lumenfold-236");
    // The same picture in two sizes: the names must agree, and only the size may differ.
    EXPECT_EQ(IconName(small), IconName(large));
    EXPECT_GT(large->size, small->size);
    DestroyIcon(large);
    DestroyIcon(small);
    icon->Release();
}

TEST(VdSignInRecord, TakesTheFirstThreeNonEmptyFields)
{
    // Empty fields are skipped and not counted, so the second row still finds tok as its token.
    // Fields after the third are ignored, and fewer than three non-empty ones make the record
    // invalid. The last row shows that the parser does not judge the account's form.
    struct
    {
        const char* value;
        bool ok;
        const char* account;
        const char* token;
        const char* device;
    } const cases[] = {
        {"13900000001;tok;dev;xmpp;bosh", true, "13900000001", "tok", "dev"},
        {"13900000001;;tok;dev;x", true, "13900000001", "tok", "dev"},
        {"13900000001;tok", false, "", "", ""},
        {";;;", false, "", "", ""},
        {"", false, "", "", ""},
        {"a;b;c", true, "a", "b", "c"},
    };
    for (const auto& c : cases) {
        VDLoginRecord record;
        EXPECT_EQ(CVDSignIn::ParseLoginRecord(c.value, record), c.ok) << c.value;
        // After a refusal the record's contents are left unchecked, so callers should not use
        // them.
        if (c.ok) {
            EXPECT_EQ(record.account, c.account);
            EXPECT_EQ(record.token, c.token);
            EXPECT_EQ(record.deviceId, c.device);
        }
    }
    // The account becomes part of a folder path, so a name that could lead out of its parent
    // folder gives an empty result, as an empty account does.
    EXPECT_TRUE(CVDSignIn::AccountFolder("../x").empty()) << "an account is one plain name";
    EXPECT_TRUE(CVDSignIn::AccountFolder("").empty());
    EXPECT_FALSE(CVDSignIn::AccountFolder("13900000001").empty());
}

TEST(VdSignInRecord, TheOpenFilesResetKeepsFilesWaitingForTheirUpload)
{
    testsupport::TempDir dir;
    const std::string root = dir.File("VDOpenFiles");
    // Covers a file at the top, a file to keep two levels down, a file beside the branch that is
    // kept, and a folder whose only file goes.
    for (const char* file : {"a.txt", "Docs/Sub/edited.docx", "Docs/old.txt", "Empty/x"})
    {
        const std::filesystem::path path = root + "/" + file;
        std::filesystem::create_directories(path.parent_path());
        testsupport::WriteFile(path.string(), "data");
    }
    // The callback returns true for a file that must stay. The ending edited.docx has 11
    // characters, and the length is checked first because size() - 11 would wrap round for a
    // shorter path and make compare throw.
    CVDSignIn::ResetOpenFiles(root, [](const std::string& path) {
        return path.size() >= 11 && path.compare(path.size() - 11, 11, "edited.docx") == 0;
    });
    // Keeping this file also keeps Docs and Sub above it, although old.txt beside Sub is removed.
    EXPECT_TRUE(std::filesystem::exists(root + "/Docs/Sub/edited.docx"));
    EXPECT_FALSE(std::filesystem::exists(root + "/Docs/old.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(root + "/Empty")) << "a folder left empty goes";

    // Without a callback no file is kept, and the root itself goes too; in the first call it had
    // to stay because it still held the edited file.
    CVDSignIn::ResetOpenFiles(root, nullptr);
    EXPECT_FALSE(std::filesystem::exists(root)) << "nothing waits: the whole folder goes";
}

} // namespace
