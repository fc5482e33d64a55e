// The drive's download job: start, the worker's steps, the slot and the timeline event
// (VDDownloadFileTask.h). The collection, the per-file transfer and the finishing are in
// VDDownloadCollect.cpp, VDDownloadFile.cpp and VDDownloadFinish.cpp.
#include "vdrive/VDDownloadFileTask.h"
#include "vdrive/VDDownloadHandOver.h"

#include "vdrive/IVDShellFolder.h"
#include "vdrive/TaskProgressDlg.h"
#include "vdrive/Util.h"
#include "vdrive/VDAccount.h"
#include "vdrive/VDDownloadPrivate.h"
#include "vdrive/VDDropFolder.h"
#include "vdrive/VDMessageBox.h"
#include "vdrive/VDPidlMgr.h"
#include "vdrive/VDSignIn.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/TimelineEvent.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/core/Event.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/GuiCalls.h"

#include <QString>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using misc::LOG_TRACE;

namespace vddownload {

// StartDownloadServer counts a job before its thread starts and DownloadThreadProc uncounts it
// after the job is deleted, so 0 means that no worker still holds a job.
std::atomic<int> g_runningJobs{0};
std::atomic<int> g_resumePauseMs{1000};
std::atomic<int> g_dropWaitMs{2000};
std::atomic<RequestFunction> g_request{&pcDownloadFileRequest};

bool Quit()
{
    return CVDSignIn::Instance().quitFlag != 0;
}

void Pause(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string Now()
{
    return Untils::GetCurTimeString(std::time(nullptr));
}

std::string ToAnsi(const std::string& utf8)
{
    return plat::TextCodec::Utf8ToAnsi(utf8);
}

std::string Utf8(const std::u16string& text)
{
    return QString::fromStdU16String(text).toStdString();
}

// lstat does not follow a link, so a dangling symbolic link still counts as an existing name. A
// failure of another kind, such as a directory that may not be searched, also reads as not there.
bool Exists(const std::string& path)
{
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

namespace {

// The cloud paths of the files being opened (mode 3), process-wide; never destroyed, so that a job
// ending while the process ends finds them.
struct OpeningFiles
{
    std::mutex lock;
    std::set<std::u16string> keys;
};

OpeningFiles& Opening()
{
    static OpeningFiles* opening = new OpeningFiles();
    return *opening;
}

void NewEventReCallback(int result, const tagNewEventRes&)
{
    TANSY_LOG(LOG_TRACE, "DownLoadNewEventReCallback %d", result);
}

// Turns a 14-digit local time into a time_t, or 0 when the text does not fit. The length is
// checked first because strptime ignores text left over after the last field.
time_t ParseTime(const std::string& text)
{
    std::tm parts{};
    if (text.size() != 14 || !strptime(text.c_str(), "%Y%m%d%H%M%S", &parts))
        return 0;
    // -1 lets mktime work out whether daylight saving applied; the 0 from the initialiser would
    // mean standard time and could shift summer times by an hour.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

} // namespace

} // namespace vddownload

int VDNetState()
{
    int state = 1;
    // A missing value falls back to 1, and since Run refuses to go on at -1 alone, it does not
    // stop a download.
    if (!Untils::GetRegDWORD(L"NetStateChange", &state))
        state = 1;
    return state;
}

CVDDownloadFileTask::CVDDownloadFileTask() = default;

// Run relies on this for its cleanup: it can return at any step, and whatever the job still holds
// is given back here. The flags, keys and ids tell what that is.
CVDDownloadFileTask::~CVDDownloadFileTask()
{
    XLOG_FUNC_TRACE("CVDDownloadFileTask::~CVDDownloadFileTask");
    // Still set when the user cancelled after the queue had granted a slot; Run clears it once it
    // has given the slot back itself, so the count drops once per slot.
    if (m_bSlotTaken)
        GiveBackTransferSlot(g_nRunningDownloads);
    // Filled only by the job that inserted the key. A job turned away because the file is already
    // being opened has an empty key here and so leaves the other job's entry alone.
    if (!m_strOpenKey.empty()) {
        vddownload::OpeningFiles& opening = vddownload::Opening();
        std::lock_guard lock(opening.lock);
        opening.keys.erase(m_strOpenKey);
    }
    CloseDialog();
    if (m_nDropJob != 0)
        vddrop::CloseSlot(m_nDropJob);
    if (m_pFolder)
        m_pFolder->Release();
    VDPidlMgr::DeleteList(m_pSelection);
    m_vecResults.clear();
}

int CVDDownloadFileTask::RunningJobs()
{
    return vddownload::g_runningJobs.load();
}

void CVDDownloadFileTask::SetPauses(int resumeMs, int dropWaitMs)
{
    vddownload::g_resumePauseMs = resumeMs;
    vddownload::g_dropWaitMs = dropWaitMs;
}

void CVDDownloadFileTask::SetRequestForTest(int (*request)(const DOWNLOADPARA& param, tagTaskInfo* task))
{
    vddownload::g_request = request ? request : &pcDownloadFileRequest;
}

void CVDDownloadFileTask::SetDownloadDirForTest(const std::string& dir, int mode, const PidlListNode* selection)
{
    m_strDownLoadDir = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    m_nMode = mode;
    VDPidlMgr::DeleteList(m_pSelection);
    m_pSelection = VDPidlMgr::CopyList(selection);
}

// The first call opens the report slot and later calls return the placeholder of that same slot.
// StartForDrop depends on this: it asks first, and StartDownloadServer asks again for the same
// job.
std::string CVDDownloadFileTask::DropPlaceholder()
{
    if (m_nDropJob == 0) {
        std::string placeholder;
        m_nDropJob = vddrop::OpenSlot(&placeholder);
        return placeholder;
    }
    return vddrop::PlaceholderOf(m_nDropJob);
}

std::string CVDDownloadFileTask::StartForDrop(const VDDownloadStart& start)
{
    auto* job = new CVDDownloadFileTask;
    // Fetched into a local string before the start, because afterwards the worker may already have
    // finished and deleted the job.
    std::string placeholder = job->DropPlaceholder();
    if (placeholder.empty()) {
        delete job;
        return {};
    }
    // The job is the call's: on a refusal it is gone already.
    if (job->StartDownloadServer(start.folder, start.items, start.mode, start.cutDownload ? 1 : 0, "", "") != 0)
        return {};
    return placeholder;
}

// The object must come from new, since it ends either in a delete here or in the worker's
// unique_ptr. The caller must not touch it after the return, whatever the result.
int CVDDownloadFileTask::StartDownloadServer(CIVDShellFolder* folder, const PidlListNode* selection, int mode,
                                             int cut, const std::string& targetDir, const std::string& nameOverride)
{
    XLOG_FUNC_TRACE("CVDDownloadFileTask::StartDownloadServer");
    TANSY_LOG(LOG_INFO, "虚拟盘下载开始");
    // The job is this call's until its worker runs: every refusal deletes it.
    if (vddownload::Quit()) {
        delete this;
        return -1;
    }
    vddrop::initCopyGlobal();
    m_nMode = mode;
    m_bIsCutToDownload = cut;
    m_strNameOverride = nameOverride;
    if (!targetDir.empty())
        m_strDownLoadDir = targetDir.back() == '/' ? targetDir : targetDir + "/";
    if (!folder || !selection || !selection->pidl) {
        TANSY_LOG(LOG_ERROR, "CDataObject()::_Init() pFolder==NULL");
        delete this;
        return -1;
    }
    // Stored only after the checks, together with AddRef: the destructor releases any folder it
    // finds, so a refusal further up must leave this null.
    m_pFolder = folder;
    m_pFolder->AddRef();
    m_pSelection = VDPidlMgr::CopyList(selection);
    // With a target folder the second test is not evaluated and no slot is opened. Without one,
    // the slot must exist before the worker starts, because Run waits on its id.
    if (m_strDownLoadDir.empty() && DropPlaceholder().empty()) {
        // Nothing the copy hook could report: the drag would wait in vain.
        TANSY_LOG(LOG_ERROR, "no placeholder for the drop");
        delete this;
        return -1;
    }
    m_strAccount = VDSignedInAccount();
    // Counted before the thread exists: a quick worker could otherwise decrement first, and
    // RunningJobs would show -1, or 0 with a job about to run.
    ++vddownload::g_runningJobs;
    try {
        // From here the worker owns the job and may delete it at any moment, so the success path
        // below reads no member.
        std::thread(&CVDDownloadFileTask::DownloadThreadProc, this).detach();
    } catch (const std::system_error&) {
        --vddownload::g_runningJobs;
        TANSY_LOG(LOG_ERROR, "the download thread could not be started");
        delete this;
        return -1;
    }
    return 0;
}

void CVDDownloadFileTask::DownloadThreadProc(CVDDownloadFileTask* job)
{
    {
        // The inner scope makes the destructor run before the count drops; without it RunningJobs
        // could report 0 while a job is still giving back its slot or window.
        std::unique_ptr<CVDDownloadFileTask> owned(job);
        owned->Run();
    }
    --vddownload::g_runningJobs;
}

bool CVDDownloadFileTask::CreateDialog()
{
    // The window is made, shown and owned on the GUI thread; the worker keeps a pointer to it.
    auto made = std::make_shared<plat::Event>(true, false);
    // The event and the result are shared with the closure, so they outlive whichever thread
    // finishes with them first. The closure captures no job pointer, only a copy of the mode.
    auto created = std::make_shared<std::atomic<CCTaskProgressDlg*>>(nullptr);
    const int mode = m_nMode;
    CGuiCalls::Post([mode, made, created] {
        auto* dlg = new CCTaskProgressDlg(1, mode);
        dlg->m_bCollectMode = 1;
        if (dlg->Create()) {
            dlg->show();
            dlg->raise();
            *created = dlg;
        } else {
            delete dlg;
        }
        made->Set();
    });
    // Blocks without a time limit until the GUI thread has run the closure. If the window could
    // not be created, the pointer stays null and Run ends.
    made->Wait();
    m_pProgressDlg = created->load();
    return m_pProgressDlg != nullptr;
}

void CVDDownloadFileTask::CloseDialog()
{
    CCTaskProgressDlg* dlg = m_pProgressDlg;
    // Cleared before anything else, so a second call finds no window and does not release it
    // twice.
    m_pProgressDlg = nullptr;
    if (!dlg)
        return;
    // Every end closes the window (a window the job has finished with closes itself already) and
    // frees it once it has gone.
    CGuiCalls::Post([dlg] {
        if (dlg->WindowExists())
            dlg->close();
    });
    dlg->Release();
}

void CVDDownloadFileTask::Run()
{
    XLOG_FUNC_TRACE("CVDDownloadFileTask::DownloadThreadProc");
    const PidlListNode* first = m_pSelection;
    const std::u16string key = VDPidlMgr::GetCloudPath(first->pidl);
    if (m_nMode == kOpen) {
        vddownload::OpeningFiles& opening = vddownload::Opening();
        std::unique_lock lock(opening.lock);
        // The check and the insert happen under one lock, so two jobs cannot both claim the same
        // file. The lock is dropped before the message, so other opens need not wait for it.
        if (opening.keys.count(key) != 0) {
            lock.unlock();
            char16_t full[520] = {};
            uint32_t length = 520;
            VDPidlMgr::GetFullName(first->pidl, full, &length);
            const QString path = QString::fromStdU16String(full);
            // Shows the last path component: "docs/a.txt" gives "a.txt". Without a slash
            // lastIndexOf returns -1, and the cut at 0 keeps the whole name.
            VDShowMessage(QStringLiteral("文件  ") + path.mid(path.lastIndexOf('/') + 1) +
                          QStringLiteral("  正在处理或已打开, 请稍后再试"));
            return;
        }
        opening.keys.insert(key);
        m_strOpenKey = key;
    }

    if (m_strDownLoadDir.empty()) {
        TANSY_LOG(LOG_INFO, "WaitForSingleObject(hWait, INFINITE);");
        const std::string reported = vddrop::WaitDownLoadDir(m_nDropJob, vddownload::g_dropWaitMs);
        // A report after this point belongs to nobody.
        vddrop::CloseSlot(m_nDropJob);
        // Zeroed so that the destructor does not close the slot again.
        m_nDropJob = 0;
        TANSY_LOG(LOG_INFO, "m_strDownLoadDir %s", reported.c_str());
        m_strDownLoadDir = vddrop::DropFolderOf(reported);
        if (m_strDownLoadDir.empty()) {
            // The log shows 102 when no report came, and 0 when one came but yielded no folder.
            TANSY_LOG(LOG_ERROR, "m_strDownLoadDir || dwWait = %X  strCopyReg=%s", reported.empty() ? 0x102u : 0u,
                      "the copy hook of the shell host");
            return;
        }
    }

    Util::ReplyShareAndRefresh(m_pSelection);
    if (VDNetState() == -1) {
        VDShowMessage(QStringLiteral("网络不可用，请稍后再试！"));
        return;
    }
    if (Util::IsCurVDsysFolder(m_pSelection))
        return;
    QString existing;
    // Looks at the selected folders before the window opens or anything is created locally. One
    // folder that already exists stops the whole job, and the message lists each one found. A name
    // ChildPath rejects is passed over here.
    for (const PidlListNode* node = m_pSelection; node && node->pidl; node = node->next) {
        if (VDPidlMgr::GetItemType(node->pidl) != VDPIDL_CATALOG)
            continue;
        const std::string name = m_strNameOverride.empty()
                                     ? vddownload::Utf8(VDPidlMgr::NameOf(VDPidlMgr::GetLastItem(node->pidl)))
                                     : m_strNameOverride;
        const std::string local = ChildPath(m_strDownLoadDir, name);
        if (!local.empty() && vddownload::Exists(local))
            existing += QString::fromStdString(local) + QStringLiteral("\r\n");
    }
    if (!existing.isEmpty()) {
        VDShowMessage(QStringLiteral("本地文件夹：") + existing + QStringLiteral("已存在，请改名后再试"));
        return;
    }

    if (!CreateDialog())
        return;
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    std::vector<tagDownloadResult> localResults;
    if (!putDirToVecEx(localResults, &dlg)) {
        VDShowMessage(QStringLiteral("本地已有同名的文件夹，请重命名或更改本地目录后再试"));
        return;
    }
    if (dlg.GetTaskQuitState() == 1)
        return;
    // Refused items alone keep the job going, so that ShowDownloadFailDlg can list them. If
    // nothing is left to fetch but folders were created, the job ends without a message.
    if (m_vecItems.empty() && m_vecRefused.empty()) {
        if (m_nCreatedDirCount <= 0)
            VDShowMessage(QStringLiteral("没有文件可供下载"));
        return;
    }

    int64_t total = 0;
    // A size that is empty or not a number counts as 0: "120", "" and "80" add up to 200.
    for (const tagDownloadItem& item : m_vecItems)
        total += std::strtoll(item.size.c_str(), nullptr, 10);
    std::string name;
    if (m_nMode == kOpen && !m_vecItems.empty()) {
        const std::string& path = m_vecItems[0].finalPath;
        name = path.substr(path.find_last_of('/') + 1);
    }
    const auto count = static_cast<uint32_t>(m_vecItems.size());
    dlg.SetTotalCntAndSize(count, total, vddownload::ToAnsi(name));
    dlg.SetUploadTarget(vddownload::ToAnsi(m_strDownLoadDir));
    dlg.SetTaskConut(static_cast<int>(count));
    m_nNetFailCount = 0;
    dlg.QuitCollectModel();
    // Must come before the transfer, because open mode has no ".tmp" working file to protect an
    // earlier copy. False means that copy could not be put aside or emptied, and the job ends
    // without downloading.
    if (m_nMode == kOpen && !m_vecItems.empty() && !KeepExistingOpenCopy())
        return;

    if (TakeTransferSlot(g_nRunningDownloads)) {
        m_bSlotTaken = true;
    } else if (!WaitForDownloadSlot()) {
        return;
    }
    TANSY_LOG(LOG_TRACE, "DownloadFileTask Begin");
    // The return value is not needed: the finishing reads the outcome of each file from
    // m_vecResults.
    DownloadFileTask(m_vecResults, &dlg, static_cast<int>(localResults.size()));
    TANSY_LOG(LOG_TRACE, "DownloadFileTask End");
    // Given back before the event and the finishing, so a queued job need not wait while this one
    // shows its messages.
    if (m_bSlotTaken) {
        GiveBackTransferSlot(g_nRunningDownloads);
        m_bSlotTaken = false;
    }
    if (!localResults.empty() && m_nMode != kOpen)
        ReportEvent(localResults);
    TANSY_LOG(LOG_INFO, "虚拟盘下载结束");
    // When the program is quitting, nothing is renamed or removed, so working files keep their
    // ".tmp" names and a cut leaves its items on the cloud.
    if (!vddownload::Quit())
        ShowDownloadFailDlg();
}

bool CVDDownloadFileTask::WaitForDownloadSlot()
{
    XLOG_FUNC_TRACE("WaitForDownloadSlot");
    CCTaskProgressDlg& dlg = *m_pProgressDlg;
    m_bQueued = true;
    // Set before the wait because its later value is the answer: still true after the event means
    // that no slot was granted.
    dlg.m_bWaiting = true;
    dlg.ShowWaitingText();
    dlg.g_hEvent.Wait();
    // The window took a slot for the job when it cleared the waiting flag, also when the user cancels
    // afterwards: the destructor gives it back then.
    m_bSlotTaken = !dlg.m_bWaiting;
    return dlg.GetTaskQuitState() != 1;
}

void CVDDownloadFileTask::ReportEvent(const std::vector<tagDownloadResult>& localResults)
{
    XLOG_FUNC_TRACE("CVDDownloadFileTask::ReportEvent");
    // Works on a copy into which the download states are merged by id. A selected file takes the
    // state of its transfer, while a line without a matching result keeps the state from the
    // collection.
    std::vector<tagDownloadResult> lines = localResults;
    for (const tagDownloadResult& result : m_vecResults)
        for (tagDownloadResult& line : lines)
            if (line.id == result.id) {
                line.state = result.state;
                break;
            }
    std::vector<TimelineEvent::tagObject> objects;
    // The limit counts lines looked at, not objects added: if the first of ten lines failed, at
    // most seven objects result.
    for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(kMaxEventObjects); ++i) {
        const tagDownloadResult& line = lines[i];
        if (line.state != tagDownloadResult::kDone)
            continue;
        TimelineEvent::tagObject object;
        object.name = vddownload::ToAnsi(line.name);
        object.kind = line.isFolder ? TimelineEvent::kFolder : TimelineEvent::kFile;
        object.id = line.id;
        object.type = TimelineEvent::FileType(object.name);
        object.time = vddownload::ParseTime(line.timeStamp);
        objects.push_back(object);
    }
    if (objects.empty())
        return;
    // The space: the folder that holds the first selected item (the drive's cloud paths carry the user
    // id before each catalog id already).
    LPITEMIDLIST parent = VDPidlMgr::CopyParent(m_pSelection->pidl);
    std::string space = parent ? vddownload::Utf8(VDPidlMgr::GetCloudPath(parent)) : std::string();
    VDPidlMgr::Delete(parent);
    // Falls back to cutting the last component off the item's own path: "u/c1/c2" gives "u/c1".
    // Without a slash the space stays empty and the event is still sent.
    if (space.empty()) {
        const std::string own = vddownload::Utf8(VDPidlMgr::GetCloudPath(m_pSelection->pidl));
        const size_t slash = own.find_last_of('/');
        if (slash == std::string::npos)
            TANSY_LOG(LOG_ERROR, "npos");
        else
            space = own.substr(0, slash);
    }
    tagNewEventReq req;
    TimelineEvent::Build(m_strAccount, "12", "", vddownload::ToAnsi(space), objects, "", req);
    tagNewEventRes res;
    // A failure is only logged; the files are already downloaded, and the finishing goes on
    // regardless.
    const int rc = NewEvent(req, res, reinterpret_cast<void*>(&vddownload::NewEventReCallback), nullptr);
    if (rc != 0)
        TANSY_LOG(LOG_ERROR, "NewEvent %d", rc);
}
