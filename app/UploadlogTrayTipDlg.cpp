// The log-upload tip (UploadlogTrayTipDlg.h).
#include "app/UploadlogTrayTipDlg.h"

#include "app/Tansy.h"
#include "app/UploadLogTask.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "inc/http/TaskInfo.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using misc::LOG_INFO;

namespace {

// Shows how a log upload is going and how it ended. WM_UPLOADLOG_START hands over the transfer
// record, and the progress timer then polls its byte counts and turns them into a speed and a time
// left. WM_UPLOADLOG_SUCCESS and WM_UPLOADLOG_FAIL go to OnResult, which drops the record and the
// task, switches the texts, decides whether the tip stays up for a while and removes the archive.
// Create has to run before the controls can show anything, and SetTask before the result arrives,
// because OnResult reads the task's flags and path.
constexpr char kUploading[] = "正在上传日志...";
constexpr char kThanks[] = "谢谢您的热心反馈";
constexpr char kFinishedText[] = "非常感谢您的宝贵意见，我们会尽快回复您！";
constexpr char kFailedText[] = "我们会尽快处理并完善产品体验！";
// The unit changes at 1036 but the division is by 1024: 1035 prints as "1035.00KB/S" and 1036 as
// "1.01MB/S".
constexpr double kMBLimitKB = 1036;
// A sample every 50 ticks once the first ten are past.
constexpr int kFirstTicks = 10;
constexpr int kSampleTicks = 50;

} // namespace

CUploadlogTrayTipDlg::CUploadlogTrayTipDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CUploadlogTrayTipDlg"));
    // Showing the tip must not take the keyboard focus from the window the user is working in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_progressTimer.setInterval(kProgressMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { OnProgressTimer(); });
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(kHideMs);
    connect(&m_hideTimer, &QTimer::timeout, this, [this] { hide(); });
}

bool CUploadlogTrayTipDlg::Create()
{
    XLOG_FUNC_TRACE("CUploadlogTrayTipDlg::Create");
    if (m_bCreated)
        return true;
    // m_bCreated stays false on this way out, so a later call can try again once the skin is
    // there.
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    // Without its form the tip is made all the same and shows nothing.
    m_pForm = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("UploadLogTrayTipDUI"), this);
    m_pBody = DUIFindControl(m_pForm, QStringLiteral("UploadLogTrayTipForm"));
    m_pCloseBtn = DUIFindControl(m_pForm, QStringLiteral("TipCloseBtn"));
    m_pTitle = DUIFindControl(m_pForm, QStringLiteral("TipTitleStatic"));
    m_pDesc = DUIFindControl(m_pForm, QStringLiteral("TipDescStatic"));
    m_pSpeed = DUIFindControl(m_pForm, QStringLiteral("SpeedStatic"));
    m_pSpeedValue = DUIFindControl(m_pForm, QStringLiteral("SpeedValueStatic"));
    m_pTimeLeft = DUIFindControl(m_pForm, QStringLiteral("TimeLeftStatic"));
    m_pComplete = DUIFindControl(m_pForm, QStringLiteral("CompleteStatic"));
    m_pNormalBack = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("TrayTipBack"));
    m_pHotBack = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("TrayTipHotBack"));
    SetBackground(m_pNormalBack);
    // Has to follow the lookups above, since it sets texts and visibility through the control
    // pointers.
    SetUploadState(0);
    DUISetVisible(m_pCloseBtn, false);
    m_bCreated = true;
    return true;
}

void CUploadlogTrayTipDlg::SetTask(std::shared_ptr<CUploadLogTask> task)
{
    m_task = std::move(task);
}

void CUploadlogTrayTipDlg::SetFileName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    // A separator at the very start does not count as a cut: "/tmp/a.zip" becomes "a.zip", but
    // "/a.zip" is kept whole.
    m_strFileName = cut == std::string::npos || cut == 0 ? path : path.substr(cut + 1);
}

void CUploadlogTrayTipDlg::SetProgressInfo(int secondsLeft, float speedKB)
{
    char speed[50];
    if (speedKB < kMBLimitKB)
        std::snprintf(speed, sizeof(speed), "%.2fKB/S", static_cast<double>(speedKB));
    else
        std::snprintf(speed, sizeof(speed), "%.2fMB/S", static_cast<double>(speedKB) / 1024);
    DUISetText(m_pSpeedValue, QString::fromUtf8(speed));
    char left[50] = "00:00:00";
    // -1 means that there is no estimate yet and keeps the zeros. 3725 seconds give 3725 / 3600 =
    // 1, 125 / 60 = 2 and a rest of 5: "01:02:05".
    if (secondsLeft != -1)
        std::snprintf(left, sizeof(left), "%02d:%02d:%02d", secondsLeft / 3600, secondsLeft % 3600 / 60,
                      secondsLeft % 60);
    DUISetText(m_pTimeLeft, QString::fromUtf8(left));
}

void CUploadlogTrayTipDlg::SetUploadState(int state)
{
    if (state < 0 || state > 2)
        return;
    const bool uploading = state == 0;
    DUISetText(m_pTitle, QString::fromUtf8(uploading ? kUploading : kThanks));
    if (!uploading)
        DUISetText(m_pDesc, QString::fromUtf8(state == 1 ? kFinishedText : kFailedText));
    DUISetVisible(m_pDesc, !uploading);
    // Going back to uploading shows the four lines again; leaving it hides them when all four were
    // found in the form.
    if (uploading || (m_pSpeed && m_pSpeedValue && m_pTimeLeft && m_pComplete))
        for (IDUIStatic* line : {m_pSpeed, m_pSpeedValue, m_pTimeLeft, m_pComplete})
            DUISetVisible(line, uploading);
}

std::chrono::steady_clock::time_point CUploadlogTrayTipDlg::Now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

void CUploadlogTrayTipDlg::OnUploadMessage(unsigned msg, const std::shared_ptr<tagTaskInfo>& transfer)
{
    switch (msg) {
    case WM_UPLOADLOG_START:
        // Everything measured for an earlier report is reset here, so the first speed counts from
        // this message and from zero bytes.
        m_transfer = transfer;
        m_nTicks = 0;
        m_lastDone = 0;
        m_speed = 0;
        m_nSecondsLeft = -1;
        m_lastSample = Now();
        m_progressTimer.start();
        break;
    case WM_UPLOADLOG_SUCCESS:
        OnResult(1);
        break;
    case WM_UPLOADLOG_FAIL:
        OnResult(2);
        break;
    default:
        break;
    }
}

void CUploadlogTrayTipDlg::OnProgressTimer()
{
    // The timer ends itself when the record is already gone.
    if (!m_transfer) {
        m_progressTimer.stop();
        return;
    }
    ++m_nTicks;
    const unsigned status = m_transfer->GetTaskState();
    uint64_t total = 0;
    uint64_t done = 0;
    {
        // Both sizes are copied under one lock so that they belong to the same moment; the
        // arithmetic and the drawing happen after its release.
        std::lock_guard lock(m_transfer->csProgress);
        total = m_transfer->ullTotalSize;
        done = m_transfer->ullDoneSize;
    }
    if (total != 0 && done != 0) {
        // Ticks 1 to 9 sample at once so that figures appear early, then ticks 50, 100 and so on.
        // With 102400 bytes done 0.5 s after the start the speed is 204800 bytes a second; of
        // 512000 bytes 409600 remain, which shows as "200.00KB/S" and "00:00:02".
        if (done < total && (m_nTicks % kSampleTicks == 0 || m_nTicks < kFirstTicks)) {
            // Bytes over the time they took, not over one sample interval.
            const auto now = Now();
            const double seconds = std::chrono::duration<double>(now - m_lastSample).count();
            // Without new bytes the sample point stays where it is, so the next speed is spread
            // over the whole pause; until then the last speed stands.
            if (done > m_lastDone && seconds > 0) {
                m_speed = static_cast<double>(done - m_lastDone) / seconds;
                m_lastDone = done;
                m_lastSample = now;
            }
            if (m_speed > 0)
                m_nSecondsLeft = static_cast<int>(static_cast<double>(total - done) / m_speed);
        }
        SetProgressInfo(m_nSecondsLeft, static_cast<float>(m_speed / 1024));
    }
    // An ended transfer stops the polling but leaves the texts alone; they change with the result
    // message.
    if (status & STATUS_ENDED_MASK) {
        m_transfer.reset();
        m_progressTimer.stop();
    }
}

void CUploadlogTrayTipDlg::OnResult(int state)
{
    m_transfer.reset();
    m_progressTimer.stop();
    // A hide still pending from an earlier report would otherwise close this result too soon.
    m_hideTimer.stop();
    SetUploadState(state);
    // Taking the task out of the member means that a second result message finds none and just
    // hides the tip.
    std::shared_ptr<CUploadLogTask> task = std::move(m_task);
    std::string tips;
    // An automatic report ends silently. For the others the TIPS_END setting decides; atoi turns
    // an empty or non-numeric text into 0, which hides the tip.
    if (!task || task->m_bAutomatic) {
        hide();
    } else if (theApp.GetUserConfig(TIPS_END, tips) && std::atoi(tips.c_str()) != 0) {
        show();
        m_hideTimer.start();
    } else {
        hide();
    }
    theApp.m_bUploadLogRunning = false;
    // The task's own copy of the path: the archive goes also when the transfer ended before.
    if (task && task->m_bWithLogs)
        DeleteUploadLogArchive(task->ArchivePath());
    TANSY_LOG(LOG_INFO, state == 1 ? "上传日志成功" : "上传日志失败");
}

void CUploadlogTrayTipDlg::DeleteUploadLogArchive(const std::string& path)
{
    struct stat info
    {
    };
    // lstat does not follow a symbolic link, so a link or a folder at this path is left in place
    // and just a regular file is removed.
    if (!path.empty() && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        unlink(path.c_str());
}

void CUploadlogTrayTipDlg::SetBackground(const QPixmap* image)
{
    // Lets the picture fill the whole body whatever its own size; a body that is no QLabel skips
    // this.
    if (auto* label = qobject_cast<QLabel*>(m_pBody))
        label->setScaledContents(true);
    DUISetImage(m_pBody, image);
}

void CUploadlogTrayTipDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_DUI_LBUTTONUP:
        // The first test keeps a message without a control from matching a close button that was
        // not found, as both would be null.
        if (msg->Control() && msg->Control() == m_pCloseBtn)
            hide();
        break;
    case WM_DUI_MOUSEENTER:
        SetBackground(m_pHotBack);
        DUISetVisible(m_pCloseBtn, true);
        DUIRedraw(m_pForm);
        break;
    // Hiding does not stop the progress timer: the transfer is still followed, and OnResult may
    // show the tip again.
    case WM_DUI_MOUSELEAVE:
        SetBackground(m_pNormalBack);
        DUISetVisible(m_pCloseBtn, false);
        DUIRedraw(m_pForm);
        hide();
        break;
    default:
        break;
    }
}
