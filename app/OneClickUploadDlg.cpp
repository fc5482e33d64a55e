// The one-file upload window (OneClickUploadDlg.h).
#include "app/OneClickUploadDlg.h"

#include "app/LoginUserInfo.h"
#include "app/Tansy.h"

#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/UploadFileCheck.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/PictureEx.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include "Logger/XLog.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QProgressBar>

#include <thread>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace oneclickupload {

// Takes one local file from its checks through hashing, the server request and the transfer to a
// result told according to the caller kind. Create only prepares the window and posts a message;
// RunUploadTask then does the work in order, with slow calls on worker threads while a nested
// event loop keeps the window alive. A timer follows the transfer record, and a broken transfer is
// resumed from the byte count the server reports. Stopping and finishing merely mark the window
// closed. DeleteIfClosed, called last in the event handlers, deletes it once no nested loop,
// server query or pending stop still needs it.
constexpr unsigned kRunUploadMsg = 1280;
constexpr int kIconSize = 48;
constexpr char kCaption[] = "Brindle提示";

QString Caption()
{
    return QString::fromUtf8(kCaption);
}

// The table's text is in the ANSI code page, so it is converted to UTF-8 before a QString is made
// of it.
QString ErrorText(int code)
{
    return QString::fromStdString(plat::TextCodec::AnsiToUtf8(GetErrorCodeText(code)));
}

} // namespace oneclickupload

// Only sets the intervals and connections; neither timer runs yet. The progress timer starts with
// a transfer and the stop timer with a cancelled one.
COneClickUploadDlg::COneClickUploadDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("COneClickUploadDlg"));
    m_progressTimer.setInterval(m_nProgressMs);
    m_stopTimer.setInterval(1000);
    connect(&m_progressTimer, &QTimer::timeout, this, &COneClickUploadDlg::OnProgressTimer);
    connect(&m_stopTimer, &QTimer::timeout, this, &COneClickUploadDlg::OnStopTimer);
}

COneClickUploadDlg::~COneClickUploadDlg()
{
    m_progressTimer.stop();
    m_stopTimer.stop();
    // A transfer that has not reached an ended state is cancelled first, while the record is still
    // held; only then is the record released.
    if (m_pTaskInfo && (m_pTaskInfo->GetTaskState() & STATUS_ENDED_MASK) == 0)
        CancelUploadTransfer(*m_pTaskInfo);
    ReleaseUploadTransfer(m_pTaskInfo);
}

void COneClickUploadDlg::SetOneClickUploadInfo(std::string path, std::string targetFolderId,
                                               QString targetFolderName, int callerKind)
{
    m_strPath = std::move(path);
    m_strTargetId = std::move(targetFolderId);
    m_strTargetName = std::move(targetFolderName);
    m_nCallerKind = callerKind;
}

// Must follow SetOneClickUploadInfo, because OnInitDialog already reads the path and the target
// name. True means that the window is ready and the upload is queued, not that anything has been
// sent.
bool COneClickUploadDlg::Create()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::Create");
    if (!OnCreate())
        return false;
    XLOGGER::XLogStartup(u"OneClickUploadXlogger2");
    OnInitDialog();
    return true;
}

bool COneClickUploadDlg::OnCreate()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::OnCreate");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    // A form that cannot be made is not treated as a failure: the control pointers stay as they
    // were, Create still returns true and the upload is still queued. Only missing skin resources
    // stop it.
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("OneClickUploadDUI"), this);
    if (!form)
        return true;
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pCaption = DUIFindControl(form, QStringLiteral("CaptionStatic"));
    m_pNameStatic = DUIFindControl(form, QStringLiteral("UPloadFolderNameStatic"));
    m_pPathStatic = DUIFindControl(form, QStringLiteral("UPloadPathStatic"));
    m_pRemainStatic = DUIFindControl(form, QStringLiteral("RemaindTimeStatic"));
    m_pSpeedStatic = DUIFindControl(form, QStringLiteral("UploadSpeedStatic"));
    m_pStateStatic = DUIFindControl(form, QStringLiteral("UPloadStateStatic"));
    m_pFileLogo = DUIFindControl(form, QStringLiteral("FileLogo"));
    m_pProgressBar = DUIFindControl(form, QStringLiteral("UploadProgressBar"));
    m_pLoadingStatic = DUIFindControl(form, QStringLiteral("LoadingStatic"));
    m_pLoadingAnimate = DUIFindControl(form, QStringLiteral("LoadingAnimate"));
    return true;
}

void COneClickUploadDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::OnInitDialog");
    const QString title = QStringLiteral("正在上传至云端");
    setWindowTitle(title);
    DUISetText(m_pCaption, title);
    CPictureEx::PlayLoading(m_pLoadingAnimate);
    ShowFileIcon();
    m_strFileName = QFileInfo(QString::fromStdString(m_strPath)).fileName();
    DUISetText(m_pNameStatic, m_strFileName);
    DUISetText(m_pPathStatic, QStringLiteral("上传到：") + m_strTargetName);
    // The first screen shows just the loading animation, the names and Cancel. The bar, speed and
    // time left stay hidden until the MD5 has been worked out, since there is no transfer to
    // measure before that.
    DUISetVisible(m_pStateStatic, false);
    DUISetVisible(m_pOKBtn, false);
    DUISetVisible(m_pCancelBtn, true);
    DUISetValue(m_pProgressBar, 0);
    DUISetVisible(m_pProgressBar, false);
    DUISetVisible(m_pRemainStatic, false);
    DUISetVisible(m_pSpeedStatic, false);
    // Posted rather than called, so that Create returns before the checks, message boxes and
    // nested loops of RunUploadTask begin. They then run beneath customEvent, which handles the
    // deletion afterwards.
    PostUIMsg(this, oneclickupload::kRunUploadMsg);
}

void COneClickUploadDlg::ShowFileIcon()
{
    // The icon of the file's kind, else a folder's; without either the upload goes on without one.
    QFileIconProvider icons;
    // The pixmap can come back smaller than the 48 pixels asked for, which is why the logo control
    // is later given the picture's own size at its old top left corner.
    QPixmap picture = icons.icon(QFileInfo(QString::fromStdString(m_strPath)))
                          .pixmap(oneclickupload::kIconSize, oneclickupload::kIconSize);
    if (picture.isNull())
        picture = icons.icon(QFileIconProvider::Folder)
                      .pixmap(oneclickupload::kIconSize, oneclickupload::kIconSize);
    if (picture.isNull() || !m_pFileLogo) {
        TANSY_LOG(LOG_INFO, "no icon for %s", m_strPath.c_str());
        return;
    }
    DUISetPosition(m_pFileLogo, QRect(DUIGetPosition(m_pFileLogo).topLeft(), picture.size()));
    DUISetImage(m_pFileLogo, &picture);
}

// Runs the queued upload and the button clicks. It can be entered again while an earlier call is
// still inside RunUploadTask, because the nested loops there deliver clicks too; the busy count
// then leaves the deletion to the outer call.
void COneClickUploadDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    if (msg->Msg() == oneclickupload::kRunUploadMsg) {
        OnRunUploadTask();
    } else if (msg->Msg() == WM_DUI_LBUTTONUP && msg->Control()) {
        // The null check above matters here: a message without a control would otherwise match a
        // button pointer that is null. Close, OK and Cancel share one path, and StopTask decides
        // from the transfer's state whether there is anything to cancel.
        if (msg->Control() == m_pMinBtn)
            showMinimized();
        else if (msg->Control() == m_pCloseBtn || msg->Control() == m_pOKBtn ||
                 msg->Control() == m_pCancelBtn)
            OnStopAsked();
    }
    DeleteIfClosed();
}

void COneClickUploadDlg::closeEvent(QCloseEvent* event)
{
    // Qt must not close the window by itself: a running transfer has to be cancelled and its
    // server task deleted first, and the window's timers do that while it is hidden.
    event->ignore();
    OnStopAsked();
    DeleteIfClosed();
}

void COneClickUploadDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter do not end the window behind the upload's back.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// Records the wish to stop, hides the window at once and wakes a waiting worker loop, so that
// RunUploadTask can unwind. Asking again does nothing once the stop has been recorded and the
// window is marked closed.
void COneClickUploadDlg::OnStopAsked()
{
    if (m_bStop && m_bClosed)
        return;
    m_bStop = true;
    hide();
    // Ends only the wait. The worker thread itself runs on to its end, and its result is then
    // ignored.
    if (m_pWaitLoop)
        m_pWaitLoop->quit();
    StopTask();
}

void COneClickUploadDlg::OnRunUploadTask()
{
    if (!RunUploadTask())
        TANSY_LOG(LOG_ERROR, "RunUploadTask failed!");
}

// Ends an upload before the server has been asked for anything, so no server task needs deleting.
// The Explorer caller gets a message box and the window caller gets caller6Msg; the window closes
// in either case.
bool COneClickUploadDlg::RefuseBeforeRequest(unsigned caller6Msg, const QString& text)
{
    if (m_nCallerKind == kCallerExplorer) {
        // The message box runs its own event loop, in which a close event may reach this window.
        // The raised count keeps DeleteIfClosed from deleting the object while this method is
        // still on the stack.
        ++m_nBusy;
        ShowUIMessageBox(text, oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONWARN,
                         QString::fromUtf8(kNoMoreTipsText), this);
        --m_nBusy;
    } else if (m_nCallerKind == kCallerWindow) {
        PostUIMsg(m_pNotifyWnd, caller6Msg);
    }
    CloseWindow();
    return true;
}

// Checks the file, hashes it, asks the server for an upload task and starts the transfer. True
// means that the transfer has started or was not needed. Each false return has either closed the
// window or follows a stop request.
bool COneClickUploadDlg::RunUploadTask()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::RunUploadTask");
    uint64_t size = 0;
    if (!ReadUploadFileSize(m_strPath, size)) {
        SetStatusFailure();
        return false;
    }
    // The limit itself is refused too, so the largest accepted file is one byte below
    // kMaxUploadSize.
    if (size >= kMaxUploadSize) {
        RefuseBeforeRequest(kTooLargeMsg, QStringLiteral("上传异常，Brindle暂不支持大小超过4G的文件上传"));
        return false;
    }
    if (size == 0) {
        RefuseBeforeRequest(kEmptyFileMsg, QStringLiteral("上传异常，Brindle暂不支持大小为0kb的文件上传"));
        return false;
    }
    // The share caller skips the in-use check, so for it a file open elsewhere goes on to hashing.
    if (m_nCallerKind != kCallerShare && IsFileInUse(m_strPath, true)) {
        RefuseBeforeRequest(
            kInUseMsg, QStringLiteral("文件被其它程序占用，关闭任何可能使用这个文件的程序，请稍后重试！"));
        return false;
    }
    const std::string sizeText = std::to_string(size);
    // Sizes up to 10240 bytes are shown in KB, larger ones in MB: 10240 gives "10.00KB", 10241
    // gives "0.01MB" and 5242880 gives "5.00MB".
    const bool inKb = size <= 10240;
    const double shown = inKb ? size / 1024.0 : size / 1048576.0;
    DUISetText(m_pNameStatic, m_strFileName + QStringLiteral("(") + QString::asprintf("%0.2f", shown) +
                                  (inKb ? QStringLiteral("KB)") : QStringLiteral("MB)")));

    const std::string account = WideToAnsi(g_CurUser.strMobileNum);
    m_request = {};
    m_request.ownerMSISDN = account;
    m_request.fileCount = "1";
    m_request.totalSize = sizeText;
    m_request.parentCatalogID = m_strTargetId;
    m_request.ignoreEvent = true;
    tagUploadContentInfo content;
    content.contentName = m_strFileName.toStdString();
    content.contentSize = sizeText;

    // The result is shared and the path copied because a stop ends the wait while the thread may
    // still be hashing. References to locals or to the window could then dangle.
    auto md5 = std::make_shared<std::string>();
    const std::string path = m_strPath;
    if (!WaitForWorker([md5, path] {
            // Room for 32 hex digits and the terminator. The zeros make a buffer that was never
            // written read as an empty string, which is tested below as a failed hash.
            char out[33] = {0};
            Md5CalFile(path.c_str(), out);
            *md5 = out;
        }))
        return false;
    m_strMd5 = *md5;
    DUISetVisible(m_pLoadingAnimate, false);
    DUISetVisible(m_pLoadingStatic, false);
    DUISetVisible(m_pProgressBar, true);
    DUISetVisible(m_pRemainStatic, true);
    DUISetVisible(m_pSpeedStatic, true);
    if (m_strMd5.empty()) {
        TANSY_LOG(LOG_ERROR, "the MD5 of %s could not be read", m_strPath.c_str());
        SetStatusFailure();
        return false;
    }
    content.digest = m_strMd5;
    m_request.uploadContentList.push_back(content);

    auto reply = std::make_shared<tagPcUploadFileRequestRet>();
    // Starts as a failure, so only an answer written by the worker can count as success.
    auto rc = std::make_shared<int>(-1);
    const tagPcUploadFileRequestParam request = m_request;
    if (!WaitForWorker([reply, rc, request] { *rc = SyncUploadFileRequest(request, *reply); }))
        return false;
    m_nRequestResult = *rc;
    m_reply = *reply;
    if (m_nRequestResult != 0 || m_reply.newContentIDList.empty()) {
        SetStatusFailure();
        return false;
    }
    // One file was announced, so the first entry is the one for it. The target takes the content
    // name from the reply rather than the local file name, and it is what later resumptions,
    // queries and the task's deletion work with.
    const tagNewContent& entry = m_reply.newContentIDList.front();
    m_target.account = account;
    m_target.localPath = m_strPath;
    m_target.contentName = entry.contentName;
    m_target.taskId = m_reply.uploadTaskID;
    m_target.contentId = entry.contentID;
    m_target.url = m_reply.redirectionUrl;
    m_target.size = size;
    if (m_nCallerKind == kCallerExplorer && entry.overridenFlag == "1") {
        // Only the Explorer caller is asked about overwriting; for the others the upload goes on
        // without a question. The busy count protects the window during the box, as in
        // RefuseBeforeRequest.
        ++m_nBusy;
        const int answer =
            ShowUIMessageBox(QStringLiteral("是否覆盖原来的同名文件？"), oneclickupload::Caption(), 0,
                             UIMB_ICONASK, QString::fromUtf8(kNoMoreTipsText), this);
        --m_nBusy;
        if (answer != 1) {
            // The task the request made would otherwise stay on the server.
            DeleteUploadTaskLater(m_target);
            CloseWindow();
            return false;
        }
    }
    m_strContentId = entry.contentID;
    // The server may answer that it needs no bytes. The upload then counts as done without a
    // transfer record, and a later click on OK finds none in StopTask and just closes.
    if (!entry.isNeedUpload) {
        SetStatusSuccess();
        OpenShareWnd();
        return true;
    }
    StartTransfer(0);
    return true;
}

// Runs work on a detached thread and keeps the GUI responsive until it has finished or a stop is
// asked for. False means stopped, and the caller must then leave the results alone. As work may
// outlive this call, it must own everything it touches.
bool COneClickUploadDlg::WaitForWorker(std::function<void()> work)
{
    if (m_bStop)
        return false;
    QEventLoop loop;
    // The loop lives on this stack frame and may be gone when the worker ends. The guarded pointer
    // is tested on the GUI thread, where the loop is also destroyed, so it cannot vanish between
    // the test and the quit.
    QPointer<QEventLoop> wait(&loop);
    m_pWaitLoop = &loop;
    ++m_nBusy;
    std::thread([work = std::move(work), wait]() mutable {
        work();
        CGuiCalls::Post([wait] {
            if (wait)
                wait->quit();
        });
    }).detach();
    loop.exec();
    --m_nBusy;
    m_pWaitLoop = nullptr;
    return !m_bStop;
}

// Used for the first attempt with 0 and for each resumption with the server's byte count. The
// former record is released before a new one takes its place.
void COneClickUploadDlg::StartTransfer(uint64_t start)
{
    ReleaseUploadTransfer(m_pTaskInfo);
    StartUploadTransfer(m_target, start, m_pTaskInfo);
    // The speed is measured from the starting offset. Without this, the first tick of a resumption
    // would be compared with the count of the attempt before.
    m_llLastDone = start;
    m_progressTimer.start(m_nProgressMs);
}

void COneClickUploadDlg::OnProgressTimer()
{
    // RefreshStatus also returns 1 after a failure, but it has stopped the timer by then; the
    // isActive test keeps a broken transfer from being drawn as progress.
    if (RefreshStatus() == 1 && m_pTaskInfo && m_progressTimer.isActive()) {
        uint64_t done = 0;
        {
            // The transfer thread writes the count too, so it is read under the record's lock,
            // which is held just for the copy.
            std::lock_guard lock(m_pTaskInfo->csProgress);
            done = m_pTaskInfo->ullDoneSize;
        }
        const uint64_t size = m_target.size;
        const float fraction = size ? static_cast<float>(static_cast<double>(done) / size) : 0.0f;
        // The bytes of the last tick, as bytes per second.
        const double speed = done > m_llLastDone ? (done - m_llLastDone) * 1000.0 / m_nProgressMs : 0.0;
        m_llLastDone = done;
        // With 10485760 bytes in all, 3145728 done and 2097152 per second, 7340032 bytes remain,
        // which is 3.5 and is cut to 3 seconds. A tick without new bytes gives speed 0 and also 0
        // seconds, which SetProgress shows as unknown.
        const int seconds = speed > 0 ? static_cast<int>((size > done ? size - done : 0) / speed) : 0;
        SetProgress(seconds, fraction, static_cast<float>(speed / 1024.0));
    }
    DeleteIfClosed();
}

// Returns 0 only when the transfer has succeeded, and 1 while it runs, while a query is out or
// when a query has just been started. The record's state is a set of bits, hence the masks.
int COneClickUploadDlg::RefreshStatus()
{
    if (!m_pTaskInfo || m_bQueryRunning)
        return 1;
    const unsigned status = m_pTaskInfo->GetTaskState();
    if (status & STATUS_SUCC) {
        m_progressTimer.stop();
        SetStatusSuccess();
        OpenShareWnd();
        return 0;
    }
    if ((status & (STATUS_FAILED | STATUS_ABORTED | STATUS_SIZE_CHANGED)) == 0)
        return 1;
    // The server says how much it holds; asked off the GUI thread, answered back on it.
    m_progressTimer.stop();
    // Keeps further ticks from starting a second query and keeps DeleteIfClosed from deleting the
    // window until the answer is in. OnServerAnswer clears it.
    m_bQueryRunning = true;
    QPointer<COneClickUploadDlg> self(this);
    // The thread gets a copy of the target and touches no member. The guarded pointer is tested
    // only in the posted call, on the GUI thread.
    std::thread([self, target = m_target] {
        bool listed = false;
        uint64_t held = 0;
        const int rc = QueryUploadedBytes(target, listed, held);
        CGuiCalls::Post([self, rc, listed, held] {
            if (self)
                self->OnServerAnswer(rc, listed, held);
        });
    }).detach();
    return 1;
}

// Decides what follows a broken transfer: finished after all, resumed, or given up. A stop asked
// for meanwhile overrides these, and the window is then deleted here if only the query was holding
// it.
void COneClickUploadDlg::OnServerAnswer(int rc, bool listed, uint64_t held)
{
    m_bQueryRunning = false;
    if (m_bStop) {
        DeleteIfClosed();
        return;
    }
    if (rc == 0 && (!listed || held == m_target.size)) {
        // The transfer failed on this side, but the server has the whole file.
        if (!listed)
            TANSY_LOG(LOG_INFO, "SDK报错,但上传任务成功完成vecPcUploadTaskInfo.size()==0");
        else
            TANSY_LOG(LOG_INFO, "SDK报错,但上传任务成功完成,文件大小对比为0");
        SetStatusSuccess();
        OpenShareWnd();
    } else if (rc == 0 && m_nResumeCount < kMaxResumes) {
        // A resumption starts where the server stands: with 400 of 1000 bytes held, the next
        // transfer begins at 400. A failed query is not retried; it takes the branch below, as
        // does a spent count, and the server's task is deleted.
        ++m_nResumeCount;
        TANSY_LOG(LOG_INFO, "Upload File %s failed! retry: %d times", m_strPath.c_str(), m_nResumeCount);
        StartTransfer(held);
    } else {
        DeleteUploadTaskLater(m_target);
        SetStatusFailure();
    }
    DeleteIfClosed();
}

void COneClickUploadDlg::SetProgress(int seconds, float fraction, float kilobytesPerSecond)
{
    // Megabytes from 1036 KB/s on, so that the text never reads "1.00MB/S" for less than a megabyte.
    const QString speedText = kilobytesPerSecond < kMegabyteFromKilobytes
                                  ? QString::asprintf("%.2fKB/S", kilobytesPerSecond)
                                  : QString::asprintf("%.2fMB/S", kilobytesPerSecond / 1024.0);
    DUISetText(m_pSpeedStatic, QStringLiteral("速度  ") + speedText);
    QString left;
    // 3725 seconds reads 01:02:05. Zero seconds is ambiguous: it means finished only when the
    // fraction is exactly 1, otherwise the time is shown as unknown.
    if (seconds != 0)
        left = QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else if (fraction != 1.0f)
        left = QStringLiteral("未知");
    else
        left = QStringLiteral("00:00:00");
    DUISetText(m_pRemainStatic, QStringLiteral("剩余时间  ") + left);
    DUISetValue(m_pProgressBar, static_cast<int>(fraction * 100));
}

void COneClickUploadDlg::SetStatusSuccess()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::SetStatusSuccess");
    DUISetVisible(m_pStateStatic, true);
    DUISetText(m_pStateStatic, QStringLiteral("已完成"));
    DUISetVisible(m_pCancelBtn, false);
    DUISetVisible(m_pOKBtn, true);
    DUISetValue(m_pProgressBar, 100);
    DUISetText(m_pRemainStatic, QString());
    DUISetText(m_pSpeedStatic, QString());
    const QString done = QStringLiteral("上传完成");
    DUISetText(m_pCaption, done);
    setWindowTitle(done);
}

// True only when the setting can be read and is "0"; a missing setting counts as false. Results
// for the share caller then appear in message boxes instead of sync tips.
bool COneClickUploadDlg::TipsOff() const
{
    std::string tips;
    return theApp.GetUserConfig("TIPS_END", tips) && tips == "0";
}

void COneClickUploadDlg::SetStatusFailure()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::SetStatusFailure");
    // This is the result of the upload request, not of the transfer. When a transfer breaks after
    // an accepted request it is 0, so the general failure text or message is used.
    const int code = m_nRequestResult;
    const QString text = oneclickupload::ErrorText(code);
    TANSY_LOG(LOG_ERROR, "失败错误码：%d, %s", code, text.toStdString().c_str());
    // Covers whichever message box is opened below. CloseWindow comes after the count has been
    // lowered, and the handler further up the stack does the deleting.
    ++m_nBusy;
    if (m_nCallerKind == kCallerShare) {
        if (code == 9541)
            ShowUIMessageBox(text, oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONERROR);
        else if (code == 9424)
            ShowUIMessageBox(text, oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONWARN);
        else if (TipsOff())
            ShowUIMessageBox(QStringLiteral("网络异常，文件上传失败，请稍后重试"), oneclickupload::Caption(),
                             UIMB_ONEBUTTON, UIMB_ICONERROR);
        else
            theApp.ShowSyncInfoTips(12, u"");
    } else if (m_nCallerKind == kCallerWindow) {
        PostUIMsg(m_pNotifyWnd, code == 9541 ? kSuspendedMsg : code == 9424 ? kNoRightMsg : kFailedMsg);
    } else {
        DUISetVisible(m_pStateStatic, true);
        DUISetText(m_pStateStatic, QStringLiteral("上传失败"));
        DUISetText(m_pRemainStatic, QString());
        DUISetText(m_pSpeedStatic, QString());
        const QString noMore = QString::fromUtf8(kNoMoreTipsText);
        if (code == 9470)
            ShowUIMessageBox(QStringLiteral("上传文件失败，文件含有敏感词，请修改后重试！"),
                             oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONWARN, noMore, this);
        else if (code == 9541)
            ShowUIMessageBox(text, oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONERROR, noMore, this);
        else if (code == 9424)
            ShowUIMessageBox(text, oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONWARN, noMore, this);
        else
            ShowUIMessageBox(QStringLiteral("上传文件失败，请稍后重试！"), oneclickupload::Caption(),
                             UIMB_ONEBUTTON, UIMB_ICONWARN, noMore, this);
    }
    --m_nBusy;
    CloseWindow();
}

// Passes the finished upload on. The window caller gets the content ID, the share caller has the
// file shared with others, and for both the window closes. For the Explorer caller it stays open,
// showing the finished state until the user closes it.
int COneClickUploadDlg::OpenShareWnd()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::OpenShareWnd");
    if (m_strContentId.empty())
        return 1;
    if (m_nCallerKind == kCallerWindow) {
        if (m_pNotifyWnd) {
            const std::u16string id = plat::TextCodec::AnsiToUtf16(m_strContentId);
            CUIMsgEvent done(kUploadDoneMsg, 0, reinterpret_cast<intptr_t>(id.c_str()));
            ++m_nBusy;
            // Sent, not posted: the event carries a pointer into the local string id, which is
            // valid only until this block ends. A receiver that needs the ID later must copy it.
            QCoreApplication::sendEvent(m_pNotifyWnd, &done);
            --m_nBusy;
        }
        CloseWindow();
        return 0;
    }
    if (m_nCallerKind == kCallerShare) {
        auto rc = std::make_shared<int>(-1);
        auto ret = std::make_shared<tagInviteShareRet>();
        if (m_shareReq.sharingRscList.empty()) {
            // Nothing to put the file into: told as a failed share, nothing is sent.
            TANSY_LOG(LOG_ERROR, "the share request names no resource for %s", m_strContentId.c_str());
        } else {
            // The share request was prepared before the file had an ID, so the ID goes into its
            // first resource now. The worker gets a copy of the whole request.
            m_shareReq.sharingRscList.front().objID = m_strContentId;
            const tagInviteShareReq request = m_shareReq;
            WaitForWorker([rc, ret, request] { *rc = InviteShare(request, *ret, nullptr, nullptr); });
        }
        const bool tipsOff = TipsOff();
        ++m_nBusy;
        // Tested before the return code, so a refusal for sensitive words gets its own text even
        // when the call itself returned 0.
        if (!ret->shareRspInfoList.empty() && ret->shareRspInfoList.front().result == "9470") {
            ShowUIMessageBox(QStringLiteral("分享给其他用户失败，文件含有敏感词，请修改后重试！"),
                             oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONWARN);
        } else if (*rc != 0) {
            if (tipsOff)
                ShowUIMessageBox(m_strFileName + QStringLiteral("\n文件分享失败，请重试"),
                                 oneclickupload::Caption(), UIMB_ONEBUTTON, UIMB_ICONERROR);
            else
                theApp.ShowSyncInfoTips(11, u"");
        } else {
            if (tipsOff)
                ShowUIMessageBox(m_strFileName + QStringLiteral("\n文件分享成功!"), oneclickupload::Caption(),
                                 UIMB_ONEBUTTON, UIMB_ICONDONE);
            else
                theApp.ShowSyncInfoTips(10, u"");
        }
        --m_nBusy;
        CloseWindow();
        return 0;
    }
    return m_nCallerKind == kCallerExplorer ? 0 : 1;
}

// Closes at once when there is no transfer or it has succeeded. Otherwise it only asks the
// transfer to cancel and leaves the rest to OnStopTimer, so the GUI thread does not wait here for
// the transfer to end.
int COneClickUploadDlg::StopTask()
{
    XLOG_FUNC_TRACE("COneClickUploadDlg::StopTask");
    m_progressTimer.stop();
    if (!m_pTaskInfo) {
        CloseWindow();
        return 0;
    }
    if (m_pTaskInfo->GetTaskState() & STATUS_SUCC) {
        CloseWindow();
        return -1;
    }
    CancelUploadTransfer(*m_pTaskInfo);
    m_stopTimer.start();
    return 0;
}

void COneClickUploadDlg::OnStopTimer()
{
    // The transfer thread has let go of the record once its event is signalled.
    if (m_pTaskInfo && !UploadTransferEnded(*m_pTaskInfo, 100))
        return;
    // The server's task is deleted only after the transfer has ended, so that no upload is still
    // using it. The timer must be stopped before DeleteIfClosed, which refuses while it is active.
    DeleteUploadTaskLater(m_target);
    m_stopTimer.stop();
    CloseWindow();
    DeleteIfClosed();
}

// Only marks and hides the window; callers go on using members afterwards. The deletion is left to
// DeleteIfClosed at the end of the event handler.
void COneClickUploadDlg::CloseWindow()
{
    m_bClosed = true;
    m_progressTimer.stop();
    hide();
}

void COneClickUploadDlg::DeleteIfClosed()
{
    // Each condition stands for something that still needs the object: a nested loop on the stack,
    // a query whose answer is due, or a cancelled transfer being waited for. Whichever ends last
    // leads back here. Repeated calls are harmless, as Qt deletes the object once.
    if (m_bClosed && m_nBusy == 0 && !m_bQueryRunning && !m_stopTimer.isActive())
        deleteLater();
}
