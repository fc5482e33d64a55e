// The drive's object map. Each class's factory joins here when its class is built
// (ObjectEntry<CIVDShellFolder>(...)); until then the entry answers as a class the module does not serve.
#include "LumenfoldClasses.h"

#include "IVDDataObject.h"
#include "IVDDropSource.h"
#include "IVDDropTarget.h"
#include "IVDDropTarget2.h"
#include "IVDEnumFmtEtc.h"
#include "IVDExtractIcon.h"
#include "IVDExtractIcon2.h"
#include "IVDPidlEnumEx2.h"
#include "IVDShellFolder.h"
#include "IVDShellFolder2.h"
#include "IVDShellView.h"
#include "IVDShellView2.h"
#include "TCopyHook.h"

namespace {

// Factory shared by the rows of kObjectMap that Pending makes. The class stays listed, so its
// registration is still written and removed with the others, while a request for its object ends
// in this fixed refusal, whatever interface is asked for.
HRESULT NotBuilt(REFIID /*riid*/, void** /*out*/)
{
    return CLASS_E_CLASSNOTAVAILABLE;
}

// The entry keeps the address of clsid, not a copy, so pass only an object that lives as long as
// the module. The CLSID_ constants of the header do; a temporary would leave the map with a
// dangling pointer.
constexpr CObjectEntry Pending(const CLSID& clsid)
{
    return CObjectEntry{&clsid, &NotBuilt, nullptr};
}

// Row order is the order in which CLumenfoldModule runs the class scripts, both to register and to
// unregister. Rows that stop after the ClassExtra value take the defaults of CLumenfoldClass, a
// null infoTip and icon index 0; of the two NamespaceRoot rows, the second sets index 16.
const CLumenfoldClass kClasses[] = {
    {"CIVDShellFolder", &CLSID_IVDShellFolder, 104, "Lumenfold.IVDShellFolder", "IVDShellFolder", "Brindle云盘",
     ClassExtra::NamespaceRoot, "浏览、操作云端文件，支持上传下载", 0},
    {"CIVDShellFolder2", &CLSID_IVDShellFolder2, 390, "Lumenfold.IVDShellFolder2", "IVDShellFolder2",
     "Brindle本地同步盘", ClassExtra::NamespaceRoot, "浏览本地同步目录", 16},
    {"CVDPropertyDlg", &CLSID_VDPropertyDlg, 118, "LumenfoldLib.VDPropertyDlg", "VDPropertyDlg", nullptr,
     ClassExtra::PropertyDlg},
    {"CIVDShellView", &CLSID_IVDShellView, 105, "Lumenfold.IVDShellView", "IVDShellView", nullptr, ClassExtra::None},
    {"CIFileProperty", &CLSID_IFileProperty, 212, "Lumenfold.IFileProperty", "IFileProperty", nullptr,
     ClassExtra::None},
    {"CIVDDropSource", &CLSID_IVDDropSource, 108, "Lumenfold.IVDDropSource", "IVDDropSource", nullptr,
     ClassExtra::None},
    {"CIVDEnumFmtEtc", &CLSID_IVDEnumFmtEtc, 106, "Lumenfold.IVDEnumFmtEtc", "IVDEnumFmtEtc", nullptr,
     ClassExtra::None},
    {"CIVDDataObject", &CLSID_IVDDataObject, 109, "Lumenfold.IVDDataObject", "IVDDataObject", nullptr,
     ClassExtra::None},
    {"CIVDDropTarget", &CLSID_IVDDropTarget, 107, "Lumenfold.IVDDropTarget", "IVDDropTarget", nullptr,
     ClassExtra::None},
    {"CTCopyHook", &CLSID_TCopyHook, 125, "Lumenfold.TCopyHook", "TCopyHook", nullptr, ClassExtra::CopyHook},
    {"CIVDExtractIcon", &CLSID_IVDExtractIcon, 113, "Lumenfold.IVDExtractIcon", "IVDExtractIcon", nullptr,
     ClassExtra::None},
    {"CIVDTreeContextMenu", &CLSID_IVDTreeContextMenu, 119, "Lumenfold.IVDTreeContextMenu", "IVDTreeContextMenu",
     nullptr, ClassExtra::None},
    {"CIVDTopContextMenu", &CLSID_IVDTopContextMenu, 111, "Lumenfold.IVDTopContextMenu", "IVDTopContextMenu",
     nullptr, ClassExtra::TopContextMenu},
    {"CIVDShellView2", &CLSID_IVDShellView2, 392, "Lumenfold.IVDShellView2", "IVDShellView2", nullptr,
     ClassExtra::None},
    {"CIVDDropTarget2", &CLSID_IVDDropTarget2, 267, "Lumenfold.IVDDropTarget2", "IVDDropTarget2", nullptr,
     ClassExtra::None},
    {"CIVDExtractIcon2", &CLSID_IVDExtractIcon2, 398, "Lumenfold.IVDExtractIcon2", "IVDExtractIcon2", nullptr,
     ClassExtra::None},
    {"CIVDPidlEnumEx2", &CLSID_IVDPidlEnumEx2, 396, "Lumenfold.IVDPidlEnumEx2", "IVDPidlEnumEx2", nullptr,
     ClassExtra::None},
};
// A row added or dropped stops the build here until the count is changed on purpose; kObjectMap
// then has to change too.
static_assert(std::size(kClasses) == 17);

// Same classes in the same order as kClasses, row for row. When a pending class gets its
// implementation, include its header and swap its Pending call for ObjectEntry in place, leaving
// the position alone.
const CObjectEntry kObjectMap[] = {
    ObjectEntry<CIVDShellFolder>(CLSID_IVDShellFolder), ObjectEntry<CIVDShellFolder2>(CLSID_IVDShellFolder2),    Pending(CLSID_VDPropertyDlg),
    ObjectEntry<CIVDShellView>(CLSID_IVDShellView),    Pending(CLSID_IFileProperty),      ObjectEntry<CIVDDropSource>(CLSID_IVDDropSource),
    ObjectEntry<CIVDEnumFmtEtc>(CLSID_IVDEnumFmtEtc),    ObjectEntry<CIVDDataObject>(CLSID_IVDDataObject),      ObjectEntry<CIVDDropTarget>(CLSID_IVDDropTarget),
    ObjectEntry<CTCopyHook>(CLSID_TCopyHook),        ObjectEntry<CIVDExtractIcon>(CLSID_IVDExtractIcon), Pending(CLSID_IVDTreeContextMenu),
    Pending(CLSID_IVDTopContextMenu), ObjectEntry<CIVDShellView2>(CLSID_IVDShellView2),     ObjectEntry<CIVDDropTarget2>(CLSID_IVDDropTarget2),
    ObjectEntry<CIVDExtractIcon2>(CLSID_IVDExtractIcon2),  ObjectEntry<CIVDPidlEnumEx2>(CLSID_IVDPidlEnumEx2),
};
// Compares lengths only: two swapped rows, or a row with the wrong CLSID, still compile, so check
// the order by eye.
static_assert(std::size(kObjectMap) == std::size(kClasses));

} // namespace

// The span views a static array, so callers may keep it without copying or freeing anything.
std::span<const CLumenfoldClass> LumenfoldClasses()
{
    return kClasses;
}

std::span<const CObjectEntry> LumenfoldObjectMap()
{
    return kObjectMap;
}
