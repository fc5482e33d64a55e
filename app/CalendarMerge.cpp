// CCalendarSynTask's decisions (see CalendarSynTask.h): the first run's pairing of store items with
// cloud events, the comparison of the store with the state stored after the last run, and the merge of
// the cloud's changes into the run's task table T_CAL_TASK.
//
// Conflicts keep both sides' work: an item changed on both sides takes the cloud's version and the
// store's version is kept as a new item (uploaded by the next run); a change wins over a deletion on the
// other side, which gets the item back.
#include "app/CalendarSynTask.h"

#include "app/CalEventMapping.h"
#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "Public/inc/Database/CalDB.h"

#include <cctype>
#include <ctime>

using misc::LOG_DEBUG;
using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

std::string Trimmed(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

bool SameItem(const OutlookCalItem& item, const ServerCalEvent& event)
{
    const auto local = [](const std::string& text) { return CCalEventMapping::TransferDescription(Trimmed(text)); };
    return local(item.strSubject) == Trimmed(event.strSummary) && local(item.strBody) == Trimmed(event.strDescription) &&
           local(item.strLocation) == Trimmed(event.strLocation) &&
           CCalEventMapping::FormatUtc(item.tStart) == CCalEventMapping::FormatUtc(event.tStart) &&
           CCalEventMapping::FormatUtc(item.tEnd) == CCalEventMapping::FormatUtc(event.tEnd);
}

// To write a task: update the row of its key, or insert one.
bool WriteTask(CCalDB& db, const tagCalTaskRow& task)
{
    tagCalTaskRow existing;
    existing.UID = task.UID;
    if (db.SelectCalTaskByUid(existing))
        return db.UpdateCalTaskTable(task);
    return db.InsertCalTaskTable(task);
}

// To add a task: insert it, and update the row when one is there.
bool AddTask(CCalDB& db, const tagCalTaskRow& task)
{
    return db.InsertCalTaskTable(task) || db.UpdateCalTaskTable(task);
}

tagCalTaskRow Task(const std::string& uid, const std::string& etag, int dir, int action)
{
    return tagCalTaskRow{uid, etag, dir, action, -1};
}

void LogTask(const char* format, const tagCalTaskRow& task)
{
    TANSY_SYNC_LOG(LOG_INFO, format, task.UID.c_str(), task.ETAG.c_str(), task.SYNDIR, task.ACTION);
}

} // namespace

bool CCalendarSynTask::InitUniMapTable()
{
    XLOG_FUNC_TRACE("CCalendarSynTask::InitUniMapTable");
    TANSY_SYNC_LOG(LOG_INFO, "Begin InitUniMapTable!!!");
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func InitUniMapTable, Get DB Failed!");
        return false;
    }
    if (db->CountCalLocalTable() > 0)
        db->ClearCalLocalTable();
    db->ClearCalUidMapTable();
    if (!GetAllOutlookCalInfo()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetAllOutlookCalInfo Fail!");
        return false;
    }
    // Pairs are made on the whole listing only: a cut one would leave items unpaired, and the next run
    // would copy them to the other side as new.
    if (!QueryRemote()) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetNimbraCalendar Fail!");
        return false;
    }
    TANSY_SYNC_LOG(LOG_INFO, "The Total of Remote Calendar is %d", db->CountCalRemoteTable());
    m_serverCalMap.clear();
    if (!m_reader->GetAllServerCalInfo(m_serverCalMap)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call GetAllServerCalInfo Fail!");
        return false;
    }
    for (auto& [entryId, item] : m_outlookCalMap) {
        for (auto& [uid, event] : m_serverCalMap) {
            if (event.bMatched || !SameItem(item, event))
                continue;
            // A pair that is not stored would be copied to both sides by the next runs: the first run
            // fails and is made again.
            if (!db->InsertCalUidMapTable({entryId, uid})) {
                TANSY_SYNC_LOG(LOG_ERROR, "InsertCalUidMapTable Failed");
                TANSY_SYNC_LOG(LOG_ERROR, "EntryID[%s] SUM[%s] LOCATION[%s] DESC[%s] Start[%s] End[%s]",
                               entryId.c_str(), item.strSubject.c_str(), item.strLocation.c_str(), item.strBody.c_str(),
                               CCalEventMapping::FormatUtc(item.tStart).c_str(),
                               CCalEventMapping::FormatUtc(item.tEnd).c_str());
                TANSY_SYNC_LOG(LOG_ERROR, "ItemUID[%s] SUM[%s] LOCATION[%s] DESC[%s] Start[%s] End[%s]", uid.c_str(),
                               event.strSummary.c_str(), event.strLocation.c_str(), event.strDescription.c_str(),
                               CCalEventMapping::FormatUtc(event.tStart).c_str(),
                               CCalEventMapping::FormatUtc(event.tEnd).c_str());
                return false;
            }
            item.bMatched = event.bMatched = true;
            TANSY_SYNC_LOG(LOG_INFO, "Map Succ EntryID[%s] ItemUID[%s]", entryId.c_str(), uid.c_str());
            break;
        }
    }
    tagNameValueRow existing{"InitUidMap", ""};
    const bool stored = db->SelectConfigTable(existing) ? db->UpdateConfigTable({"InitUidMap", "1"})
                                                        : db->InsertConfigTable({"InitUidMap", "1"});
    if (!stored) {
        TANSY_SYNC_LOG(LOG_ERROR, "Store InitUidMap Failed!");
        return false;
    }
    m_bUidMapBuilt = true;
    TANSY_SYNC_LOG(LOG_INFO, "End InitUniMapTable!!!");
    return true;
}

bool CCalendarSynTask::CompareLocalCalendar()
{
    XLOG_FUNC_TRACE("CCalendarSynTask::CompareLocalCalendar");
    TANSY_SYNC_LOG(LOG_INFO, "比较outlook日历数据变更--开始，%ld", Ticks());
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Call TANSYI_GetCalDB, Get DB Failed!");
        return false;
    }
    if (db->CountCalTaskTable() > 0)
        db->ClearCalTaskTable();
    bool lastWrite = true;
    std::vector<tagCalLocalRow> rows;
    db->SelectCalLocalTable(rows);
    for (tagCalLocalRow& row : rows) {
        if (row.STATUS != -1) {
            row.STATUS = -1;
            lastWrite = db->UpdateCalLocalTable(row);
        }
    }

    int total = 0, filtered = 0, unchanged = 0, added = 0, deleted = 0, modified = 0;
    for (const auto& [entryId, item] : m_outlookCalMap) {
        ++total;
        tagCalLocalRow row;
        row.UID = entryId;
        const bool known = db->SelectCalLocalByUid(row);
        if (m_failList.FilteredEntryId(entryId)) {
            TANSY_SYNC_LOG(LOG_ERROR, "Local Filter, UID[%s]", entryId.c_str());
            ++filtered;
            if (known) {
                row.STATUS = 0;
                lastWrite = db->UpdateCalLocalTable(row);
            }
            continue;
        }
        if (known) {
            if (row.LASTMODIFYTIME < static_cast<double>(item.tLastModified)) {
                TANSY_SYNC_LOG(LOG_INFO, "Outlook Modify, UID[%s]", entryId.c_str());
                row.STATUS = 3;
                lastWrite = AddTask(*db, Task(entryId, row.ETAG, 0, 3));
                ++modified;
            } else {
                TANSY_SYNC_LOG(LOG_DEBUG, "Outlook NoChange, UID[%s]", entryId.c_str());
                row.STATUS = 0;
                ++unchanged;
            }
            lastWrite = db->UpdateCalLocalTable(row);
            continue;
        }
        tagNameValueRow pair{entryId, ""};
        if (db->SelectItemUid(pair)) {
            TANSY_SYNC_LOG(LOG_INFO, "Outlook NoChange, EntryID[%s], Find in UidMap", entryId.c_str());
            ++unchanged;
            tagCalRemoteRow remote;
            remote.UID = pair.strValue;
            const std::string etag = db->SelectCalRemoteByUid(remote) ? remote.ETAG : std::string();
            lastWrite = db->InsertCalLocalTable({entryId, etag, 0, static_cast<double>(item.tLastModified)});
            continue;
        }
        TANSY_SYNC_LOG(LOG_INFO, "Outlook Add, UID[%s]", entryId.c_str());
        lastWrite = AddTask(*db, Task(entryId, "", 0, 1));
        ++added;
    }

    rows.clear();
    db->SelectCalLocalTable(rows);
    for (tagCalLocalRow& row : rows) {
        if (m_failList.FilteredEntryId(row.UID) && row.STATUS == -1) {
            TANSY_SYNC_LOG(LOG_ERROR, "Local Filter, UID[%s], status[%d]", row.UID.c_str(), row.STATUS);
            ++filtered;
            continue;
        }
        TANSY_SYNC_LOG(LOG_DEBUG, "CalLocalTable, UID[%s], status[%d]", row.UID.c_str(), row.STATUS);
        if (row.STATUS != -1)
            continue;
        TANSY_SYNC_LOG(LOG_INFO, "Outlook Delete, UID[%s]", row.UID.c_str());
        row.STATUS = 2;
        lastWrite = db->UpdateCalLocalTable(row);
        lastWrite = AddTask(*db, Task(row.UID, row.ETAG, 0, 2));
        ++deleted;
    }
    m_bLocalChanged = added + modified + deleted > 0;
    TANSY_SYNC_LOG(LOG_INFO, "The Total Num of Outlook Calendar is %d", total);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of Filter Calendar is %d", filtered);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of Nochange Event is %d", unchanged);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of Add Event is %d", added);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of Del Event is %d", deleted);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of Mod Event is %d", modified);
    TANSY_SYNC_LOG(LOG_INFO, "比较outlook日历数据变更--完成，%ld", Ticks());
    return lastWrite;
}

bool CCalendarSynTask::MergerTaskTable()
{
    XLOG_FUNC_TRACE("CCalendarSynTask::MergerTaskTable");
    TANSY_SYNC_LOG(LOG_INFO, "比较云端日历事件并处理冲突--开始，%ld", Ticks());
    CCalDB* db = m_services.db ? m_services.db() : nullptr;
    if (!db) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func MergerTaskTable, Get DB Failed!");
        return false;
    }
    std::vector<tagCalRemoteRow> remotes;
    if (!db->SelectCalRemoteTable(remotes)) {
        TANSY_SYNC_LOG(LOG_ERROR, "Func MergerTaskTable, SelectAllFromCalRemoteTable Failed!");
        return false;
    }
    int filtered = 0, added = 0, deleted = 0, modified = 0, unchanged = 0, ignored = 0;
    // The store item E goes back to the cloud as a new event: its pairing and stored state are dropped.
    const auto unlink = [&](const std::string& entryId) {
        db->DeleteCalTaskTable(entryId);
        db->DeleteCalLocalTable(entryId);
        db->DeleteByEntryId(entryId);
    };
    for (const tagCalRemoteRow& remote : remotes) {
        const std::string& uid = remote.UID;
        const std::string& etag = remote.ETAG;
        if (m_failList.FilteredUid(uid)) {
            TANSY_SYNC_LOG(LOG_ERROR, "Remote Filter, UID[%s]!", uid.c_str());
            ++filtered;
            continue;
        }
        TANSY_SYNC_LOG(LOG_DEBUG, "remotetable, uid[%s], etag[%s], status[%d]", uid.c_str(), etag.c_str(),
                       remote.STATUS);
        tagNameValueRow pair{"", uid};
        const bool mapped = db->SelectEntryId(pair);
        const std::string& entryId = pair.strName;
        tagCalLocalRow local;
        local.UID = entryId;
        const bool hasLocal = mapped && db->SelectCalLocalByUid(local);
        if (hasLocal && local.ETAG.empty() && remote.STATUS == -1) {
            // The ETag of the item's upload never came back: the cloud's current one is taken as it.
            local.ETAG = etag;
            db->UpdateCalLocalTable(local);
        }

        if (remote.STATUS == -1) {
            if (!mapped || !hasLocal) {
                tagCalTaskRow task = Task(uid, etag, 1, 1);
                if (mapped && m_outlookCalMap.count(entryId) != 0) {
                    // The store still has the paired item: the cloud's change rewrites it.
                    task.ACTION = 3;
                    ++modified;
                } else {
                    // A pairing whose item is gone from the store is stale: the event comes back as new.
                    if (mapped)
                        db->DeleteByEntryId(entryId);
                    ++added;
                }
                WriteTask(*db, task);
                LogTask(task.ACTION == 1 ? "remote add event, uid[%s], etag[%s], direct[%d], action[%d]"
                                         : "remote modify event, uid[%s], etag[%s], direct[%d], action[%d]",
                        task);
            } else if (local.STATUS == 0 && local.ETAG == etag) {
                TANSY_SYNC_LOG(LOG_DEBUG, "outlook and remote no change uid[%s], etag[%s], status[%d]", uid.c_str(),
                               etag.c_str(), local.STATUS);
                ++unchanged;
            } else if (local.STATUS == 0) {
                const tagCalTaskRow task = Task(uid, etag, 1, 3);
                AddTask(*db, task);
                LogTask("remote modify event, uid[%s], etag[%s], direct[%d], action[%d]", task);
                ++modified;
            } else if (local.STATUS == 3 && local.ETAG == etag) {
                const tagCalTaskRow task = Task(entryId, etag, 0, 3);
                WriteTask(*db, task);
                LogTask("outlook modify event, uid[%s], etag[%s], direct[%d], action[%d]", task);
                ++modified;
            } else if (local.STATUS == 3) {
                // Both changed: the cloud's version is written to the item, whose own version the task
                // keeps as a new item (ModifyCal_NimbraToOutlook).
                db->DeleteCalTaskTable(entryId);
                const tagCalTaskRow task = Task(uid, etag, 1, 3);
                AddTask(*db, task);
                LogTask("remote modify event, uid[%s], etag[%s], direct[%d], action[%d]", task);
                ++modified;
            } else if (local.STATUS == 2 && local.ETAG == etag) {
                const tagCalTaskRow task = Task(entryId, etag, 0, 2);
                WriteTask(*db, task);
                TANSY_SYNC_LOG(LOG_INFO, "outlook delete UID[%s], etag[%s]", entryId.c_str(), etag.c_str());
                ++deleted;
            } else if (local.STATUS == 2) {
                // Deleted in the store while the cloud changed it: the change wins and the item comes back.
                unlink(entryId);
                const tagCalTaskRow task = Task(uid, etag, 1, 1);
                WriteTask(*db, task);
                LogTask("remote add event(local delete), uid[%s], etag[%s], direct[%d], action[%d]", task);
                ++added;
            }
        } else if (remote.STATUS == 2) {
            if (!mapped) {
                ++ignored;
            } else if (!hasLocal) {
                continue;
            } else if (local.STATUS == 0) {
                const tagCalTaskRow task = Task(uid, etag, 1, 2);
                WriteTask(*db, task);
                LogTask("remote delete event, uid[%s], etag[%s], direct[%d], action[%d]", task);
                ++deleted;
            } else if (local.STATUS == 2) {
                unlink(entryId);
                TANSY_SYNC_LOG(LOG_INFO, "outlook and remote delete , do nothing, uid[%s]", uid.c_str());
                ++ignored;
            } else if (local.STATUS == 3) {
                // Deleted in the cloud while the store changed it: the change wins, the item is uploaded
                // as a new event.
                unlink(entryId);
                const tagCalTaskRow task = Task(entryId, "", 0, 1);
                WriteTask(*db, task);
                LogTask("remote delete task(local modify), uid[%s], etag[%s], direct[%d], action[%d]", task);
                ++added;
            }
        } else {
            ++ignored;
        }
    }
    m_nRemoteFiltered = filtered;
    TANSY_SYNC_LOG(LOG_INFO, "The Total Num of Remote Calendar is %d", static_cast<int>(remotes.size()));
    TANSY_SYNC_LOG(LOG_INFO, "The Filter Num of remote is %d", filtered);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of remote add event is %d", added);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of remote del event is %d", deleted);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of remote mod event is %d", modified);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of remote nochange  is %d", unchanged);
    TANSY_SYNC_LOG(LOG_INFO, "The Num of remote ignore  is %d", ignored);
    TANSY_SYNC_LOG(LOG_INFO, "比较云端日历事件并处理冲突--完成，%ld", Ticks());
    return true;
}
