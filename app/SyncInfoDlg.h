// CSyncInfoDlg: the task-list window "同步详情" (form "SyncInfoDUI"), the program's view of the
// engine's work and the bookkeeper of the running sync. It shows the syncing, completed and failed
// tasks in three tabs, pauses and resumes syncing, clears the history, keeps the task lists the tray
// and other windows read, totals the bytes of the running batch, sets the tray's sync states and
// queues the side bar's sync states (SideBarSyncState.h).
//
// The program makes the one instance at start-up and keeps it until the exit; closing only hides it.
// While it has a window it is the TaskList receiver of the engine's notifications (NotifyTarget.h):
// the engine's threads post, the message is handled here on the GUI thread and its payload freed
// afterwards, handled or not.
//
// Where the members live: SyncInfoDlg.cpp (creation, the message map, buttons, tabs, timers, pause
// and resume, disk full, scan state), SyncInfoTasks.cpp (the task rows moving between the lists),
// SyncInfoList.cpp (what the lists and counters show). GUI thread only, except PostNotify.
#pragma once

#include "app/NotifyTarget.h"
#include "app/SideBarSyncState.h"
#include "app/SyncTaskData.h"

#include "skin/SkinObjRes.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

class CTrayTipDlg;
class QListWidgetItem;
class QWheelEvent;
struct tagNewEventRes;
struct tagTaskTableRow;

class CSyncInfoDlg : public QDialog, public INotifyTarget
{
public:
    static constexpr int kVisibleRows = 7;
    static constexpr int kMaxHistoryRows = 100;
    static constexpr int kTimerSecond = 4;
    static constexpr int kTimerComplete = 3;

    explicit CSyncInfoDlg(QWidget* parent = nullptr);
    ~CSyncInfoDlg() override;

    // Builds the form, binds the controls, initialises the window and enters it as the TaskList
    // receiver; false (logged) without the skin or the form.
    bool Create();

    // INotifyTarget: any thread.
    void PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam) override;
    // Handles one message of the message map on the GUI thread (the payload is freed by the caller).
    intptr_t HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam);

    // The pause button's action (also messages 1129, 1130 and 1140, and the tray's sync entry).
    void OnBtnClickSyncPause();
    // Asks for a tip of a kind (1138): dropped (false) when the bubble-tip setting is off and the kind
    // is not one that always shows. Any thread: it only posts.
    bool ShowTips(int kind, const std::wstring& text);
    // The tip window, made on the first tip; null before.
    CTrayTipDlg* TrayTip() const { return m_pTrayTipDlg.get(); }
    // The tip of the running transfers: their count, the total speed and the time the rest takes
    // (the tip window is made, placed and kept hidden when there was none).
    void RefreshTaskTipsInfo();
    void RefreshScanAndCompareState(bool scanning, bool changed);
    // The SDK's answer to the recent-task event (an SDK thread): logged only.
    static void NewEventReCallback(int result, const tagNewEventRes& res);
    void OnTimer(int id);
    bool IsSyncing() const { return m_SyncingList.GetCount() > 0; }
    // The first current task (true), or the current list's own fields when there is none (false).
    bool GetCurTaskInfo(CSyncTaskData& row);
    // The engine's count of unfinished tasks under a path pattern; -1 without its UI database.
    static int GetCurrentTaskNum(const std::string& pattern);
    // The failed list's reason text of a row.
    static std::string FailureText(int failCode, int64_t fileSize, int taskType);
    // Seconds left of a running transfer from its speed window, -1 without an estimate.
    static int64_t RemainingSeconds(const tagTaskTableRow& task, int64_t now);

    // The lists and the batch total (the tray tip and the other windows read them).
    CSyncTaskData& SyncingList() { return m_SyncingList; }
    CSyncTaskData& SyncOkList() { return m_SyncOkList; }
    CSyncTaskData& SyncFailList() { return m_SyncFailList; }
    CSyncTaskData& CurTaskList() { return m_CurTaskList; }
    uint64_t SizeAll() const { return m_llSizeAll; }
    double TotalSpeed() const { return m_dTotalSpeed; }
    // The side-bar records, oldest first, for the notifier.
    CSideBarQueue& SideBarQueue() { return m_sideBarQueue; }
    const QTimer& CompleteTimer() const { return m_timer3; }
    // Starts the thread that passes the side-bar records on to the application (the program does so once
    // the window is made; tests that read the queue themselves leave it off).
    void StartSideBarNotifier();
    // The wait before each of the five sends of the side-bar marks (1 s; tests shorten it).
    static constexpr int kSideBarSends = 5;
    static void SetSideBarInterval(std::chrono::milliseconds interval);
    // The sends of the marks still to come.
    int SideBarSendsLeft()
    {
        std::lock_guard<std::mutex> lock(m_senderLock);
        return m_nSendsLeft;
    }
    // What opens a folder, with a file in it selected (empty: none): the desktop's file manager unless
    // set (the shell host, or a test's recorder).
    using FolderOpener = std::function<void(const std::string& folder, const std::string& selected)>;
    static void SetFolderOpener(FolderOpener opener);
    // Opens the folder of a local file with the file selected; a folder that went opens its nearest
    // existing parent.
    static void OpenFolderAndSelectItem(const std::string& path);
    // The one-second timer (tests stop it and run its round themselves).
    QTimer& SecondTimer() { return m_timer4; }

    bool m_bPause = false;
    int m_bPauseDone = 1;
    bool m_bScanning = false;
    int m_bDiskFullPause = 0;
    int m_bNetDisconnected = 1;

protected:
    void customEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // SyncInfoDlg.cpp
    bool OnCreate();
    void OnInitDialog();
    void BindControls();
    void OnDUILButtonUp(QWidget* control);
    int OnDUITabSelChanged(int tab);
    void ClearHistory();
    void WriteFailedCounter();
    void ApplyScrollRule(IDUIStatic* bar, int rows);
    void RecordBehavior(const char* code);
    void WinProcPauseEnd();
    void WinProcDiskFull(bool local);
    void WinProcScanCompare(uintptr_t wParam, intptr_t lParam);
    void PostSideBar(int state, int count, const std::string& speed, const std::string& dirs);
    std::string SyncFolders(bool skipEmpty, bool& complete) const;
    void SetPauseText(const QString& text);

    // SyncInfoTasks.cpp
    void WinProcTaskAdd(tagTaskTableRow* task);
    void WinProcTaskChange(tagTaskTableRow* task);
    void WinProcTaskCurTskChange(tagTaskTableRow* task);
    void WinProcTaskInit();
    void WinProcTaskRemoveAll(const char* remoteId);
    void WinProcTaskRemoveOne(tagTaskTableRow* task);
    void WinProcFailureRow(unsigned message, tagTaskTableRow* task);
    void RefreshTaskState(tagTaskTableRow* task, int mode);
    void AddTask(tagTaskTableRow& task);
    void ModifyTask(tagTaskTableRow& task);
    void EndTask(tagTaskTableRow& task, int found);
    void TailSteps();
    void PutAtFront(CSyncTaskData& list, const CSyncTaskData& row);
    int FindTask(CSyncTaskData& list, int taskId, const std::string& relDir, int taskType);
    void InitDBData(const std::vector<tagTaskTableRow>& finished, const std::vector<tagTaskTableRow>& failed);
    static std::string DisplayPathOf(const tagTaskTableRow& task);
    // The recent-task report and the failure records.
    bool DeleteSyncFailedTaskDB(const CSyncTaskData& row);
    void GenerateFailedTaskInfo(const tagTaskTableRow& task, CSyncTaskData& row);
    bool CreateRecentTaskStream(const tagTaskTableRow& task);
    int ReportRecentTask();
    bool LoadRecentTaskCount();
    bool SaveRecentTaskCount();
    void ClearRecentTask();

    // SyncInfoList.cpp
    void TabChangeShow(int tab);
    void ShowTaskNumInfo(int tab);
    void RefreshListSyncing();
    void RefreshListSyncOk();
    void RefreshListSyncFail();
    void FillList(IDUIStatic* list, IDUIStatic* bar, CSyncTaskData& rows, int kind);
    void SetCurTaskInfo(const tagTaskTableRow& task);
    void SetStateImage(QListWidgetItem* row, int rowState);
    void RemoveCurrentOf(const CSyncTaskData& row);
    void AfterRemoval(bool bySyncFolder);
    void RemoveTask(const std::string& remoteId);
    void RemoveTask(const tagTaskTableRow& task);
    bool IsSyncCompleteTaskSaved(const CSyncTaskData& row);
    // SyncInfoTips.cpp
    int OnShowtipInSyncinfo(int kind, const std::wstring& text);
    void ShowCompleteTip(int mode);
    CTrayTipDlg* TipWindow(bool logCreation);
    // At the work area's bottom right, on top; shown without taking the focus unless `show` is false.
    void PlaceTip(bool show = true);
    void OnShowDisConnectInfo();

    // SyncInfoSideBar.cpp
    void InitSideBarSyncState();
    void SendSideBarMarks(std::chrono::milliseconds interval);
    void StopSideBarThreads();
    void OnMouseWheel(int delta);
    void OnVScrollNotify();
    int OnListViewNotify(const void* record);
    static std::string SpeedToStr(double bytesPerSecond);

    IUIFormObj* m_pDirectUI = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pOkBtn = nullptr;
    IDUIStatic* m_pSyncPauseBtn = nullptr;
    IDUIStatic* m_pClearBtn = nullptr;
    IDUIStatic* m_pSyncingRadio = nullptr;
    IDUIStatic* m_pSyncCompleteRadio = nullptr;
    IDUIStatic* m_pSyncFailedRadio = nullptr;
    IDUIStatic* m_pSyncingForm = nullptr;
    IDUIStatic* m_pSyncCompleteForm = nullptr;
    IDUIStatic* m_pSyncFailedForm = nullptr;
    IDUIStatic* m_pSyncStateForm = nullptr;
    IDUIStatic* m_pSyncInfoForm = nullptr;
    IDUIStatic* m_pJustTextForm = nullptr;
    IDUIStatic* m_pLeftAlignFontForm = nullptr;
    IDUIStatic* m_pHL10Form = nullptr;
    IDUIStatic* m_pFailedFileNameForm = nullptr;
    IDUIStatic* m_pSyncingListView = nullptr;
    IDUIStatic* m_pSyncCompleteListView = nullptr;
    IDUIStatic* m_pSyncFailedListView = nullptr;
    IDUIStatic* m_pSyncingScrollBar = nullptr;
    IDUIStatic* m_pSyncCompleteScrollBar = nullptr;
    IDUIStatic* m_pSyncFailedScrollBar = nullptr;
    IDUIStatic* m_pSyncingHScrollBar = nullptr;
    IDUIStatic* m_pSyncComHScrollBar = nullptr;
    IDUIStatic* m_pSyncFailedHScrollBar = nullptr;
    IDUIStatic* m_pSyncInfoStatic = nullptr;
    IDUIStatic* m_pSyncInfoSyncingStatic = nullptr;
    IDUIStatic* m_pShutdownAfterSync = nullptr;
    const QPixmap* m_pImgDownload = nullptr;
    const QPixmap* m_pImgUpload = nullptr;
    const QPixmap* m_pImgWait = nullptr;
    const QPixmap* m_pImgFailed = nullptr;
    const QPixmap* m_pImgSuspend = nullptr;
    const QPixmap* m_pImgRecycle = nullptr;

    std::wstring m_strTipTitle;
    CSyncTaskData m_CurTaskList;
    CSyncTaskData m_SyncingList;
    CSyncTaskData m_SyncOkList;
    CSyncTaskData m_SyncFailList;
    uint64_t m_llSizeAll = 0;
    double m_dTotalSpeed = 0.0;
    int m_nRecentStreamCount = 0;
    int m_nRecentTaskCount = 0;
    std::stringstream m_ssRecentTask;
    CSideBarQueue m_sideBarQueue;
    std::unique_ptr<CTrayTipDlg> m_pTrayTipDlg;
    std::thread m_notifier;
    std::thread m_sender;
    std::mutex m_senderLock;
    std::condition_variable m_senderWake;
    int m_nSendsLeft = 0;
    bool m_bSenderStop = false;
    QTimer m_timer4;
    QTimer m_timer3;
    bool m_bCreated = false;
    // Copied into the calls other threads queue, so that a call after the window went does nothing.
    QPointer<CSyncInfoDlg> m_self;
};
