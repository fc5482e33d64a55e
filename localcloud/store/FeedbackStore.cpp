// The feedback server's store (see FeedbackStore.h).
#include "localcloud/store/FeedbackStore.h"

#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"
#include "platform/core/Folders.h"

namespace localcloud {

namespace {

// The form fields a feedback keeps, in the order of its columns.
constexpr const char* kFields[] = {"product", "clientType", "clientVersion", "device",
                                   "os",      "browser",    "title",         "content",
                                   "fileId",  "tokenType",  "contentType"};

// Built once, on the first call, and handed out by reference afterwards. T_FEEDBACK.FILE_ID has no
// foreign key, so a feedback may carry an empty file id or one that matches no announced file.
// Both tables refer to T_ACCOUNT, whose rows take their files and feedbacks with them when
// deleted, as far as SQLite enforces foreign keys.
const CSchemaPart& FeedbackSchema()
{
    static const CSchemaPart part{"feedback", {R"SQL(
CREATE TABLE T_FEEDBACK_FILE (
    FILE_ID TEXT PRIMARY KEY,
    TASK_ID TEXT NOT NULL UNIQUE,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    NAME TEXT NOT NULL,
    SIZE INTEGER NOT NULL,
    RECEIVED INTEGER NOT NULL DEFAULT 0);

CREATE TABLE T_FEEDBACK (
    FEEDBACK_NO INTEGER PRIMARY KEY,
    ACCOUNT_ID INTEGER NOT NULL REFERENCES T_ACCOUNT(ACCOUNT_ID) ON DELETE CASCADE,
    PRODUCT TEXT, CLIENT_TYPE TEXT, CLIENT_VERSION TEXT, DEVICE TEXT, OS TEXT, BROWSER TEXT, TITLE TEXT,
    CONTENT TEXT, FILE_ID TEXT, TOKEN_TYPE TEXT, CONTENT_TYPE TEXT,
    CREATE_TIME TEXT NOT NULL);
)SQL"}};
    return part;
}

// Fills the struct by position: the columns of kFileColumns and the members of CFeedbackFileRow
// must keep the same order, so a change to one needs the other changed too.
CFeedbackFileRow FileRow(const CStatement& st)
{
    return {st.Text(0), st.Text(1), st.Int(2), st.Text(3), st.Int(4), st.Int(5)};
}

// Ends without a condition so that Files can run it as it is and FindFile can append its WHERE
// clause, which therefore starts with a space.
constexpr const char* kFileColumns =
    "SELECT FILE_ID, TASK_ID, ACCOUNT_ID, NAME, SIZE, RECEIVED FROM T_FEEDBACK_FILE";

} // namespace

// The folder is made before the tables, so a failure there returns -1 with the schema untouched;
// otherwise the result is that of ApplySchema.
int CFeedbackStore::Open(CCloud& cloud)
{
    if (!plat::Folders::MakePrivateDir(FolderOf(cloud)))
        return -1;
    return cloud.Db().ApplySchema(FeedbackSchema());
}

std::string CFeedbackStore::FolderOf(CCloud& cloud)
{
    return cloud.DataDir() + "/feedback";
}

// The caller sets accountId, name and size; both ids are overwritten here, even if the insert then
// fails. RECEIVED is left to its default of 0 until SetReceived. An id that already exists breaks
// a key constraint and comes back as an error code.
int CFeedbackStore::AddFile(CCloud& cloud, CFeedbackFileRow& row)
{
    CDatabase& db = cloud.Db();
    // The lock is declared before the statement, so the statement is destroyed first and is
    // finished while the lock is still held. The other methods here keep the same order.
    auto lock = db.Lock();
    // Eight random bytes give 16 digits, 17 characters with the "F"; the twelve bytes of the task
    // id give the 24 characters the client expects.
    row.fileId = "F" + CIds::RandomHex(8);
    row.taskId = CIds::RandomHex(12);
    CStatement st = db.Prepare("INSERT INTO T_FEEDBACK_FILE (FILE_ID, TASK_ID, ACCOUNT_ID, NAME, SIZE) "
                               "VALUES (?1, ?2, ?3, ?4, ?5)");
    st.BindAll(row.fileId, row.taskId, row.accountId, row.name, row.size);
    return st.Run();
}

// Looks up by file id alone, whatever the account; the row's accountId tells whose file it is. A
// failed query also gives an empty result.
std::optional<CFeedbackFileRow> CFeedbackStore::FindFile(CCloud& cloud, const std::string& fileId)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st = db.Prepare(std::string(kFileColumns) + " WHERE FILE_ID = ?1");
    st.Bind(1, fileId);
    if (!st.Step())
        return std::nullopt;
    return FileRow(st);
}

// Stores received as the new total rather than adding to it, so the caller passes the full count.
// An unknown file id simply matches no row.
int CFeedbackStore::SetReceived(CCloud& cloud, const std::string& fileId, int64_t received)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st = db.Prepare("UPDATE T_FEEDBACK_FILE SET RECEIVED = ?2 WHERE FILE_ID = ?1");
    st.Bind(1, fileId).Bind(2, received);
    return st.Run();
}

// Only the names in kFields are stored; other entries of the map are ignored. A field the form
// left out is stored as empty text, not as NULL.
int CFeedbackStore::AddFeedback(CCloud& cloud, int64_t accountId,
                                const std::map<std::string, std::string>& fields)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st =
        db.Prepare("INSERT INTO T_FEEDBACK (ACCOUNT_ID, PRODUCT, CLIENT_TYPE, CLIENT_VERSION, DEVICE, "
                   "OS, BROWSER, TITLE, CONTENT, FILE_ID, TOKEN_TYPE, CONTENT_TYPE, CREATE_TIME) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    st.Bind(1, accountId);
    // Parameter 1 is the account, the eleven names of kFields take 2 to 12, and the time ends up
    // at 13. A field added to kFields must therefore also enter the column list and the
    // placeholders at the same place.
    int index = 2;
    for (const char* name : kFields) {
        const auto it = fields.find(name);
        st.Bind(index++, it == fields.end() ? std::string() : it->second);
    }
    st.Bind(index, CClock::Stamp(cloud.Clock().Now()));
    return st.Run();
}

// The select lists the columns in the order of kFields after the account name, so column 1 is the
// product and column 11 the content type. FEEDBACK_NO is assigned by SQLite in rising order, which
// makes sorting by it oldest first.
std::vector<std::map<std::string, std::string>> CFeedbackStore::Feedbacks(CCloud& cloud)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st =
        db.Prepare("SELECT A.ACCOUNT, F.PRODUCT, F.CLIENT_TYPE, F.CLIENT_VERSION, F.DEVICE, F.OS, "
                   "F.BROWSER, F.TITLE, F.CONTENT, F.FILE_ID, F.TOKEN_TYPE, F.CONTENT_TYPE FROM "
                   "T_FEEDBACK F JOIN T_ACCOUNT A ON A.ACCOUNT_ID = F.ACCOUNT_ID ORDER BY F.FEEDBACK_NO");
    std::vector<std::map<std::string, std::string>> out;
    while (st.Step()) {
        std::map<std::string, std::string> fields{{"account", st.Text(0)}};
        int column = 1;
        for (const char* name : kFields)
            fields[name] = st.Text(column++);
        out.push_back(std::move(fields));
    }
    return out;
}

// The query has no ORDER BY, so callers must not rely on the order of the rows.
std::vector<CFeedbackFileRow> CFeedbackStore::Files(CCloud& cloud)
{
    CDatabase& db = cloud.Db();
    auto lock = db.Lock();
    CStatement st = db.Prepare(kFileColumns);
    std::vector<CFeedbackFileRow> out;
    while (st.Step())
        out.push_back(FileRow(st));
    return out;
}

} // namespace localcloud
