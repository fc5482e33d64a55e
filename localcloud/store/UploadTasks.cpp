// Upload task rows of the local cloud's store.
#include "localcloud/store/UploadTasks.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Disk.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

// Stores upload tasks with their items and tracks their progress. Create checks that the target
// folder is live, writes the task and its items in one transaction and hands back the stored
// result. Find and Pending share Query, which loads tasks first and then the items of each. The
// updates and Remove select by account as well as task id, so another account's task counts as
// missing.
int CUploadTasks::Create(const CChangeOrigin& origin, const std::string& catalogId,
                         std::vector<CUploadItemRow> items, int64_t ttlSeconds, CUploadTaskRow& out)
{
    CTransaction tx(m_db);
    const auto catalog = m_disk.FindCatalog(origin.accountId, catalogId);
    if (!catalog || catalog->tombstoned)
        return kResultCatalogMissing;
    const int64_t now = m_clock.Now();
    const std::string taskId = CIds::NextTaskId(m_db, now);
    CStatement st =
        m_db.Prepare("INSERT INTO T_UPLOAD_TASK (TASK_ID, ACCOUNT_ID, CATALOG_NO, IGNORE_EVENT, CREATE_TIME, "
                     "EXPIRES, DEVICE_ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.BindAll(taskId, origin.accountId, catalog->no, origin.ignoreEvent ? 1 : 0);
    st.Bind(5, CClock::Stamp(now)).Bind(6, now + ttlSeconds).Bind(7, origin.deviceId);
    int rc = st.Run();
    if (rc != 0)
        return rc;
    // The number must be taken before the loop, because each item insert replaces the last insert
    // id.
    const int64_t taskNo = m_db.LastInsertId();
    for (CUploadItemRow& item : items) {
        // An item that brings a content id keeps it. The items are a copy, so the caller learns
        // new ids only through out.
        if (item.contentId.empty())
            item.contentId = CIds::NextContentId(m_db, now);
        CStatement ins =
            m_db.Prepare("INSERT INTO T_UPLOAD_ITEM (TASK_NO, CONTENT_ID, NAME, SIZE, DIGEST, RECEIVED, "
                         "NEED_UPLOAD) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        ins.BindAll(taskNo, item.contentId, item.name, item.size, item.digest);
        ins.Bind(6, item.received).Bind(7, item.needUpload ? 1 : 0);
        if ((rc = ins.Run()) != 0)
            return rc;
    }
    if ((rc = tx.Commit()) != 0)
        return rc;
    // The task is read back so that out also holds what the database filled in, such as the item
    // numbers and the state.
    out = *Find(origin.accountId, taskId);
    return 0;
}

// The condition becomes part of the SQL text, so it must be a fixed fragment as in Find and
// Pending, with values passed only as ?1 (account), ?2 (key) and ?3 (current time). The inner join
// leaves out a task whose folder row is gone.
std::vector<CUploadTaskRow> CUploadTasks::Query(const std::string& where, int64_t accountId,
                                                const std::string& key)
{
    auto lock = m_db.Lock();
    std::vector<CUploadTaskRow> tasks;
    CStatement st =
        m_db.Prepare("SELECT T.TASK_NO, T.TASK_ID, T.ACCOUNT_ID, C.CATALOG_ID, T.STATE, T.IGNORE_EVENT, "
                     "T.CREATE_TIME, T.EXPIRES, T.DEVICE_ID FROM T_UPLOAD_TASK T JOIN T_CATALOG C ON "
                     "C.CATALOG_NO = T.CATALOG_NO WHERE " +
                     where + " ORDER BY T.TASK_NO");
    // All three are bound for either caller. Find's condition has no ?3 and Pending's does not use
    // ?2; Bind does not act on SQLite's result, so the surplus value has no effect.
    st.Bind(1, accountId).Bind(2, key).Bind(3, m_clock.Now());
    while (st.Step()) {
        CUploadTaskRow task;
        task.no = st.Int(0);
        task.taskId = st.Text(1);
        task.accountId = st.Int(2);
        task.catalogId = st.Text(3);
        task.state = static_cast<int>(st.Int(4));
        task.ignoreEvent = st.Int(5) != 0;
        task.createTime = st.Text(6);
        task.expires = st.Int(7);
        task.deviceId = st.Text(8);
        tasks.push_back(std::move(task));
    }
    for (CUploadTaskRow& task : tasks) {
        // The columns stand in the order of CUploadItemRow's fields, which are filled by position
        // below; the two must change together.
        CStatement items =
            m_db.Prepare("SELECT ITEM_NO, CONTENT_ID, NAME, SIZE, DIGEST, RECEIVED, NEED_UPLOAD "
                         "FROM T_UPLOAD_ITEM WHERE TASK_NO = ?1 ORDER BY ITEM_NO");
        items.Bind(1, task.no);
        while (items.Step())
            task.items.push_back({items.Int(0), items.Text(1), items.Text(2), items.Int(3), items.Text(4),
                                  items.Int(5), items.Int(6) != 0});
    }
    return tasks;
}

std::optional<CUploadTaskRow> CUploadTasks::Find(int64_t accountId, const std::string& taskId)
{
    // Expiry is not tested here, so an expired task is still found by its id, while Pending leaves
    // it out.
    auto tasks = Query("T.ACCOUNT_ID = ?1 AND T.TASK_ID = ?2", accountId, taskId);
    if (tasks.empty())
        return std::nullopt;
    return std::move(tasks.front());
}

std::vector<CUploadTaskRow> CUploadTasks::Pending(int64_t accountId)
{
    return Query("T.ACCOUNT_ID = ?1 AND T.EXPIRES > ?3", accountId, {});
}

int CUploadTasks::SetReceived(int64_t accountId, const std::string& taskId, const std::string& contentId,
                              int64_t received)
{
    // The lock must last until Changes has been read, since another statement in between would
    // replace the count.
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("UPDATE T_UPLOAD_ITEM SET RECEIVED = ?4 WHERE CONTENT_ID = ?3 AND TASK_NO = "
                     "(SELECT TASK_NO FROM T_UPLOAD_TASK WHERE ACCOUNT_ID = ?1 AND TASK_ID = ?2)");
    // The values go in as account, task, content and received, although the SQL uses them in
    // another order. The received figure replaces the stored one and is not added to it.
    st.BindAll(accountId, taskId, contentId, received);
    const int rc = st.Run();
    return rc != 0 ? rc : (m_db.Changes() == 1 ? 0 : kResultContentMissing);
}

int CUploadTasks::SetState(int64_t accountId, const std::string& taskId, int state)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("UPDATE T_UPLOAD_TASK SET STATE = ?3 WHERE ACCOUNT_ID = ?1 AND TASK_ID = ?2");
    st.Bind(1, accountId).Bind(2, taskId).Bind(3, state);
    const int rc = st.Run();
    // SQLite counts matched rows even if the value stays the same, so setting the current state
    // again returns 0. A missing task gives kResultContentMissing.
    return rc != 0 ? rc : (m_db.Changes() == 1 ? 0 : kResultContentMissing);
}

int CUploadTasks::Remove(int64_t accountId, const std::string& taskId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("DELETE FROM T_UPLOAD_TASK WHERE ACCOUNT_ID = ?1 AND TASK_ID = ?2");
    st.Bind(1, accountId).Bind(2, taskId);
    const int rc = st.Run();
    // Unlike the tickets' Remove, a second call for the same task reports kResultContentMissing,
    // because no row was deleted.
    return rc != 0 ? rc : (m_db.Changes() == 1 ? 0 : kResultContentMissing);
}

} // namespace localcloud
