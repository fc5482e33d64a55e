// CCalendarSynTask's execution of the run's task table (see CalendarSynTask.h): each task adds, changes
// or deletes one event in the cloud or one item in the store, records its outcome in T_CAL_TASK (STATUS
// 1 done, 0 failed) and keeps the stored state (T_CAL_LOCAL, T_CAL_UID_MAP_NEW) and the failure tally
// in line with what was done. Every cloud call blocks.
//
// A change made in the store reaches the cloud as a read-modify-write: the event is read, only the
// properties the store knows are changed and the whole object goes back under If-Match, so recurrence,
// attendees, alarms, time zones and other clients' properties stay.
#include "app/CalendarSynTask.h"

#include "app/CalEventMapping.h"
#include "app/ICalendarStore.h"
#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Database/CalDB.h"
#include "sdk/KestrelSdk.h"

#include <ctime>

using misc::LOG_DEBUG;
using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Carries out the task table row by row: RunTask picks a handler by direction and action, and the
// handler makes the change and records its outcome. In store-to-cloud rows UID is the store's
// entry id, and adds and changes take the item from m_outlookCalMap, so that map must be filled
// before RunTask. In cloud-to-store rows UID is the cloud's uid, and adds and changes fetch the
// event anew. The uid map translates between the ids: strName is the entry id, strValue the cloud
// uid. A failed row does not stop the rows after it.
ServerCalEvent EventOf(const OutlookCalItem& item)
{
    ServerCalEvent event;
    event.tStart = item.tStart;
    event.tEnd = item.tEnd;
    event.bAllDay = item.bAllDay;
    event.strSummary = item.strSubject;
    event.strDescription = item.strBody;
    event.strLocation = item.strLocation;
    event.nReminderMinutes = item.nReminderMinutes;
    event.bReminderSet = item.bReminderSet;
    return event;
}

// The one event of uid as the cloud holds it; false when the multiget fails or lists no such event.
bool Fetch(const std::string& uid, tagMultigetQueryItem& out, int& code)
{
    tagMultigetQueryPara para;
    para.vecUid = {uid};
    tagMultigetQueryRet ret;
    code = MultigetQuery(para, ret, nullptr, nullptr);
    if (code != 0)
        return false;
    for (const tagMultigetQueryItem& item : ret.vecItem) {
        // The answer is searched for the uid rather than taken by position, and an entry without
        // calendar text counts as absent, since the callers would have nothing to parse or patch.
        if (item.strUid == uid && !item.strCalendarData.empty()) {
            out = item;
            return true;
        }
    }
    // The call itself succeeded, so code is still 0 here; 404 gives the callers' log lines a
    // reason for the miss.
    code = 404;
    return false;
}

} // namespace

// Updates the row with this UID or inserts it when there is none. The lookup uses a separate row
// because SelectCalLocalByUid fills in the one it is given, while row holds the new values. A
// failed write is only logged and does not change the outcome of the task.
void CCalendarSynTask::WriteLocalRow(CCalDB& db, const tagCalLocalRow& row)
{
    tagCalLocalRow existing;
    existing.UID = row.UID;
    const bool ok = db.SelectCalLocalByUid(existing) ? db.UpdateCalLocalTable(row) : db.InsertCalLocalTable(row);
    if (!ok)
        TANSY_SYNC_LOG(LOG_ERROR, "Write CalLocalTable Failed, UID[%s]", row.UID.c_str());
}

// Reads the whole event through Fetch and keeps only its ETag. On failure etag stays as it was, so
// a caller that must not keep an outdated value has to clear it itself, as the add and modify
// handlers do.
bool CCalendarSynTask::FetchEtag(const std::string& uid, std::string& etag)
{
    tagMultigetQueryItem item;
    int code = 0;
    if (!Fetch(uid, item, code)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::MultigetQuery, uid[%s] code[%d]", uid.c_str(), code);
        return false;
    }
    etag = item.strGetetag;
    return true;
}

// Returns false only when there is no database. Failed tasks do not show in the result: the
// handlers' return values are dropped, and the outcome of a row is found in its STATUS and in the
// failure tally.
bool CCalendarSynTask::RunTask()
{
    XLOG_FUNC_TRACE("CCalendarSynTask::RunTask");
    TANSY_SYNC_LOG(LOG_INFO, "运行日历同步任务--开始，%ld", Ticks());
    // An empty std::function throws when called, so the source is tested before the pointer it
    // gives.
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func RunTask, Get DB Failed!");
        return false;
    }
    // The rows are copied out before the first task runs, because the handlers update the same
    // table while the loop goes on.
    std::vector<tagCalTaskRow> rows;
    db->SelectCalTaskTable(rows);
    TANSY_SYNC_LOG(LOG_INFO, "The Total Num of CalTask is %d", db->CountCalTaskTable());
    int run = 0;
    for (tagCalTaskRow& row : rows) {
        TANSY_SYNC_LOG(LOG_INFO, "Run Task , uid[%s], etag[%s], direct[%d], action[%d]", row.UID.c_str(),
                       row.ETAG.c_str(), row.SYNDIR, row.ACTION);
        using Action = bool (CCalendarSynTask::*)(tagCalTaskRow&);
        // The first index is SYNDIR (0 store to cloud, 1 cloud to store), the second ACTION less
        // one (1 add, 2 delete, 3 modify). A row with SYNDIR 1 and ACTION 3 gives actions[1][2],
        // ModifyCal_NimbraToOutlook. The order inside the table must follow these numbers.
        static const Action actions[2][3] = {
            {&CCalendarSynTask::AddCal_OutlookToNimbra, &CCalendarSynTask::DeleteCal_OutlookToNimbra,
             &CCalendarSynTask::ModifyCal_OutlookToNimbra},
            {&CCalendarSynTask::AddCal_NimbraToOutlook, &CCalendarSynTask::DeleteCal_NimbraToOutlook,
             &CCalendarSynTask::ModifyCal_NimbraToOutlook}};
        // Values outside the table would index past its ends; such a row is skipped, keeps its
        // STATUS and is not counted in run.
        if (row.SYNDIR < 0 || row.SYNDIR > 1 || row.ACTION < 1 || row.ACTION > 3)
            continue;
        (this->*actions[row.SYNDIR][row.ACTION - 1])(row);
        // Counts the tasks handed to a handler, failed ones included, so it can be lower than the
        // table's count only through skipped rows.
        ++run;
    }
    TANSY_SYNC_LOG(LOG_INFO, "The Total Num of RunTask is %d", run);
    TANSY_SYNC_LOG(LOG_INFO, "运行日历同步任务--完成，%ld", Ticks());
    return true;
}

// Creates the cloud event for a new store item under a uid made here, then ties the two together:
// a local row with the ETag and the item's time, and an id pair that later changes and deletions
// need to find the event.
bool CCalendarSynTask::AddCal_OutlookToNimbra(tagCalTaskRow& row)
{
    TANSY_SYNC_LOG(LOG_INFO, "Begin AddCal_OutlookToNimbra!!!");
    if (row.UID.empty()) {
        TANSY_SYNC_LOG(LOG_ERROR, "cal entryid is null!");
        return false;
    }
    // Failure is assumed first, so each branch that only logs leaves the row as failed.
    row.STATUS = 0;
    std::string uid;
    const auto item = m_outlookCalMap.find(row.UID);
    if (item == m_outlookCalMap.end()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetOutlookCalInfo Failed, calTaskInfo UID[%s]", row.UID.c_str());
    } else if (!CCalEventMapping::CreateItemUID(uid)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call CreateItemUID Failed, calTaskInfo UID[%s]", row.UID.c_str());
    } else {
        tagCreateNewCalendarEventPara para;
        CCalEventMapping::FillEventFields(item->second, uid, "*", para);
        if (const int code = CreateNewCalendarEvent(para, nullptr, nullptr); code != 0) {
            TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::CreateNewCalendarEvent, code[%d]", code);
        } else {
            // Without the new ETag the row keeps none: the next change of the item asks the cloud for it.
            if (!FetchEtag(uid, row.ETAG))
                row.ETAG.clear();
            // The event exists in the cloud from here on, so the task counts as done even when its
            // ETag could not be read. Counting it as failed would drop the local row of an event
            // that was created.
            row.STATUS = 1;
        }
    }
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func AddCal_OutlookToNimbra, Get DB Failed!");
    } else {
        db->UpdateCalTaskTable(row);
        TANSY_SYNC_LOG(LOG_INFO, "Call DB UpdateCalTaskTable, UID[%s], status[%d]", row.UID.c_str(), row.STATUS);
        if (row.STATUS == 1) {
            // item is valid here because STATUS 1 is reached only in the branch that found it. The
            // stored time is that of the item as read into m_outlookCalMap, which is the version
            // that was sent, not the time of this write.
            WriteLocalRow(*db, {row.UID, row.ETAG, -1, static_cast<double>(item->second.tLastModified)});
            if (!db->InsertCalUidMapTable({row.UID, uid}))
                TANSY_SYNC_LOG(LOG_ERROR, "InsertCalUidMapTable Failed, EntryID[%s]", row.UID.c_str());
            m_failList.ClearByEntryId(row.UID);
        } else {
            // An item that did not reach the cloud must not keep a stored state that says it was
            // synced.
            db->DeleteCalLocalTable(row.UID);
            m_failList.CountByEntryId(row.UID);
        }
    }
    TANSY_SYNC_LOG(LOG_INFO, "End AddCal_OutlookToNimbra!!!");
    return row.STATUS == 1;
}

// Sends a changed store item to its cloud event: entry id to uid, current text from the cloud, the
// item's fields patched in, the result written back. Each step needs the one before it, so the
// chain stops at the first failure and the row stays at STATUS 0.
bool CCalendarSynTask::ModifyCal_OutlookToNimbra(tagCalTaskRow& row)
{
    TANSY_SYNC_LOG(LOG_INFO, "Begin ModifyCal_OutlookToNimbra!!!");
    if (row.UID.empty()) {
        TANSY_SYNC_LOG(LOG_ERROR, "cal entryid is null!");
        return false;
    }
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    const auto item = m_outlookCalMap.find(row.UID);
    if (item == m_outlookCalMap.end()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetOutlookCalInfo Failed, uid[%s]", row.UID.c_str());
        row.STATUS = 0;
        if (db)
            db->UpdateCalTaskTable(row);
        TANSY_SYNC_LOG(LOG_INFO, "End ModifyCal_OutlookToNimbra!!!");
        return false;
    }
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func ModifyCal_OutlookToNimbra, Get DB Failed!");
        return false;
    }
    row.STATUS = 0;
    // The lookup goes by strName, the entry id, and fills strValue with the cloud uid.
    tagNameValueRow pair{row.UID, ""};
    tagMultigetQueryItem current;
    int code = 0;
    std::string text;
    if (!db->SelectItemUid(pair)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call SelectItemUIDByEntryID, uid[%s]", row.UID.c_str());
    } else if (!Fetch(pair.strValue, current, code)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::MultigetQuery, uid[%s] code[%d]", pair.strValue.c_str(), code);
    } else if (!CCalEventMapping::PatchEventText(current.strCalendarData, item->second, text)) {
        TANSY_SYNC_LOG(LOG_ERROR, "ModifyCal_OutlookToNimbra, the event [%s] cannot be read", pair.strValue.c_str());
    } else {
        // The row's ETag goes before the one just read. With "a" in the row and "b" in the cloud,
        // "a" is sent, so the If-Match condition refuses the write instead of covering a change
        // made in between.
        tagUpdateCalendarTextPara para;
        para.strUid = pair.strValue;
        // A row without an ETag (its creation's answer was lost) takes the one just read.
        para.strEtag = row.ETAG.empty() ? current.strGetetag : row.ETAG;
        para.strCalendarData = text;
        if (const int rc = UpdateCalendarEventText(para, nullptr, nullptr); rc != 0) {
            TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::UpdateCalendarEvent, uid[%s] code[%d]", para.strUid.c_str(),
                           rc);
        } else {
            // The update gives the event a new version, so the ETag in the row is outdated: it is
            // replaced, or cleared when the new one cannot be read.
            if (!FetchEtag(para.strUid, row.ETAG))
                row.ETAG.clear();
            row.STATUS = 1;
        }
    }
    db->UpdateCalTaskTable(row);
    TANSY_SYNC_LOG(LOG_INFO, "Call DB UpdateCalTaskTable, UID[%s] status[%d]", row.UID.c_str(), row.STATUS);
    if (row.STATUS == 1) {
        WriteLocalRow(*db, {row.UID, row.ETAG, -1, static_cast<double>(item->second.tLastModified)});
        m_failList.ClearByEntryId(row.UID);
    } else {
        // The stored time stays older than the item's: the next comparison finds the change again.
        tagCalLocalRow local;
        // Without a stored row one is made up with time 0 and no ETag, which is older than any
        // real modification time.
        local.UID = row.UID;
        if (!db->SelectCalLocalByUid(local))
            local = {row.UID, "", -1, 0};
        local.STATUS = -1;
        WriteLocalRow(*db, local);
        m_failList.CountByEntryId(row.UID);
    }
    TANSY_SYNC_LOG(LOG_INFO, "End ModifyCal_OutlookToNimbra!!!");
    return row.STATUS == 1;
}

// Deletes the cloud event of an item that is gone from the store. The item itself is not needed,
// only the id pair, which therefore has to outlive the item until the cloud has confirmed the
// deletion.
bool CCalendarSynTask::DeleteCal_OutlookToNimbra(tagCalTaskRow& row)
{
    TANSY_SYNC_LOG(LOG_INFO, "Begin DeleteCal_OutlookToNimbra!!!");
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func DeleteCal_OutlookToNimbra, Get DB Failed!");
        return false;
    }
    row.STATUS = 0;
    tagNameValueRow pair{row.UID, ""};
    if (!db->SelectItemUid(pair)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call SelectItemUIDByEntryID, uid[%s]", row.UID.c_str());
    } else {
        tagDeleteCalendarEventPara para{pair.strValue, row.ETAG};
        // A row without an ETag (its creation's answer was lost) takes the cloud's current one.
        if (para.strEtag.empty())
            FetchEtag(para.strUid, para.strEtag);
        // A 404 means that the event is already gone, which is the state wanted, so it counts as
        // done. If FetchEtag failed above, the request goes out with an empty ETag.
        const int code = DeleteCalendarEvent(para, nullptr, nullptr);
        if (code == 0 || code == 404)
            row.STATUS = 1;
        else
            TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::DeleteCalendarEvent, code[%d]", code);
    }
    db->UpdateCalTaskTable(row);
    TANSY_SYNC_LOG(LOG_INFO, "Call DB UpdateCalTaskTable, UID[%s], status[%d]", row.UID.c_str(), row.STATUS);
    if (row.STATUS == 1) {
        // Both records go together: the local row holds the synced state, the pair the way to the
        // cloud event, and neither has a use once the event is deleted.
        db->DeleteCalLocalTable(row.UID);
        db->DeleteByEntryId(row.UID);
        m_failList.ClearByEntryId(row.UID);
    } else {
        tagCalLocalRow local;
        local.UID = row.UID;
        // The local row and the id pair are kept after a failure, so the deletion can still be
        // tried with the same uid. Only a row that exists is updated; none is made for an item
        // that is gone.
        if (db->SelectCalLocalByUid(local)) {
            local.STATUS = -1;
            db->UpdateCalLocalTable(local);
        }
        m_failList.CountByEntryId(row.UID);
    }
    TANSY_SYNC_LOG(LOG_INFO, "End DeleteCal_OutlookToNimbra!!!");
    return row.STATUS == 1;
}

// Brings a new cloud event into the store. The event is fetched here, so the store gets the
// version current at this moment, and the row takes over that version's ETag to match.
bool CCalendarSynTask::AddCal_NimbraToOutlook(tagCalTaskRow& row)
{
    TANSY_SYNC_LOG(LOG_INFO, "Begin AddCal_NimbraToOutlook!!!");
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func AddCal_NimbraToOutlook, Get DB Fail!");
        row.STATUS = 0;
        return false;
    }
    bool created = false;
    tagMultigetQueryItem current;
    int code = 0;
    if (!Fetch(row.UID, current, code)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::MultigetQuery, code[%d] uid[%s]", code, row.UID.c_str());
        m_failList.CountByUid(row.UID);
        row.STATUS = 0;
        db->UpdateCalTaskTable(row);
    } else {
        row.ETAG = current.strGetetag;
        ServerCalEvent event;
        CCalEventMapping::ParserNimbraCalendar(event, current.strCalendarData);
        // The uid inside the calendar text must be the one asked for. The check has to come before
        // Add, because event.UID holds the store's entry id afterwards.
        if (event.UID.empty() || event.UID != row.UID) {
            TANSY_SYNC_LOG(LOG_ERROR, "AddCal_NimbraToOutlook, NimbraUID[%s], TaskUID[%s]", event.UID.c_str(),
                           row.UID.c_str());
        } else if (m_store && m_store->Add(event)) {
            // From here event.UID is the entry id given by the store and row.UID still the cloud's
            // uid. The local row is keyed by the first, and the pair joins both.
            WriteLocalRow(*db, {event.UID, row.ETAG, -1, static_cast<double>(event.tLastModified)});
            if (!db->InsertCalUidMapTable({event.UID, row.UID}))
                TANSY_SYNC_LOG(LOG_ERROR, "InsertCalUidMapTable Failed, EntryID[%s]", event.UID.c_str());
            row.STATUS = 1;
            db->UpdateCalTaskTable(row);
            m_failList.ClearByUid(row.UID);
            created = true;
        } else {
            TANSY_SYNC_LOG(LOG_ERROR, "Call AddOutlookCal Failed, uid[%s]", row.UID.c_str());
            m_failList.CountByUid(row.UID);
            row.STATUS = 0;
            db->UpdateCalTaskTable(row);
        }
    }
    TANSY_SYNC_LOG(LOG_INFO, "End AddCal_NimbraToOutlook!!!");
    return created;
}

// Works from the item as read at the start of the run, so it must be called before the cloud's
// version is written over the original. No local row or id pair is written for the copy, which
// leaves it without a synced state of its own.
void CCalendarSynTask::KeepConflictingItem(const std::string& entryId)
{
    const auto item = m_outlookCalMap.find(entryId);
    if (item == m_outlookCalMap.end())
        return;
    ServerCalEvent copy = EventOf(item->second);
    if (m_store && m_store->Add(copy))
        TANSY_SYNC_LOG(LOG_INFO, "Conflict: the store's version of [%s] is kept as [%s]", entryId.c_str(),
                       copy.UID.c_str());
    else
        TANSY_SYNC_LOG(LOG_ERROR, "Conflict: the store's version of [%s] cannot be kept", entryId.c_str());
}

// Writes the cloud's version of an event over the store item paired with it. The pair is looked up
// from the uid's side, and a missing pair ends in the common failure branch below, like a store
// that refuses the change.
bool CCalendarSynTask::ModifyCal_NimbraToOutlook(tagCalTaskRow& row)
{
    TANSY_SYNC_LOG(LOG_INFO, "Begin ModifyCal_NimbraToOutlook!!!");
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func ModifyCal_NimbraToOutlook, Get DB Fail!");
        return false;
    }
    bool rewritten = false;
    tagMultigetQueryItem current;
    int code = 0;
    if (!Fetch(row.UID, current, code)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call Kestrel_SDK::MultigetQuery code[%d] uid[%s]", code, row.UID.c_str());
        m_failList.CountByUid(row.UID);
        row.STATUS = 0;
        db->UpdateCalTaskTable(row);
        TANSY_SYNC_LOG(LOG_INFO, "End ModifyCal_NimbraToOutlook!!!");
        return false;
    }
    row.ETAG = current.strGetetag;
    ServerCalEvent event;
    CCalEventMapping::ParserNimbraCalendar(event, current.strCalendarData);
    if (event.UID != row.UID) {
        TANSY_SYNC_LOG(LOG_ERROR, "OutlookUID[%s] TaskUID[%s]", event.UID.c_str(), row.UID.c_str());
        TANSY_SYNC_LOG(LOG_INFO, "End ModifyCal_NimbraToOutlook!!!");
        return false;
    }
    tagNameValueRow pair{"", row.UID};
    tagCalLocalRow local;
    if (db->SelectEntryId(pair)) {
        local.UID = pair.strName;
        const bool hasLocal = db->SelectCalLocalByUid(local);
        // Changed in the store too: the store's version stays as an item of its own before the cloud's
        // is written over it.
        if (hasLocal && local.STATUS == 3)
            KeepConflictingItem(pair.strName);
        // The store knows its items by entry id, so the cloud's uid is replaced, which is possible
        // only after the comparison with row.UID above.
        event.UID = pair.strName;
        if (m_store && m_store->Modify(event)) {
            if (hasLocal) {
                // The row now describes the version just written. Setting STATUS to -1 also
                // removes a 3, which would otherwise go on marking the item as changed in the
                // store.
                local.ETAG = row.ETAG;
                local.LASTMODIFYTIME = static_cast<double>(event.tLastModified);
                local.STATUS = -1;
                db->UpdateCalLocalTable(local);
            }
            row.STATUS = 1;
            db->UpdateCalTaskTable(row);
            m_failList.ClearByUid(row.UID);
            rewritten = true;
        }
    }
    if (!rewritten) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call ModifyOutlookCal Failed uid[%s]", row.UID.c_str());
        m_failList.CountByUid(row.UID);
        row.STATUS = 0;
        db->UpdateCalTaskTable(row);
    }
    TANSY_SYNC_LOG(LOG_INFO, "End ModifyCal_NimbraToOutlook!!!");
    return rewritten;
}

// Deletes the store item of an event that is gone from the cloud. SelectEntryId must come first in
// the condition because it fills in the entry id that Delete and Find use; without a pair the task
// fails and is counted.
bool CCalendarSynTask::DeleteCal_NimbraToOutlook(tagCalTaskRow& row)
{
    TANSY_SYNC_LOG(LOG_INFO, "Begin DeleteCal_NimbraToOutlook!!!");
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func DeleteCal_NimbraToOutlook, Get DB Fail!");
        return false;
    }
    tagNameValueRow pair{"", row.UID};
    row.STATUS = 0;
    OutlookCalItem gone;
    // An item the store no longer has is deleted already.
    if (db->SelectEntryId(pair) && m_store && (m_store->Delete(pair.strName) || !m_store->Find(pair.strName, gone))) {
        // The stored state is removed only after the item is known to be gone, so a failed
        // deletion keeps the pair needed to find the item again.
        db->DeleteCalLocalTable(pair.strName);
        db->DeleteByItemUid(pair);
        row.STATUS = 1;
        m_failList.ClearByUid(row.UID);
    } else {
        TANSY_SYNC_LOG(LOG_ERROR, "Call DeleteOutlookCal Failed, uid[%s]", row.UID.c_str());
        m_failList.CountByUid(row.UID);
    }
    db->UpdateCalTaskTable(row);
    TANSY_SYNC_LOG(LOG_INFO, "End DeleteCal_NimbraToOutlook!!!");
    return row.STATUS == 1;
}
