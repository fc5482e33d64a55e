// The multi-file upload window and its upload thread (OneClickMultiUploadDlg.h).
#include "app/OneClickMultiUploadDlg.h"

#include "app/LoginUserInfo.h"
#include "app/MultiUploadRetDlg.h"
#include "app/Tansy.h"

#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "Public/inc/Untils/UploadFileCheck.h"
#include "Public/inc/Untils/UploadTransfer.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include "Logger/XLog.h"
#include "platform/core/Event.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>

#include <ctime>
#include <dirent.h>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;
using misc::LOG_TRACE;

namespace multiupload {

constexpr unsigned kRunTaskMsg = 1281;
// Pause after a file that needs no transfer; Cancel can cut it short through the wake event.
constexpr int kInstantPauseMs = 500;
// Longest time CancelTransfer waits for a cancelled transfer to end.
constexpr int kReleaseWaitMs = 5000;
constexpr size_t kFilterChars = 259;

// Counts the upload threads of the whole process, including one whose window has already gone.
std::atomic<int> g_runningThreads{0};

// Looks at the last component alone: "/a/.b" is a dot name, "/a/.b/c.txt" is not. A path ending in
// '/' has an empty last component and gives false.
bool IsDotName(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return !name.empty() && name[0] == '.';
}

// A path without '/' comes back whole; one that ends in '/' gives "".
std::string LastComponent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace multiupload

// What the window and its upload thread share. The thread holds a reference of its own.
struct CMultiUploadJob
{
    // Runs on whichever side drops the last reference, the window or the thread. A transfer that
    // has not ended is cancelled before its record is released.
    ~CMultiUploadJob()
    {
        if (record && (record->GetTaskState() & STATUS_ENDED_MASK) == 0)
            CancelUploadTransfer(*record);
        ReleaseUploadTransfer(record);
    }

    // Set before the thread starts, then the thread's.
    std::string account;
    // Built on the GUI thread by Classify and PutFilesToTree before the thread starts. The thread
    // then fills in the folders' catalog ids as the server creates them.
    UploadFolder root;
    std::vector<UploadResult> results;
    // The file now being sent. StartTransfer, CancelTransfer and the resume queries read it, so it
    // has to be set before they are called.
    tagUploadTarget current;
    int resumeCounter = 0;
    int resumePauseMs = 1000;
    // A call on the window, queued to the GUI thread; dropped when the window has gone.
    std::function<void(std::function<void(COneClickMultiUploadDlg&)>)> toWindow;

    // Shared with the window.
    std::atomic<int> itemCount{0};
    // Set before wake is signalled, so that the thread finds it true when it returns from its
    // wait.
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> completedBytes{0};
    std::atomic<int> resumeAttempts{0};
    // True between a successful StartTransfer and the tick that sees the transfer end. OnTimer
    // ignores the record while it is false.
    std::atomic<bool> transferRunning{false};
    // Signalled by the window's timer when the running transfer has ended, and by Cancel and Close.
    plat::Event wake{false, false};
    // The running transfer's record: replaced by the thread, read by the window's timer.
    std::mutex recordLock;
    // Since the upload thread alone replaces it, that thread may use the record without
    // recordLock; the window's timer has to hold the lock.
    std::unique_ptr<tagTaskInfo> record;
    // Server paths of the folders made so far (process-wide in spirit: one list per upload).
    std::mutex pathLock;
    std::vector<std::string> serverPaths;

    // Adds one result row, stamped with the time of the call. Code 0 means success;
    // ShowUploadRetDlg treats any other value as a failure, so the kinds of UploadItem that are
    // refused serve as codes too.
    void Record(const std::string& path, const std::string& name, const std::string& id, int isFolder,
                int replaced, int code)
    {
        results.push_back(
            {path, name, Untils::GetCurTimeString(std::time(nullptr)), id, isFolder, replaced, code});
    }
    // Called with the path the server returned for a new folder, so that requests for its children
    // can look it up by the folder's id.
    void AddAllPaths(const std::string& path)
    {
        std::lock_guard lock(pathLock);
        serverPaths.push_back(path);
    }
    // The first known path whose last component is the catalog id (a path without '/' is compared
    // whole).
    std::string GetAllPaths(const std::string& catalogId)
    {
        // With "/A1/B2" in the list, the id "B2" finds that path. An id that is not listed gives
        // an empty string, as for a target folder whose path was never added.
        std::lock_guard lock(pathLock);
        for (const std::string& path : serverPaths)
            if (multiupload::LastComponent(path) == catalogId)
                return path;
        return {};
    }
};

COneClickMultiUploadDlg::COneClickMultiUploadDlg(QWidget* parent)
    : QDialog(parent), m_job(std::make_shared<CMultiUploadJob>())
{
    setObjectName(QStringLiteral("COneClickMultiUploadDlg"));
    m_strFilterFile = plat::Folders::Join(theApp.GetProgramDir(), "sdkconfig.ini");
    connect(&m_timer, &QTimer::timeout, this, &COneClickMultiUploadDlg::OnTimer);
}

COneClickMultiUploadDlg::~COneClickMultiUploadDlg()
{
    // The thread may still run: it learns of the end from the flags and lets go of the job itself.
    m_job->cancel = true;
    // Zero makes StartUploadFileTask stop before the next folder level, in addition to the cancel
    // flag it tests per file.
    m_job->itemCount = 0;
    m_job->wake.Set();
}

int COneClickMultiUploadDlg::RunningThreads()
{
    return multiupload::g_runningThreads.load();
}

const UploadFolder& COneClickMultiUploadDlg::Root() const
{
    return m_job->root;
}

int COneClickMultiUploadDlg::ItemCount() const
{
    return m_job->itemCount.load();
}

// Has to be called before Create, which sorts the paths and copies the target into the job.
// Repeated calls add paths but replace the target.
void COneClickMultiUploadDlg::SetUploadInfo(std::string targetFolderId, const std::vector<std::string>& paths,
                                            QString targetFolderName)
{
    m_strTargetId = std::move(targetFolderId);
    m_strTargetName = std::move(targetFolderName);
    m_vecPaths.insert(m_vecPaths.end(), paths.begin(), paths.end());
}

// Returns false without a skin, before any file is examined. On success the file tree is complete,
// while the upload itself starts later from the event loop.
bool COneClickMultiUploadDlg::Create()
{
    XLOG_FUNC_TRACE("COneClickMultiUploadDlg::Create");
    if (!OnCreate())
        return false;
    XLOGGER::XLogStartup(u"OneClickMultiUploadXlogger2");
    OnInitDialog();
    return true;
}

bool COneClickMultiUploadDlg::OnCreate()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("OneClickMultiUploadDUI"), this);
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pCaption = DUIFindControl(form, QStringLiteral("CaptionStatic"));
    m_pTotalInfo = DUIFindControl(form, QStringLiteral("UPloadTotalInfoStatic"));
    m_pSrcPath = DUIFindControl(form, QStringLiteral("UPloadSrcPathStatic"));
    m_pDesPath = DUIFindControl(form, QStringLiteral("UPloadDesPathStatic"));
    m_pSpeed = DUIFindControl(form, QStringLiteral("UploadSpeedStatic"));
    m_pRemain = DUIFindControl(form, QStringLiteral("RemaindTimeStatic"));
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    m_pProgressBar = DUIFindControl(form, QStringLiteral("UploadProgressBar"));
    return true;
}

void COneClickMultiUploadDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("COneClickMultiUploadDlg::OnInitDialog");
    const QString title = QStringLiteral("正在上传至云端...");
    setWindowTitle(title);
    DUISetText(m_pCaption, title);
    CPictureEx::PlayLoading(m_pLoadingAnimate);
    m_job->account = WideToAnsi(g_CurUser.strMobileNum);
    m_job->root.catalogId = m_strTargetId;
    // The root is no local folder: its localPath holds the target folder's display name, and its
    // children come from the chosen paths.
    m_job->root.localPath = m_strTargetName.toStdString();
    // Must be read before the loop below, because PutFilesToTree applies the filter while it walks
    // the folders.
    m_strFilter =
        plat::GetProfileString("SDK", "UploadFilterSuffix", "", m_strFilterFile, multiupload::kFilterChars);
    for (const std::string& path : m_vecPaths)
        Classify(path);
    SetTotalCntAndSize();
    DUISetText(m_pDesPath, QStringLiteral("到: ") + m_strTargetName);
    // These stay hidden behind the loading animation until OnBeginOneTask announces the first file
    // or folder.
    for (IDUIStatic* control : {m_pDesPath, m_pSrcPath, m_pSpeed, m_pRemain, m_pProgressBar})
        DUISetVisible(control, false);
    DUISetVisible(m_pLoadingStatic, true);
    DUISetVisible(m_pLoadingAnimate, true);
    // The thread is started from the queued message, once the controls and the tree are ready.
    PostUIMsg(this, multiupload::kRunTaskMsg);
}

// Sorts one chosen path into the root. A folder is walked at once; any other path becomes an entry
// in root.files, even when it cannot be uploaded, so that it can get a result row with its kind as
// the code. Of those entries, just the uploadable ones count towards itemCount and m_llTotal.
void COneClickMultiUploadDlg::Classify(const std::string& path)
{
    UploadItem item;
    item.path = path;
    struct stat st;
    // Tested first, so a dot name is reported as hidden whether or not it can be read.
    if (multiupload::IsDotName(path)) {
        item.kind = UploadItem::kHidden;
    } else if (::stat(path.c_str(), &st) != 0) {
        // Attributes that cannot be read: nothing can be opened there.
        item.kind = UploadItem::kInUse;
    } else if (S_ISDIR(st.st_mode)) {
        // A folder counts as an item itself: one folder holding two uploadable files adds 3.
        ++m_job->itemCount;
        UploadFolder folder;
        PutFilesToTree(folder, path);
        m_job->root.folders.push_back(std::move(folder));
        return;
    } else if (!S_ISREG(st.st_mode)) {
        item.kind = UploadItem::kSystem;
    } else if (IsFileInUse(path, false)) {
        item.kind = UploadItem::kInUse;
    } else {
        item.size = static_cast<uint64_t>(st.st_size);
        if (item.size == 0) {
            item.kind = UploadItem::kEmpty;
        } else if (item.size >= kMaxUploadSize) {
            item.kind = UploadItem::kTooLarge;
        } else {
            ++m_job->itemCount;
            m_llTotal += item.size;
        }
    }
    m_job->root.files.push_back(item);
}

// Walks a local folder depth first and fills in its files and subfolders. A folder that cannot be
// opened stays in the tree without children and is still created on the server.
void COneClickMultiUploadDlg::PutFilesToTree(UploadFolder& folder, const std::string& localPath)
{
    folder.localPath = localPath;
    DIR* dir = ::opendir(localPath.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Drops "." and "..", without which the recursion would not end, and hidden entries, which
        // get no result row here.
        if (name.empty() || name[0] == '.')
            continue;
        const std::string child = localPath + "/" + name;
        struct stat st;
        // lstat describes the link itself, so a link to a folder is recognised before it could be
        // entered.
        if (::lstat(child.c_str(), &st) != 0)
            continue;
        if (S_ISLNK(st.st_mode)) {
            // A link is uploaded as the file it names; one to a folder is not followed (it may lead
            // back up the tree).
            if (::stat(child.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ++m_job->itemCount;
            UploadFolder sub;
            PutFilesToTree(sub, child);
            folder.folders.push_back(std::move(sub));
            continue;
        }
        // After the stat above, st describes a link's target, so a linked file is judged and sized
        // by its real content. Filtered suffixes are left out without a result row, while empty
        // and oversized files are kept and reported.
        if (!S_ISREG(st.st_mode) || IsForbidSuffix(child, m_strFilter))
            continue;
        UploadItem item;
        item.path = child;
        item.size = static_cast<uint64_t>(st.st_size);
        if (item.size == 0) {
            item.kind = UploadItem::kEmpty;
        } else if (item.size >= kMaxUploadSize) {
            item.kind = UploadItem::kTooLarge;
        } else {
            m_llTotal += item.size;
            ++m_job->itemCount;
        }
        folder.files.push_back(item);
    }
    ::closedir(dir);
}

void COneClickMultiUploadDlg::SetTotalCntAndSize()
{
    const int n = m_job->itemCount;
    const uint64_t s = m_llTotal;
    QString text;
    // The comparisons are strict, so an exact boundary keeps the smaller unit: 1073741824 bytes
    // give 1048576 here, which is not greater, and are shown as 1024.00MB. 1536 bytes become
    // 1.50KB.
    if (s / 1024 > 1048576)
        text = QString::asprintf("正在上传%d个项目（共%.2fGB）", n, s / 1073741824.0);
    else if (s / 1024 > 1024)
        text = QString::asprintf("正在上传%d个项目（共%.2fMB）", n, s / 1048576.0);
    else if (s > 1024)
        text = QString::asprintf("正在上传%d个项目（共%.2fKB）", n, s / 1024.0);
    else
        text = QString::asprintf("正在上传%d个项目（共%dB）", n, static_cast<int>(s));
    DUISetText(m_pTotalInfo, text);
}

void COneClickMultiUploadDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    // Sent once by OnInitDialog; handling it a second time would start another thread on the same
    // job.
    if (msg->Msg() == multiupload::kRunTaskMsg) {
        OnRunTask();
    } else if (msg->Msg() == WM_DUI_LBUTTONUP && msg->Control()) {
        if (msg->Control() == m_pMinBtn)
            showMinimized();
        else if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn)
            Cancel();
    }
}

void COneClickMultiUploadDlg::closeEvent(QCloseEvent* event)
{
    // The close is refused because Cancel hides and deletes the window itself, after telling the
    // thread to stop.
    event->ignore();
    Cancel();
}

void COneClickMultiUploadDlg::keyPressEvent(QKeyEvent* event)
{
    // QDialog would reject the dialog on Escape and press a default button on Enter; swallowing
    // the keys keeps a stray key press from ending the upload.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Does not wait for the thread. The flags are set before wake, so a thread roused from its wait
// sees the cancellation, cleans up its transfer and lets go of the job after the window has gone.
void COneClickMultiUploadDlg::Cancel()
{
    XLOG_FUNC_TRACE("COneClickMultiUploadDlg::Cancel");
    m_job->cancel = true;
    m_job->itemCount = 0;
    m_timer.stop();
    m_job->wake.Set();
    hide();
    deleteLater();
}

void COneClickMultiUploadDlg::OnRunTask()
{
    XLOG_FUNC_TRACE("COneClickMultiUploadDlg::OnRunTask");
    // Copied before the thread starts, since the thread must not read the window's members.
    m_job->resumePauseMs = m_nResumePauseMs;
    QPointer<COneClickMultiUploadDlg> self(this);
    // The pointer is tested when the call runs on the GUI thread, not when it is queued, so a call
    // that outlives the window does nothing.
    m_job->toWindow = [self](std::function<void(COneClickMultiUploadDlg&)> call) {
        CGuiCalls::Post([self, call = std::move(call)] {
            if (self)
                call(*self);
        });
    };
    // Raised before the thread exists, so RunningThreads never misses one that is just starting.
    ++multiupload::g_runningThreads;
    // Nobody joins the detached thread; its own reference to the job keeps the shared state alive
    // for as long as it runs.
    std::thread([job = m_job] {
        UploadThreadProc(job);
        --multiupload::g_runningThreads;
    }).detach();
}

void COneClickMultiUploadDlg::OnBeginOneTask(const QString& path)
{
    // The first item starts the timer. It has to run before a transfer can finish, because OnTimer
    // is what wakes the upload thread at the end of one.
    if (!m_bTimerStarted) {
        m_bTimerStarted = true;
        m_timer.start(m_nProgressMs);
    }
    if (!m_pSrcPath || path.isEmpty())
        return;
    DUISetText(m_pSrcPath, QStringLiteral("从: ") + path);
    TANSY_LOG(LOG_INFO, "StartUpload, file: %s", path.toStdString().c_str());
    SetProgress(0, 0, 0);
    // True for the first item alone: this swaps the loading animation for the progress controls.
    if (DUIIsVisible(m_pLoadingAnimate)) {
        DUISetVisible(m_pLoadingAnimate, false);
        DUISetVisible(m_pLoadingStatic, false);
        for (IDUIStatic* control : {m_pDesPath, m_pSrcPath, m_pSpeed, m_pRemain, m_pProgressBar})
            DUISetVisible(control, true);
        repaint();
    }
}

void COneClickMultiUploadDlg::OnFinishOneTask(const QString& path)
{
    // Fills the bar for items without a transfer of their own: a folder just created, a file that
    // needs no upload, or a file whose request failed. During a transfer OnTimer moves the bar.
    SetProgress(0, 100, 0);
    TANSY_LOG(LOG_INFO, "FinishUpload, file: %s", path.toStdString().c_str());
}

void COneClickMultiUploadDlg::OnDone(std::vector<UploadResult> results)
{
    XLOG_FUNC_TRACE("COneClickMultiUploadDlg::OnDone");
    // Stopped first, so no tick touches the controls while the results are shown.
    m_timer.stop();
    hide();
    ShowUploadRetDlg(results);
    deleteLater();
}

void COneClickMultiUploadDlg::OnSuspended(const QString& text)
{
    ShowUIMessageBox(text, QStringLiteral("Brindle提示"), UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), this);
}

// Opens the result window when at least one row has a non-zero code; a fully successful upload
// ends without one.
void COneClickMultiUploadDlg::ShowUploadRetDlg(const std::vector<UploadResult>& results)
{
    bool failed = false;
    for (const UploadResult& result : results)
        failed = failed || result.code != 0;
    if (!failed) {
        m_vecPaths.clear();
        return;
    }
    // Created without a parent, because this dialog is deleted right after and would take a child
    // window with it.
    auto* window = new CMultiUploadRetDlg();
    window->SetUploadRet(results);
    if (!window->Create()) {
        delete window;
        return;
    }
    theApp.m_vecCloseOnExit.emplace_back(window);
    window->move(CenterRectInWorkArea(window->width(), window->height()).topLeft());
    window->show();
}

void COneClickMultiUploadDlg::OnTimer()
{
    CMultiUploadJob& job = *m_job;
    // Held for the whole tick, so StartTransfer cannot swap the record out and release it while it
    // is being read.
    std::lock_guard lock(job.recordLock);
    if (!job.record || !job.transferRunning)
        return;
    tagTaskInfo& record = *job.record;
    const unsigned status = record.GetTaskState();
    uint64_t total = 0;
    uint64_t done = 0;
    {
        std::lock_guard progress(record.csProgress);
        total = record.ullTotalSize;
        done = record.ullDoneSize;
    }
    // 50 of 200 bytes give 25. A total of 0, not yet known or empty, gives 0 instead of a division
    // by zero.
    const int percent = total ? static_cast<int>(done * 100 / total) : 0;
    // While a file is being resumed, a reading of 0 is skipped so that the bar does not fall back
    // to the start.
    if (!(job.resumeAttempts > 0 && percent == 0))
        SetProgress(-1, percent, -1);
    // Speed is worked out on every second tick, over the longest span sampled so far. With ticks
    // of 1 s, m_samples[0] is 6 s old, so 6 MB more than that sample means 1 MB/s. A sample of 0
    // counts as not yet taken.
    if (m_nTicks++ % 2 == 0) {
        const uint64_t cur = job.completedBytes + done;
        // Samples lie two ticks apart.
        const double tickSeconds = m_nProgressMs / 1000.0;
        // A resumed transfer can report less than before: the difference is signed.
        const auto since = [cur](uint64_t sample) {
            return static_cast<double>(cur) - static_cast<double>(sample);
        };
        double speed;
        if (m_samples[0])
            speed = since(m_samples[0]) / (6 * tickSeconds);
        else if (m_samples[1])
            speed = since(m_samples[1]) / (4 * tickSeconds);
        else
            speed = since(m_samples[2]) / (2 * tickSeconds);
        m_samples[0] = m_samples[1];
        m_samples[1] = m_samples[2];
        m_samples[2] = cur;
        TANSY_LOG(LOG_TRACE, "%s, TotalSize %llu m_llUploadAllDeal %llu 速度%lld",
                  record.strLocalPath.c_str(), static_cast<unsigned long long>(m_llTotal),
                  static_cast<unsigned long long>(cur), static_cast<long long>(speed));
        // A zero or negative speed, as after a stall or a resumption, leaves the old texts
        // standing and avoids a division by zero.
        if (speed > 0) {
            const int64_t left = static_cast<int64_t>((m_llTotal > cur ? m_llTotal - cur : 0) / speed);
            // Less than one second left would show as 00:00:00, so it is held back until the full
            // total has been reached.
            if (left > 0 || cur == m_llTotal)
                SetProgress(static_cast<int>(left), -1, static_cast<int64_t>(speed));
        }
    }
    if ((status & STATUS_ENDED_MASK) && UploadTransferEnded(record, 0)) {
        // Cleared before the wake: otherwise the next tick would signal again for the same
        // transfer and could end a later wait too early.
        job.transferRunning = false;
        TANSY_LOG(LOG_INFO, "File: %s Upload Finish code:%u", record.strLocalPath.c_str(), status);
        job.wake.Set();
    }
}

// A negative argument leaves its control unchanged, so callers can update one value alone:
// SetProgress(-1, 40, -1) moves just the bar.
void COneClickMultiUploadDlg::SetProgress(int seconds, int percent, int64_t speed)
{
    if (speed >= 0) {
        QString text;
        if (speed >= (int64_t{1} << 30))
            text = QString::asprintf("%.2fGB/S", speed / 1073741824.0);
        else if (speed >= (1 << 20))
            text = QString::asprintf("%.2fMB/S", speed / 1048576.0);
        else if (speed >= 1024)
            text = QString::asprintf("%.2fKB/S", speed / 1024.0);
        else
            text = QString::asprintf("%dB/S", static_cast<int>(speed));
        DUISetText(m_pSpeed, QStringLiteral("速度: ") + text);
    }
    if (seconds >= 0) {
        // 3725 seconds become 01:02:05: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5.
        const QString left = seconds == 0 ? QStringLiteral("00:00:00")
                                          : QString::asprintf("%02d:%02d:%02d", seconds / 3600,
                                                              seconds / 60 % 60, seconds % 60);
        DUISetText(m_pRemain, QStringLiteral("剩余时间: ") + left);
    }
    if (percent >= 0)
        DUISetValue(m_pProgressBar, percent);
}

// ---- the upload thread ----

void COneClickMultiUploadDlg::UploadThreadProc(std::shared_ptr<CMultiUploadJob> job)
{
    XLOG_FUNC_TRACE("COneClickMultiUploadDlg::UploadThreadProc");
    int calls = 0;
    // Runs the whole tree on this thread. The window is reached solely through queued calls, which
    // carry copies of the results and not references into the job.
    const int rc = StartUploadFileTask(*job, job->root, calls);
    if (rc == 0) {
        job->toWindow([results = job->results](COneClickMultiUploadDlg& dlg) { dlg.OnDone(results); });
        return;
    }
    const QString text = QString::fromStdString(plat::TextCodec::AnsiToUtf8(GetErrorCodeText(rc)));
    TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", rc, text.toStdString().c_str());
    if (rc == 9541) {
        // The window keeps its last state until the user closes it.
        job->toWindow([text](COneClickMultiUploadDlg& dlg) { dlg.OnSuspended(text); });
        return;
    }
    job->toWindow([results = job->results](COneClickMultiUploadDlg& dlg) { dlg.OnDone(results); });
}

// Uploads a folder's files, then creates each subfolder and recurses into it. The folder's
// catalogId must be known on entry, as its children name it as their parent. Returns 0 when the
// level is done and -1 when the upload has to stop.
int COneClickMultiUploadDlg::StartUploadFileTask(CMultiUploadJob& job, UploadFolder& folder, int& calls)
{
    ++calls;
    if (!folder.files.empty()) {
        // itemCount doubles as a stop sign: Cancel, the window's destructor and a failed folder
        // creation set it to 0.
        if (job.itemCount == 0)
            return -1;
        // True when the whole upload is one file chosen by itself; its request then goes out with
        // ignoreEvent false. With two files, or a file inside a folder, it is true for each
        // request.
        const bool oneFile = calls == 1 && job.root.files.size() == 1 && job.root.folders.empty();
        for (const UploadItem& item : folder.files) {
            if (job.cancel)
                return -1;
            // Refused earlier by Classify or PutFilesToTree: it gets its result row here without
            // contacting the server, and the loop goes on.
            if (item.kind != UploadItem::kUpload) {
                job.Record(item.path, "", "", 0, 0, item.kind);
                TANSY_LOG(LOG_ERROR, "MultiUpload Fail, file: %s, code:%d", item.path.c_str(), item.kind);
            } else if (UploadOneFile(job, folder, item, !oneFile) != 0) {
                return -1;
            }
            job.completedBytes += item.size;
        }
    }
    if (!folder.folders.empty()) {
        if (job.itemCount == 0)
            return -1;
        for (UploadFolder& sub : folder.folders) {
            const QString shown = QString::fromStdString(sub.localPath);
            job.toWindow([shown](COneClickMultiUploadDlg& dlg) { dlg.OnBeginOneTask(shown); });
            const std::string name = multiupload::LastComponent(sub.localPath);
            tagCreateCatalogParam param;
            param.parentcatalogID = folder.catalogId;
            param.newcatalogName = name;
            param.ownerMSISDN = job.account;
            param.catalogType = "0";
            if (!folder.catalogId.empty())
                param.path = job.GetAllPaths(folder.catalogId);
            param.ignoreEvent = true;
            tagCreateCatalogRet ret;
            const int rc = SyncMkdir(param, ret);
            if (rc == 0) {
                job.toWindow([shown](COneClickMultiUploadDlg& dlg) { dlg.OnFinishOneTask(shown); });
                job.Record(sub.localPath, name, ret.catalogInfo.catalogID, 1, 0, 0);
                // Must be stored before the recursion, which sends it as the parent of the
                // subfolder's files and folders.
                sub.catalogId = ret.catalogInfo.catalogID;
                if (!ret.catalogInfo.path.empty())
                    job.AddAllPaths(ret.catalogInfo.path);
                if (const int r = StartUploadFileTask(job, sub, calls); r != 0)
                    return r;
            } else {
                // Nothing more goes up: the folder's files would have no place.
                job.Record(sub.localPath, name, "", 1, 0, rc);
                job.itemCount = 0;
            }
        }
    }
    return 0;
}

// Returns 0 even when this file failed, since the failure is in its result row and the next file
// can still go up; -1 means the user cancelled.
int COneClickMultiUploadDlg::UploadOneFile(CMultiUploadJob& job, const UploadFolder& folder,
                                           const UploadItem& item, bool ignoreEvent)
{
    const std::string name = Untils::GetFileName(item.path, true);
    const QString shown = QString::fromStdString(item.path);
    job.toWindow([shown](COneClickMultiUploadDlg& dlg) { dlg.OnBeginOneTask(shown); });
    const std::string sizeText = std::to_string(item.size);
    tagPcUploadFileRequestParam request;
    request.ownerMSISDN = job.account;
    request.fileCount = "1";
    request.totalSize = sizeText;
    request.parentCatalogID = folder.catalogId;
    request.path = job.GetAllPaths(folder.catalogId);
    request.ignoreEvent = ignoreEvent;
    tagUploadContentInfo content;
    content.contentName = name;
    content.contentSize = sizeText;
    // Room for the 32 hexadecimal digits of an MD5 digest and the terminating zero.
    char md5[33] = {0};
    Md5CalFile(item.path.c_str(), md5);
    content.digest = md5;
    request.uploadContentList.push_back(content);
    tagPcUploadFileRequestRet reply;
    const int rc = SyncUploadFileRequest(request, reply);
    TANSY_LOG(LOG_INFO, "Kestrel_SDK::SyncUploadFileRequest:%d", rc);
    if (rc != 0 || reply.newContentIDList.empty()) {
        job.Record(item.path, name, "", 0, 0, rc);
        // A failed request ends this file alone; there is no transfer to cancel or resume.
        job.toWindow([shown](COneClickMultiUploadDlg& dlg) { dlg.OnFinishOneTask(shown); });
        return 0;
    }
    for (const tagNewContent& entry : reply.newContentIDList) {
        job.current = {job.account,        item.path,       entry.contentName,
                       reply.uploadTaskID, entry.contentID, reply.redirectionUrl,
                       item.size};
        const int replaced = entry.overridenFlag == "1" ? 1 : 0;
        // The server wants no data for this entry, so it counts as uploaded without a transfer.
        if (!entry.isNeedUpload) {
            job.Record(item.path, name, entry.contentID, 0, replaced, 0);
            job.toWindow([shown](COneClickMultiUploadDlg& dlg) { dlg.OnFinishOneTask(shown); });
            job.wake.Wait(multiupload::kInstantPauseMs);
            if (job.cancel)
                return -1;
            continue;
        }
        // A transfer that cannot start is a failed one: the resumptions take it.
        if (StartTransfer(job, 0) == 0)
            job.wake.Wait();
        if (job.cancel) {
            CancelTransfer(job);
            return -1;
        }
        if (job.record->GetTaskState() & STATUS_SUCC) {
            job.Record(item.path, name, entry.contentID, 0, replaced, 0);
            continue;
        }
        TANSY_LOG(LOG_ERROR, "%s upLoad fail, Begin retry!", name.c_str());
        const int resumed = DoResumeUpload(job);
        if (resumed == 1) {
            job.Record(item.path, name, entry.contentID, 0, replaced, 0);
        } else if (resumed == -1) {
            CancelTransfer(job);
            return -1;
        } else {
            TANSY_LOG(LOG_ERROR, "after Retry 15times! upload file %s still fail!", name.c_str());
            job.Record(item.path, name, "", 0, replaced, UploadResult::kResumeFailed);
            // Removes the abandoned task from the server once the resumptions are used up.
            SyncDelUploadTask(job.account.c_str(), job.current.taskId.c_str(), entry.contentName.c_str(), "");
        }
    }
    return 0;
}

// Sends the current file from byte offset start and makes its record the one OnTimer watches. On a
// non-zero result transferRunning is false and no tick will signal wake, so the caller must not
// wait.
int COneClickMultiUploadDlg::StartTransfer(CMultiUploadJob& job, uint64_t start)
{
    std::unique_ptr<tagTaskInfo> record;
    const int rc = StartUploadTransfer(job.current, start, record);
    {
        // The previous transfer has ended: the timer woke this thread only after its event.
        std::lock_guard lock(job.recordLock);
        // The record and its flag change under one lock, so the timer never pairs a new record
        // with an old flag. A transfer that ended before this point is not missed, because OnTimer
        // polls its state.
        std::swap(job.record, record);
        job.transferRunning = rc == 0;
    }
    // After the swap this is the previous record, released outside the lock so the GUI thread is
    // not held up.
    ReleaseUploadTransfer(record);
    return rc;
}

void COneClickMultiUploadDlg::CancelTransfer(CMultiUploadJob& job)
{
    tagTaskInfo* record = nullptr;
    {
        std::lock_guard lock(job.recordLock);
        record = job.record.get();
    }
    if (record) {
        // Done without the lock, as the wait can last 5 seconds and would freeze the timer on the
        // GUI thread. The pointer stays valid because this thread is the one that replaces the
        // record.
        CancelUploadTransfer(*record);
        UploadTransferEnded(*record, multiupload::kReleaseWaitMs);
    }
    job.transferRunning = false;
    SyncDelUploadTask(job.account.c_str(), job.current.taskId.c_str(), job.current.contentName.c_str(), "");
}

// Tries to finish a failed transfer, for at most kMaxResumes rounds. Returns 1 when the file is
// up, -1 when the user cancelled and 0 when the rounds ran out.
int COneClickMultiUploadDlg::DoResumeUpload(CMultiUploadJob& job)
{
    int result = 0;
    int attempts = 0;
    const char* name = job.current.contentName.c_str();
    while (job.resumeCounter < kMaxResumes) {
        // The server may hold the complete file although the transfer reported a failure; asking
        // first avoids sending it again.
        if (AlreadyUploadFileSucc(job)) {
            result = 1;
            break;
        }
        job.wake.Wait(job.resumePauseMs);
        job.resumeAttempts = ++attempts;
        TANSY_LOG(LOG_INFO, "Upload File %s failed! retry: %d times", name, attempts);
        ResumeUploadFile(job);
        if (job.cancel) {
            TANSY_LOG(LOG_INFO, "User cancel retry upload file %s! retry: %d times", name, attempts);
            result = -1;
            break;
        }
        if (job.record && (job.record->GetTaskState() & STATUS_SUCC)) {
            TANSY_LOG(LOG_INFO, "Retry upload file %s succeed! retry: %d times", name, attempts);
            result = 1;
            break;
        }
        ++job.resumeCounter;
    }
    // Both are reset for the next file, which gets its full number of rounds and whose progress
    // OnTimer may show from 0 again.
    job.resumeCounter = 0;
    job.resumeAttempts = 0;
    return result;
}

// Compares the bytes the server holds with the file's size. A failed query or an unlisted task
// counts as not uploaded, so the resumption goes on.
bool COneClickMultiUploadDlg::AlreadyUploadFileSucc(CMultiUploadJob& job)
{
    bool listed = false;
    uint64_t held = 0;
    if (QueryUploadedBytes(job.current, listed, held) != 0 || !listed)
        return false;
    if (held != job.current.size)
        return false;
    TANSY_LOG(LOG_INFO, "上传文件完成啊~~");
    return true;
}

bool COneClickMultiUploadDlg::ResumeUploadFile(CMultiUploadJob& job)
{
    bool listed = false;
    uint64_t held = 0;
    if (QueryUploadedBytes(job.current, listed, held) != 0 || !listed)
        return true;
    if (held == job.current.size) {
        TANSY_LOG(LOG_INFO, "断点续传文件完成啊~~%s", job.current.localPath.c_str());
        return true;
    }
    Untils::CreateParentDir(job.current.localPath);
    // Continues behind the bytes the server already has: with 4 MB of 10 MB held, sending starts
    // at offset 4 MB. A failed start returns before the wait, which nothing would end.
    if (StartTransfer(job, held) != 0)
        return false;
    job.wake.Wait();
    return true;
}
