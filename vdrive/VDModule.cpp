// The drive's module-wide services (VDModule.h).
#include "VDModule.h"

#include "Logger/FuncTrace.h"
#include "platform/com/TaskMem.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "platform/shell/ClipFormats.h"

namespace {

constexpr char kInstallKey[] = "SOFTWARE\\Quorlane\\Tansy";
constexpr size_t kMaxPath = 260;

// One text of the string table. Lookups scan from the top, so the order of rows is free, but of
// two rows with the same id only the first would be found.
struct StringRow
{
    int id;
    const char16_t* text;
};

// The module's string table.
constexpr StringRow kStrings[] = {
    {105, u"日历"},     {106, u"短彩信"},   {107, u"通讯录"},     {109, u"Brindle云盘"}, {110, u"手机文档"},
    {111, u"手机图片"}, {114, u"Brindle笔记"}, {122, u"手机视频"}, {233, u"收到的分享"},
    {402, u"Brindle云盘"}, // the display paths of the catalog cache
    {197, u"%d年%d月%d日 %d:%02d"}, // the time column of cloud items
    {101, u"Brindle云盘"}, {103, u"Brindle云盘"}, {102, u"Item in Lumenfold"}, {124, u"提示"},
    {154, u"网络不可用，请稍后再试！"}, {256, u"获取云端目录失败，请稍后重试！"},
    {393, u"Brindle本地同步盘"}, // the sync disk's root
    {104, u"VDViewClass"}, // the view window's class
    {237, u"名称"}, {238, u"大小"}, {239, u"修改日期"}, {240, u"更新时间"}, {241, u"分享人"}, // the list's columns
    {407, u"正在获取云端文件信息,请稍候......"}, // the loading bar
    // the view's menus
    {155, u"查看(&V)"}, {156, u"缩略图(&I)"}, {157, u"列表(&L)"}, {160, u"打开(&O)"}, {161, u"刷新(&E)"},
    {162, u"新建文件夹(&F)"}, {163, u"链接分享"}, {165, u"复制(&C)"}, {166, u"剪切(&X)"}, {167, u"粘贴(&P)"},
    {168, u"删除(&D)"}, {169, u"重命名(&M)"}, {170, u"属性(&R)"}, {177, u"撤消(&U)"}, {178, u"全选(&A)"},
    {179, u"取消同步(&E)"}, {181, u"下载"}, {242, u"文件共享"}, {243, u"取消共享"}, {244, u"删除"},
    {245, u"转存"}, {255, u"删除分享"}, {271, u"排列图标(&I)"}, {272, u"名称(&N)"}, {273, u"大小(&S)"},
    {274, u"修改时间(&M)"}, {276, u"查看历史版本"},
    // drops, moves and copies
    {126, u"此文件夹不允许做该操作。"}, {127, u"不能上传系统文件或隐藏文件。"},
    {128, u"临时文件或不支持的后缀文件。"}, {129, u"文件上传失败"},
    {130, u"打开失败, \r\n关闭任何可能使用这个文件的程序, 重新试一次。"}, {131, u"文件"},
    {132, u"Brindle已经有同名的文件夹, 请重命名后再试。"}, {133, u"不能上传空文件。"},
    {134, u"单个上传文件不能超过4G。"}, {135, u"有%u个文件超4G。"},
    {136, u"此文件夹为系统文件夹，不允许做移动/复制操作。"}, {137, u"同一个目录无法复制、剪切、粘贴！"},
    {138, u"有不能移动的文件夹(可能是同步文件夹), 将不会移动！"},
    {140, u"文件复制/移动失败,\r\n移动目录层数超过目标目录支持最大层数"},
    {141, u"要移动的目录为同步目录，不能进行移动操作！"}, {142, u"文件复制/移动失败！"},
};

// Ties a special type to the string that names it. Types 0, 7 and 9 have no row, so their names
// stay empty.
struct SpecialRow
{
    int type;
    int stringId;
};

constexpr SpecialRow kSpecialNames[] = {{1, 105}, {2, 106}, {3, 107}, {4, 109},  {5, 110},
                                        {6, 111}, {8, 114}, {10, 122}, {11, 233}};

// Ties a special type to its fixed catalog id. The two type tables do not cover the same types: 7
// has an id but no name, while 1, 2, 3 and 8 have a name but no id.
struct IdRow
{
    int type;
    const char16_t* id;
};

constexpr char kRootCatalogId[] = "00019700101000000001";
constexpr IdRow kSpecialIds[] = {
    {4, u"00019700101000000001"}, {5, u"00019700101000000046"},  {6, u"00019700101000000043"},
    {7, u"00019700101000000041"}, {10, u"00019700101000000044"}, {11, u"00019700101000000067"},
};

// Overlay kinds 1 to 12, below the images folder.
constexpr const char* kOverlayFiles[] = {
    "/state/SharedFlag.ico",     "/state/SharedLinkFlag.ico", "/state/SharedFlag.ico",
    "/state/NewFlag.ico",        "/state/VDSyncDirOk.ico",    "/state/VDSyncDirSyning.ico",
    "/state/SynOkAndOther.ico",  "/state/SynOkAndOther.ico",  "/state/SynOkAndOther.ico",
    "/state/SyningAndOther.ico", "/state/SyningAndOther.ico", "/state/SyningAndOther.ico",
};
// Init and the two overlay getters index the table with kind - 1 for kinds up to kOverlayKinds, so
// a shorter table would be read past its end.
static_assert(std::size(kOverlayFiles) == VDModule::kOverlayKinds);

// The getters return references, so the empty answer for an out-of-range argument needs an object
// that outlives the call.
const std::u16string kNone16;
const std::string kNone;

// Cuts the last path element; false when there is no separator to cut at.
bool CutLast(std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    path.resize(slash);
    return true;
}

} // namespace

VDModule::~VDModule()
{
    // Harmless after an explicit Term, which leaves null pointers behind.
    Term();
}

std::u16string VDModule::LoadString(int id)
{
    for (const StringRow& row : kStrings)
        if (row.id == id)
            return row.text;
    return {};
}

// Goes through two tables: type 4 gives string id 109, whose text is returned. The view points at
// a literal, so it stays valid for the life of the module.
std::u16string_view VDModule::FixedSpecialName(int type)
{
    for (const SpecialRow& row : kSpecialNames)
        if (row.type == type)
            for (const StringRow& text : kStrings)
                if (text.id == row.stringId)
                    return text.text;
    return {};
}

std::u16string_view VDModule::FixedSpecialId(int type)
{
    for (const IdRow& row : kSpecialIds)
        if (row.type == type)
            return row.id;
    return {};
}

// Fills the tables first and does the steps that can fail last, so names, ids and overlay paths
// are there even when the result is E_FAIL. A missing installation folder is only logged and does
// not fail the start-up.
HRESULT VDModule::Init(const std::string& modulePath)
{
    XLOG_FUNC_TRACE("VDModule::Init");
    m_modulePath = modulePath;
    for (const SpecialRow& row : kSpecialNames)
        m_names[row.type] = LoadString(row.stringId);
    m_rootId = kRootCatalogId;
    for (const IdRow& row : kSpecialIds)
        m_ids[row.type] = row.id;

    std::string images;
    if (!GetInStallPath(images)) {
        TANSY_LOG(misc::LOG_ERROR, "no installation folder: the overlay icons will not load");
        images.clear();
    }
    // Kinds count from 1 and the file table from 0: kind 5 takes entry 4. Slot 0 of m_overlays
    // stays empty. Without an installation folder the paths consist of the "/state/..." part
    // alone.
    for (int kind = 1; kind <= kOverlayKinds; ++kind)
        m_overlays[kind] = images + kOverlayFiles[kind - 1];

    m_formats.fileGroupDescriptorW = RegisterClipboardFormat(CFSTR_FILEDESCRIPTORW);
    m_formats.fileContents = RegisterClipboardFormat(CFSTR_FILECONTENTS);
    m_formats.pasteSucceeded = RegisterClipboardFormat(CFSTR_PASTESUCCEEDED);
    m_formats.logicalPerformedDropEffect = RegisterClipboardFormat(CFSTR_LOGICALPERFORMEDDROPEFFECT);
    m_formats.performedDropEffect = RegisterClipboardFormat(CFSTR_PERFORMEDDROPEFFECT);
    m_formats.preferredDropEffect = RegisterClipboardFormat(CFSTR_PREFERREDDROPEFFECT);
    m_formats.shellIdList = RegisterClipboardFormat(CFSTR_SHELLIDLIST);
    m_formats.persistOnFlush = RegisterClipboardFormat(CFSTR_PERSISTONFLUSH);
    m_formats.targetClsid = RegisterClipboardFormat(CFSTR_TARGETCLSID);

    // A repeated Init gives back the allocator reference it already holds before asking for a new
    // one; otherwise that reference would leak.
    if (m_malloc) {
        m_malloc->Release();
        m_malloc = nullptr;
    }
    if (FAILED(SHGetMalloc(&m_malloc)) || !m_malloc) {
        // Leaves a definite null, which Malloc() hands out and Term tests before it releases
        // anything.
        m_malloc = nullptr;
        TANSY_LOG(misc::LOG_ERROR, "no shell allocator");
        return m_initResult = E_FAIL;
    }
    m_nseDragDrop = RegisterClipboardFormat("NSEDRAGDROP");

    // Fails for a module directly in the root folder: "/drive.so" is cut to an empty path, and the
    // second cut finds no separator.
    if (!ProgramPaths(modulePath, m_programFolder, m_inProgram)) {
        TANSY_LOG(misc::LOG_ERROR, "module path %s has no program folder", modulePath.c_str());
        return m_initResult = E_FAIL;
    }
    return m_initResult = S_OK;
}

void VDModule::Term()
{
    if (m_malloc) {
        // The roots have to go back while the allocator is still held, hence before the Release
        // below.
        if (cloudRoot)
            m_malloc->Free(cloudRoot);
        if (syncRoot)
            m_malloc->Free(syncRoot);
        m_malloc->Release();
        m_malloc = nullptr;
    }
    // Cleared so that a second Term, from the destructor for instance, cannot free the same lists
    // again.
    cloudRoot = nullptr;
    syncRoot = nullptr;
}

// Writes images only on success, so on false the caller keeps what it passed in. A setup value of
// "/opt/x" and one of "/opt/x/" both give "/opt/x/images".
bool VDModule::GetInStallPath(std::string& images)
{
    XLOG_FUNC_TRACE("VDModule::GetInStallPath");
    plat::RegKey key;
    if (key.Open(plat::RegHive::LocalMachine, kInstallKey) != plat::kErrorSuccess)
        return false;
    std::string setup;
    if (key.QueryString("setup", setup, kMaxPath) != plat::kErrorSuccess)
        return false;
    images = setup + (!setup.empty() && setup.back() == '/' ? "images" : "/images");
    return true;
}

// For "/opt/app/bin/drive.so" the program folder is "/opt/app" and the second result
// "/opt/app/drive.so". Both outputs are written only after the two cuts succeeded.
bool VDModule::ProgramPaths(const std::string& modulePath, std::string& programFolder, std::string& inProgram)
{
    std::string folder = modulePath;
    // The first cut drops the file name and the second the folder that held it; when the first
    // fails, the second is not tried.
    if (!CutLast(folder) || !CutLast(folder))
        return false;
    const std::string name = modulePath.substr(modulePath.rfind('/') + 1);
    programFolder = folder;
    inProgram = folder + "/" + name;
    return true;
}

const std::u16string& VDModule::SpecialFolderName(int type) const
{
    // The range is tested before the array is indexed. A type inside the range but without a table
    // row yields the empty string that its slot has held from the start.
    return type >= 0 && type < kSpecialTypes ? m_names[type] : kNone16;
}

const std::u16string& VDModule::SpecialFolderId(int type) const
{
    return type >= 0 && type < kSpecialTypes ? m_ids[type] : kNone16;
}

const char* VDModule::OverlayIconFile(int kind)
{
    return kind >= 1 && kind <= kOverlayKinds ? kOverlayFiles[kind - 1] : nullptr;
}

const std::string& VDModule::OverlayIconPath(int kind) const
{
    // Reads what Init stored, so before Init even a valid kind gives an empty path.
    return kind >= 1 && kind <= kOverlayKinds ? m_overlays[kind] : kNone;
}
