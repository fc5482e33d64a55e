// CCalendarSynTask: the two-way sync between the local calendar store (ICalendarStore) and the user's
// CalDAV calendar. The settings window owns one task: it gives it the account (SetAccount), the receiver
// of its results (Init) and starts runs (StartTask) from its timer, when the user switches sync on and
// when the engine reports a change of the cloud calendar. Each run is one worker thread: the store is
// read, compared with the state stored after the last run (T_CAL_LOCAL), the cloud's changes since the
// last sync token are asked and merged into the run's task table (T_CAL_TASK), the tasks are carried out
// on both sides, and the outcome goes to the receiver as WM_CAL_SYNC_RET, to the sync record
// (T_CAL_SYNREC), to the operation log and, when something was synced, to the timeline.
//
// What a run keeps lives in the engine's calendar database; the store, the database and the cloud's
// calls are reached through CalSyncServices, so tests give a store and a database of their own. One run
// at a time: StartTask waits for the end of the run before (the window starts none while one runs).
#pragma once

#include "app/CalRemoteReader.h"
#include "app/CalSyncFailList.h"
#include "app/CalendarItems.h"
#include "app/NotifyTarget.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

class CCalDB;
class ICalendarStore;
struct tagCalTaskRow;
struct tagCalLocalRow;

// The result kinds posted as WM_CAL_SYNC_RET.
enum ECalSyncResult
{
    CAL_SYNC_EXP = -1,
    CAL_SYNC_START = 0,
    CAL_SYNC_FAILED = 1,
    CAL_SYNC_SUCC = 2,
    CAL_SYNC_STARTTIPS = 3,
    CAL_SYNC_NOCHANGE = 4,
};

struct CalSyncServices
{
    // The configured store's path ("the calendar program is installed"); false when there is none.
    std::function<bool(std::string& path)> findStore;
    // The store at path; null when it cannot be opened.
    std::function<std::shared_ptr<ICalendarStore>(const std::string& path)> openStore;
    // The calendar database; null when the engine has none open.
    CCalRemoteReader::DbSource db;
    // The operation-log entry and the timeline event of a finished run (the SDK's by default); their result.
    std::function<int(const std::string& key, const std::string& owner)> recordBehavior;
    std::function<int(const std::string& account, int synced)> timelineEvent;
    // Asked before a run deletes more than massDeletionShare percent of the synced items (two at least,
    // on either side); true lets the deletions run. Unanswered (none given), such a run is held: it ends
    // as failed with nothing changed on either side, and the next run finds the same deletions.
    std::function<bool(int deletions, int synced)> confirmDeletions;
    int massDeletionShare = 50;

    // The configured file store, TANSYI_GetCalDB and the SDK.
    static CalSyncServices Defaults();
};

class CCalendarSynTask
{
public:
    CCalendarSynTask();
    explicit CCalendarSynTask(CalSyncServices services);
    ~CCalendarSynTask();
    CCalendarSynTask(const CCalendarSynTask&) = delete;
    CCalendarSynTask& operator=(const CCalendarSynTask&) = delete;

    void SetAccount(const std::string& account) { m_strAccount = account; }
    // 0; -6 no configured store, -9 the store cannot be opened, -8 its version is unreadable or 10 or
    // older, -7 no calendar database. The receiver may be null (nothing is posted).
    int Init(INotifyTarget* notifyWnd);
    // Reports CAL_SYNC_START and starts the worker; false (after CAL_SYNC_EXP) when no thread starts.
    bool StartTask();
    // Waits for the worker of the last run.
    void Wait();

    // Why the run starts: 0 the timer (the cloud is asked only when the store changed), above 0 otherwise.
    int m_nSyncTrigger = 0;

    // The steps of a run, public for the tests of the merge.
    bool InitUniMapTable();
    bool CompareLocalCalendar();
    bool MergerTaskTable();
    bool RunTask();
    bool GetAllOutlookCalInfo();
    const CCalSyncFailList& FailList() const { return m_failList; }
    CCalSyncFailList& FailList() { return m_failList; }
    bool UidMapBuilt() const { return m_bUidMapBuilt; }

private:
    // Milliseconds of the monotonic clock, for the run's log lines.
    static long Ticks();
    static void ThreadProc(CCalendarSynTask* task);
    void Run();
    void SendSynCalRet(int kind);
    void Post(int kind);
    void ClearRunTables(CCalDB* db);
    // The cloud's change query started and waited for; false when it failed.
    bool QueryRemote();
    // False when the merged tasks delete too much and nobody confirmed it: the task table is emptied.
    bool DeletionsConfirmed();

    bool AddCal_OutlookToNimbra(tagCalTaskRow& row);
    bool DeleteCal_OutlookToNimbra(tagCalTaskRow& row);
    bool ModifyCal_OutlookToNimbra(tagCalTaskRow& row);
    bool AddCal_NimbraToOutlook(tagCalTaskRow& row);
    bool DeleteCal_NimbraToOutlook(tagCalTaskRow& row);
    bool ModifyCal_NimbraToOutlook(tagCalTaskRow& row);
    // The current ETag of the event; false when the cloud does not answer with it.
    bool FetchEtag(const std::string& uid, std::string& etag);
    // A store item modified while the cloud changed the same event is kept as a new item of its own.
    void KeepConflictingItem(const std::string& entryId);
    void WriteLocalRow(CCalDB& db, const tagCalLocalRow& row);

    CalSyncServices m_services;
    std::unique_ptr<CCalRemoteReader> m_reader;
    std::shared_ptr<ICalendarStore> m_store;
    std::string m_storePath;

    bool m_bLocalChanged = false;
    INotifyTarget* m_hNotifyWnd = nullptr;
    std::string m_strSyncTime;
    bool m_bInited = false;
    bool m_bUidMapBuilt = false;
    std::string m_strAccount;
    std::thread m_hThread;
    // Cloud rows left out of this run's merge: the token is not stored after it.
    int m_nRemoteFiltered = 0;

    std::map<std::string, OutlookCalItem> m_outlookCalMap;
    std::map<std::string, ServerCalEvent> m_serverCalMap;
    CCalSyncFailList m_failList;
};
