// The change journal of the local cloud's disk.
#include "localcloud/store/Journal.h"

#include "localcloud/store/Clock.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Statement.h"

#include <cctype>

namespace localcloud {

// A failed insert is reported only through seq staying 0, so callers must check it before using it
// as an entity tag. The device id travels in the returned change for the listeners but is not
// written to the table.
CChange CJournal::Record(const CChangeOrigin& origin, EItemKind kind, const std::string& itemId,
                         const std::string& parentId, EChangeOp op, const std::string& oldParentId)
{
    auto lock = m_db.Lock();
    CChange change;
    change.accountId = origin.accountId;
    change.kind = kind;
    change.itemId = itemId;
    change.parentId = parentId;
    change.oldParentId = oldParentId;
    change.op = op;
    change.ignoreEvent = origin.ignoreEvent;
    change.deviceId = origin.deviceId;
    change.time = CClock::Stamp(m_clock.Now());
    CStatement st =
        m_db.Prepare("INSERT INTO T_CHANGE (ACCOUNT_ID, ITEM_KIND, ITEM_ID, PARENT_ID, OPERATION, "
                     "IGNORE_EVENT, CHANGE_TIME, OLD_PARENT_ID) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    st.Bind(1, origin.accountId).Bind(2, static_cast<int>(kind)).Bind(3, itemId).Bind(4, parentId);
    st.Bind(5, static_cast<int>(op)).Bind(6, origin.ignoreEvent ? 1 : 0).Bind(7, change.time);
    st.Bind(8, oldParentId);
    if (st.Run() == 0)
        change.seq = m_db.LastInsertId();
    return change;
}

// Works on a copy of the listener map, calling the listeners in order of their ids for one change
// after another. Because of the copy, a listener removed while this runs may still be called, so
// what it uses must outlive the call.
void CJournal::Publish(const std::vector<CChange>& changes)
{
    std::map<int, CListener> listeners;
    {
        std::lock_guard<std::mutex> lock(m_listenerMutex);
        listeners = m_listeners;
    }
    // Listeners run without the lock, so one may add or remove listeners.
    for (const CChange& change : changes) {
        // Sequence 0 marks a change that was never stored.
        if (change.seq == 0)
            continue;
        for (auto& [id, listener] : listeners) {
            if (!change.ignoreEvent || listener.withMarked)
                listener.call(change);
        }
    }
}

// Appends to out and counts what is already in it against limit, so the caller passes an empty
// vector. The changes read back have no deviceId, since the table does not hold it.
int CJournal::Since(int64_t accountId, int64_t since, int limit, std::vector<CChange>& out, bool& more)
{
    auto lock = m_db.Lock();
    CStatement st =
        m_db.Prepare("SELECT SEQ, ITEM_KIND, ITEM_ID, PARENT_ID, OPERATION, IGNORE_EVENT, CHANGE_TIME, "
                     "OLD_PARENT_ID FROM T_CHANGE WHERE ACCOUNT_ID = ?1 AND SEQ > ?2 ORDER BY SEQ LIMIT ?3");
    // Asks for one row more than wanted: with limit 100, a 101st row is not returned but proves
    // that more follow. Widening before the addition keeps the largest int from overflowing.
    st.Bind(1, accountId).Bind(2, since).Bind(3, static_cast<int64_t>(limit) + 1);
    more = false;
    while (st.Step()) {
        if (static_cast<int>(out.size()) >= limit) {
            more = true;
            break;
        }
        CChange change;
        change.seq = st.Int(0);
        change.accountId = accountId;
        change.kind = static_cast<EItemKind>(st.Int(1));
        change.itemId = st.Text(2);
        change.parentId = st.Text(3);
        change.op = static_cast<EChangeOp>(st.Int(4));
        change.ignoreEvent = st.Int(5) != 0;
        change.time = st.Text(6);
        change.oldParentId = st.Text(7);
        out.push_back(std::move(change));
    }
    return st.Error();
}

// MAX over no rows still yields one row, holding NULL, which SQLite reads as the integer 0.
int64_t CJournal::LastSeq(int64_t accountId)
{
    auto lock = m_db.Lock();
    CStatement st = m_db.Prepare("SELECT MAX(SEQ) FROM T_CHANGE WHERE ACCOUNT_ID = ?1");
    st.Bind(1, accountId);
    return st.Step() ? st.Int(0) : 0;
}

// Accepts plain digits only, so a sign or a space is refused. After false, seq may hold a partial
// value: "12x" leaves 12.
bool CJournal::ParseToken(const std::string& token, int64_t& seq)
{
    seq = 0;
    if (token.empty())
        return true;
    // Eighteen digits always fit in int64_t, so the loop below needs no overflow check.
    if (token.size() > 18)
        return false;
    for (char c : token) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        seq = seq * 10 + (c - '0');
    }
    return true;
}

// Ids start at 1 and only count up, so the id of a removed listener is not given out again.
int CJournal::AddListener(Listener listener, bool withMarked)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    const int id = m_nextListener++;
    m_listeners.emplace(id, CListener{std::move(listener), withMarked});
    return id;
}

// An unknown id does nothing. A Publish already under way keeps its own copy and is not stopped by
// this.
void CJournal::RemoveListener(int id)
{
    std::lock_guard<std::mutex> lock(m_listenerMutex);
    m_listeners.erase(id);
}

} // namespace localcloud
