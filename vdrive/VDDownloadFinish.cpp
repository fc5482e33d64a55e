// The download job's finishing: working files to their final names, failures removed and reported, a
// cut completed in the cloud recycle bin (VDDownloadFileTask.h).
#include "vdrive/VDDownloadFileTask.h"

#include "vdrive/UploadRetDlg.h"
#include "vdrive/VDCache.h"
#include "vdrive/VDDownloadPrivate.h"
#include "vdrive/VDMessageBox.h"
#include "vdrive/VDPidlMgr.h"

#include "Logger/XLog.h"
#include "inc/server/src/ICatalog.h"
#include "platform/core/Event.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using misc::LOG_TRACE;

namespace {

constexpr char kTmp[] = ".tmp";

bool EndsWithTmp(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) && path.substr(dot) == kTmp;
}

// The opened files as this process last downloaded them (size, modification time): such a copy was
// not edited and may be replaced.
struct OpenedCopies
{
    std::mutex lock;
    std::map<std::string, std::pair<off_t, struct timespec>> copies;
};

OpenedCopies& Opened()
{
    static OpenedCopies* opened = new OpenedCopies();
    return *opened;
}

bool SameStamp(const struct stat& info, const std::pair<off_t, struct timespec>& stamp)
{
    return info.st_size == stamp.first && info.st_mtim.tv_sec == stamp.second.tv_sec &&
           info.st_mtim.tv_nsec == stamp.second.tv_nsec;
}

void ClearClipboard()
{
    auto cleared = std::make_shared<plat::Event>(true, false);
    CGuiCalls::Post([cleared] {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->clear();
        cleared->Set();
    });
    cleared->Wait();
}

} // namespace

void CVDDownloadFileTask::FinishFile(tagDownloadResult& result)
{
    const std::string& working = result.localPath;
    if (m_nMode == kOpen) {
        struct stat info{};
        if (::stat(working.c_str(), &info) == 0) {
            OpenedCopies& opened = Opened();
            std::lock_guard lock(opened.lock);
            opened.copies[working] = {info.st_size, info.st_mtim};
        }
    }
    if (m_nMode == kOpen || !EndsWithTmp(working)) {
        result.finished = true;
        return;
    }
    const std::string target = working.substr(0, working.size() - (sizeof(kTmp) - 1));
    int rc = plat::RenameNoReplace(working, target);
    if (rc == 0) {
        result.finished = true;
        return;
    }
    if (rc == EEXIST) {
        // Another file took the final name while the download ran: it stays as it is, and the download
        // goes to the next free name.
        const std::string other = SwitchToNoSameName(target);
        rc = plat::RenameNoReplace(working, other);
        TANSY_LOG(LOG_ERROR, "%s was taken meanwhile; the download is %s (%d)", target.c_str(), other.c_str(), rc);
        VDShowMessage(QString::fromStdString(target) + QStringLiteral("的同名文件已存在！") + QStringLiteral("\r\n") +
                      QString::fromStdString(other));
        if (rc == 0) {
            result.finished = true;
            m_vecRenamedOnClash.push_back(other);
            return;
        }
    }
    if (rc == EACCES) {
        TANSY_LOG(LOG_ERROR, "EACCES");
        VDShowMessage(QString::fromStdString(target) + QStringLiteral("的同名文件已存在！"));
    } else if (rc == ENOENT) {
        TANSY_LOG(LOG_ERROR, "ENOENT");
    } else {
        TANSY_LOG(LOG_ERROR, "_get_errno");
    }
}

void CVDDownloadFileTask::ShowDownloadFailDlg()
{
    XLOG_FUNC_TRACE("ShowDownloadFailDlg");
    std::string details = vddownload::ToAnsi("下载失败:\r\n");
    int failures = 0;
    for (tagDownloadResult& result : m_vecResults) {
        if (result.state != tagDownloadResult::kDone) {
            if (::unlink(result.localPath.c_str()) != 0 && errno != ENOENT)
                TANSY_LOG(LOG_ERROR, "DeleteFile Fail");
        } else {
            FinishFile(result);
        }
        if (result.state == tagDownloadResult::kFailed) {
            details += vddownload::ToAnsi(result.displayPath) + "\r\n";
            ++failures;
        } else if (result.state == tagDownloadResult::kCancelled) {
            // The files before the cancel stay; nothing moves on the cloud, nothing more is shown.
            m_vecResults.clear();
            return;
        }
    }
    for (const tagDownloadResult& refused : m_vecRefused) {
        details += vddownload::ToAnsi(refused.displayPath) + "\r\n";
        ++failures;
    }
    if (m_bIsCutToDownload != 0)
        CompleteCut();
    if (failures == 0)
        return;
    const std::string summary = vddownload::ToAnsi("共有" + std::to_string(failures) + "文件下载失败！");
    if (m_nNetFailCount > 1)
        VDShowMessage(QStringLiteral("网络不可用，请稍后再试！"));
    RunRetDlg(vddownload::ToAnsi("下载结果"), summary, details);
}

void CVDDownloadFileTask::CompleteCut()
{
    TANSY_LOG(LOG_TRACE, "m_bIsCutToDownload%d", m_bIsCutToDownload);
    // Only a selected item that arrived whole leaves the cloud: every file of it attempted, done and
    // at its final name, nothing of it refused or unlisted.
    std::map<int, int> expected;
    std::map<int, int> arrived;
    std::map<int, bool> broken;
    for (const tagDownloadItem& item : m_vecItems)
        ++expected[item.top];
    for (const tagDownloadResult& result : m_vecResults) {
        if (result.state == tagDownloadResult::kDone && result.finished)
            ++arrived[result.top];
        else
            broken[result.top] = true;
    }
    for (const tagDownloadResult& refused : m_vecRefused)
        broken[refused.top] = true;
    MgtVirDirInfoReq req;
    req.account = m_strAccount;
    req.virCatalogID = kRecycleBinId;
    req.opr = 2;
    int top = -1;
    for (const PidlListNode* node = m_pSelection; node && node->pidl; node = node->next) {
        ++top;
        if (broken[top] || arrived[top] != expected[top]) {
            TANSY_LOG(LOG_INFO, "the cut item %d did not arrive whole and stays on the cloud", top);
            continue;
        }
        const std::string id = vddownload::Utf8(VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(node->pidl)));
        if (VDPidlMgr::GetItemType(node->pidl) == VDPIDL_CATALOG)
            req.catalogIDList.push_back(id);
        else
            req.contentIDList.push_back(id);
    }
    if (!req.catalogIDList.empty() || !req.contentIDList.empty()) {
        MgtVirDirInfoRsp rsp;
        const int rc = SyncMgtVirDirInfo(req, rsp);
        if (rc != 0)
            TANSY_LOG(LOG_ERROR, "SyncMgtVirDirInfo %d", rc);
        LPITEMIDLIST parent = VDPidlMgr::CopyParent(m_pSelection->pidl);
        tagGetDiskParam param;
        param.catalogID = parent ? vddownload::Utf8(VDPidlMgr::IdOf(VDPidlMgr::GetLastItem(parent))) : std::string();
        VDPidlMgr::Delete(parent);
        if (!param.catalogID.empty()) {
            tagGetDiskRet listing;
            CVDCache::GetInstance()->GetDisk(param, listing, false, false);
        }
    }
    ClearClipboard();
}

bool CVDDownloadFileTask::KeepExistingOpenCopy()
{
    // Opening a file again must not wipe the copy the user may have edited: an existing file with
    // bytes goes aside under the next free name, and the user is told where.
    const std::string& path = m_vecItems[0].finalPath;
    if (!vddownload::Exists(path) || IsEmptyFile(path))
        return true;
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        OpenedCopies& opened = Opened();
        std::lock_guard lock(opened.lock);
        const auto found = opened.copies.find(path);
        if (found != opened.copies.end() && SameStamp(info, found->second))
            return ::truncate(path.c_str(), 0) == 0; // the copy this process downloaded, unchanged
    }
    const std::string kept = SwitchToNoSameName(path);
    if (plat::RenameNoReplace(path, kept) != 0) {
        TANSY_LOG(LOG_ERROR, "the earlier copy %s could not be kept aside", path.c_str());
        return false;
    }
    VDShowMessage(QStringLiteral("之前打开的文件已保存为：") + QString::fromStdString(kept));
    return true;
}
