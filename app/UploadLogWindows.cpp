// The log-upload windows (UploadLogWindows.h).
#include "app/UploadLogWindows.h"

#include "app/Tansy.h"
#include "app/UploadLogDlg.h"
#include "app/UploadLogTask.h"
#include "app/UploadlogTrayTipDlg.h"

#include "Logger/XLog.h"
#include "skin/DUIHelper.h"

#include <QCoreApplication>

// Owns the feedback window and the progress tip, and starts a worker for each report. StartUpload
// makes the tip on first use, points it at the new task and starts the thread; the worker's
// messages return through the task's notify call. PlaceTip does nothing until a report has made
// the tip.
CUploadLogWindows::CUploadLogWindows() : m_alive(std::make_shared<int>(0)) {}

CUploadLogWindows::~CUploadLogWindows()
{
    // The built-in instance ends after the program's QApplication: its windows went with the process.
    if (!QCoreApplication::instance())
        return;
    delete m_feedback.data();
    delete m_tip;
}

void CUploadLogWindows::OpenFeedbackWindow()
{
    XLOG_FUNC_TRACE("CUploadLogWindows::OpenFeedbackWindow");
    // A window the user closed has deleted itself; the QPointer is then null and this does
    // nothing.
    delete m_feedback.data();
    auto* window = new CUploadLogDlg();
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_feedback = window;
    if (!window->Create()) {
        delete window;
        return;
    }
    window->setGeometry(CenterRectInWorkArea(window->width(), window->height()));
    window->show();
    window->raise();
}

bool CUploadLogWindows::StartUpload(const tagUploadLogJob& job)
{
    XLOG_FUNC_TRACE("CUploadLogWindows::StartUpload");
    if (!m_tip) {
        m_tip = new CUploadlogTrayTipDlg();
        m_tip->Create();
    }
    auto task = std::make_shared<CUploadLogTask>(job.title, job.description, job.option != 0, job.automatic);
    task->SetArchivePath(job.archiveName);
    // Held weakly on purpose: a shared reference inside the lambda would keep the count up, and
    // the check would pass even after this object and its tip are gone.
    std::weak_ptr<int> alive = m_alive;
    CUploadlogTrayTipDlg* tip = m_tip;
    task->notify = [alive, tip](unsigned msg, const std::shared_ptr<tagTaskInfo>& transfer) {
        if (!alive.expired())
            tip->OnUploadMessage(msg, transfer);
    };
    m_tip->SetTask(task);
    m_tip->SetFileName(job.archiveName);
    m_tip->SetUploadState(0);
    m_tip->SetProgressInfo(-1, 0);
    m_lastTask = task;
    return StartUploadLogThread(task);
}

void CUploadLogWindows::PlaceTip(const QRect& where)
{
    if (!m_tip)
        return;
    m_tip->setGeometry(where);
    m_tip->show();
    m_tip->raise();
}
