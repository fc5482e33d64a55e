// CUploadLogWindows: the log-upload windows behind IUploadLogUi: the feedback window (a new one in
// place of an open one), the progress tip made on the first report and kept, and one CUploadLogTask
// per report whose messages reach the tip on the GUI thread. The application object uses a built-in
// instance unless a test sets its own (CTansyApp::SetUploadLogUi). GUI thread only.
#pragma once

#include "app/UploadLogDlg.h"
#include "app/UploadLogUi.h"

#include <QPointer>

#include <memory>

class CUploadLogTask;
class CUploadlogTrayTipDlg;

class CUploadLogWindows : public IUploadLogUi
{
public:
    CUploadLogWindows();
    ~CUploadLogWindows() override;
    CUploadLogWindows(const CUploadLogWindows&) = delete;
    CUploadLogWindows& operator=(const CUploadLogWindows&) = delete;

    void OpenFeedbackWindow() override;
    bool StartUpload(const tagUploadLogJob& job) override;
    void PlaceTip(const QRect& where) override;

    // The windows while they exist (null before).
    CUploadLogDlg* FeedbackWindow() const { return m_feedback.data(); }
    CUploadlogTrayTipDlg* Tip() const { return m_tip; }
    // The report started last.
    std::shared_ptr<CUploadLogTask> LastTask() const { return m_lastTask; }

private:
    QPointer<CUploadLogDlg> m_feedback;
    CUploadlogTrayTipDlg* m_tip = nullptr;
    std::shared_ptr<CUploadLogTask> m_lastTask;
    // Gone with this object: messages of a report that outlives it find no tip.
    std::shared_ptr<int> m_alive;
};
