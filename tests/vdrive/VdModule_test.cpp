// The drive's module: its exports as a host finds them after dlopen, and its start-up (VDModule)
// against a registry store of the test's own.
#include "VdFixture.h"

#include "Public/inc/Untils/Untils.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ClipFormats.h"
#include "vdrive/LumenfoldClasses.h"
#include "vdrive/LumenfoldModule.h"
#include "vdrive/VDModule.h"

using namespace vdtest;

namespace {

// Tests the drive module from two sides: functions fetched by name from the loaded library, and
// VDModule objects that a test creates and starts itself with an invented module path. The base
// fixture redirects both registry hives before each test body, so a setup value exists only where
// a test writes it with SetSetup. That has to happen before Init, which takes the overlay icons'
// folder from it, while the program folder comes from the module path. The suffix table at the end
// needs no registry and runs without the fixture.
class VdModule : public HiveFixture
{
protected:
    void SetSetup(const std::string& value)
    {
        plat::RegKey key;
        ASSERT_EQ(key.Create(plat::RegHive::LocalMachine, "SOFTWARE\\Quorlane\\Tansy"), plat::kErrorSuccess);
        ASSERT_EQ(key.SetString("setup", value), plat::kErrorSuccess);
    }
};

TEST_F(VdModule, RefusesUnknownClassesAndClassesNotBuiltYet)
{
    const auto get = Export<DllGetClassObjectFn>("DllGetClassObject");
    ASSERT_NE(get, nullptr);
    const CLSID unknown = MakeGuid("11111111-2222-3333-4444-555555555555");
    for (const CLSID* clsid : {&unknown, &CLSID_VDPropertyDlg}) {
        // Starts as a non-null value so that the check below proves a refusal clears the pointer.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(get(*clsid, IID_IClassFactory, &out), CLASS_E_CLASSNOTAVAILABLE) << plat::GuidToString(*clsid);
        EXPECT_EQ(out, nullptr);
    }
    // The cloud view is built: its class has a factory.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(get(CLSID_IVDShellView, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_NE(factory, nullptr);
    // The factory comes back with a reference that belongs to the caller.
    factory->Release();
}

TEST_F(VdModule, NeverAgreesToUnload)
{
    const auto canUnload = Export<DllCanUnloadNowFn>("DllCanUnloadNow");
    const auto forTansy = Export<DllCanUnloadNowFn>("DllCanUnloadNowForTansy");
    ASSERT_NE(canUnload, nullptr);
    ASSERT_NE(forTansy, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(forTansy(), S_FALSE);
    // Asked a second time to show that the first call does not change the answer.
    EXPECT_EQ(forTansy(), S_FALSE);
}

TEST_F(VdModule, InitFillsSpecialFoldersAndOverlayPaths)
{
    SetSetup("/opt/tansy");
    VDModule module;
    ASSERT_EQ(module.Init("/opt/tansy/vdrive/Lumenfold.so"), S_OK);
    EXPECT_EQ(module.SpecialFolderName(VDModule::kTypeReceivedShares), u"收到的分享");
    EXPECT_EQ(module.SpecialFolderId(VDModule::kTypeReceivedShares), u"00019700101000000067");
    EXPECT_EQ(module.SpecialFolderName(VDModule::kTypeCloudRoot), u"Brindle云盘");
    EXPECT_EQ(module.SpecialFolderId(VDModule::kTypeCloudRoot), u"00019700101000000001");
    // Type 7 has an id but no name, while an unknown type such as 9 gives an empty name instead of
    // failing.
    EXPECT_EQ(module.SpecialFolderId(7), u"00019700101000000041");
    EXPECT_EQ(module.SpecialFolderName(7), u"");
    EXPECT_EQ(module.SpecialFolderName(9), u"");
    EXPECT_EQ(module.RootCatalogId(), "00019700101000000001");
    EXPECT_EQ(module.OverlayIconPath(1), "/opt/tansy/images/state/SharedFlag.ico");
    EXPECT_EQ(module.OverlayIconPath(6), "/opt/tansy/images/state/VDSyncDirSyning.ico");
    EXPECT_EQ(module.OverlayIconPath(9), "/opt/tansy/images/state/SynOkAndOther.ico");
    EXPECT_EQ(module.OverlayIconPath(12), "/opt/tansy/images/state/SyningAndOther.ico");
    // Icon numbers run from 1 to 12; the neighbours on both sides give an empty path.
    EXPECT_EQ(module.OverlayIconPath(0), "");
    EXPECT_EQ(module.OverlayIconPath(13), "");
    EXPECT_EQ(module.ProgramFolder(), "/opt/tansy");
    // The module's file name placed directly in the program folder, without the vdrive folder it
    // was loaded from.
    EXPECT_EQ(module.ModulePathInProgram(), "/opt/tansy/Lumenfold.so");
    EXPECT_NE(module.Malloc(), nullptr);
    EXPECT_GE(module.GetOS(), 3);
}

TEST_F(VdModule, InitRegistersTheSharedClipboardFormats)
{
    VDModule module;
    ASSERT_EQ(module.Init("/opt/tansy/vdrive/Lumenfold.so"), S_OK);
    const VDModule::ClipFormats& f = module.Formats();
    // Registering a name again returns the number it already has, so equality shows that Init
    // registered the same name without the test knowing the number.
    EXPECT_EQ(f.shellIdList, RegisterClipboardFormat(CFSTR_SHELLIDLIST));
    EXPECT_EQ(f.fileContents, RegisterClipboardFormat(CFSTR_FILECONTENTS));
    EXPECT_EQ(f.fileGroupDescriptorW, RegisterClipboardFormat(CFSTR_FILEDESCRIPTORW));
    EXPECT_EQ(f.preferredDropEffect, RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT));
    EXPECT_EQ(f.targetClsid, RegisterClipboardFormat(CFSTR_TARGETCLSID));
    // Checked only for lying in the range of registered formats, not against a name.
    EXPECT_GE(f.persistOnFlush, kFirstRegisteredFormat);
    EXPECT_EQ(module.NseDragDropFormat(), RegisterClipboardFormat("NSEDRAGDROP"));
}

TEST_F(VdModule, ImagesFolderWithOrWithoutATrailingSeparator)
{
    struct Case
    {
        const char* setup;
        const char* images;
    };
    // A trailing separator is not doubled. An empty value still counts as present and gives
    // "/images", unlike a missing one, for which GetInStallPath returns false.
    const Case cases[] = {
        {"/opt/tansy", "/opt/tansy/images"},
        {"/opt/tansy/", "/opt/tansy/images"},
        {"/opt/安装", "/opt/安装/images"},
        {"", "/images"},
    };
    for (const Case& c : cases) {
        SetSetup(c.setup);
        std::string images;
        ASSERT_TRUE(VDModule::GetInStallPath(images)) << c.setup;
        EXPECT_EQ(images, c.images);
    }
}

TEST_F(VdModule, MissingSetupLeavesTheOverlaysWithoutAFolder)
{
    std::string images;
    EXPECT_FALSE(VDModule::GetInStallPath(images));
    VDModule module;
    // A missing setup value does not fail the start-up; the overlay paths just lose their leading
    // folder, so "/opt/tansy/images/state/..." shrinks to "/state/...".
    ASSERT_EQ(module.Init("/opt/tansy/vdrive/Lumenfold.so"), S_OK);
    EXPECT_EQ(module.OverlayIconPath(4), "/state/NewFlag.ico");
}

TEST_F(VdModule, ProgramFolderIsTheFolderAboveTheModule)
{
    struct Case
    {
        const char* module;
        bool ok;
        const char* folder;
        const char* inProgram;
    };
    // Two parts are cut from the end: "/opt/tansy/vdrive/Lumenfold.so" loses the file name, then
    // "vdrive", and leaves "/opt/tansy". One folder below the root still succeeds with an empty
    // program folder. With no folder above the file to remove, the call fails and both results are
    // empty.
    const Case cases[] = {
        {"/opt/tansy/vdrive/Lumenfold.so", true, "/opt/tansy", "/opt/tansy/Lumenfold.so"},
        {"/vdrive/Lumenfold.so", true, "", "/Lumenfold.so"},
        {"/Lumenfold.so", false, "", ""},
        {"Lumenfold.so", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string folder, inProgram;
        EXPECT_EQ(VDModule::ProgramPaths(c.module, folder, inProgram), c.ok) << c.module;
        EXPECT_EQ(folder, c.folder) << c.module;
        EXPECT_EQ(inProgram, c.inProgram) << c.module;
    }
}

// A module in the root folder fails its start-up after the allocator and the formats are set; its
// exports then refuse every class rather than hand out objects without paths.
TEST_F(VdModule, FailedStartUpRefusesEveryClass)
{
    VDModule module;
    EXPECT_EQ(module.Init("/Lumenfold.so"), E_FAIL);
    // The result is kept in the module as well as returned, so a later class request can still see
    // it.
    EXPECT_EQ(module.InitResult(), E_FAIL);
    EXPECT_NE(module.Malloc(), nullptr);
    EXPECT_NE(module.Formats().shellIdList, 0u);
    EXPECT_NE(module.NseDragDropFormat(), 0u);
    void* out = reinterpret_cast<void*>(1);
    // The class is a known one, so E_FAIL here comes from the failed start-up and not from the
    // class lookup. Passing the module in lets the test use its own failed one instead of the
    // library's.
    EXPECT_EQ(CLumenfoldModule::GetClassObject(module, CLSID_IVDShellFolder, IID_IClassFactory, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(VdModule, TermFreesTheRootsThroughTheAllocator)
{
    VDModule module;
    ASSERT_EQ(module.Init("/opt/tansy/vdrive/Lumenfold.so"), S_OK);
    // Term frees both roots with the module's allocator, so the memory must come from that same
    // allocator.
    module.cloudRoot = static_cast<PIDLIST_ABSOLUTE>(module.Malloc()->Alloc(8));
    module.syncRoot = static_cast<PIDLIST_ABSOLUTE>(module.Malloc()->Alloc(8));
    module.Term();
    EXPECT_EQ(module.cloudRoot, nullptr);
    EXPECT_EQ(module.syncRoot, nullptr);
    // The allocator is given up as well, so the roots have to be freed before it.
    EXPECT_EQ(module.Malloc(), nullptr);
    // A second call finds the roots and the allocator already null and must do nothing with them.
    module.Term();
}

TEST(VdModuleSuffix, KindsOfTheSuffixTable)
{
    struct Case
    {
        const char* ext;
        int kind;
    };
    // The lookup is exact and case-sensitive: ".jpg" gives 1 but ".JPG" gives 0, the result for a
    // suffix that is not in the table. A lone dot has an entry of its own, while an empty suffix
    // has none.
    const Case cases[] = {{".jpg", 1}, {".JPG", 0}, {".jpeg", 0}, {".", 6}, {"", 0}, {".mkv", 3}, {".pptx", 8}};
    for (const Case& c : cases)
        EXPECT_EQ(Untils::GetFileTypeByExt(c.ext), c.kind) << c.ext;
}

} // namespace
