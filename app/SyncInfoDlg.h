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

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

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
    void RefreshScanAndCompareState(bool scanning, bool changed);
    void NewEventReCallback(int result);
    void OnTimer(int id);
    bool IsSyncing() const { return m_SyncingList.GetCount() > 0; }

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
    // The one-second timer (tests stop it and run its round themselves).
    QTimer& SecondTimer() { return m_timer4; }

    bool m_bPause = false;
    int m_bPauseDone = 1;
    bool m_bScanning = false;
    int m_bDiskFullPause = 0;
    int m_bNetDisconnected = 1;

protected:
    void customEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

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
    // Kept by the recent-task report and the failure records (the report's Part of the window).
    void DeleteSyncFailedTaskDB(const CSyncTaskData& row);
    void GenerateFailedTaskInfo(const tagTaskTableRow& task, CSyncTaskData& row);
    void CreateRecentTaskStream(const tagTaskTableRow& task);
    void ReportRecentTask();
    void LoadRecentTaskCount();
    void SaveRecentTaskCount();
    void ClearRecentTask();

    // SyncInfoList.cpp
    void TabChangeShow(int tab);
    void ShowTaskNumInfo(int tab);
    void RefreshListSyncing();
    void RefreshListSyncOk();
    void RefreshListSyncFail();
    void FillList(IDUIStatic* list, IDUIStatic* bar, CSyncTaskData& rows, int kind);
    void SetCurTaskInfo(const tagTaskTableRow& task);
    void RemoveTask(const std::string& remoteId);
    void RemoveTask(const tagTaskTableRow& task);
    bool IsSyncCompleteTaskSaved(const CSyncTaskData& row);
    void ShowTips(int kind, const std::wstring& text);
    void ShowCompleteTip(int argument);
    void InitSideBarSyncState();
    void OnShowDisConnectInfo();
    void OnListViewNotify(const void* notify);
    void RefreshTaskTipsInfo();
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
    QTimer m_timer4;
    QTimer m_timer3;
    bool m_bCreated = false;
    // Copied into the calls other threads queue, so that a call after the window went does nothing.
    QPointer<CSyncInfoDlg> m_self;
};
