// CCalendarSynTask (see CalendarSynTask.h): set-up, the worker's run and its results. The comparison and
// merge are in CalendarMerge.cpp, the tasks' execution in CalendarTaskRun.cpp.
#include "app/CalendarSynTask.h"

#include "app/CalendarFileStore.h"
#include "app/NotifyTarget.h"
#include "engine/tansyi.h"
#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Untils/TimelineEvent.h"
#include "sdk/KestrelSdk.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

using misc::LOG_DEBUG;
using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr const char* kOprLogKey = "30300017";
constexpr const char* kTimelineEventType = "23";

// A kind without a case of its own is logged as CAL_SYNC_SUCC, so a new kind needs its case here
// or the log will report a success.
const char* KindName(int kind)
{
    switch (kind) {
    case CAL_SYNC_START:
        return "CAL_SYNC_START";
    case CAL_SYNC_FAILED:
        return "CAL_SYNC_FAILED";
    case CAL_SYNC_STARTTIPS:
        return "CAL_SYNC_STARTTIPS";
    case CAL_SYNC_NOCHANGE:
        return "CAL_SYNC_NOCHANGE";
    case CAL_SYNC_EXP:
        return "CAL_SYNC_EXP";
    default:
        return "CAL_SYNC_SUCC";
    }
}

// Run calls this once at its start, so the SYNTIME of the sync record is when the run began, not
// when it ended. tm_year counts from 1900 and tm_mon from 0: 124 and 0 print as "2024/01".
std::string LocalTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Updates the key, or inserts it when it is not there yet.
bool StoreConfig(CCalDB& db, const std::string& name, const std::string& value)
{
    tagNameValueRow existing{name, ""};
    if (db.SelectConfigTable(existing))
        return db.UpdateConfigTable({name, value});
    return db.InsertConfigTable({name, value});
}

} // namespace

CalSyncServices CalSyncServices::Defaults()
{
    CalSyncServices services;
    services.findStore = [](std::string& path) { return CCalendarFileStore::ConfiguredPath(path); };
    services.openStore = [](const std::string& path) -> std::shared_ptr<ICalendarStore> {
        // The file must already exist and be both readable and writable. Otherwise the result is
        // null, which Init turns into -9 and GetAllOutlookCalInfo into false.
        if (path.empty() || ::access(path.c_str(), R_OK | W_OK) != 0)
            return nullptr;
        return std::make_shared<CCalendarFileStore>(path);
    };
    services.db = [] { return TANSYI_GetCalDB(); };
    services.recordBehavior = [](const std::string& key, const std::string& owner) {
        tagUserBehaviorLog record;
        record.key = key;
        record.owner = owner;
        record.reqChunnel = "10000004";
        record.result = "0";
        record.devType = "PC";
        return RecordOprLogExAndXML(record, true);
    };
    services.timelineEvent = [](const std::string& account, int synced) {
        tagNewEventReq req;
        TimelineEvent::Build(account, kTimelineEventType, "", "", {}, "", req);
        req.objectNum = std::to_string(synced);
        tagNewEventRes res;
        return NewEvent(req, res, nullptr, nullptr);
    };
    return services;
}

CCalendarSynTask::CCalendarSynTask() : CCalendarSynTask(CalSyncServices::Defaults()) {}

CCalendarSynTask::CCalendarSynTask(CalSyncServices services) : m_services(std::move(services))
{
    m_reader = std::make_unique<CCalRemoteReader>(
        m_services.db,
        [](const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet& ret, void* callback,
           void* user) { return IncrementalSyncRequest(para, ret, callback, user); },
        [](const tagMultigetQueryPara& para, tagMultigetQueryRet& ret) {
            return MultigetQuery(para, ret, nullptr, nullptr);
        });
}

// The worker runs on a raw pointer to this object, so the object must not go away before the
// thread has ended. Destroying a std::thread that is still joinable would also terminate the
// program.
CCalendarSynTask::~CCalendarSynTask()
{
    Wait();
}

// Returns 0 when ready, -6 when no store path is found, -9 when the store cannot be opened, -8 for
// a missing or too old version and -7 without a database. The path, the map flag and m_bInited are
// set only after every check has passed; the notify target is set before them and stays set on
// failure.
int CCalendarSynTask::Init(INotifyTarget* notifyWnd)
{
    // The process trace runs under the calendar sync's name while the checks are made; its count is
    // given back on every way out, not only after success.
    const bool traced = XLOGGER::XLogStartup("CalendarSyncXlogger2") == 1;
    // Here this serves only as a non-null marker: unique_ptr calls its deleter just for a non-null
    // pointer, and the deleter ignores the pointer and frees nothing. When the trace did not
    // start, the pointer is null and no shutdown follows.
    const std::unique_ptr<void, void (*)(void*)> traceUse(traced ? this : nullptr,
                                                          [](void*) { XLOGGER::XLogShutdown(); });
    XLOG_FUNC_TRACE("CCalendarSynTask::Init");
    m_hNotifyWnd = notifyWnd;
    std::string path;
    if (!m_services.findStore || !m_services.findStore(path)) {
        TANSY_SYNC_LOG(LOG_ERROR, "CheckOut No Outlook!");
        return -6;
    }
    const std::shared_ptr<ICalendarStore> store = m_services.openStore ? m_services.openStore(path) : nullptr;
    if (!store) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call InitOutlook Fail!");
        return -9;
    }
    const std::string version = store->Version();
    TANSY_SYNC_LOG(LOG_INFO, "Outlook version: %s", version.c_str());
    if (version.size() <= 1) {
        TANSY_SYNC_LOG(LOG_ERROR, "Outlook version[%s] error!", version.c_str());
        return -8;
    }
    // Only the first two characters are parsed, and atoi stops at the first non-digit: "16.0"
    // gives 16 and passes, while "9.0" gives "9.", read as 9, and is refused. Text that does not
    // begin with a number gives 0 and is refused too.
    const int major = std::atoi(version.substr(0, 2).c_str());
    if (major <= 10) {
        TANSY_SYNC_LOG(LOG_ERROR, "Outlook version[%d] old!", major);
        return -8;
    }
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "TANSYI_GetCalDB Fail!");
        return -7;
    }
    tagNameValueRow uidMap{"InitUidMap", ""};
    db->SelectConfigTable(uidMap);
    // An empty value or "0" counts as not built, which makes Run begin with InitUniMapTable.
    m_bUidMapBuilt = !uidMap.strValue.empty() && uidMap.strValue != "0";
    m_storePath = path;
    m_bInited = true;
    return 0;
}

// CAL_SYNC_START is posted before the wait, so the receiver hears of the request even while an
// earlier run is still finishing. The caller then blocks until that run ends: assigning to a
// std::thread that is still joinable would terminate the program.
bool CCalendarSynTask::StartTask()
{
    SendSynCalRet(CAL_SYNC_START);
    Wait();
    try {
        m_hThread = std::thread(&CCalendarSynTask::ThreadProc, this);
    } catch (const std::system_error&) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func StartTask, CreateThread Failed!");
        SendSynCalRet(CAL_SYNC_EXP);
        return false;
    }
    return true;
}

// A thread that was never started or has already been joined is not joinable, so repeated calls do
// nothing. It must not be called from the worker itself, since a thread cannot join itself.
void CCalendarSynTask::Wait()
{
    if (m_hThread.joinable())
        m_hThread.join();
}

void CCalendarSynTask::ThreadProc(CCalendarSynTask* task)
{
    TANSY_SYNC_LOG(LOG_INFO, "----Calendar Sync Thread Starting-----");
    if (!task) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func ThreadProc, Param is Null!");
        return;
    }
    task->Run();
}

// Each way out sends exactly one closing result through SendSynCalRet, after any start tip. The
// store is released before that result on the paths that follow the first-run set-up.
void CCalendarSynTask::Run()
{
    m_outlookCalMap.clear();
    m_serverCalMap.clear();
    m_strSyncTime = LocalTimeText();
    m_nRemoteFiltered = 0;
    m_store.reset(); // each run opens the store anew
    bool tipShown = false;
    bool firstRun = false;

    if (!m_bUidMapBuilt) {
        SendSynCalRet(CAL_SYNC_STARTTIPS);
        tipShown = firstRun = true;
        if (!InitUniMapTable()) {
            TANSY_SYNC_LOG(LOG_ERROR, "Call InitUniMapTable Fail!");
            SendSynCalRet(CAL_SYNC_FAILED);
            return;
        }
        // With the trigger left at 0, a first run without local changes would end below as
        // CAL_SYNC_NOCHANGE and never reach the merge.
        if (m_nSyncTrigger == 0)
            m_nSyncTrigger = 1;
    }
    if (m_nSyncTrigger > 0 && !tipShown) {
        SendSynCalRet(CAL_SYNC_STARTTIPS);
        tipShown = true;
    }
    m_bLocalChanged = false;

    // Once the tip has been shown, the failure is reported as CAL_SYNC_FAILED, which also writes a
    // sync record. Before that it is CAL_SYNC_EXP, which only clears the run's tables and posts
    // the result.
    const auto storeFailed = [&] {
        m_store.reset();
        SendSynCalRet(tipShown ? CAL_SYNC_FAILED : CAL_SYNC_EXP);
    };
    // A first run skips this read and QueryRemote further down, so what the later steps need from
    // either side has to come from InitUniMapTable.
    if (!firstRun && !GetAllOutlookCalInfo()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetAllOutlookCalInfo Failed!");
        return storeFailed();
    }
    if (!CompareLocalCalendar()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call CompareLocalCalendar Failed!");
        return storeFailed();
    }
    // With trigger 0, a run that finds no local change stops here, before the cloud is queried.
    if (m_nSyncTrigger == 0 && !m_bLocalChanged) {
        TANSY_SYNC_LOG(LOG_INFO, "Outlook NoChange!");
        m_store.reset();
        SendSynCalRet(CAL_SYNC_NOCHANGE);
        return;
    }
    if (!tipShown)
        SendSynCalRet(CAL_SYNC_STARTTIPS);

    // Each step runs only if the one before it succeeded. The deletion check has to stand between
    // the merge and RunTask, because it counts the rows of the task table before they are carried
    // out.
    bool ok = firstRun || QueryRemote();
    if (ok && !(ok = MergerTaskTable()))
        TANSY_SYNC_LOG(LOG_ERROR, "Call MergerTaskTable Failed!");
    if (ok)
        ok = DeletionsConfirmed();
    if (ok && !(ok = RunTask()))
        TANSY_SYNC_LOG(LOG_ERROR, "Call CalendarSynTask's RunTask Failed!");
    m_store.reset();
    SendSynCalRet(ok ? CAL_SYNC_SUCC : CAL_SYNC_FAILED);
    if (ok)
        TANSY_SYNC_LOG(LOG_INFO, "----Calendar Sync Thread End-----");
}

bool CCalendarSynTask::QueryRemote()
{
    if (!m_reader->GetNimbraCalendar()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetNimbraCalendar Failed!");
        return false;
    }
    const bool ok = m_reader->WaitRemote();
    TANSY_SYNC_LOG(LOG_INFO, "获取云端变更日历的UID和ETAG--完成，%ld", Ticks());
    if (!ok)
        TANSY_SYNC_LOG(LOG_ERROR, "Get Remote Calendar Failed!");
    return ok;
}

// Counts the tasks with ACTION 2 against the synced items. Fewer than two deletions pass, as does
// a share up to massDeletionShare percent: were that 50, with 10 synced items, 5 deletions pass
// (500 <= 500) and 6 need confirmation. Without a confirmDeletions callback, a run over the limit
// is held.
bool CCalendarSynTask::DeletionsConfirmed()
{
    // A store that reads as empty (another folder, a file cut short) or a cloud calendar that was
    // emptied would otherwise delete every item on the other side.
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db)
        return false;
    std::vector<tagCalTaskRow> tasks;
    db->SelectCalTaskTable(tasks);
    int deletions = 0;
    for (const tagCalTaskRow& task : tasks)
        deletions += task.ACTION == 2 ? 1 : 0;
    const int synced = db->CountCalLocalTable();
    if (deletions < 2 || deletions * 100 <= synced * m_services.massDeletionShare)
        return true;
    if (m_services.confirmDeletions && m_services.confirmDeletions(deletions, synced)) {
        TANSY_SYNC_LOG(LOG_INFO, "%d of %d synced items deleted: confirmed", deletions, synced);
        return true;
    }
    TANSY_SYNC_LOG(LOG_ERROR, "%d of %d synced items would be deleted: the run is held", deletions, synced);
    // With the tasks gone, the closing CAL_SYNC_FAILED counts no rows, so the record shows 0
    // succeeded and 0 failed.
    db->ClearCalTaskTable();
    return false;
}

bool CCalendarSynTask::GetAllOutlookCalInfo()
{
    m_outlookCalMap.clear();
    // A store already open in this run is used again; Run drops it at its start and end.
    if (!m_store && m_services.openStore)
        m_store = m_services.openStore(m_storePath);
    if (!m_store) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func GetAllOutlookCalInfo, the store [%s] cannot be opened!", m_storePath.c_str());
        return false;
    }
    const int rc = m_store->ReadAll(m_outlookCalMap);
    if (rc != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func GetAllOutlookCalInfo, ReadAll code[%d]", rc);
        // A failed read may have filled part of the map, and items missing from it could be
        // mistaken for deleted ones.
        m_outlookCalMap.clear();
        return false;
    }
    return true;
}

void CCalendarSynTask::Post(int kind)
{
    if (m_hNotifyWnd)
        m_hNotifyWnd->PostNotify(WM_CAL_SYNC_RET, 0, kind);
}

void CCalendarSynTask::ClearRunTables(CCalDB* db)
{
    if (!db)
        return;
    db->ClearCalTaskTable();
    db->ClearCalRemoteTable();
}

// Start and tip kinds are only passed on; the others close the run. CAL_SYNC_NOCHANGE and
// CAL_SYNC_EXP clear the tables and post, while CAL_SYNC_SUCC and CAL_SYNC_FAILED also write a
// sync record when there is a database, and report the behavior.
void CCalendarSynTask::SendSynCalRet(int kind)
{
    TANSY_SYNC_LOG(LOG_INFO, "SendSyncCalRet param [%s]", KindName(kind));
    // This return must come before the clearing below: Run sends CAL_SYNC_STARTTIPS after the maps
    // have been read, and the merge still follows.
    if (kind == CAL_SYNC_START || kind == CAL_SYNC_STARTTIPS) {
        Post(kind);
        return;
    }
    m_outlookCalMap.clear();
    m_serverCalMap.clear();
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (kind == CAL_SYNC_NOCHANGE || kind == CAL_SYNC_EXP) {
        ClearRunTables(db);
        Post(kind);
        TANSY_SYNC_LOG(LOG_INFO, kind == CAL_SYNC_EXP ? "日历同步异常结束，%ld" : "完成一次日历同步，%ld", Ticks());
        return;
    }

    int succeeded = 0;
    if (!db) {
        Post(CAL_SYNC_FAILED);
    } else {
        std::vector<tagCalTaskRow> rows;
        db->SelectCalTaskTable(rows);
        int failed = 0;
        for (const tagCalTaskRow& row : rows) {
            // A row that was never run counts as failed too. With 5 rows and one STATUS other than
            // 1, the record says 4 succeeded and 1 failed, CAL_SYNC_FAILED is posted even for
            // CAL_SYNC_SUCC, and the timeline event is still sent with 4.
            if (row.STATUS != 1) {
                TANSY_SYNC_LOG(LOG_ERROR, "Have Fail Task UID[%s]", row.UID.c_str());
                ++failed;
            }
        }
        const std::string token = m_reader->SyncToken();
        tagCalSynRecRow record;
        record.SYNTIME = m_strSyncTime;
        record.SYNCOUNT = db->CountCalTaskTable();
        succeeded = record.SYNCOUNT - failed;
        record.SYNRESULT = "成功" + std::to_string(succeeded) + "个，失败" + std::to_string(failed) + "个";
        // The record carries the token whatever the outcome, but CalSynToken is updated only after
        // a run without failed tasks or filtered events.
        record.SYNTOKEN = token;
        if (!db->InsertCalSynRecTable(record))
            TANSY_SYNC_LOG(LOG_ERROR, "InsertCalSynRecTable Failed!");
        int posted = CAL_SYNC_FAILED;
        if (kind == CAL_SYNC_SUCC && failed == 0) {
            // Cloud changes left out of the merge would be passed over for good by a newer token.
            if (m_nRemoteFiltered > 0)
                TANSY_SYNC_LOG(LOG_ERROR, "%d remote events filtered: the sync token is kept", m_nRemoteFiltered);
            else if (!StoreConfig(*db, "CalSynToken", token))
                TANSY_SYNC_LOG(LOG_ERROR, "Store CalSynToken Failed!");
            posted = CAL_SYNC_SUCC;
        }
        // The tables are emptied only now, since the rows and their count above are read from
        // them.
        ClearRunTables(db);
        Post(posted);
    }
    TANSY_SYNC_LOG(LOG_INFO, "完成一次日历同步，%ld", Ticks());

    if (m_services.recordBehavior) {
        if (const int rc = m_services.recordBehavior(kOprLogKey, m_strAccount); rc != 0)
            TANSY_SYNC_LOG(LOG_ERROR, "RecordOprLogExAndXML code[%d]", rc);
    }
    if (succeeded > 0 && m_services.timelineEvent) {
        if (const int rc = m_services.timelineEvent(m_strAccount, succeeded); rc != 0)
            TANSY_SYNC_LOG(LOG_ERROR, "NewEvent code[%d]", rc);
    }
}

// Milliseconds of the monotonic clock, which changes to the wall clock do not move; only
// differences between two values mean anything. 12 s and 345678901 ns give 12345.
long CCalendarSynTask::Ticks()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}
