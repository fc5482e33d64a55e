// CCalSyncDriver: when the calendar sync runs. The settings window owns one and hands it its messages
// (the result kinds of WM_CAL_SYNC_RET, the starts of WM_START_CAL_SYNC, the network's loss and
// return, its 60 s timer); the driver decides, and the sync task (ICalSyncTask, CCalendarSynTask in the
// program) does the run on its own thread.
//
//   timer 60 s ─► StartCalendarSync(0) ─► task posts START ─► timer off ─► run ─► FAILED/SUCC/NOCHANGE/EXP
//        ▲                                                                          │
//        └──── timer on (chosen and ready) ◄── no pending run ◄── resume ◄──────────┘
//   starts asked during a run fold into one pending run with the largest trigger; while the network is
//   down (suspended) a result restarts nothing and the timer stays off until the network is back.
//
// The on/off choice is SYNC_CALENDAR of the calendar database, "1" on and "0" off. A value left in the
// user database by an older client is moved over at start; any value but "0" and empty counts as on
// and is stored as "1", so the start and every later check agree on one reading.
//
// No Qt and no window: the host (the settings window, or a test) gives the timer, the stored values,
// the tips and what a finished run updates. GUI thread only.
#pragma once

#include <memory>
#include <string>

class INotifyTarget;

// The sync task as the driver uses it.
class ICalSyncTask
{
public:
    virtual ~ICalSyncTask() = default;
    virtual void SetAccount(const std::string& account) = 0;
    // 0 ready; otherwise the task's code (-6, -8, -9, -7, -10 ...).
    virtual int Init(INotifyTarget* receiver) = 0;
    // Starts one run for the trigger; the task reports through WM_CAL_SYNC_RET.
    virtual bool StartTask(int trigger) = 0;
};

// CCalendarSynTask with its default services.
std::unique_ptr<ICalSyncTask> MakeCalendarSyncTask();

class ICalSyncHost
{
public:
    virtual ~ICalSyncHost() = default;
    // Timer 1, 60000 ms: on or off.
    virtual void SetCalTimer(bool on) = 0;
    // A key of the calendar database's configuration; false when there is no calendar database.
    virtual bool GetCalSetValue(const std::string& key, std::string& value) = 0;
    virtual bool SetCalSetValue(const std::string& key, const std::string& value) = 0;
    // SYNC_CALENDAR of the user database, which is then emptied; "" when there is none.
    virtual std::string TakeUserDbChoice() = 0;
    // Whether the result tips are on (TIPS_END of the UI database; on without a UI database).
    virtual bool TipsOn() = 0;
    // Shows the tip of a result: 0 syncing, 1 failed, 2 succeeded.
    virtual void ShowCalTip(int type) = 0;
    // A run ended with kind 1, 2 or 4: the machine's calendar now belongs to this account.
    virtual void UpdateCalSyncUser() = 0;
    // A run ended with kind 1 or 2: the record list and its clear button are brought up to date.
    virtual void RecordsChanged() = 0;
    // The selection of "OpenSyncRadioBox" / "CloseSyncRadioBox".
    virtual void ShowChoice(bool on) = 0;
};

class CCalSyncDriver
{
public:
    // The receiver is where the task posts its results (the window); task and host are not owned.
    CCalSyncDriver(ICalSyncTask* task, ICalSyncHost& host, INotifyTarget* receiver);

    void SetAccount(const std::string& account) { m_account = account; }
    const std::string& Account() const { return m_account; }

    // At the window's start: loads the choice (moving and normalising it), initialises the task when
    // chosen, the timer on when chosen and ready, and the radio boxes set.
    void InitCalSyncTask();

    // True when the stored choice is "1".
    bool GetCalSyncSelectRet();
    void SetCalSyncSelectRet(bool on);
    // The window's cancel: the choice goes back to the stored one.
    void RestoreChoice();
    // The window's save: the choice as shown goes to SYNC_CALENDAR.
    void SaveChoice();
    void EnableCalSyncTimer(bool on);

    bool StartCalendarSync(int trigger);
    void OnTimer() { StartCalendarSync(0); }
    void OnCalSyncRet(int kind);
    void KillCalSync();
    void RestoreCalSync();

    // The user chose off on the page (kept until OK saves it).
    void ChooseOff() { m_chosen = false; }
    // Whether the box about the calendar's account is to be shown before switching on (CAL_SYN_TIPS 0).
    bool NeedEnableTip();
    // The user chose on: the task is initialised for the account; 0 makes the choice on with the timer
    // running, another code (the task's) leaves it off.
    int ChooseOn();
    // Initialises the task for the account (the calendar opened from the drive); the init code.
    int InitTask();

    bool Chosen() const { return m_chosen; }
    bool Ready() const { return m_ready; }
    int InitCode() const { return m_initCode; }
    bool Suspended() const { return m_suspended; }
    bool TimerOn() const { return m_timerOn; }
    bool Running() const { return m_running; }
    bool Pending() const { return m_pending; }
    int PendingTrigger() const { return m_pendingTrigger; }

private:
    void Resume();

    ICalSyncTask* m_task;
    ICalSyncHost& m_host;
    INotifyTarget* m_receiver;
    std::string m_account;
    bool m_chosen = false;
    bool m_ready = false;
    int m_initCode = 0;
    bool m_suspended = false;
    bool m_timerOn = false;
    bool m_running = false;
    bool m_pending = false;
    int m_pendingTrigger = 0;
};
