// The download job's collection: the selection turned into the files to fetch and the result lines of
// the selected items, local folders made on the way (VDDownloadFileTask.h).
#include "vdrive/VDDownloadFileTask.h"

#include "vdrive/IVDPidlEnumEx.h"
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/Util.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDDownloadPrivate.h"
#include "vdrive/VDPidlMgr.h"

#include "Logger/XLog.h"
#include "inc/server/src/ICatalog.h"
#include "platform/core/PlainName.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <thread>

using misc::LOG_ERROR;

namespace {

// Turns the linked list of selected items into m_vecItems, the files to fetch, plus result lines
// for the selected items and m_vecRefused for whatever cannot be placed locally. putDirToVecEx
// runs putDirToVec on a thread and waits for it. putDirToVec handles the selected items
// themselves, and for a folder it makes the local one, lists it through the cache and hands the
// listing to TraversalFileTree, which recurses. Local paths are built by ChildPath, whose empty
// answer means the name is refused. Cancelling stops the walk between items and keeps what was
// gathered so far.
bool Cancelled(const CCTaskProgressDlg* dlg)
{
    return dlg && dlg->GetTaskQuitState() == 1;
}

// A folder made now, or one of ours already there as a real folder (never a link to elsewhere).
bool MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat info{};
    // errno is tested first, before lstat can overwrite it. lstat does not follow links, so a link
    // to a directory fails S_ISDIR and the folder is not accepted.
    return errno == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string WithoutSlash(const std::string& dir)
{
    std::string trimmed = dir;
    // "/home/u/dl//" becomes "/home/u/dl", so that joining with "/" doubles nothing. The size test
    // keeps a bare "/" from shrinking to an empty path.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    return trimmed;
}

// "a (n).txt" of "a.txt": the suffix goes before the name's own extension, never into a folder's name.
std::string NumberedName(const std::string& path, int n)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // The dot counts only behind the first character of the last component. "/d/a.txt" with 1
    // gives "/d/a (1).txt", "/d/.rc" gives "/d/.rc (1)", and "/my.dir/file" gives "/my.dir/file
    // (1)" because its dot stands before the last slash.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = " (" + std::to_string(n) + ")";
    return hasExtension ? path.substr(0, dot) + suffix + path.substr(dot) : path + suffix;
}

// SwitchToNoSameName's name, skipping also a name whose working file ("<name>.tmp") is taken.
std::string FreeFinalName(const std::string& path)
{
    std::string candidate = path;
    // If only "a.txt.tmp" exists, "a.txt" is passed over and the result is "a (1).txt". Each
    // number is applied to the original path, so suffixes never pile up.
    for (int n = 1; vddownload::Exists(candidate) || vddownload::Exists(candidate + ".tmp"); ++n)
        candidate = NumberedName(path, n);
    return candidate;
}

} // namespace

// Joins a folder and one cloud name to a local path, or returns an empty string when the folder is
// empty or the name is not plain. Callers must test for empty before they use the result.
std::string CVDDownloadFileTask::ChildPath(const std::string& dir, const std::string& name)
{
    if (dir.empty() || !plat::IsPlainName(name))
        return {};
    const std::string base = WithoutSlash(dir);
    const std::string child = base + "/" + name;
    // A plain name stays under the folder by its text; the folder's own links are resolved alike, so
    // only a link in the name's place could lead elsewhere, and such a child is refused.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(child, error);
    const std::filesystem::path root = std::filesystem::weakly_canonical(base, error);
    // If "/d/a.txt" is a link to "/other/x", the resolved parent is "/other" and not "/d", so the
    // child is refused. A failed resolution is refused too.
    if (error || resolved.parent_path() != root)
        return {};
    return child;
}

// Looks at the final name alone, unlike FreeFinalName. With "a.txt" and "a (1).txt" present it
// returns "a (2).txt".
std::string CVDDownloadFileTask::SwitchToNoSameName(const std::string& path)
{
    std::string candidate = path;
    for (int n = 1; vddownload::Exists(candidate); ++n)
        candidate = NumberedName(path, n);
    return candidate;
}

// Records an item that gets no place in the download, as a failed line in m_vecRefused. Those
// lines stay out of the results vector, so they do not affect the single-file rule in putDirToVec.
void CVDDownloadFileTask::Refuse(const std::string& displayPath, const std::string& id, int top)
{
    TANSY_LOG(LOG_ERROR, "a cloud name that cannot become a local name: %s", displayPath.c_str());
    tagDownloadResult refused;
    refused.displayPath = displayPath;
    refused.id = id;
    refused.state = tagDownloadResult::kFailed;
    refused.top = top;
    m_vecRefused.push_back(refused);
}

// Gives the item's path in the cloud, but only for items that IsInRevShareDir accepts; for others
// it is empty. The enumerator's path is used if it contains the root catalog id, otherwise
// VDPidlMgr supplies one.
std::string CVDDownloadFileTask::CloudPathOf(const PidlListNode* node) const
{
    if (!Util::IsInRevShareDir(node->pidl))
        return {};
    std::string path = CIVDPidlEnumEx::GetPidlPath(node->pidl);
    if (path.empty() || path.find(kRootCatalogId) == std::string::npos)
        path = vddownload::Utf8(VDPidlMgr::GetCloudPath(node->pidl));
    return path;
}

bool CVDDownloadFileTask::putDirToVecEx(std::vector<tagDownloadResult>& results, CCTaskProgressDlg* dlg)
{
    XLOG_FUNC_TRACE("putDirToVecEx");
    // The walk lists the whole tree from the server on a thread of its own; the window stays live
    // on the GUI thread meanwhile and the user may cancel.
    bool ok = true;
    try {
        // The lambda captures locals by reference, which holds because join returns only after the
        // walk is over. Until then the calling thread is blocked and does not touch results or
        // m_vecItems.
        std::thread walk([&] { ok = putDirToVec(results, dlg); });
        walk.join();
    } catch (const std::system_error&) {
        TANSY_LOG(LOG_ERROR, "SetThreadPriority Fail!!! ");
        return true;
    }
    return ok;
}

bool CVDDownloadFileTask::putDirToVec(std::vector<tagDownloadResult>& results, CCTaskProgressDlg* dlg)
{
    XLOG_FUNC_TRACE("putDirToVec");
    int files = 0;
    // Drops the selection line when exactly one file, and no folder, was collected. One file gives
    // files 1 and one line, so results is cleared; a file and a folder give two lines, and both
    // stay.
    auto singleFileRule = [&] {
        if (files == 1 && results.size() == 1)
            results.clear();
    };
    int top = -1;
    for (const PidlListNode* node = m_pSelection; node && node->pidl; node = node->next) {
        // Counted before any check, so top is the item's position in the selection even when
        // earlier items were refused or of another kind. Everything found below a folder carries
        // that folder's top.
        ++top;
        if (Cancelled(dlg))
            return true;
        // Id and name come from the last item of the list, while type, full name and size are
        // asked of the whole list.
        LPCITEMIDLIST last = VDPidlMgr::GetLastItem(node->pidl);
        const int kind = VDPidlMgr::GetItemType(node->pidl);
        const std::string id = vddownload::Utf8(VDPidlMgr::IdOf(last));
        const std::string name = vddownload::Utf8(VDPidlMgr::NameOf(last));
        char16_t full[2600] = {};
        uint32_t length = 2600;
        VDPidlMgr::GetFullName(node->pidl, full, &length);
        const std::string display = vddownload::Utf8(full);
        // The override changes only the local name; the result line keeps the cloud name.
        const std::string localName = m_strNameOverride.empty() ? name : m_strNameOverride;
        if (kind == VDPIDL_CONTENT) {
            std::string finalPath = ChildPath(m_strDownLoadDir, localName);
            if (finalPath.empty()) {
                Refuse(display, id, top);
                continue;
            }
            tagDownloadItem item;
            if (m_nMode == kOpen) {
                // Opening writes straight to the final name and does not look for a free one.
                item.workingPath = finalPath;
            } else {
                // Neither the final name nor its working file may be anybody's file already.
                finalPath = FreeFinalName(finalPath);
                item.workingPath = finalPath + ".tmp";
            }
            item.displayPath = display;
            item.finalPath = finalPath;
            item.contentId = id;
            item.size = std::to_string(VDPidlMgr::GetSize(node->pidl));
            item.cloudPath = CloudPathOf(node);
            item.top = top;
            m_vecItems.push_back(item);
            if (dlg)
                dlg->AddCollectItem(item.size, vddownload::ToAnsi(display));
            tagDownloadResult line;
            line.name = name;
            line.displayPath = display;
            line.id = id;
            // The line holds the working path, so outside open mode it ends in ".tmp".
            line.localPath = item.workingPath;
            line.state = tagDownloadResult::kSelected;
            line.timeStamp = vddownload::Now();
            line.top = top;
            results.push_back(line);
            ++files;
        } else if (kind == VDPIDL_CATALOG) {
            const std::string local = ChildPath(m_strDownLoadDir, localName);
            if (local.empty()) {
                Refuse(display, id, top);
                continue;
            }
            ++m_nCreatedDirCount;
            // A selected folder has to be new. Unlike MakeFolder below, an existing one counts as
            // failure here and ends the whole collection with false; items gathered earlier stay
            // in m_vecItems.
            if (::mkdir(local.c_str(), 0755) != 0) {
                TANSY_LOG(LOG_ERROR, " !bCreat CreateDirectoryW");
                singleFileRule();
                return false;
            }
            m_strCurName = name;
            m_strCurDisplayPath = display;
            tagDownloadResult line;
            line.name = name;
            line.displayPath = display;
            line.id = id;
            line.localPath = local;
            line.state = tagDownloadResult::kDone;
            line.timeStamp = vddownload::Now();
            line.isFolder = 1;
            line.top = top;
            results.push_back(line);
            const std::string cloudPath = CloudPathOf(node);
            tagGetDiskParam param;
            param.catalogID = id;
            param.path = cloudPath;
            tagGetDiskRet listing;
            const int rc = CVDCache::GetInstance()->GetDisk(param, listing, true, false);
            if (rc != 0) {
                // A folder that could not be listed did not arrive whole.
                TANSY_LOG(LOG_ERROR, "GetDisk %s: %d", id.c_str(), rc);
                // The folder's line is already in results as done; the refusal with the same top
                // carries the failure. The remaining selection is still collected.
                Refuse(display, id, top);
                continue;
            }
            TraversalFileTree(listing, local, display, cloudPath, dlg, top);
        }
    }
    singleFileRule();
    return true;
}

// Adds the files of one listing first, then makes and lists each subfolder and calls itself on it.
// A refused name or folder costs only itself and what lies below it; its siblings go on.
void CVDDownloadFileTask::TraversalFileTree(const tagGetDiskRet& listing, const std::string& localDir,
                                           const std::string& displayPath, const std::string& cloudPath,
                                           CCTaskProgressDlg* dlg, int top)
{
    XLOG_FUNC_TRACE("TraversalFileTree");
    for (const tagContentInfo& file : listing.contentList) {
        if (Cancelled(dlg))
            return;
        const std::string name = plat::TextCodec::AnsiToUtf8(file.contentName);
        const std::string display = displayPath + "/" + name;
        const std::string finalPath = ChildPath(localDir, name);
        if (finalPath.empty()) {
            Refuse(display, file.contentID, top);
            continue;
        }
        tagDownloadItem item;
        item.displayPath = display;
        item.finalPath = finalPath;
        item.workingPath = m_nMode == kOpen ? finalPath : finalPath + ".tmp";
        item.contentId = file.contentID;
        // A missing size becomes "0", so the window and the later conversion both get a number.
        item.size = file.contentSize.empty() ? "0" : file.contentSize;
        // With a parent id that contains the root id, the path is the root id, a slash and the
        // content id; otherwise the path of the listed folder takes the root's place.
        item.cloudPath = file.parentCatalogId.find(kRootCatalogId) != std::string::npos
                             ? std::string(kRootCatalogId) + "/" + file.contentID
                             : cloudPath + "/" + file.contentID;
        item.top = top;
        m_vecItems.push_back(item);
        if (dlg)
            dlg->AddCollectItem(item.size, vddownload::ToAnsi(display));
    }
    for (const tagCatalogInfo& folder : listing.catalogList) {
        if (Cancelled(dlg))
            return;
        const std::string name = plat::TextCodec::AnsiToUtf8(folder.catalogName);
        const std::string display = displayPath + "/" + name;
        const std::string local = ChildPath(localDir, name);
        // A real folder that is already there is accepted at this level, so its contents are added
        // to instead of the walk failing.
        if (local.empty() || !MakeFolder(local)) {
            Refuse(display, folder.catalogID, top);
            continue;
        }
        tagGetDiskParam param;
        param.catalogID = folder.catalogID;
        param.path = folder.path;
        tagGetDiskRet below;
        if (CVDCache::GetInstance()->GetDisk(param, below, true, false) != 0) {
            Refuse(display, folder.catalogID, top);
            continue;
        }
        // The subfolder's own cloud path from the listing is passed down and becomes the prefix
        // for the files in it.
        TraversalFileTree(below, local, display, folder.path, dlg, top);
    }
}
