// CCTaskProgressDlg: the progress window of the drive's transfer jobs (uploads; downloads, copies, cuts
// and openings of cloud files). The job owns it, hands it one transfer record per file and waits on its
// step event; the window's one-second timer draws the progress, speed and remaining time, decides when
// a file and when the whole job has ended, and admits a queued job when a transfer slot is free.
//
// Threads: the window and its timer live on the GUI thread. The jobs call the members below from their
// worker threads: counters and flags are atomics, the record is shared under m_taskLock, texts under
// m_textLock, and what the window shows is queued to the GUI thread (CGuiCalls). A job reaches the
// window only that way and waits only on the events; it deletes the dialog with Release.
#pragma once

#include "platform/core/Event.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct tagTaskInfo;
class CVDUploadFileTask;
class QLabel;
class QProgressBar;
class QPushButton;

// Upload and download jobs that hold a transfer slot; at most kMaxTransferJobs of each kind.
extern std::atomic<int> g_nUploadingJobs;
extern std::atomic<int> g_nRunningDownloads;
inline constexpr int kMaxTransferJobs = 4;
// Takes a slot when fewer than kMaxTransferJobs are taken (one compare-and-exchange); false otherwise.
bool TakeTransferSlot(std::atomic<int>& counter);
// Gives a slot back unless none is taken.
void GiveBackTransferSlot(std::atomic<int>& counter);

class CCTaskProgressDlg : public QDialog
{
public:
    static constexpr int kWidth = 437;
    static constexpr int kHeight = 200;

    // mode 0 upload, 1 download; subMode (downloads) 0 download, 1 copy, 2 cut, 3 open a cloud file.
    CCTaskProgressDlg(int mode, int subMode, QWidget* parent = nullptr);
    ~CCTaskProgressDlg() override;

    // GUI thread: builds the window from the skin form "VDTaskProgressDUI" (false without it), lays it
    // out and starts the timer.
    bool Create();
    // Any thread: the job is done with the dialog. Deleted now when its window is gone, else when the
    // window ends.
    void Release();

    // Any thread.
    void SetTaskConut(int count) { m_nTaskCount = count; }
    int GetTaskConut() const { return m_nTaskCount; }
    int GetCurrentTaskCount() const { return m_nCurrentTaskCount; }
    void SetCurrentTaskCount(int count) { m_nCurrentTaskCount = count; }
    void AddCurrentTaskCount() { ++m_nCurrentTaskCount; }
    int GetTaskQuitState() const { return m_nQuitState; }
    void SetProgress(int percent);
    void AddUploadAllDeal(int64_t bytes) { m_llUploadAllDeal += bytes; }
    void SetTaskName(const std::string& name);
    void SetUploadTarget(const std::string& target);
    void SetTotalCntAndSize(uint32_t count, int64_t size, const std::string& name);
    void SetWaitText1(const std::u16string& text);
    // The collect phase of a download job (from before Create until QuitCollectModel): the window
    // stays while it has no item, runs its collect bar and counts what the job found.
    void AddCollectItem(const std::string& sizeText, const std::string& name);
    void QuitCollectModel();
    uint32_t CollectCount() const { return m_nCollectCount; }
    void ShowWaitingText();
    // Control 221 and 222 at once (the instant upload's texts).
    void SetLeftTimeAndSpeed(const QString& leftTime, const QString& speed);
    // The attached record: replaced by the job between transfers (the previous one is released when its
    // transfer has ended), read by the timer.
    void AttachTask(std::shared_ptr<tagTaskInfo> task);
    std::shared_ptr<tagTaskInfo> Task();
    bool WindowExists() const { return m_bWindow; }

    // The step protocol.
    plat::Event g_hEvent{false, false};
    plat::Event m_hEventDestroy{false, false};
    std::atomic<int> m_bTaskRunning{0};
    std::atomic<int> m_nRetryTimes{0};
    std::atomic<bool> m_bWaiting{false};
    std::atomic<int> m_bCollectMode{0};
    std::atomic<CVDUploadFileTask*> m_pUploadTask{nullptr};

    // Texts, for the tests and the queue display (GUI thread).
    QString ShownText(const char* control) const;

    // The summary of SetTotalCntAndSize: verb is "上传" or "下载"; suffix receives the short size text.
    static QString TotalCntSizeText(const QString& verb, uint32_t count, int64_t size, QString* suffix);
    static QString LeftTimeText(int64_t seconds);
    static QString SpeedText(int64_t bytesPerSecond);
    // The timer's period; tests shorten it. Taken by Create.
    static void SetTimerInterval(int ms);

    // One tick (the timer's slot; tests call it too).
    void OnTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void OnClickedCancel();
    void QueryWaitingProcess();
    void EndWindow(bool finished);
    void Post(void (CCTaskProgressDlg::*show)());
    void ShowTexts();
    void ShowProgress();
    void QueryCollectProcess();

    const int m_nMode;
    const int m_nSubMode;
    std::atomic<int> m_nCurrentTaskCount{0};
    std::atomic<int> m_nTaskCount{0};
    std::atomic<int> m_nQuitState{0};
    std::atomic<int64_t> m_llUploadAllDeal{0};
    std::atomic<int> m_nProgress{0};
    std::atomic<bool> m_bWindow{false};
    std::atomic<bool> m_bReleased{false};
    std::atomic<uint32_t> m_nCollectCount{0};
    std::atomic<int64_t> m_llCollectSize{0};
    int m_nCollectStep = 1;
    QString m_strCollectName; // under m_textLock

    mutable std::mutex m_textLock;
    std::string m_strTaskName;     // "从 " + the current item
    std::string m_strUploadTarget; // "到 " + the target
    QString m_strTotalCntSize;
    QString m_strWaitText1;
    QString m_strLeftTime;
    QString m_strSpeed;
    uint32_t m_nTotalCount = 0;
    std::atomic<int64_t> m_llTotalSize{0};

    std::mutex m_taskLock;
    std::shared_ptr<tagTaskInfo> m_pTaskInfo;

    // Timer state (GUI thread).
    int64_t m_llLastUploadAllDeal = 0;
    int64_t m_llLastUploadAllDeal2 = 0;
    int64_t m_llLastUploadAllDeal3 = 0;
    int m_nTimerTicks = 0;
    QTimer m_timer;

    QWidget* m_pForm = nullptr;
    QLabel* m_pItemText = nullptr;
    QLabel* m_pTotalCntSize = nullptr;
    QLabel* m_pUploadTarget = nullptr;
    QLabel* m_pLeftTime = nullptr;
    QLabel* m_pSpeed = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pCancel = nullptr;
};
