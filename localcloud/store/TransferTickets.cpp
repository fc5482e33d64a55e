// Transfer tickets of the local cloud's store (see TransferTickets.h).
#include "localcloud/store/TransferTickets.h"

#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

namespace localcloud {

namespace {

// Issues, looks up and deletes the tickets that stand for a transfer. Open must have applied the
// schema first; Issue then completes the caller's row and stores it, and Find returns it as long
// as kind and expiry fit. Finding a ticket does not use it up: it stays valid until it expires or
// Remove deletes it.
const CSchemaPart& TicketSchema()
{
    // SQLite adds a NOT NULL column to a table only with a non-null default, so rows already
    // present get an empty DEVICE_ID.
    static const CSchemaPart part{"transfer-tickets",
                                  {R"SQL(
CREATE TABLE T_TRANSFER_TICKET (
    TICKET TEXT PRIMARY KEY,
    TASK_ID TEXT NOT NULL,
    KIND INTEGER NOT NULL,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    CONTENT_ID TEXT NOT NULL,
    DIGEST TEXT NOT NULL,
    SIZE INTEGER NOT NULL,
    NEW_SIZE INTEGER NOT NULL DEFAULT -1,
    EXPIRES INTEGER NOT NULL);
)SQL",
                                   // The device that asked, for the push its
                                   // change raises (the servlet's request names none).
                                   R"SQL(
ALTER TABLE T_TRANSFER_TICKET ADD COLUMN DEVICE_ID TEXT NOT NULL DEFAULT '';
)SQL"}};
    return part;
}

} // namespace

int CTransferTickets::Open(CCloud& cloud)
{
    return cloud.Db().ApplySchema(TicketSchema());
}

int CTransferTickets::Issue(CCloud& cloud, CTicketRow& row)
{
    CDatabase& db = cloud.Db();
    CTransaction tx(db);
    const int64_t now = cloud.Clock().Now();
    // Ticket, task id and expiry are overwritten whatever the caller put there; all other fields
    // must be set beforehand.
    row.ticket = CIds::RandomHex(16);
    row.taskId = CIds::NextTaskId(db, now);
    row.expires = now + cloud.Settings().uploadTaskTtlSeconds;
    // The row already carries a new ticket at this point, so callers must go by the return code
    // and not by a filled ticket field.
    if (row.taskId.empty())
        return kResultInternal;
    CStatement st = db.Prepare(
        "INSERT INTO T_TRANSFER_TICKET (TICKET, TASK_ID, KIND, ACCOUNT_ID, CONTENT_ID, "
        "DIGEST, SIZE, NEW_SIZE, EXPIRES, DEVICE_ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    // The kind is stored as its number, so renumbering ETicketKind would change the meaning of
    // stored rows.
    st.Bind(1, row.ticket).Bind(2, row.taskId).Bind(3, static_cast<int>(row.kind)).Bind(4, row.accountId);
    st.Bind(5, row.contentId).Bind(6, row.digest).Bind(7, row.size).Bind(8, row.newSize).Bind(9, row.expires);
    st.Bind(10, row.deviceId);
    const int rc = st.Run();
    return rc != 0 ? rc : tx.Commit();
}

std::optional<CTicketRow> CTransferTickets::Find(CCloud& cloud, const std::string& ticket, ETicketKind kind)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st = db.Prepare(
        "SELECT TICKET, TASK_ID, KIND, ACCOUNT_ID, CONTENT_ID, DIGEST, SIZE, NEW_SIZE, "
        "EXPIRES, DEVICE_ID FROM T_TRANSFER_TICKET WHERE TICKET = ?1 AND KIND = ?2 AND EXPIRES > ?3");
    // Matching the kind in the query keeps a download ticket from being accepted for a delta
    // upload.
    st.Bind(1, ticket).Bind(2, static_cast<int>(kind)).Bind(3, cloud.Clock().Now());
    if (ticket.empty() || !st.IsValid() || !st.Step())
        return std::nullopt;
    CTicketRow row;
    row.ticket = st.Text(0);
    row.taskId = st.Text(1);
    row.kind = static_cast<ETicketKind>(st.Int(2));
    row.accountId = st.Int(3);
    row.contentId = st.Text(4);
    row.digest = st.Text(5);
    row.size = st.Int(6);
    row.newSize = st.Int(7);
    row.expires = st.Int(8);
    row.deviceId = st.Text(9);
    return row;
}

int CTransferTickets::Remove(CCloud& cloud, const std::string& ticket)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st = db.Prepare("DELETE FROM T_TRANSFER_TICKET WHERE TICKET = ?1");
    st.Bind(1, ticket);
    // Deleting a ticket that does not exist also returns 0, so Remove can be repeated.
    return st.Run();
}

} // namespace localcloud
