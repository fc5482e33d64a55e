// Offline tasks of the local cloud's store (see OfflineTasks.h).
#include "localcloud/store/OfflineTasks.h"

#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include <algorithm>
#include <cctype>

namespace localcloud {

namespace {

// Keeps accounts' offline tasks as rows of one table and holds no state of its own: the methods
// reach the database and the clock through the CCloud they are given. Open has to apply the schema
// before the others can run. Add derives a content id, an address hash and a name and inserts
// them; List reads the rows back, and SetState finds them again by that id or hash.
const CSchemaPart& OfflineSchema()
{
    static const CSchemaPart part{"offline-tasks", {R"SQL(
CREATE TABLE T_OFFLINE_TASK (
    TASK_NO INTEGER PRIMARY KEY,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    CONTENT_ID TEXT NOT NULL,
    URL TEXT NOT NULL,
    URL_HASH TEXT NOT NULL,
    PRIORITY TEXT NOT NULL DEFAULT '0',
    NAME TEXT NOT NULL,
    STATE INTEGER NOT NULL DEFAULT 1,
    START_TIME TEXT NOT NULL DEFAULT '',
    CREATE_TIME TEXT NOT NULL,
    END_TIME TEXT NOT NULL DEFAULT '',
    RECEIVED INTEGER NOT NULL DEFAULT 0,
    TOTAL INTEGER NOT NULL DEFAULT 0);
)SQL"}};
    return part;
}

// The last path segment of an address, without its query: the name the fetched file would get.
std::string NameOf(const std::string& url)
{
    const size_t end = std::min(url.find_first_of("?#"), url.size());
    const size_t slash = url.rfind('/', end == 0 ? 0 : end - 1);
    const size_t begin = slash == std::string::npos || slash >= end ? 0 : slash + 1;
    return begin < end ? url.substr(begin, end - begin) : std::string("index.html");
}

} // namespace

int COfflineTasks::Open(CCloud& cloud)
{
    return cloud.Db().ApplySchema(OfflineSchema());
}

int COfflineTasks::Add(CCloud& cloud, int64_t accountId, const std::string& url, COfflineRow& out)
{
    CDatabase& db = cloud.Db();
    CTransaction tx(db);
    const int64_t now = cloud.Clock().Now();
    // The defaults of COfflineRow (priority "0", state 1, empty times, zero sizes) equal the
    // column defaults, so out matches the stored row without reading it back. Change both
    // together.
    out = COfflineRow();
    out.contentId = CIds::NextContentId(db, now);
    out.url = url;
    out.urlHash = CBlobStore::Md5OfData(url);
    // SetState compares hashes as exact text, so the case must be fixed before storing.
    for (char& c : out.urlHash)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.name = NameOf(url);
    out.createTime = CClock::Stamp(now);
    CStatement st = db.Prepare("INSERT INTO T_OFFLINE_TASK (ACCOUNT_ID, CONTENT_ID, URL, URL_HASH, NAME, "
                               "CREATE_TIME) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    st.BindAll(accountId, out.contentId, url, out.urlHash, out.name);
    st.Bind(6, out.createTime);
    // From here on a failure returns without Commit, yet out is already filled; callers must go by
    // the return code.
    if (out.contentId.empty())
        return kResultInternal;
    const int rc = st.Run();
    return rc != 0 ? rc : tx.Commit();
}

std::vector<COfflineRow> COfflineTasks::List(CCloud& cloud, int64_t accountId, int status, int first,
                                             int last)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st =
        db.Prepare("SELECT CONTENT_ID, URL, URL_HASH, PRIORITY, NAME, STATE, START_TIME, CREATE_TIME, "
                   "END_TIME, RECEIVED, TOTAL FROM T_OFFLINE_TASK WHERE ACCOUNT_ID = ?1 AND "
                   "(?2 = 0 OR STATE = ?2) ORDER BY TASK_NO");
    st.Bind(1, accountId).Bind(2, status);
    std::vector<COfflineRow> rows;
    // number counts the rows that passed the status filter, not task numbers: with first 3 and
    // last 4, the third and fourth matching rows are returned. A bound of 0 leaves that side open.
    for (int number = 1; st.Step(); ++number) {
        if ((first > 0 && number < first) || (last > 0 && number > last))
            continue;
        COfflineRow row;
        row.contentId = st.Text(0);
        row.url = st.Text(1);
        row.urlHash = st.Text(2);
        row.priority = st.Text(3);
        row.name = st.Text(4);
        row.state = static_cast<int>(st.Int(5));
        row.startTime = st.Text(6);
        row.createTime = st.Text(7);
        row.endTime = st.Text(8);
        row.received = st.Int(9);
        row.total = st.Int(10);
        rows.push_back(std::move(row));
    }
    return rows;
}

int COfflineTasks::SetState(CCloud& cloud, int64_t accountId, const std::string& contentId,
                            const std::string& urlHash, int state)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    // The hash counts only when the content id is empty. Hashes are not unique, so an address
    // added twice has both its tasks changed and the result is 2; no match gives 0.
    CStatement st = db.Prepare("UPDATE T_OFFLINE_TASK SET STATE = ?4 WHERE ACCOUNT_ID = ?1 AND "
                               "(CONTENT_ID = ?2 OR (?2 = '' AND URL_HASH = ?3))");
    st.BindAll(accountId, contentId, urlHash, state);
    return st.Run() != 0 ? -1 : db.Changes();
}

} // namespace localcloud
