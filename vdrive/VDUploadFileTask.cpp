// The drive's upload job (VDUploadFileTask.h).
#include "vdrive/VDUploadFileTask.h"

#include "vdrive/IVDPidlEnumEx.h"
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/UploadRetDlg.h"
#include "vdrive/VDAccount.h"
#include "vdrive/VDMessageBox.h"
#include "vdrive/VDPidlMgr.h"
#include "vdrive/VDSignIn.h"
#include "vdrive/VDUserRegistry.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/TimelineEvent.h"
#include "Public/inc/Untils/Untils.h"
#include "Public/inc/Untils/UploadFileCheck.h"
#include "Public/inc/Untils/UploadTransfer.h"
#include "inc/http/TaskInfo.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <json/json.h>


#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using misc::LOG_TRACE;
using misc::LOG_WARN;

namespace vdupload {

// Raised before a job's thread starts and lowered after the job object is destroyed, so zero means
// that no started job is left.
std::atomic<int> g_runningJobs{0};
// Wait before each resume attempt, in milliseconds. Atomic, like the short pause, because
// SetPauses may change it while jobs run on their own threads.
std::atomic<int> g_resumePauseMs{1000};
std::atomic<int> g_shortPauseMs{500};
// Upper bound on the result entries that ReportEvent puts into one timeline event; later ones are
// left out.
constexpr int kMaxEventObjects = 8;
constexpr unsigned kNormalFileAttributes = 0x80;

const char* const kNetDownText = "网络不可用，请稍后再试！";

// Milliseconds of the steady clock, counted from an arbitrary point: good for differences such as
// the job's duration, not as a time of day. Setting the system clock does not disturb it.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The flag is process-wide, so setting it ends every running job at its next check.
bool Quit()
{
    return CVDSignIn::Instance().quitFlag != 0;
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string Narrow(const std::u16string& text)
{
    return plat::TextCodec::Utf8ToAnsi(QString::fromStdU16String(text).toStdString());
}

// "/a/b.txt" gives "b.txt"; text without a slash comes back whole, and a path that ends in a slash
// gives an empty name.
std::string LastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A header value may carry no control character (the header builder refuses such a name as well).
bool HasControlChar(const std::string& text)
{
    // Read as unsigned char: as signed values the bytes from 0x80 up, found in any multi-byte
    // name, would be negative and count as below 0x20.
    for (const unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A modal box on the GUI thread; a worker waits until it is closed.
void MessageBox(const QString& text, QWidget* owner = nullptr)
{
    VDShowMessage(text, owner);
}

// Expects exactly 14 digits, year down to second, in local time; anything else gives 0. tm_isdst
// is -1 so that mktime works out daylight saving itself instead of shifting the result by an hour.
time_t ParseTime(const std::string& text)
{
    std::tm parts{};
    if (text.size() != 14 || !strptime(text.c_str(), "%Y%m%d%H%M%S", &parts))
        return 0;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

void NewEventReCallback(int result, const tagNewEventRes&)
{
    TANSY_LOG(LOG_TRACE, "NewEventReCallback %d", result);
}

// Deleter of the shared records made in StartTransfer; it runs when the last holder, the window or
// the job, lets go. The raw pointer is wrapped because ReleaseUploadTransfer takes a unique_ptr,
// which also frees whatever is still in it at the end.
void ReleaseRecord(tagTaskInfo* record)
{
    std::unique_ptr<tagTaskInfo> owned(record);
    ReleaseUploadTransfer(owned);
}

} // namespace vdupload

using vdupload::Narrow;

// Only a stored -1 means down. A value that is missing or cannot be read counts as up, so it does
// not block uploads.
bool VDNetworkDown()
{
    int state = 1;
    if (!Untils::GetRegDWORD(L"NetStateChange", &state))
        state = 1;
    return state == -1;
}

CVDUploadFileTask::CVDUploadFileTask() = default;

// Runs on the caller's thread when StartUploadServer gives up, and on the worker thread once the
// job has started. The target list is the job's own copy and is freed here.
CVDUploadFileTask::~CVDUploadFileTask()
{
    VDPidlMgr::DeleteList(m_pTarget);
    if (m_pProgressDlg)
        m_pProgressDlg->Release();
}

int CVDUploadFileTask::RunningJobs()
{
    return vdupload::g_runningJobs.load();
}

// Jobs already running use the new values from their next pause on.
void CVDUploadFileTask::SetPauses(int resumeMs, int shortMs)
{
    vdupload::g_resumePauseMs = resumeMs;
    vdupload::g_shortPauseMs = shortMs;
}

// Counts what lies below the node, not the node itself: two files and one folder with three files
// give 2 + 1 + 3 = 6. An empty folder still counts as one item.
int CVDUploadFileTask::StatisticsTask(const FileTreeNode& node)
{
    int count = static_cast<int>(node.files.size() + node.folders.size());
    for (const FileTreeNode& folder : node.folders)
        count += StatisticsTask(folder);
    return count;
}

std::u16string CVDUploadFileTask::PrefixCatalogIds(const std::u16string& prefix, const std::u16string& path)
{
    const QString joined = QString::fromStdString(Untils::InsertUserIdIntoPath(
        QString::fromStdU16String(prefix).toStdString(), QString::fromStdU16String(path).toStdString()));
    return joined.toStdU16String();
}

// Looks in the job's own map, filled by Run for the target and by UploadFileTask for folders it
// creates; an unknown id gives an empty string.
std::string CVDUploadFileTask::GetCatalogPath(const std::string& id) const
{
    const auto found = m_mapCatalogPath.find(id);
    return found == m_mapCatalogPath.end() ? std::string() : found->second;
}

void CVDUploadFileTask::SetCatalogPath(const std::string& id, const std::string& path)
{
    m_mapCatalogPath[id] = path;
}

// Checks a path only while m_bInRevShare is set: it must then be non-empty and contain the root
// catalog id. Otherwise any path passes, even an empty one.
bool CVDUploadFileTask::IsValuePath(const std::string& path) const
{
    if (!m_bInRevShare)
        return true;
    if (path.empty())
        return false;
    if (path.find(kRootCatalogId) != std::string::npos)
        return true;
    TANSY_LOG(LOG_ERROR, "Error full Path: %s", path.c_str());
    return false;
}

// Empty unless m_bInRevShare is set. The process-wide path table is asked first; when its answer
// does not pass IsValuePath, the path this job noted for the catalog is used, without a second
// check.
std::string CVDUploadFileTask::ParentPath(const std::string& catalogId) const
{
    if (!m_bInRevShare)
        return {};
    std::string path = CIVDPidlEnumEx::GetAllPaths(catalogId);
    if (!IsValuePath(path))
        path = GetCatalogPath(catalogId);
    return path;
}

// The job must come from new and owns itself from here on: each failure deletes it, and on success
// the worker thread does. The caller must not touch the pointer after the call, whatever it
// returns. 0 means the thread runs, -10 that the network is down, -1 that there was nothing to
// upload or that the window or the thread could not be created. The callback is not called on
// these failures.
int CVDUploadFileTask::StartUploadServer(const FileTreeNode& tree, std::string account, const PidlListNode* target,
                                         int emptyCount, const std::vector<std::string>& emptyFiles,
                                         int sameNameCount, const std::vector<std::string>& sameNameDirs,
                                         const int* fileCount, const int64_t* totalBytes,
                                         const std::string& targetDisplayPath, QWidget* owner, Callback callback)
{
    XLOG_FUNC_TRACE("CVDUploadFileTask::StartUploadServer");
    m_llStartMs = vdupload::NowMs();
    TANSY_LOG(LOG_INFO, "文件上传开始时间：%lld毫秒", static_cast<long long>(m_llStartMs));
    if (VDNetworkDown()) {
        vdupload::MessageBox(QString::fromUtf8(vdupload::kNetDownText), owner);
        delete this;
        return -10;
    }
    m_root = tree;
    m_strTargetId = tree.catalogId;
    m_strAccount = std::move(account);
    m_pfnCallback = callback;
    // The worker outlives this call, so it needs its own copy of the caller's list.
    m_pTarget = VDPidlMgr::CopyList(target);
    m_nEmptyFileCount = emptyCount;
    m_vecEmptyFiles = emptyFiles;
    m_nSameNameDirCount = sameNameCount;
    m_vecSameNameDirs = sameNameDirs;
    const int items = StatisticsTask(m_root);
    if (items <= 0) {
        delete this;
        return -1;
    }
    m_pProgressDlg = new CCTaskProgressDlg(0, 0);
    m_pProgressDlg->SetUploadTarget(targetDisplayPath);
    m_pProgressDlg->SetTotalCntAndSize(fileCount ? static_cast<uint32_t>(*fileCount) : 0,
                                       totalBytes ? *totalBytes : 0, {});
    m_pProgressDlg->m_pUploadTask = this;
    m_pProgressDlg->SetWaitText1(m_strFirstFile);
    if (!m_pProgressDlg->Create()) {
        delete this;
        return -1;
    }
    // Set before the thread starts, because UploadFileTask takes a task count of zero as the order
    // to stop.
    m_pProgressDlg->SetTaskConut(items);
    m_pProgressDlg->show();
    m_pProgressDlg->raise();
    m_pProgressDlg->activateWindow();
    TANSY_LOG(LOG_TRACE, "Thead Upload!");
    // Raised before the thread exists, so RunningJobs cannot read zero while a job is starting;
    // the catch below takes it back.
    ++vdupload::g_runningJobs;
    try {
        // From here the detached thread may delete the job at any moment, so no member may be used
        // after this line on the success path.
        std::thread(&CVDUploadFileTask::UploadThreadProc, this).detach();
    } catch (const std::system_error&) {
        --vdupload::g_runningJobs;
        TANSY_LOG(LOG_ERROR, "创建上传服务线程失败");
        delete this;
        return -1;
    }
    return 0;
}

unsigned CVDUploadFileTask::UploadThreadProc(void* arg)
{
    int result = 0;
    {
        // The job goes on every way out, and with it its slot (Run's guard).
        std::unique_ptr<CVDUploadFileTask> job(static_cast<CVDUploadFileTask*>(arg));
        result = job->Run();
    }
    // Lowered outside the block, after the job's destructor has finished with the target list and
    // the window.
    --vdupload::g_runningJobs;
    return static_cast<unsigned>(result);
}

// Waits for a transfer slot, walks the tree and then reports. Returns 1 when an item failed,
// otherwise the walk's result: 0 when it ran through, -1 when it was stopped. A quit gives -2 and
// skips the event, the messages and the callback.
int CVDUploadFileTask::Run()
{
    XLOG_FUNC_TRACE("CVDUploadFileTask::UploadThreadProc");
    // Holds a reference to m_bSlotTaken, not a copy, so a slot taken later in Run is given back
    // too, on each return.
    struct SlotGuard
    {
        bool& taken;
        ~SlotGuard()
        {
            if (taken)
                GiveBackTransferSlot(g_nUploadingJobs);
            taken = false;
        }
    } slot{m_bSlotTaken};
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    if (TakeTransferSlot(g_nUploadingJobs)) {
        m_bSlotTaken = true;
    } else {
        // Set before the wait: a flag found cleared afterwards is the sign that a slot was handed
        // over.
        dlg.m_bWaiting = true;
        dlg.ShowWaitingText();
        dlg.g_hEvent.Wait();
        // The window took a slot for the job when it cleared the waiting flag, also when the user
        // cancels afterwards: the guard gives it back then.
        m_bSlotTaken = !dlg.m_bWaiting;
        // Cancelled while still queued: nothing has been sent, and Run ends with 0 without calling
        // the callback.
        if (dlg.GetTaskQuitState() == 1)
            return 0;
    }
    m_strTargetPath = m_pTarget ? Narrow(VDPidlMgr::GetCloudPath(m_pTarget->pidl)) : std::string();
    // Gives ParentPath its fallback for items that go straight into the target folder.
    SetCatalogPath(m_strTargetId, m_strTargetPath);

    std::vector<UploadResultItem> results;
    std::vector<UploadResultItem> events;
    int netFailures = 0;
    int calls = 0;
    TANSY_LOG(LOG_TRACE, "UploadFileTask Begin");
    // results gets every item dealt with, events only those meant for the timeline. The two
    // counters are shared by all levels of the recursion.
    const int walk = UploadFileTask(m_root, results, &netFailures, &calls, events);
    TANSY_LOG(LOG_TRACE, "UploadFileTask End");
    if (vdupload::Quit())
        return -2;
    // Shown once after the walk instead of once for each file that failed for this reason.
    if (netFailures > 1)
        vdupload::MessageBox(QString::fromUtf8(vdupload::kNetDownText));
    ReportEvent(events);
    TANSY_LOG(LOG_INFO, "虚拟盘上传结束");
    int result = walk;
    // One failed item makes the job's result 1, even when the walk itself ended with 0 or -1.
    for (const UploadResultItem& item : results)
        if (item.errorCode != 0)
            result = 1;
    ReportOverridden(results);
    vdupload::Pause(vdupload::g_shortPauseMs);
    // Also opens after a fully successful upload when the caller had reported empty files or
    // same-name folders.
    if (result != 0 || m_nEmptyFileCount > 0 || m_nSameNameDirCount > 0)
        ShowUploadTaskDlg(results, m_nEmptyFileCount, m_vecEmptyFiles, m_nSameNameDirCount, m_vecSameNameDirs);
    // Called on the worker thread. results is local to Run and the target list is freed with the
    // job, so the receiver has to copy what it wants to keep.
    if (m_pfnCallback)
        m_pfnCallback(result, &results, m_pTarget);
    const int64_t end = vdupload::NowMs();
    TANSY_LOG(LOG_INFO, "文件上传结束时间：%lld毫秒", static_cast<long long>(end));
    TANSY_LOG(LOG_INFO, "文件上传耗费时间：%lld毫秒", static_cast<long long>(end - m_llStartMs));
    return result;
}

// Sends one timeline event for the whole job. Without a target or entries it does nothing, and a
// failed call is only logged, so it does not change the job's result.
void CVDUploadFileTask::ReportEvent(const std::vector<UploadResultItem>& events)
{
    if (events.empty() || !m_pTarget)
        return;
    // The drive's cloud paths carry the user id before each catalog id already.
    const std::string path = Narrow(VDPidlMgr::GetCloudPath(m_pTarget->pidl));
    char16_t nameBuffer[260] = {};
    VDPidlMgr::GetName(VDPidlMgr::GetLastItem(m_pTarget->pidl), nameBuffer, 260);
    const std::string name = Narrow(nameBuffer);
    std::vector<TimelineEvent::tagObject> objects;
    // The bound applies to the entries looked at: of twelve uploads the first eight are reported.
    for (size_t i = 0; i < events.size() && i < vdupload::kMaxEventObjects; ++i) {
        const UploadResultItem& item = events[i];
        if (item.errorCode != 0)
            continue;
        TimelineEvent::tagObject object;
        object.name = item.name;
        object.kind = item.isFolder ? TimelineEvent::kFolder : TimelineEvent::kFile;
        object.id = item.id;
        object.type = TimelineEvent::FileType(item.name);
        object.time = vdupload::ParseTime(item.time);
        objects.push_back(object);
    }
    if (objects.empty())
        return;
    // The two members in this order, without blanks.
    const std::string extInfo = "{\"ppath\":" + Json::valueToQuotedString(path.c_str()) +
                                ",\"pname\":" + Json::valueToQuotedString(name.c_str()) + "}";
    tagNewEventReq req;
    TimelineEvent::Build(VDSignedInAccount(), "1", "", path, objects, extInfo, req);
    tagNewEventRes res;
    const int rc = NewEvent(req, res, reinterpret_cast<void*>(&vdupload::NewEventReCallback), nullptr);
    if (rc != 0)
        TANSY_LOG(LOG_ERROR, "NewEvent %d", rc);
}

// One box for the whole job. It names at most two files and gives the total: for a, b and c it
// shows "a,b" and the number 3. Failed uploads do not appear, because they are recorded with
// overridden 0.
void CVDUploadFileTask::ReportOverridden(const std::vector<UploadResultItem>& results)
{
    std::vector<QString> names;
    for (const UploadResultItem& item : results)
        if (item.overridden == 1)
            names.push_back(QString::fromStdString(plat::TextCodec::AnsiToUtf8(vdupload::LastComponent(item.localPath))));
    if (names.empty())
        return;
    const QString a = QStringLiteral("此文件夹中已有");
    const QString b = QStringLiteral("等");
    const QString c = QStringLiteral("个文件，原有文件已自动保存为历史版本，您可以通过右键菜单查看历史版本");
    QString text;
    if (names.size() == 1)
        text = a + names[0] + QStringLiteral(" 1") + c;
    else if (names.size() == 2)
        text = a + names[0] + "," + names[1] + QStringLiteral(" 2") + c;
    else
        text = a + names[0] + "," + names[1] + b + QStringLiteral(" %1 ").arg(names.size()) + c;
    vdupload::MessageBox(text);
}

// Stamps the entry with the current time and appends it at the end; callers rely on that when they
// copy results.back() into events straight afterwards.
void CVDUploadFileTask::Record(std::vector<UploadResultItem>& list, const std::string& path,
                               const std::string& name, const std::string& id, int isFolder, int overridden,
                               int code)
{
    list.push_back({path, name, Untils::GetCurTimeString(std::time(nullptr)), id, isFolder, overridden, code});
}

// Uploads the node's files, then creates its folders one by one and walks into each. A failed file
// is recorded and the walk goes on; -1 stops the walk at all levels. On a quit the loops break and
// the result may be 0, so Run checks the flag again itself.
int CVDUploadFileTask::UploadFileTask(FileTreeNode& node, std::vector<UploadResultItem>& results, int* netFailures,
                                      int* calls, std::vector<UploadResultItem>& events)
{
    XLOG_FUNC_TRACE("CVDUploadFileTask::UploadFileTask");
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    // Numbers the nodes across the whole recursion; 1 is the root of the drop.
    const int call = ++*calls;
    const size_t fileCount = node.files.size();
    const size_t folderCount = node.folders.size();
    const bool singleFile = fileCount == 1 && folderCount == 0;
    const bool pushEvent = IsNeedPushNewEventF(call, fileCount, folderCount);
    for (const std::string& path : node.files) {
        if (vdupload::Quit())
            break;
        if (dlg.GetTaskConut() == 0)
            return -1;
        dlg.SetTaskName(path);
        dlg.SetProgress(0);
        const std::string name = vdupload::LastComponent(path);
        m_curFile = {};
        m_curFile.account = m_strAccount;
        m_curFile.localPath = path;
        uint64_t size = 0;
        // After two network failures the remaining files are not tried any more, yet each still
        // gets a failed entry, so the result list stays complete.
        if (!ReadUploadFileSize(path, size) || *netFailures >= 2) {
            Record(results, path, name, {}, 0, 0, 1);
            dlg.AddCurrentTaskCount();
            continue;
        }
        // Never announced with a cut size: a file that has grown to 4 GB since the drop is refused.
        if (size >= kMaxUploadSize || vdupload::HasControlChar(name)) {
            TANSY_LOG(LOG_ERROR, "refused before the announcement: %s", path.c_str());
            Record(results, path, name, {}, 0, 0, size >= kMaxUploadSize ? kOverSizeCode : 1);
            dlg.AddCurrentTaskCount();
            continue;
        }
        const std::string sizeText = std::to_string(size);
        tagPcUploadFileRequestParam request;
        request.ownerMSISDN = m_strAccount;
        request.fileCount = "1";
        request.totalSize = sizeText;
        request.parentCatalogID = node.catalogId;
        // Empty outside a received share, as ParentPath decides.
        request.path = ParentPath(node.catalogId);
        m_curFile.cloudPath = request.path;
        tagUploadContentInfo content;
        content.contentName = name;
        content.contentSize = sizeText;
        // 32 hex digits and the terminating zero; zeroed first, so an untouched buffer reads as
        // empty text.
        char md5[33] = {0};
        Md5CalFile(path.c_str(), md5);
        content.digest = md5;
        request.uploadContentList.push_back(content);
        request.ignoreEvent = JudgeNeglectFile(call, singleFile);
        tagPcUploadFileRequestRet reply;
        const int rc = SyncUploadFileRequest(request, reply);
        // A successful answer without any content entry counts as a failure with code 1, since
        // there is no id to send the bytes to.
        if (rc != 0 || reply.newContentIDList.empty()) {
            Record(results, path, name, {}, 0, 0, rc != 0 ? rc : 1);
            dlg.AddCurrentTaskCount();
            // Counts only failures during which the network is reported down; a refusal by the
            // server does not bring the walk closer to the limit of two.
            if (VDNetworkDown())
                ++*netFailures;
            dlg.AddUploadAllDeal(static_cast<int64_t>(size));
            continue;
        }
        for (const tagNewContent& entry : reply.newContentIDList) {
            // Kept in m_curFile because QueryTaskInfo, ResumeUploadFile and CancelTransfer take
            // the ids and the address from there.
            m_curFile.contentId = entry.contentID;
            m_curFile.taskId = reply.uploadTaskID;
            m_curFile.url = reply.redirectionUrl;
            const int overridden = entry.overridenFlag == "1" ? 1 : 0;
            // The server wants no bytes for this entry. It is recorded as a success, and the bar
            // is set to 100 by hand because no transfer runs that could move it.
            if (!entry.isNeedUpload) {
                Record(results, path, name, entry.contentID, 0, overridden, 0);
                if (pushEvent)
                    events.push_back(results.back());
                if (dlg.WindowExists()) {
                    dlg.SetProgress(100);
                    dlg.SetLeftTimeAndSpeed(QStringLiteral("剩余时间: --分--秒"), QStringLiteral("速度: 0KB/S"));
                }
                vdupload::Pause(vdupload::g_shortPauseMs);
                dlg.AddCurrentTaskCount();
                if (dlg.GetTaskQuitState() == 1)
                    return -1;
                continue;
            }
            bool uploaded = false;
            // A non-zero return means cancelled or quitting and ends the walk; a file that merely
            // failed comes back as 0 with uploaded still false.
            if (SendFile(path, name, size, entry.contentName, reply.uploadTaskID, reply.redirectionUrl, uploaded) != 0)
                return -1;
            if (uploaded) {
                Record(results, path, name, entry.contentID, 0, overridden, 0);
                if (pushEvent)
                    events.push_back(results.back());
            } else {
                // The overridden flag is recorded as 0 here, whatever the server announced,
                // because the new contents did not arrive.
                Record(results, path, name, entry.contentID, 0, 0, 1);
            }
        }
        dlg.AddUploadAllDeal(static_cast<int64_t>(size));
    }

    if (folderCount == 0)
        return 0;
    if (dlg.GetTaskConut() == 0)
        return -1;
    for (FileTreeNode& folder : node.folders) {
        if (vdupload::Quit())
            break;
        // A folder that already has a catalog id is skipped together with everything below it.
        if (!folder.catalogId.empty())
            continue;
        dlg.SetTaskName(folder.localPath);
        dlg.SetProgress(0);
        const std::string name = vdupload::LastComponent(folder.localPath);
        tagCreateCatalogParam param;
        param.parentcatalogID = node.catalogId;
        param.newcatalogName = name;
        param.ownerMSISDN = m_strAccount;
        param.catalogType = "0";
        param.path = ParentPath(node.catalogId);
        param.ignoreEvent = true;
        tagCreateCatalogRet ret;
        // Stays -1 when the request is skipped after two network failures, and then serves as the
        // recorded error code.
        int rc = -1;
        if (*netFailures < 2)
            rc = SyncMkdir(param, ret);
        if (rc == 0 && *netFailures < 2) {
            dlg.SetProgress(100);
            Record(results, folder.localPath, name, ret.catalogInfo.catalogID, 1, 0, 0);
            // Only folders directly under the drop's root are reported to the timeline, not those
            // nested deeper.
            if (call == 1)
                events.push_back(results.back());
            // Must be set before the recursion: the call below uses it as the parent id of its
            // files and folders.
            folder.catalogId = ret.catalogInfo.catalogID;
            if (!ret.catalogInfo.path.empty()) {
                // Noted in the process-wide table and in the job's own map, the two places where
                // ParentPath looks.
                CIVDPidlEnumEx::AddAllPaths(folder.catalogId, ret.catalogInfo.path);
                SetCatalogPath(folder.catalogId, ret.catalogInfo.path);
            }
            // A non-zero result from below is passed up unchanged, so one cancel ends all levels.
            const int below = UploadFileTask(folder, results, netFailures, calls, events);
            if (below != 0)
                return below;
            dlg.AddCurrentTaskCount();
        } else {
            Record(results, folder.localPath, name, {}, 1, 0, rc);
            dlg.SetTaskConut(0);
            dlg.AddCurrentTaskCount();
        }
    }
    return 0;
}

// Starts a transfer at byte start and shares its record between the window and the caller. result
// may be null: SendFile passes none and judges by the record's state after the wait, while
// ResumeUploadFile needs the code at once.
std::shared_ptr<tagTaskInfo> CVDUploadFileTask::StartTransfer(const tagUploadTarget& target, uint64_t start,
                                                             int* result)
{
    std::unique_ptr<tagTaskInfo> started;
    const int rc = StartUploadTransfer(target, start, started);
    if (result)
        *result = rc;
    std::shared_ptr<tagTaskInfo> record(started.release(), &vdupload::ReleaseRecord);
    // The previous record has ended (the window woke this thread only after its end).
    m_pProgressDlg->AttachTask(record);
    m_pProgressDlg->m_bTaskRunning = 1;
    if (rc != 0)
        TANSY_LOG(LOG_ERROR, "%s uploadFile failed! RetCode: %d", target.localPath.c_str(), rc);
    return record;
}

// Cancels the running transfer first and only then has the server delete the task, so bytes are
// not still being sent for a task that is being removed. The local shared_ptr keeps the record
// alive meanwhile, even if the window lets go of it.
void CVDUploadFileTask::CancelTransfer(const std::string& contentName)
{
    if (const std::shared_ptr<tagTaskInfo> record = m_pProgressDlg->Task()) {
        CancelUploadTransfer(*record);
        UploadTransferEnded(*record, 5000);
    }
    m_pProgressDlg->m_bTaskRunning = 0;
    SyncDelUploadTask(m_strAccount.c_str(), m_curFile.taskId.c_str(), contentName.c_str(), "");
}

// Sends one announced file and blocks until it has ended. Returns 0 when the walk may go on and -1
// when it must stop; whether the file arrived is told by uploaded alone.
int CVDUploadFileTask::SendFile(const std::string& path, const std::string& name, uint64_t size,
                                const std::string& contentName, const std::string& taskId, const std::string& url,
                                bool& uploaded)
{
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    uploaded = false;
    if (vdupload::HasControlChar(contentName)) {
        // The server's name cannot go into a header: the file fails and the server forgets the task.
        TANSY_LOG(LOG_ERROR, "the server's name of %s cannot be sent", path.c_str());
        SyncDelUploadTask(m_strAccount.c_str(), taskId.c_str(), contentName.c_str(), "");
        dlg.AddCurrentTaskCount();
        return 0;
    }
    const tagUploadTarget target{m_strAccount, path, contentName, taskId, m_curFile.contentId, url, size};
    const std::shared_ptr<tagTaskInfo> record = StartTransfer(target, 0);
    // Sleeps until the window signals the event; an end of the transfer and a cancel both wake it,
    // so the quit state is checked before the result.
    dlg.g_hEvent.Wait();
    // The quit flag ends the transfer like a cancel: no resumes, the walk stops.
    if (dlg.GetTaskQuitState() == 1 || vdupload::Quit()) {
        CancelTransfer(contentName);
        return -1;
    }
    // The state is a set of bits, so success is tested with a mask and not by equality.
    if (record->GetTaskState() & STATUS_SUCC) {
        uploaded = true;
        return 0;
    }
    TANSY_LOG(LOG_WARN, "%s upLoad fail, Begin retry!", name.c_str());
    const int resumed = DoResumeUpload(name, size);
    // 1 means the file arrived, 0 that the retries are used up and -1 that the user cancelled or
    // the program quits. After 0 the server's task is deleted and the walk goes on with the next
    // file.
    if (resumed == 1) {
        uploaded = true;
    } else if (resumed == 0) {
        TANSY_LOG(LOG_WARN, "after Retry 15times! upload file %s still fail!", name.c_str());
        SyncDelUploadTask(m_strAccount.c_str(), taskId.c_str(), contentName.c_str(), "");
    } else {
        CancelTransfer(contentName);
        return -1;
    }
    return 0;
}

// Tries up to kMaxRetries times. Each round asks the server whether the file is complete, pauses,
// and restarts from the byte the server has reached. retryCount drives the loop and m_nRetryTimes
// belongs to the window; both go back to 0 at the end, so the next file starts fresh.
int CVDUploadFileTask::DoResumeUpload(const std::string& name, uint64_t size)
{
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    TANSY_LOG(LOG_WARN, "Begin DoResumeUpload file %s!", name.c_str());
    dlg.m_nRetryTimes = 0;
    int result = 0;
    while (m_curFile.retryCount < kMaxRetries) {
        // A transfer can be reported as failed although its last byte arrived; asking first avoids
        // sending anything again.
        if (AlreadyUploadFileSucc(size)) {
            TANSY_LOG(LOG_WARN, "Not fail!,Already UploadFile %s Succeed!", name.c_str());
            dlg.AddCurrentTaskCount();
            result = 1;
            break;
        }
        vdupload::Pause(vdupload::g_resumePauseMs);
        ++dlg.m_nRetryTimes;
        ++m_curFile.retryCount;
        TANSY_LOG(LOG_WARN, "Upload File %s failed! retry: %d times", name.c_str(), dlg.m_nRetryTimes.load());
        // A restart that fails uses up one try and must not reach the wait below, as no transfer
        // runs that would signal the event.
        if (!ResumeUploadFile("0", name, size)) {
            TANSY_LOG(LOG_WARN, "ResumeUploadFile %s fail! retry!", name.c_str());
            // Counted at the last try only; otherwise one file would be counted once for each
            // failed restart.
            if (dlg.m_nRetryTimes == kMaxRetries)
                dlg.AddCurrentTaskCount();
            continue;
        }
        TANSY_LOG(LOG_WARN, "%s DoResumeUpload:WaitForSingleObject...", name.c_str());
        dlg.g_hEvent.Wait();
        if (dlg.GetTaskQuitState() == 1 || vdupload::Quit()) {
            TANSY_LOG(LOG_WARN, "User cancel retry upload file %s! retry: %d times", name.c_str(),
                      dlg.m_nRetryTimes.load());
            result = -1;
            break;
        }
        // Fetched anew from the window, because each restart attaches a new record.
        const std::shared_ptr<tagTaskInfo> record = dlg.Task();
        if (record && (record->GetTaskState() & STATUS_SUCC)) {
            TANSY_LOG(LOG_WARN, "Retry upload file %s succeed! retry: %d times", name.c_str(),
                      dlg.m_nRetryTimes.load());
            result = 1;
            break;
        }
    }
    m_curFile.retryCount = 0;
    dlg.m_nRetryTimes = 0;
    TANSY_LOG(LOG_WARN, "End DoResumeUpload file %s! return %d", name.c_str(), result);
    return result;
}

// Asks the server how far the current file has got. listed is false when the call fails or returns
// no task; pgs is then 0, as it also is for a task without file details. The return value is the
// call's own code.
int CVDUploadFileTask::QueryTaskInfo(uint64_t& pgs, bool& listed)
{
    tagSyncUploadTaskInfoPara param;
    param.account = m_curFile.account;
    param.taskList.push_back({m_curFile.taskId, m_curFile.contentId, m_curFile.cloudPath});
    param.ignoreEvent = true;
    std::vector<tagUploadTaskInfo> tasks;
    const int rc = getUploadTaskInfoN(param, tasks, nullptr);
    listed = rc == 0 && !tasks.empty();
    pgs = 0;
    if (listed && !tasks[0].fileUploadInfos.empty())
        pgs = std::strtoull(tasks[0].fileUploadInfos[0].pgs.c_str(), nullptr, 10);
    return rc;
}

bool CVDUploadFileTask::AlreadyUploadFileSucc(uint64_t size)
{
    uint64_t pgs = 0;
    bool listed = false;
    const int rc = QueryTaskInfo(pgs, listed);
    bool done = false;
    // Tested before the comparison: an unlisted task reports pgs 0, which would make an empty file
    // look complete.
    if (!listed) {
        TANSY_LOG(LOG_ERROR, "AlreadyUploadFileSucc:UploadFile %s failed! getUploadTaskInfoN RetCode: %d",
                  m_curFile.localPath.c_str(), rc);
    } else if (pgs == size) {
        TANSY_LOG(LOG_INFO, "上传文件完成啊~~");
        done = true;
    }
    TANSY_LOG(LOG_WARN, "AlreadyUploadFileSucc %s,return %d", m_curFile.localPath.c_str(), done ? 1 : 0);
    return done;
}

// Restarts the current file where the server stands: with size 1000 and pgs 400 the new transfer
// begins at byte 400. True means a transfer runs and will signal the window's event; after false
// the caller must not wait.
bool CVDUploadFileTask::ResumeUploadFile(const std::string& /*rangeType*/, const std::string& name, uint64_t size)
{
    uint64_t pgs = 0;
    bool listed = false;
    const int rc = QueryTaskInfo(pgs, listed);
    const char* path = m_curFile.localPath.c_str();
    if (rc != 0) {
        TANSY_LOG(LOG_WARN, "%s ResumeUploadFile:getUploadTaskInfoN failed!,return false,RetCode: %d", path, rc);
        return false;
    }
    if (!listed) {
        TANSY_LOG(LOG_WARN, "%s ResumeUploadFile:vecPcUploadTaskInfo.size()==0, return false", path);
        return false;
    }
    // Nothing is left to send, so no transfer is started; if a round remains, DoResumeUpload finds
    // the file complete at its start.
    if (pgs == size) {
        TANSY_LOG(LOG_WARN, "%s ResumeUploadFile:断点续传文件完成啊~~, return false", path);
        return false;
    }
    // The resumed range is named by the local file (range type "0", StartUploadTransfer's).
    const tagUploadTarget target{m_curFile.account, m_curFile.localPath, name, m_curFile.taskId,
                                 m_curFile.contentId, m_curFile.url, size};
    int started = 0;
    StartTransfer(target, pgs, &started);
    if (started != 0) {
        TANSY_LOG(LOG_ERROR, "%s ResumeUploadFile:UploadFile failed!return false,RetCode: %d", path, started);
        // StartTransfer has set the flag regardless of its outcome, so it is cleared again here.
        m_pProgressDlg->m_bTaskRunning = 0;
        return false;
    }
    TANSY_LOG(LOG_WARN, "%s Call ResumeUploadFile succeed!, return true", path);
    return true;
}

// Uploads a single file without window, slot or resume, and blocks the calling thread until the
// transfer has ended. *result covers the steps up to the announcement: 0 there does not mean that
// the bytes arrived, which *status tells through STATUS_SUCC. When *result is not 0, *status is
// left untouched, so the caller has to initialise it.
void CVDUploadFileTask::UploadFileTaskOne(const std::string& parentId, const std::string& localPath, int* result,
                                          unsigned* status)
{
    XLOG_FUNC_TRACE("CVDUploadFileTask::UploadFileTaskOne");
    uint64_t size = 0;
    if (!ReadUploadFileSize(localPath, size)) {
        TANSY_LOG(LOG_ERROR, "获取文件属性失败!");
        *result = -1;
        return;
    }
    const std::string name = vdupload::LastComponent(localPath);
    if (size >= kMaxUploadSize || vdupload::HasControlChar(name)) {
        // Never announced with a cut size, nor with a name no header can carry.
        TANSY_LOG(LOG_ERROR, "refused before the announcement: %s", localPath.c_str());
        *result = size >= kMaxUploadSize ? kOverSizeCode : 1;
        return;
    }
    const std::string account = VDSignedInAccount();
    const std::string sizeText = std::to_string(size);
    tagPcUploadFileRequestParam request;
    request.ownerMSISDN = account;
    request.fileCount = "1";
    request.totalSize = sizeText;
    request.parentCatalogID = parentId;
    request.path = CIVDPidlEnumEx::GetAllPaths(parentId);
    tagUploadContentInfo content;
    content.contentName = name;
    content.contentSize = sizeText;
    char md5[33] = {0};
    Md5CalFile(localPath.c_str(), md5);
    content.digest = md5;
    request.uploadContentList.push_back(content);
    tagPcUploadFileRequestRet reply;
    *result = SyncUploadFileRequest(request, reply);
    if (*result != 0)
        return;
    if (reply.newContentIDList.empty()) {
        // Nothing to send the bytes for: a failure, not a transfer into the dark.
        TANSY_LOG(LOG_ERROR, "the announcement of %s came back without content", localPath.c_str());
        *result = 1;
        return;
    }
    // An entry that needs no bytes ends the upload at once as a success, with no transfer record
    // created.
    for (const tagNewContent& entry : reply.newContentIDList)
        if (!entry.isNeedUpload) {
            TANSY_LOG(LOG_TRACE, "文件秒传!");
            *status = STATUS_SUCC;
            return;
        }
    tagMakeUploadFileHttpHeaderParam param;
    param.account = account;
    param.name = name;
    param.contentSize = sizeText;
    param.rangeStart = "0";
    // The range end is inclusive: 1000 bytes go as 0 to 999. For an empty file the unsigned
    // subtraction would wrap round to a huge number, so 0 is used.
    param.rangeEnd = std::to_string(size == 0 ? 0 : size - 1);
    param.uploadTaskID = reply.uploadTaskID;
    param.contentLength = sizeText;
    param.acceptEncoding = "gzip, deflate";
    tagMakeUploadFileHttpHeaderRet header;
    makeUploadFileHttpHeader(param, header);
    auto record = std::make_unique<tagTaskInfo>(localPath, 0, 1, vdupload::kNormalFileAttributes);
    record->strHeader = header.header;
    record->strUrl = reply.redirectionUrl;
    // When the header is empty or the start fails, no transfer will report an end, so the record
    // is marked failed and notified by hand before the loop below asks for it.
    if (header.header.empty() || uploadFile(record.get()) != 0) {
        record->SetStatus(STATUS_FAILED | STATUS_UPLOAD);
        record->Notify();
    }
    // A quit requests the cancel but does not leave the loop: the record must stay alive until the
    // transfer has really ended.
    for (;;) {
        if (vdupload::Quit())
            CancelUploadTransfer(*record);
        if (UploadTransferEnded(*record, 5000))
            break;
    }
    *status = record->GetTaskState();
    if ((*status & STATUS_SUCC) == 0)
        TANSY_LOG(LOG_ERROR, "the transfer of %s ended with 0x%x: %s", localPath.c_str(), *status,
                  record->GetResponse().c_str());
    // Comes last, after the state and the response text have been read from the record.
    ReleaseUploadTransfer(record);
}
