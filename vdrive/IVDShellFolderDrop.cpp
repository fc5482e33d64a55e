// CIVDShellFolder's drops and pastes: local files handed to the upload job (_DoDrop_HDROP,
// PutFilesToTree) and cloud items moved or copied inside the drive (_DoDrop_NSEDRAGDROP), with the
// folder services they use (IsSyncFolder, GetDisk).
#include "IVDShellFolder.h"

#include "Util.h"
#include "VDCache.h"
#include "VDDragDropBlock.h"
#include "VDDropSeams.h"
#include "VDModule.h"
#include "VDShareFileCache.h"
#include "VDSignIn.h"
#include "VDUploadFileTask.h"

#include "Logger/FuncTrace.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/UploadFileCheck.h"
#include "inc/server/src/ICatalog.h"
#include "inc/server/src/ILog.h"
#include "inc/server/src/ShareRecords.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "platform/shell/ClipFormats.h"
#include "platform/shell/DataObject.h"
#include "platform/shell/DropFiles.h"
#include "platform/shellqt/OleClipboard.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"

#include <QApplication>
#include <QThread>
#include <QWidget>

#include <dirent.h>

#include <atomic>
#include <memory>

namespace {

using plat::TextCodec;

// The texts are copied into the closure as QStrings, because a posted closure may run after this
// call and its arguments are gone.
void ShowDropBox(const std::u16string& text, const std::u16string& caption, bool error)
{
    const QString body = QString::fromStdU16String(text);
    const QString title = QString::fromStdU16String(caption);
    auto show = [body, title, error] {
        ShowUIMessageBox(body, title, UIMB_ONEBUTTON, error ? UIMB_ICONERROR : 0, {}, QApplication::activeWindow());
    };
    // Widgets belong to the application's own thread, so a drop handled on another thread posts
    // the box and goes on without waiting. The instance is tested before its thread is asked for;
    // with no application object the call is posted too.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
        show();
    else
        CGuiCalls::Post(show);
}

// Runs whatever the result was: neither the result code nor the item list is looked at, and the
// target folder is listed again so that files which did arrive can show up.
void DropUploadDone(int /*result*/, std::vector<UploadResultItem>* /*results*/, PidlListNode* target)
{
    TANSY_LOG(misc::LOG_INFO, "Begin Refresh");
    if (target && target->pidl)
        CIVDShellFolder::GetDisk(target->pidl);
}

// The default upload starter: it copies the hand-over's mode, first file and share flag into a new
// task and passes the rest as arguments. DropUploadDone goes along as the completion call that
// lists the target again.
int StartUploadJob(const VDUploadHandOver& handOver)
{
    auto* task = new CVDUploadFileTask;
    task->m_nDropKind = handOver.dropMode;
    task->m_strFirstFile = handOver.firstFile;
    task->m_bInRevShare = handOver.inRevShare;
    // The target node and the two counters are locals passed by address, so these pointers are
    // good only until StartUploadServer returns.
    PidlListNode target;
    target.pidl = const_cast<LPITEMIDLIST>(handOver.target);
    const int fileCount = handOver.fileCount;
    const int64_t totalBytes = handOver.totalBytes;
    const int started = task->StartUploadServer(
        handOver.root, handOver.account, &target, static_cast<int>(handOver.emptyFiles.size()), handOver.emptyFiles,
        static_cast<int>(handOver.sameNameDirs.size()), handOver.sameNameDirs, &fileCount, &totalBytes,
        handOver.targetDisplayPath, QApplication::activeWindow(), &DropUploadDone);
    return started;
}

void OpenClipboardAndEmpty()
{
    OleSetClipboard(nullptr);
}

// The replaceable handlers of this module. They start with a default and the setters turn null
// into that default, so the callers below can call the loaded pointer without testing it.
std::atomic<VDDropMessageFn> g_message{&ShowDropBox};
std::atomic<VDUploadStarterFn> g_upload{&StartUploadJob};
std::atomic<vddrop::VDEmptyClipboardFn> g_empty{&OpenClipboardAndEmpty};

std::u16string DropText(int id)
{
    return VDModule::LoadString(id);
}

// The buffer starts zeroed and GetID's result is not looked at, so when nothing is written the
// answer is an empty string.
std::string DropIdOf(LPCITEMIDLIST list)
{
    char16_t id[520] = {};
    uint32_t length = 520;
    VDPidlMgr::GetID(list, id, &length);
    return TextCodec::Utf16ToAnsi(id);
}

// A failure gives an empty text; a caller that must tell that from a name that is really empty
// passes hr.
std::u16string DropFullName(LPCITEMIDLIST list, HRESULT* hr = nullptr)
{
    char16_t name[520] = {};
    uint32_t length = 520;
    const HRESULT result = VDPidlMgr::GetFullName(list, name, &length);
    if (hr)
        *hr = result;
    return SUCCEEDED(result) ? std::u16string(name) : std::u16string();
}

// The state of one local drop's walk.
struct DropWalkState
{
    // Files of zero size, from the top level and from subfolders. They are kept out of the tree
    // and handed to the upload as a separate list.
    std::vector<std::string> emptyFiles;
    // Counts oversized files at every depth, unlike the tooBig flag in _DoDrop_HDROP, which stands
    // for directly dropped files only.
    unsigned tooBig = 0;
    // Counts only files that were put into the tree, so it and totalBytes leave out empty,
    // oversized and refused files.
    int fileCount = 0;
    int64_t totalBytes = 0;
    // The first file accepted, in walk order. Folders are walked depth first, so it may lie deep
    // inside a dropped folder.
    std::u16string firstFile;
};

// Scope guards of a locked block and a target copy: every way out unlocks and frees.
struct DropLockedBlock
{
    // A null block or a failed lock leaves bytes null, which callers test before reading, and the
    // destructor then skips the unlock. Copying is deleted because a second guard would unlock the
    // same block twice.
    explicit DropLockedBlock(HGLOBAL block) : block(block), bytes(block ? GlobalLock(block) : nullptr) {}
    ~DropLockedBlock()
    {
        if (bytes)
            GlobalUnlock(block);
    }
    DropLockedBlock(const DropLockedBlock&) = delete;
    DropLockedBlock& operator=(const DropLockedBlock&) = delete;
    HGLOBAL block;
    void* bytes;
};

struct DropListCopy
{
    // Owns the list it holds. The member is public and some callers assign it later: whoever
    // overwrites a list already held must delete that one first, as GetDisk does, or it leaks.
    explicit DropListCopy(LPCITEMIDLIST list) : list(list ? VDPidlMgr::Copy(list) : nullptr) {}
    ~DropListCopy() { VDPidlMgr::Delete(list); }
    DropListCopy(const DropListCopy&) = delete;
    DropListCopy& operator=(const DropListCopy&) = delete;
    LPITEMIDLIST list;
};

// Fills node from folder (depth first). -1 when the folder, or one below it, cannot be listed.
int PutFilesToTree(FileTreeNode& node, const std::string& folder, DropWalkState& walk)
{
    node.localPath = folder;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return -1;
    // Closes the directory on each way out, including the early return when a subfolder fails. One
    // directory stays open per level while the recursion runs.
    std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, &::closedir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Besides hidden names this drops "." and "..", without which the recursion would walk
        // back into the same folder and its parent.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = folder + "/" + name;
        switch (ClassifyUploadItem(path, false)) {
        case UploadItemKind::Folder: {
            FileTreeNode child;
            // One subfolder that cannot be listed fails the whole walk up to the dropped folder.
            // What the walk counted so far stays in it, which does no harm because the caller then
            // refuses the drop.
            if (PutFilesToTree(child, path, walk) != 0)
                return -1;
            node.folders.push_back(std::move(child));
            break;
        }
        case UploadItemKind::File: {
            // Inside a folder a forbidden suffix is passed over silently, whereas the same file
            // dropped directly makes _DoDrop_HDROP refuse the drop with a message.
            if (IsForbidSuffix(TextCodec::Utf8ToUtf16(path)))
                break;
            uint64_t size = 0;
            // A file whose size cannot be read is left out here; at the top level the same failure
            // ends the drop.
            if (!ReadUploadFileSize(path, size))
                break;
            if (size == 0) {
                walk.emptyFiles.push_back(path);
            } else if (size >= kMaxUploadSize) {
                // Only counted, but a count above zero is enough to stop the upload once the walk
                // is over.
                ++walk.tooBig;
            } else {
                node.files.push_back(path);
                walk.totalBytes += static_cast<int64_t>(size);
                ++walk.fileCount;
                if (walk.firstFile.empty())
                    walk.firstFile = TextCodec::Utf8ToUtf16(path);
            }
            break;
        }
        default: // hidden, system (FIFO, device, link to a folder), gone meanwhile: left out silently
            break;
        }
    }
    return 0;
}

// Gives the text after the last slash: "/a/b" gives "b", and a path without a slash comes back
// whole. A trailing slash would give an empty name.
std::string DropNameOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

namespace vddrop {

// Returns the handler that was set before, so a caller can put it back later; null restores the
// built-in box. The two setters below follow the same rule.
VDDropMessageFn SetMessage(VDDropMessageFn message)
{
    return g_message.exchange(message ? message : &ShowDropBox);
}

VDUploadStarterFn SetUploadStarter(VDUploadStarterFn starter)
{
    return g_upload.exchange(starter ? starter : &StartUploadJob);
}

void Message(const std::u16string& text, const std::u16string& caption, bool error)
{
    g_message.load()(text, caption, error);
}

int StartUpload(const VDUploadHandOver& handOver)
{
    return g_upload.load()(handOver);
}

VDEmptyClipboardFn SetEmptyClipboard(VDEmptyClipboardFn empty)
{
    return g_empty.exchange(empty ? empty : &OpenClipboardAndEmpty);
}

void EmptyClipboard()
{
    g_empty.load()();
}

} // namespace vddrop

// Fetches the data in the format that kind asks for and passes the memory block to the matching
// handler: 1 is a list of local files, 2 the drive's own item block. Other kinds answer
// E_INVALIDARG.
HRESULT CIVDShellFolder::_DoDrop(IDataObject* data, int mode, LPCITEMIDLIST target, int kind)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::_DoDrop");
    if (!data)
        return E_POINTER;
    // Checked before the data is fetched. The user has been told, so the drop counts as dealt with
    // and S_OK is returned.
    if (target && Util::IsCurLimitedItem(target)) {
        vddrop::Message(u"该目录下的文件不支持此类操作！", u"提示");
        return S_OK;
    }
    if (kind != 1 && kind != 2)
        return E_INVALIDARG;
    FORMATETC format{static_cast<CLIPFORMAT>(kind == 2 ? vddrag::NseFormat() : CF_HDROP), nullptr,
                     DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // GetData may succeed with another kind of medium, so type and handle are tested as well.
    // Releasing is harmless even if nothing was filled in, because the medium starts zeroed.
    if (FAILED(data->GetData(&format, &medium)) || medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    // The handlers lock the block but do not own it. It is released right after they return, so
    // nothing that outlives this call may point into it.
    const HRESULT hr = kind == 2 ? _DoDrop_NSEDRAGDROP(medium.hGlobal, mode, target)
                                 : _DoDrop_HDROP(medium.hGlobal, mode, target);
    ReleaseStgMedium(&medium);
    return hr;
}

// Sorts the dropped paths into an upload tree, then either shows one message or hands the tree
// over. S_OK means handed over, S_FALSE that a message was shown after sorting; a refused target
// or an unreadable block gives an error code.
HRESULT CIVDShellFolder::_DoDrop_HDROP(HGLOBAL block, int mode, LPCITEMIDLIST target)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::_DoDrop_HDROP");
    if (!block)
        return E_POINTER;
    TANSY_LOG(misc::LOG_INFO, "虚拟盘上传开始");
    // The operation record is written for drags only, not for pastes, and before the target is
    // checked, so refused drags are recorded too.
    if (m_bDragDrop) {
        tagUserBehaviorLog record;
        record.key = "30300069";
        record.owner = CVDSignIn::Instance().Account();
        record.reqChunnel = "10000024";
        record.result = "0";
        record.devType = "PC";
        RecordOprLogExAndXML(record, true);
    }
    const std::u16string caption = DropText(124);
    DropListCopy targetCopy(target);
    if (!IsTargetOK(targetCopy.list)) {
        vddrop::Message(DropText(126), caption, true);
        return E_FAIL;
    }
    DropLockedBlock locked(block);
    if (!locked.bytes)
        return E_OUTOFMEMORY;
    std::vector<std::u16string> dropped;
    if (!CDropFiles::Parse(locked.bytes, GlobalSize(block), dropped))
        return E_FAIL;

    FileTreeNode root;
    // The tree's root stands for the target folder in the cloud. It has a catalog id but no local
    // path, since the dropped items may come from different local folders.
    root.catalogId = DropIdOf(targetCopy.list);
    tagGetDiskParam listing;
    listing.catalogID = root.catalogId;
    tagGetDiskRet cached;
    // Names already taken are looked up in the cache only, without a server request. With no cache
    // object the list stays empty and no folder counts as a duplicate.
    if (CVDCache* cache = CVDCache::GetInstance())
        cache->GetDiskFromCache(listing, cached);

    DropWalkState walk;
    bool hidden = false, forbidden = false, openFailed = false, sameName = false, empty = false, tooBig = false;
    std::vector<std::string> sameNameDirs;
    // Built up in parts: this opening text, then the path of the item that failed, then text 130
    // when the message is shown.
    std::u16string errorText = DropText(131);
    for (const std::u16string& wide : dropped) {
        const std::string path = TextCodec::Utf16ToUtf8(wide);
        TANSY_LOG(misc::LOG_INFO, "QueryFile:: %s", path.c_str());
        const UploadItemKind kind = ClassifyUploadItem(path, true);
        if (kind == UploadItemKind::Unreadable) {
            // Attributes that cannot be read: reported as a file that cannot be opened.
            errorText += wide;
            openFailed = true;
            // An unreadable item ends the loop, while hidden, forbidden and same-name items only
            // set a flag and let it go on.
            break;
        }
        if (kind == UploadItemKind::Hidden || kind == UploadItemKind::System) {
            hidden = true;
            continue;
        }
        if (kind == UploadItemKind::Folder) {
            const std::string name = DropNameOfPath(path);
            bool exists = false;
            // The comparison is exact, so "Docs" and "docs" are different names here.
            for (const tagCatalogInfo& folder : cached.catalogList)
                exists = exists || folder.catalogName == name;
            if (exists) {
                sameName = true;
                // Not put into the tree, but remembered: if the rest of the drop goes ahead, the
                // upload receives these folders in a list of their own.
                sameNameDirs.push_back(path);
                continue;
            }
            FileTreeNode node;
            if (PutFilesToTree(node, path, walk) != 0) {
                openFailed = true;
                break;
            }
            root.folders.push_back(std::move(node));
            continue;
        }
        if (IsForbidSuffix(wide)) {
            forbidden = true;
            continue;
        }
        uint64_t size = 0;
        // The size is read only if the file is not in use. Both failures end the loop with the
        // same message, naming this file.
        if (IsFileInUse(path, false) || !ReadUploadFileSize(path, size)) {
            errorText += wide;
            openFailed = true;
            break;
        }
        if (size == 0) {
            empty = true;
            walk.emptyFiles.push_back(path);
        } else if (size >= kMaxUploadSize) {
            tooBig = true;
            ++walk.tooBig;
        } else {
            root.files.push_back(path);
            walk.totalBytes += static_cast<int64_t>(size);
            ++walk.fileCount;
            if (walk.firstFile.empty())
                walk.firstFile = wide;
        }
    }

    // True when no folder and no file of usable size was accepted. An accepted folder makes it
    // false even if nothing inside it can be uploaded. It must be worked out before root is moved
    // into the hand-over.
    const bool nothing = root.files.empty() && root.folders.empty();
    // Only the first matching message is shown, and each one cancels the upload. Hidden, forbidden
    // and unopenable items cancel it even beside good files: two good files and one hidden give
    // text 127 and no upload. Same-name folders and empty files cancel it only when nothing else
    // was accepted; otherwise they travel along in their own lists.
    if (hidden) {
        vddrop::Message(DropText(127), caption);
    } else if (forbidden) {
        vddrop::Message(DropText(128), caption);
    } else if (openFailed) {
        vddrop::Message(errorText + DropText(130), DropText(129), true);
    } else if (sameName && nothing) {
        vddrop::Message(DropText(132), caption);
    } else if (empty && nothing) {
        vddrop::Message(DropText(133), caption);
    } else if (tooBig && nothing) {
        vddrop::Message(DropText(134), caption);
    } else if (walk.tooBig > 0) {
        // Reached when something was accepted but oversized files were found too. One good file
        // and one oversized file make nothing false and the count 1, so "%u" becomes "1" and the
        // good file is not uploaded either.
        std::u16string text = DropText(135);
        const size_t at = text.find(u"%u");
        // The text comes from the resources and may lack the placeholder; replacing at npos would
        // throw.
        if (at != std::u16string::npos)
            text.replace(at, 2, TextCodec::Utf8ToUtf16(std::to_string(walk.tooBig)));
        vddrop::Message(text, caption);
    } else if (Util::IsCurRevShareDir(targetCopy.list)) {
        vddrop::Message(mode == 10 ? u"不能往收到的分享根目录上传文件(夹)，可尝试粘贴到其他目录"
                                   : u"不能往收到的分享根目录拖曳上传文件(夹)，可尝试拖曳到其他目录",
                        caption);
    } else {
        VDUploadHandOver handOver;
        handOver.targetDisplayPath = TextCodec::Utf16ToUtf8(DropFullName(targetCopy.list));
        TANSY_LOG(misc::LOG_INFO, "szDropTarget %s", handOver.targetDisplayPath.c_str());
        handOver.dropMode = mode;
        handOver.firstFile = walk.firstFile;
        handOver.inRevShare = Util::IsInRevShareDir(targetCopy.list);
        handOver.root = std::move(root);
        handOver.account = CVDSignIn::Instance().Account();
        // Borrowed from targetCopy, which frees it when this method returns. A starter that works
        // on afterwards needs its own copy.
        handOver.target = targetCopy.list;
        handOver.emptyFiles = walk.emptyFiles;
        handOver.sameNameDirs = sameNameDirs;
        handOver.fileCount = walk.fileCount;
        handOver.totalBytes = walk.totalBytes;
        // The starter's result is not used: S_OK says that the job was handed over, not that it
        // started or finished.
        vddrop::StartUpload(handOver);
        return S_OK;
    }
    return S_FALSE;
}

// True when the parent's cached listing holds this item's id with type "7". Only the cache is
// asked, so a parent that has not been listed yet gives false, as do a null item and an item
// without a parent.
bool CIVDShellFolder::IsSyncFolder(CIVDShellFolder* /*folder*/, LPCITEMIDLIST item)
{
    if (!item)
        return false;
    DropListCopy parent(nullptr);
    parent.list = VDPidlMgr::CopyParent(item);
    if (!parent.list)
        return false;
    tagGetDiskParam param;
    param.catalogID = DropIdOf(parent.list);
    tagGetDiskRet cached;
    CVDCache* cache = CVDCache::GetInstance();
    if (!cache || cache->GetDiskFromCache(param, cached) != 0)
        return false;
    const std::string own = DropIdOf(item);
    for (const tagCatalogInfo& folder : cached.catalogList)
        if (folder.catalogID == own && folder.catalogType == "7")
            return true;
    return false;
}

// Requests the listing of the folder that list names, or of the parent when it names a file. The
// listing itself is dropped here; the caller gets the cache's result code, or -1 when there is no
// list, no folder or no cache.
int CIVDShellFolder::GetDisk(LPCITEMIDLIST list)
{
    if (!list)
        return -1;
    DropListCopy folder(list);
    if (VDPidlMgr::GetItemType(list) == 2) {
        // The guard frees only the list it holds at the end, so the file's copy must go before the
        // parent's takes its place.
        VDPidlMgr::Delete(folder.list);
        folder.list = VDPidlMgr::CopyParent(list);
    }
    if (!folder.list)
        return -1;
    char16_t id[256] = {};
    uint32_t length = 256;
    VDPidlMgr::GetID(folder.list, id, &length);
    const std::string catalogId = TextCodec::Utf16ToAnsi(id);
    const std::string account = CVDSignIn::Instance().Account();
    // The root of the received shares has no ordinary listing: it is asked for as a list of
    // shares, with fixed filter values, through the share cache.
    if (Util::IsCurRevShareDir(folder.list)) {
        tagGetShareListReq req;
        req.account = account;
        req.sndRcv = "1";
        req.status = "2";
        req.readStatus = "0";
        req.retrievalItem = "0";
        tagGetShareListRsp ret;
        CVDShareFileCache* cache = CVDShareFileCache::GetInstance();
        return cache ? cache->GetDisk(catalogId, req, ret, false) : -1;
    }
    tagGetDiskParam param;
    param.MSISDN = account;
    param.catalogID = catalogId;
    tagGetDiskRet ret;
    // A folder inside a received share is looked up by its cloud path as well as its id. What
    // remains is the user's own drive, served by the other cache.
    if (Util::IsInRevShareDir(folder.list)) {
        param.filterType = "0";
        param.startNumber = "-1";
        param.catalogType = "-1";
        param.path = TextCodec::Utf16ToUtf8(VDPidlMgr::GetCloudPath(folder.list));
        CVDShareFileCache* cache = CVDShareFileCache::GetInstance();
        return cache ? cache->GetSubCatalogList(param, ret, false) : -1;
    }
    CVDCache* cache = CVDCache::GetInstance();
    return cache ? cache->GetDisk(param, ret, false, true) : -1;
}

namespace {

// The message of a failed move or copy (the first matching row).
std::u16string DropMoveCopyError(int code, int fileResult, const std::u16string& prefix, size_t folders, size_t files)
{
    // The same error can arrive with further digits in front, so the last digits are compared as
    // well: 200009501 leaves 9501 after division by 10000. For 9465 five digits must match: 209465
    // does, 219465 leaves 19465 and does not.
    const auto rem = [](int value, int by) { return value % by; };
    if (code == 9501 || code == 9405 || rem(code, 10000) == 9501 || rem(code, 10000) == 9405)
        return prefix + DropText(132);
    if (code == 9465 || rem(code, 100000) == 9465)
        return prefix + DropText(140);
    if (code == 200000401)
        return prefix + DropText(141);
    // Shown without the prefix, and for either result code.
    if (code == -10 || fileResult == -10)
        return DropText(154);
    if (code == 200000504)
        return prefix + u"文件或者文件夹数目超过200";
    // Must come before the general case of the same code below, which would otherwise hide the
    // hint about the 200 limit. Exactly 200 items do not count as too many.
    if (code == 200000400 && (folders > 200 || files > 200))
        return prefix + u"选取文件超过200个最大限制，请重新再试";
    if (code == 200000400)
        return u"文件复制/移动失败!\n" + prefix + u"系统异常,请稍后重试";
    // With no row matching, a prefix already says that the folders were copied and the files
    // failed, so it is shown alone; otherwise the code's own text follows text 142.
    if (!prefix.empty())
        return prefix;
    return DropText(142) + u"\n" + TextCodec::Utf8ToUtf16(GetErrorCodeText(code));
}

} // namespace

// Collects the dragged or pasted items into one request of folders and files, checks source and
// target, then moves or copies on the server and lists both folders again. E_FAIL covers most
// refusals; S_OK is also returned when the server refused, after the message was shown.
HRESULT CIVDShellFolder::_DoDrop_NSEDRAGDROP(HGLOBAL block, int mode, LPCITEMIDLIST target)
{
    XLOG_FUNC_TRACE("CIVDShellFolder::_DoDrop_NSEDRAGDROP");
    const std::u16string caption = DropText(124);
    DropListCopy targetCopy(target);
    const bool dragDrop = m_bDragDrop != 0;
    // Cut and paste and a drag both count as a move; only a paste without a pending cut starts as
    // a copy.
    const bool moveMode = m_bCutPending != 0 || dragDrop;
    DropLockedBlock locked(block);
    if (!locked.bytes)
        return E_FAIL;
    std::vector<LPCITEMIDLIST> lists;
    if (FAILED(vddrag::ParseBlock(locked.bytes, GlobalSize(block), lists))) {
        TANSY_LOG(misc::LOG_ERROR, "NSEDRAGDROP block refused");
        return E_INVALIDARG;
    }
    const LPCITEMIDLIST first = lists.empty() ? nullptr : lists.front();
    // Only the first item is compared with the target. A drag let go in its own folder ends
    // silently, while a paste there tells the user why nothing happened.
    if (first && targetCopy.list && _DragDropInSamePath(first, targetCopy.list)) {
        TANSY_LOG(misc::LOG_INFO, "同一个目录无法复制、粘贴");
        if (!dragDrop)
            vddrop::Message(DropText(137), caption, true);
        return E_FAIL;
    }
    TANSY_LOG(misc::LOG_INFO, "%s  uTotalSize = %d\n", __func__, static_cast<int>(GlobalSize(block)));

    tagMoveContentCatalogParam request;
    bool refused = false;
    for (const LPCITEMIDLIST list : lists) {
        // Nothing is sent until this loop is through, so a return from inside it leaves the drive
        // unchanged, even if earlier items were fine.
        HRESULT hr = S_OK;
        const std::u16string path = DropFullName(list, &hr);
        if (FAILED(hr))
            return hr;
        TANSY_LOG(misc::LOG_INFO, "%s", TextCodec::Utf16ToUtf8(path).c_str());
        const int kind = VDPidlMgr::GetItemType(list);
        const bool inShare = Util::IsInRevShareDir(list);
        // Items inside a received share are named to the server by cloud path, the others by id.
        // The target's newCatalogID below follows the same rule.
        const std::string name = inShare ? TextCodec::Utf16ToUtf8(VDPidlMgr::GetCloudPath(list)) : DropIdOf(list);
        if (Util::ParIsRevShareDir(list)) {
            vddrop::Message(u"不能移动收到的分享根目录下的文件", caption);
            return E_FAIL;
        }
        if (inShare && dragDrop) {
            vddrop::Message(u"该目录下不支持移动", caption);
            return E_FAIL;
        }
        // A sync folder may be copied but not moved. It is left out of the request while the other
        // items go on, and the warning comes once after the loop, however many there were.
        if (kind == 1 && moveMode && IsSyncFolder(this, list)) {
            refused = true;
        } else if (kind == 1) {
            if (targetCopy.list && Util::HasSameDirEx(list, targetCopy.list)) {
                vddrop::Message(DropText(132), caption);
                return E_FAIL;
            }
            request.catalogInfoList.push_back(name);
        } else if (kind == 2) {
            request.contentInfoList.push_back(name);
        } else {
            // Neither folder nor file, such as one of the drive's special entries: one of them
            // refuses the whole selection, silently for a drag.
            if (!dragDrop)
                vddrop::Message(DropText(136), caption);
            return E_FAIL;
        }
    }
    if (!IsTargetOK(targetCopy.list)) {
        vddrop::Message(DropText(126), caption, true);
        return E_FAIL;
    }
    if (refused)
        vddrop::Message(DropText(138), caption, true);
    const bool targetInShare = Util::IsInRevShareDir(targetCopy.list);
    request.msisdn = CVDSignIn::Instance().Account();
    request.newCatalogID =
        targetInShare ? TextCodec::Utf16ToUtf8(VDPidlMgr::GetCloudPath(targetCopy.list)) : DropIdOf(targetCopy.list);
    // Happens when the block held no items or the selection was sync folders only. Past this point
    // lists is not empty, so first can be used without a null test.
    if (request.catalogInfoList.empty() && request.contentInfoList.empty())
        return E_FAIL;
    if (Util::IsCurRevShareDir(targetCopy.list)) {
        vddrop::Message(mode == 10 ? u"不能往收到的分享根目录粘贴文件，可尝试粘贴到其他目录"
                                   : u"不能往收到的分享根目录拖曳移动文件(夹)，可尝试拖曳到其他目录",
                        caption);
        return S_OK;
    }
    if (targetInShare && m_bCutPending == 1) {
        vddrop::Message(u"不允许剪切文件到收到的分享及其子目录下，请使用复制", caption);
        return S_OK;
    }

    int code = 0;
    int fileResult = 0;
    bool success = false;
    std::u16string prefix;
    // A cut or a drag moves, except that a drag into a received share becomes a copy, so the
    // originals stay. A cut pasted into a share was already refused above.
    if (!(dragDrop && targetInShare) && moveMode) {
        tagMoveContentCatalogRet ret;
        code = SyncMove(request, ret);
        success = code == 0;
        // A paste of cut items: the clipboard is emptied once they have moved (a failed move keeps
        // the user's cut selection for another try).
        if (!dragDrop && success)
            vddrop::EmptyClipboard();
    } else {
        // Copies go out as two requests, folders first, each with the other list cleared. Files
        // are sent only if the folders succeeded or there were none.
        tagCopyContentCatalogParam copy = request;
        int folderResult = 0;
        if (!request.catalogInfoList.empty()) {
            copy.contentInfoList.clear();
            tagCopyContentCatalogRet ret;
            folderResult = SyncCopy(copy, ret);
            TANSY_LOG(misc::LOG_INFO, "SyncCopy  Catalog = %d", folderResult);
        }
        if (!request.contentInfoList.empty() && folderResult == 0) {
            copy = request;
            copy.catalogInfoList.clear();
            tagCopyContentCatalogRet ret;
            fileResult = SyncCopy(copy, ret);
            TANSY_LOG(misc::LOG_INFO, "SyncCopy  ContentInf = %d", fileResult);
            if (fileResult != 0 && !request.catalogInfoList.empty())
                prefix = u"所有的文件夹复制成功，但所有的文件复制失败！\r\n";
        }
        code = folderResult != 0 ? folderResult : fileResult;
        // Copied folders count as success even if the files then failed. With 2 folders copied and
        // 3 files failing with 9501, success is true and code is 9501: both listings are
        // refreshed, and the message is the prefix followed by text 132.
        success = (!request.catalogInfoList.empty() && folderResult == 0) ||
                  (!request.contentInfoList.empty() && folderResult == 0 && fileResult == 0);
    }
    HRESULT hr = S_OK;
    const std::u16string to = DropFullName(targetCopy.list, &hr);
    if (FAILED(hr))
        return hr;
    const std::u16string from = DropFullName(first, &hr);
    if (FAILED(hr))
        return hr;
    TANSY_LOG(misc::LOG_INFO, "From %s... To %s", TextCodec::Utf16ToUtf8(from).c_str(),
              TextCodec::Utf16ToUtf8(to).c_str());
    // Both ends are listed again: the first item's parent, which stands for the source of the
    // whole selection, and the target.
    if (success) {
        DropListCopy parent(nullptr);
        parent.list = VDPidlMgr::CopyParent(first);
        if (parent.list)
            GetDisk(parent.list);
        GetDisk(targetCopy.list);
    }
    if (code != 0 || fileResult != 0)
        vddrop::Message(DropMoveCopyError(code, fileResult, prefix, request.catalogInfoList.size(),
                                      request.contentInfoList.size()),
                        caption);
    return S_OK;
}
