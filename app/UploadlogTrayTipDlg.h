// CUploadlogTrayTipDlg: the small tool window at the work area's bottom right that goes with a log
// upload (form "UploadLogTrayTipDUI"): "正在上传日志..." with speed and time left while the archive is
// sent, then the thank-you text of a finished (1) or failed (2) report. It only shows: it watches the
// transfer record on a 10 ms timer and the report's messages (UploadLogTask.h) reach it on the GUI
// thread; the worker never waits for it. Created once and kept for later reports. GUI thread only.
#pragma once

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CUploadLogTask;
struct tagTaskInfo;

class CUploadlogTrayTipDlg : public QDialog
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr int kProgressMs = 10;
    static constexpr int kHideMs = 5000;

    explicit CUploadlogTrayTipDlg(QWidget* parent = nullptr);

    // Builds the form; false (logged) without the skin. Once is enough.
    bool Create();

    // The report being shown (its automatic flag and archive path are read at the end); its archive's
    // name after the last '/' or '\'.
    void SetTask(std::shared_ptr<CUploadLogTask> task);
    void SetFileName(const std::string& path);
    // "SpeedValueStatic" ("%.2fKB/S" below 1036 KB, else "%.2fMB/S") and "TimeLeftStatic" (hh:mm:ss,
    // "00:00:00" for -1).
    void SetProgressInfo(int secondsLeft, float speedKB);
    // 0 uploading, 1 finished, 2 failed; anything else changes nothing.
    void SetUploadState(int state);

    // The report's messages (WM_UPLOADLOG_START with the transfer, SUCCESS, FAIL).
    void OnUploadMessage(unsigned msg, const std::shared_ptr<tagTaskInfo>& transfer);
    // One step of the progress timer (tests step it themselves).
    void OnProgressTimer();
    // The clock speeds are measured with (tests move it); null puts the steady clock back.
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    QTimer& ProgressTimer() { return m_progressTimer; }
    const QTimer& HideTimer() const { return m_hideTimer; }
    bool Watching() const { return m_transfer != nullptr; }

protected:
    void customEvent(QEvent* event) override;

private:
    void OnResult(int state);
    void DeleteUploadLogArchive(const std::string& path);
    void SetBackground(const QPixmap* image);
    std::chrono::steady_clock::time_point Now() const;

    bool m_bCreated = false;
    IUIFormObj* m_pForm = nullptr;
    IDUIStatic* m_pBody = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pTitle = nullptr;
    IDUIStatic* m_pDesc = nullptr;
    IDUIStatic* m_pSpeed = nullptr;
    IDUIStatic* m_pSpeedValue = nullptr;
    IDUIStatic* m_pTimeLeft = nullptr;
    IDUIStatic* m_pComplete = nullptr;
    const QPixmap* m_pNormalBack = nullptr;
    const QPixmap* m_pHotBack = nullptr;

    std::shared_ptr<tagTaskInfo> m_transfer;
    std::shared_ptr<CUploadLogTask> m_task;
    std::string m_strFileName;
    QTimer m_progressTimer;
    QTimer m_hideTimer;
    Clock m_clock;
    int m_nTicks = 0;
    uint64_t m_lastDone = 0;
    std::chrono::steady_clock::time_point m_lastSample;
    double m_speed = 0; // bytes a second
    int m_nSecondsLeft = -1;
};
