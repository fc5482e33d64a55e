// The transfer jobs' progress window (TaskProgressDlg.h).
#include "vdrive/TaskProgressDlg.h"

#include "vdrive/VDSignIn.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/UploadTransfer.h"
#include "inc/http/TaskInfo.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"

#include <QCloseEvent>
#include <QPointer>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

using misc::LOG_TRACE;

// Shows a transfer job's progress and steps the job from one item to the next. Worker threads
// store numbers in atomics and texts under a lock, then queue a redraw to the GUI thread, while a
// timer there reads the attached record and works out percentage, speed and remaining time. When
// an item ends, the timer sets the step event that wakes the job; when the finished count reaches
// the task count, it ends the window. The same timer runs the collect bar and polls for a free
// transfer slot. The task count must therefore be set before the first tick outside the collect
// phase, or zero of zero counts as finished.
std::atomic<int> g_nUploadingJobs{0};
std::atomic<int> g_nRunningDownloads{0};

namespace taskprogress {

std::atomic<int> g_timerMs{1000};
// A success that is not the job's last item stays on the screen this long before the next one starts.
constexpr int kShownSuccessMs = 500;
constexpr int kMaxSummaryChars = 99;

QString FromAnsi(const std::string& text)
{
    return QString::fromStdString(plat::TextCodec::AnsiToUtf8(text));
}

std::string ToAnsi(const QString& text)
{
    return plat::TextCodec::Utf8ToAnsi(text.toStdString());
}

} // namespace taskprogress

using taskprogress::FromAnsi;
using taskprogress::ToAnsi;

// A failed exchange reloads taken, so the limit is checked again on each round. With 3 slots taken
// and two callers racing, one raises the counter to 4 and the other then reads 4 and gets false.
bool TakeTransferSlot(std::atomic<int>& counter)
{
    int taken = counter.load();
    while (taken < kMaxTransferJobs)
        if (counter.compare_exchange_weak(taken, taken + 1))
            return true;
    return false;
}

// The check for taken > 0 is repeated after each failed exchange, so the counter cannot drop below
// zero.
void GiveBackTransferSlot(std::atomic<int>& counter)
{
    int taken = counter.load();
    while (taken > 0 && !counter.compare_exchange_weak(taken, taken - 1)) {
    }
}

CCTaskProgressDlg::CCTaskProgressDlg(int mode, int subMode, QWidget* parent)
    : QDialog(parent), m_nMode(mode), m_nSubMode(subMode)
{
    setObjectName(QStringLiteral("CCTaskProgressDlg"));
    setWindowTitle(QStringLiteral("进度框"));
    connect(&m_timer, &QTimer::timeout, this, &CCTaskProgressDlg::OnTimer);
}

CCTaskProgressDlg::~CCTaskProgressDlg()
{
    // The record goes with its last owner, which waits for its transfer to end (AttachTask's deleter).
    std::lock_guard lock(m_taskLock);
    m_pTaskInfo.reset();
}

void CCTaskProgressDlg::SetTimerInterval(int ms)
{
    taskprogress::g_timerMs = ms;
}

// Until the end of this method m_bWindow stays false, so a failed Create leaves a dialog that
// Release deletes at once and whose queued redraws do nothing.
bool CCTaskProgressDlg::Create()
{
    XLOG_FUNC_TRACE("CCTaskProgressDlg::Create");
    m_pForm = DUICreateForm(CurrentSkin(), QStringLiteral("VDTaskProgressDUI"), this);
    if (!m_pForm)
        return false;
    TANSY_LOG(LOG_TRACE, "OnInitDialog Begin");
    m_pItemText = m_pForm->findChild<QLabel*>(QStringLiteral("ItemText"));
    m_pTotalCntSize = m_pForm->findChild<QLabel*>(QStringLiteral("TotalCntSize"));
    m_pUploadTarget = m_pForm->findChild<QLabel*>(QStringLiteral("UploadTarget"));
    m_pLeftTime = m_pForm->findChild<QLabel*>(QStringLiteral("LeftTime"));
    m_pSpeed = m_pForm->findChild<QLabel*>(QStringLiteral("Speed"));
    m_pProgress = m_pForm->findChild<QProgressBar*>(QStringLiteral("Progress"));
    m_pCancel = m_pForm->findChild<QPushButton*>(QStringLiteral("CancelBtn"));
    if (!m_pItemText || !m_pTotalCntSize || !m_pUploadTarget || !m_pLeftTime || !m_pSpeed || !m_pProgress ||
        !m_pCancel)
        return false;

    QString title = QStringLiteral("正在上传至云端......");
    if (m_nMode == 1) {
        switch (m_nSubMode) {
        case 0: title = QStringLiteral("正在下载云端的文件......"); break;
        case 1: title = QStringLiteral("正在复制云端的文件......"); break;
        case 3: title = QStringLiteral("正在打开云端的文件"); break;
        // Sub-mode 2, the cut, lands here together with unknown values.
        default: title = QStringLiteral("正在剪切云端的文件......"); break;
        }
    }
    setWindowTitle(title);
    QFont bold = QGuiApplication::font();
    bold.setBold(true);
    // A font sized in pixels reports a point size of -1 and keeps its size. Otherwise the result
    // is cut to whole points: 9 * 1.3 = 11.7 gives 11.
    if (bold.pointSizeF() > 0)
        bold.setPointSizeF(static_cast<int>(bold.pointSizeF() * 1.3));
    m_pTotalCntSize->setFont(bold);
    m_pForm->resize(kWidth, kHeight);
    setFixedSize(kWidth, kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));
    m_pItemText->setGeometry(15, 39, 385, 30);
    m_pTotalCntSize->setGeometry(15, 12, 383, 28);
    m_pUploadTarget->setGeometry(15, 70, 385, 20);
    m_pProgress->setGeometry(15, 96, 385, 19);
    m_pLeftTime->setGeometry(15, 128, 155, 23);
    m_pSpeed->setGeometry(175, 128, 125, 23);
    m_pCancel->setGeometry(309, 125, 91, 27);
    // Opening a cloud file shows neither item nor target, so the summary label moves into the
    // item's place in a normal weight.
    if (m_nMode == 1 && m_nSubMode == 3) {
        m_pUploadTarget->hide();
        m_pItemText->hide();
        QFont normal = bold;
        normal.setBold(false);
        m_pTotalCntSize->setFont(normal);
        m_pTotalCntSize->setGeometry(15, 39, 385, 30);
    }
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    {
        std::lock_guard lock(m_textLock);
        m_strLeftTime = QStringLiteral("剩余时间: --分--秒");
        m_strSpeed = QStringLiteral("速度: 0KB/S");
        // The job may have called SetTotalCntAndSize before the window was built; its summary is
        // kept.
        if (m_strTotalCntSize.isEmpty())
            m_strTotalCntSize = QStringLiteral("正在收集云端数据...");
    }
    connect(m_pCancel, &QPushButton::clicked, this, &CCTaskProgressDlg::OnClickedCancel);
    // Set only once all the controls exist, because ShowTexts uses them without null checks as
    // soon as this flag is true.
    m_bWindow = true;
    ShowTexts();
    TANSY_LOG(LOG_TRACE, "OnInitDialog After");
    m_timer.start(taskprogress::g_timerMs.load());
    return true;
}

// The choice is made on the GUI thread, where EndWindow also runs, so the window cannot end
// between the test and the flag. With the window still up, EndWindow does the deleting later.
void CCTaskProgressDlg::Release()
{
    CGuiCalls::Post([dialog = QPointer<CCTaskProgressDlg>(this)] {
        if (!dialog)
            return;
        if (!dialog->m_bWindow)
            delete dialog.data();
        else
            dialog->m_bReleased = true;
    });
}

void CCTaskProgressDlg::Post(void (CCTaskProgressDlg::*show)())
{
    // The window may be gone by the time the call runs (closed, or released and deleted).
    CGuiCalls::Post([dialog = QPointer<CCTaskProgressDlg>(this), show] {
        if (dialog)
            (dialog.data()->*show)();
    });
}

void CCTaskProgressDlg::SetProgress(int percent)
{
    m_nProgress = percent;
    Post(&CCTaskProgressDlg::ShowProgress);
}

void CCTaskProgressDlg::SetTaskName(const std::string& name)
{
    {
        std::lock_guard lock(m_textLock);
        m_strTaskName = ToAnsi(QStringLiteral("从 ")) + name;
    }
    Post(&CCTaskProgressDlg::ShowTexts);
}

void CCTaskProgressDlg::SetUploadTarget(const std::string& target)
{
    {
        std::lock_guard lock(m_textLock);
        m_strUploadTarget = ToAnsi(QStringLiteral("到 ")) + target;
    }
    Post(&CCTaskProgressDlg::ShowTexts);
}

// The unit changes above 1000 MB, above 1024 KB and above 1024 bytes, so exactly 1 MB reads
// "1024.00KB" and exactly 1024 bytes reads "1024B". A size of 1536 gives "1.50KB". The suffix,
// when wanted, holds the size alone in full-width brackets; only the summary is cut to 99
// characters.
QString CCTaskProgressDlg::TotalCntSizeText(const QString& verb, uint32_t count, int64_t size, QString* suffix)
{
    const double kb = static_cast<double>(size) / 1024;
    QString summary;
    QString shortText;
    if (kb > 1024000) {
        summary = QString::asprintf("正在%s%u个项目(共%.2fGB)", qUtf8Printable(verb), count, kb / 1048576);
        shortText = QString::asprintf("（%.2fGB）", kb / 1048576);
    } else if (kb > 1024) {
        summary = QString::asprintf("正在%s%u个项目(共%.2fMB)", qUtf8Printable(verb), count, kb / 1024);
        shortText = QString::asprintf("（%.2fMB）", kb / 1024);
    } else if (size > 1024) {
        summary = QString::asprintf("正在%s%u个项目(共%.2fKB)", qUtf8Printable(verb), count, kb);
        shortText = QString::asprintf("（%.2fKB）", kb);
    } else {
        summary = QString::asprintf("正在%s%u个项目（共%dB）", qUtf8Printable(verb), count, static_cast<int>(size));
        shortText = QString::asprintf("（%dB）", static_cast<int>(size));
    }
    if (suffix)
        *suffix = shortText;
    return summary.left(taskprogress::kMaxSummaryChars);
}

void CCTaskProgressDlg::SetTotalCntAndSize(uint32_t count, int64_t size, const std::string& name)
{
    QString suffix;
    QString summary =
        TotalCntSizeText(m_nMode == 0 ? QStringLiteral("上传") : QStringLiteral("下载"), count, size, &suffix);
    // A name replaces the whole count summary with a loading text, which keeps only the size
    // suffix. The name is expected in the ANSI code page.
    if (!name.empty())
        summary = QStringLiteral("正在加载 ") + FromAnsi(name) + suffix;
    {
        std::lock_guard lock(m_textLock);
        m_nTotalCount = count;
        m_strTotalCntSize = summary;
    }
    m_llTotalSize = size;
    Post(&CCTaskProgressDlg::ShowTexts);
}

// Only stores the text. It appears with the next ShowTexts, and only for an upload that is still
// waiting.
void CCTaskProgressDlg::SetWaitText1(const std::u16string& text)
{
    std::lock_guard lock(m_textLock);
    m_strWaitText1 = QString::fromStdU16String(text);
}

void CCTaskProgressDlg::ShowWaitingText()
{
    m_nProgress = 0;
    Post(&CCTaskProgressDlg::ShowProgress);
    Post(&CCTaskProgressDlg::ShowTexts);
}

void CCTaskProgressDlg::SetLeftTimeAndSpeed(const QString& leftTime, const QString& speed)
{
    {
        std::lock_guard lock(m_textLock);
        m_strLeftTime = leftTime;
        m_strSpeed = speed;
    }
    Post(&CCTaskProgressDlg::ShowTexts);
}

void CCTaskProgressDlg::AttachTask(std::shared_ptr<tagTaskInfo> task)
{
    std::shared_ptr<tagTaskInfo> previous;
    {
        std::lock_guard lock(m_taskLock);
        previous = std::move(m_pTaskInfo);
        m_pTaskInfo = std::move(task);
    }
    // previous goes here, outside the lock (its deleter may wait for its transfer).
}

// The caller gets its own share, so a record replaced by AttachTask in the middle of a tick stays
// alive until that tick is done with it.
std::shared_ptr<tagTaskInfo> CCTaskProgressDlg::Task()
{
    std::lock_guard lock(m_taskLock);
    return m_pTaskInfo;
}

void CCTaskProgressDlg::ShowProgress()
{
    if (m_bWindow && m_pProgress)
        m_pProgress->setValue(m_nProgress);
}

// Takes m_textLock, which is not recursive, so callers must have let go of it first. While the job
// waits, a queue notice stands in for the summary; a waiting download leaves the item and target
// labels as they were.
void CCTaskProgressDlg::ShowTexts()
{
    if (!m_bWindow)
        return;
    std::lock_guard lock(m_textLock);
    if (m_bWaiting) {
        if (m_nMode == 0) {
            m_pItemText->setText(QStringLiteral("从 ") + m_strWaitText1);
            m_pUploadTarget->setText(FromAnsi(m_strUploadTarget));
            m_pTotalCntSize->setText(QStringLiteral("正在排队等待上传..."));
        } else {
            m_pTotalCntSize->setText(QStringLiteral("正在排队等待下载..."));
        }
    } else {
        m_pItemText->setText(FromAnsi(m_strTaskName));
        m_pUploadTarget->setText(FromAnsi(m_strUploadTarget));
        m_pTotalCntSize->setText(m_strTotalCntSize);
    }
    m_pLeftTime->setText(m_strLeftTime);
    m_pSpeed->setText(m_strSpeed);
}

QString CCTaskProgressDlg::ShownText(const char* control) const
{
    const QLabel* label = findChild<QLabel*>(QString::fromLatin1(control));
    return label ? label->text() : QString();
}

// The hour part appears only from one hour up: 3725 seconds split into 1 hour, 62 - 60 = 2 minutes
// and 5 seconds, while 125 seconds give just 2 minutes and 5 seconds.
QString CCTaskProgressDlg::LeftTimeText(int64_t seconds)
{
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 - hours * 60;
    const int64_t secs = seconds % 60;
    const QString hourText = hours > 0 ? QString::asprintf("%d小时", static_cast<int>(hours)) : QString();
    return QString::asprintf("剩余时间: %s%d分%d秒", qUtf8Printable(hourText), static_cast<int>(minutes),
                             static_cast<int>(secs));
}

QString CCTaskProgressDlg::SpeedText(int64_t speed)
{
    if (speed >= 1048576)
        return QString::asprintf("速度: %.2fMB/S", static_cast<float>(speed) / 1048576);
    if (speed >= 1024)
        return QString::asprintf("速度: %.2fKB/S", static_cast<float>(speed) / 1024);
    return QString::asprintf("速度: %dB/S", static_cast<int>(speed));
}

// The order of the steps matters: the running transfer is measured and perhaps ended first, then
// the collect phase, the end of the job and the wait for a slot are looked at.
void CCTaskProgressDlg::OnTimer()
{
    TANSY_LOG(LOG_TRACE, "In OnTimer");
    const std::shared_ptr<tagTaskInfo> task = Task();
    if (task && m_bTaskRunning) {
        const unsigned status = task->GetTaskState();
        uint64_t done = 0;
        uint64_t total = 0;
        {
            std::lock_guard lock(task->csProgress);
            done = task->ullDoneSize;
            total = task->ullTotalSize;
        }
        // A total of zero, such as before the size is known, counts as 0 percent instead of
        // dividing by zero.
        const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
        // On a retry the bar keeps its old position until the new attempt has reached at least 1
        // percent, so it does not jump back to empty.
        if (!(m_nRetryTimes >= 1 && percent == 0)) {
            m_nProgress = percent;
            ShowProgress();
        }
        // Speed is sampled on every second tick, which is every 2 seconds at the default period.
        if (m_nTimerTicks++ % 2 == 0) {
            const int64_t overall = m_llUploadAllDeal + static_cast<int64_t>(done);
            int64_t speed = 0;
            // The oldest non-zero sample is used to smooth the speed. The divisors 6, 4 and 2 are
            // the seconds back to that sample at the default period: from 1000000 bytes three
            // samples ago to 7000000 now gives 1000000 bytes per second.
            if (m_llLastUploadAllDeal3 != 0)
                speed = (overall - m_llLastUploadAllDeal3) / 6;
            else if (m_llLastUploadAllDeal2 != 0)
                speed = (overall - m_llLastUploadAllDeal2) / 4;
            else
                speed = (overall - m_llLastUploadAllDeal) / 2;
            m_llLastUploadAllDeal3 = m_llLastUploadAllDeal2;
            m_llLastUploadAllDeal2 = m_llLastUploadAllDeal;
            m_llLastUploadAllDeal = overall;
            TANSY_LOG(LOG_TRACE, "%s, TotalSize %lld m_llUploadAllDeal %lld m_llLastUploadAllDeal.QuadPart %lld  速度%lld",
                      task->strLocalPath.c_str(), static_cast<long long>(m_llTotalSize.load()),
                      static_cast<long long>(m_llUploadAllDeal.load()), static_cast<long long>(overall),
                      static_cast<long long>(speed));
            if (speed > 0) {
                // With 10000000 bytes in total, 4000000 done and a speed of 1000000, 6 seconds
                // remain. A result of 0 is shown only when everything is done; otherwise the last
                // text stays.
                const int64_t seconds = (m_llTotalSize - m_llLastUploadAllDeal) / speed;
                std::lock_guard lock(m_textLock);
                if (seconds > 0 || (seconds == 0 && m_llLastUploadAllDeal == m_llTotalSize))
                    m_strLeftTime = LeftTimeText(seconds);
                m_strSpeed = SpeedText(speed);
            }
            ShowTexts();
        }
        if ((status & STATUS_ENDED_MASK) && UploadTransferEnded(*task, 0)) {
            // Cleared before the event is set, so that ticks during the pause below do not count
            // the same item again.
            m_bTaskRunning = 0;
            bool pause = false;
            // A success counts as an item done, and so does a failure at retry 15. Any other
            // failure leaves the counter alone but still wakes the job.
            if ((status & STATUS_SUCC) || m_nRetryTimes == 15) {
                const int current = ++m_nCurrentTaskCount;
                // With 3 items, successes 1 and 2 are held on the screen; the third wakes the job
                // at once.
                pause = (status & STATUS_SUCC) && current < m_nTaskCount;
            }
            // The finished item stays on the screen a moment; the window keeps drawing meanwhile.
            if (pause)
                QTimer::singleShot(taskprogress::kShownSuccessMs, this, [this] { g_hEvent.Set(); });
            else
                g_hEvent.Set();
        }
        if (CVDSignIn::Instance().quitFlag == 1)
            task->SetStatus(STATUS_PAUSE);
    }
    // Returns before the end test, since a job still collecting may have a task count of 0 and its
    // window would close.
    if (m_bCollectMode) {
        QueryCollectProcess();
        return;
    }
    if (m_nCurrentTaskCount >= m_nTaskCount) {
        EndWindow(true);
        return;
    }
    if (m_bWaiting)
        QueryWaitingProcess();
}

// Called from the job's thread and queues no redraw; the next timer tick picks up the values. Size
// text that does not start with a number adds 0.
void CCTaskProgressDlg::AddCollectItem(const std::string& sizeText, const std::string& name)
{
    const uint32_t count = ++m_nCollectCount;
    m_llCollectSize += std::strtoll(sizeText.c_str(), nullptr, 10);
    {
        std::lock_guard lock(m_textLock);
        m_strCollectName = FromAnsi(name);
    }
    // The walk gives the window a moment every tenth item.
    if (count % 10 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The task count has to be set before this call, because the next tick tests for the end of the
// job again.
void CCTaskProgressDlg::QuitCollectModel()
{
    m_bCollectMode = 0;
    Post(&CCTaskProgressDlg::ShowTexts);
}

void CCTaskProgressDlg::QueryCollectProcess()
{
    // The step starts at 1 and wraps after 5, so the bar runs 20, 40, 60, 80, 100, 0 and round
    // again; it shows activity, not a share of the work.
    m_nProgress = std::min(m_nCollectStep * 20, 100);
    m_nCollectStep = m_nCollectStep >= 5 ? 0 : m_nCollectStep + 1;
    ShowProgress();
    if (!m_bWindow)
        return;
    const int64_t bytes = m_llCollectSize;
    const double kb = static_cast<double>(bytes) / 1024;
    const unsigned count = m_nCollectCount;
    QString text;
    if (kb > 1024000)
        text = QString::asprintf("已收集%u个待下载数据（共%.2fGB）", count, kb / 1048576);
    else if (kb > 1024)
        text = QString::asprintf("已收集%u个待下载数据（共%.2fMB）", count, kb / 1024);
    else if (bytes > 1024)
        text = QString::asprintf("已收集%u个待下载数据（共%.2fkB）", count, kb);
    else
        text = QString::asprintf("已收集%u个待下载数据（共%dB）", count, static_cast<int>(bytes));
    std::lock_guard lock(m_textLock);
    m_pTotalCntSize->setText(text);
    m_pItemText->setText(m_strCollectName);
}

// Tried once per tick until a slot is free. The slot is taken on the job's behalf, and closing the
// window does not give it back. The waiting flag is cleared before the event, so the woken job
// finds it already false.
void CCTaskProgressDlg::QueryWaitingProcess()
{
    if (!TakeTransferSlot(m_nMode == 0 ? g_nUploadingJobs : g_nRunningDownloads))
        return;
    m_bWaiting = false;
    g_hEvent.Set();
    ShowTexts();
}

// The quit state is set before the event, so a job woken by it can read the cancel. The attached
// record is left untouched here.
void CCTaskProgressDlg::OnClickedCancel()
{
    m_nQuitState = 1;
    m_nTaskCount = 0;
    g_hEvent.Set();
    EndWindow(false);
}

// Escape reaches a QDialog through reject, whose base version would merely hide the window and
// leave the job running.
void CCTaskProgressDlg::reject()
{
    OnClickedCancel();
}

void CCTaskProgressDlg::closeEvent(QCloseEvent* event)
{
    // The close is refused because EndWindow does the hiding and decides about deletion itself.
    event->ignore();
    if (m_bWindow)
        OnClickedCancel();
}

// Works once per window; later calls return at the flag. m_hEventDestroy is set only for a job
// that ran to its end, while a cancel is told through g_hEvent.
void CCTaskProgressDlg::EndWindow(bool finished)
{
    if (!m_bWindow)
        return;
    m_timer.stop();
    m_bWindow = false;
    hide();
    if (finished)
        m_hEventDestroy.Set();
    // Deferred because this runs inside a slot of the dialog's own timer or button, which must not
    // be destroyed under the call.
    if (m_bReleased)
        deleteLater();
}
