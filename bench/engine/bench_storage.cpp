// The local table's own cost beside raw SQLite on the same schema and settings: 100,000 inserts in one
// transaction (CLocalT::InsertLocalTable against one prepared statement stepped by hand), then lookups
// by the local row's cloud id (CLocalT::SelectByFileId against the same SELECT by hand). The raw table
// has the indexes a program with the same lookups would make (cloud id, content digest). Both run in
// each iteration, one after the other, timed by the thread's processor time; the ratios (table / raw)
// are printed and kept as counters.
//
// Goal: inserts within 1.5x of raw SQLite; a lookup that does not grow with the table.
#include "BenchDb.h"

#include "Public/inc/Database/Transaction.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kLookups = 2000;
constexpr int kFilesPerFolder = 1000;
// A step prime to the table size, so that successive lookups land far apart in the table.
constexpr int kStride = 7919;

// The calling thread's processor time: on a machine shared with builds the wall clock measures the
// load more than the work, and both sides run on this one thread.
struct Clock
{
    using time_point = double; // milliseconds
    static time_point now()
    {
        timespec ts = {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
    }
};

double Ms(Clock::time_point since)
{
    return Clock::now() - since;
}

tagLocalRow Row(int i)
{
    tagLocalRow row;
    row.FILE_ID = "F" + std::to_string(1000000000 + i);
    row.LOCAL_PARENTID = "D" + std::to_string(i / kFilesPerFolder);
    row.LOCAL_NAME = "file" + std::to_string(i) + ".txt";
    row.LOCAL_TYPE = "F";
    row.LOCAL_SIZE = 4096 + i;
    row.LOCAL_RELPATH = "/R0000000001/folder" + std::to_string(i / kFilesPerFolder) + "/";
    row.LOCAL_TIME = "20260101120000";
    row.LOCAL_ETAG = "e" + std::to_string(i);
    row.LOCAL_FILEVERSION = "1";
    row.CATALOG_NUM = 2;
    row.MD5 = "d41d8cd98f00b204e9800998ecf8427e";
    row.SYNCSTATE = 2;
    return row;
}

std::vector<tagLocalRow> Rows()
{
    std::vector<tagLocalRow> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i)
        rows.push_back(Row(i));
    return rows;
}

int LookupAt(int step)
{
    return static_cast<int>((static_cast<int64_t>(step) * kStride) % kRows);
}

struct STimes
{
    double insertMs = 0;
    double lookupUs = 0;
};

// The engine's table, opened as the user database is.
bool RunTable(const std::vector<tagLocalRow>& rows, STimes& times)
{
    CScratchDir dir;
    CBenchUserDb db;
    if (!db.Open(dir.File("user.db"), "NORMAL"))
        return false;
    Clock::time_point start = Clock::now();
    {
        CTransaction tx(db);
        for (const tagLocalRow& row : rows)
            if (!db.InsertLocalTable(row))
                return false;
        if (!tx.Commit())
            return false;
    }
    times.insertMs = Ms(start);
    start = Clock::now();
    for (int i = 0; i < kLookups; ++i) {
        tagLocalRow row;
        row.FILE_ID = rows[LookupAt(i)].FILE_ID;
        if (!db.SelectByFileId(row) || row.LOCAL_NAME != rows[LookupAt(i)].LOCAL_NAME)
            return false;
    }
    times.lookupUs = Ms(start) * 1000.0 / kLookups;
    return true;
}

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The same work written straight against SQLite: the table's schema and settings, one prepared
// statement per job, texts bound in place.
bool RunRaw(const std::vector<tagLocalRow>& rows, STimes& times)
{
    CScratchDir dir;
    sqlite3* db = nullptr;
    if (sqlite3_open(dir.File("raw.db").c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool ok = Exec(db, "PRAGMA cache_size = 8000; PRAGMA synchronous = NORMAL; PRAGMA temp_store = MEMORY; "
                       "PRAGMA journal_mode = WAL;") &&
              Exec(db, "CREATE TABLE T_SYNC_LOCAL( ID INTEGER PRIMARY KEY AUTOINCREMENT, FILE_ID TEXT DEFAULT "
                       "'', LOCAL_PARENTID TEXT DEFAULT '', LOCAL_NAME TEXT DEFAULT '', LOCAL_TYPE TEXT "
                       "DEFAULT '', LOCAL_SIZE INTEGER, LOCAL_RELPATH TEXT DEFAULT '', LOCAL_TIME TEXT DEFAULT "
                       "'', LOCAL_ETAG TEXT DEFAULT '', LOCAL_FILEVERSION TEXT DEFAULT '', LOCAL_MODIFIED TEXT "
                       "DEFAULT '', LOCAL_STATE TEXT DEFAULT '', CATALOG_NUM INTEGER, MD5 TEXT DEFAULT '', "
                       "SYNCSTATE INTEGER, DEL_FLAG INTEGER, SHARE_STATUS INTEGER, "
                       "UNIQUE(LOCAL_NAME, LOCAL_RELPATH));"
                       "CREATE INDEX IX_RAW_FILE_ID ON T_SYNC_LOCAL(FILE_ID);"
                       "CREATE INDEX IX_RAW_MD5 ON T_SYNC_LOCAL(MD5);");
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* select = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db,
                            "INSERT INTO T_SYNC_LOCAL(FILE_ID,LOCAL_PARENTID,LOCAL_NAME,LOCAL_TYPE,LOCAL_SIZE,"
                            "LOCAL_RELPATH,LOCAL_TIME,LOCAL_ETAG,LOCAL_FILEVERSION, LOCAL_MODIFIED, LOCAL_STATE, "
                            "DEL_FLAG, CATALOG_NUM, MD5, SYNCSTATE) "
                            "VALUES( ?, ? ,? ,? ,? ,? ,? ,?, ?, ?, ?, 1, ?, ?, ?)",
                            -1, &insert, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db,
                            "SELECT ID, FILE_ID, LOCAL_PARENTID, LOCAL_NAME, LOCAL_TYPE, LOCAL_SIZE, "
                            "LOCAL_RELPATH, LOCAL_TIME, LOCAL_ETAG, LOCAL_FILEVERSION, LOCAL_MODIFIED, "
                            "LOCAL_STATE, CATALOG_NUM, MD5, SYNCSTATE, DEL_FLAG, SHARE_STATUS FROM "
                            "T_SYNC_LOCAL WHERE FILE_ID = ?",
                            -1, &select, nullptr) == SQLITE_OK;
    const auto text = [](sqlite3_stmt* st, int index, const std::string& value) {
        return sqlite3_bind_text(st, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC) ==
               SQLITE_OK;
    };
    Clock::time_point start = Clock::now();
    ok = ok && Exec(db, "BEGIN IMMEDIATE");
    for (size_t i = 0; ok && i < rows.size(); ++i) {
        const tagLocalRow& row = rows[i];
        ok = text(insert, 1, row.FILE_ID) && text(insert, 2, row.LOCAL_PARENTID) &&
             text(insert, 3, row.LOCAL_NAME) && text(insert, 4, row.LOCAL_TYPE) &&
             sqlite3_bind_int64(insert, 5, row.LOCAL_SIZE) == SQLITE_OK && text(insert, 6, row.LOCAL_RELPATH) &&
             text(insert, 7, row.LOCAL_TIME) && text(insert, 8, row.LOCAL_ETAG) &&
             text(insert, 9, row.LOCAL_FILEVERSION) && text(insert, 10, row.LOCAL_MODIFIED) &&
             text(insert, 11, row.LOCAL_STATE) && sqlite3_bind_int(insert, 12, row.CATALOG_NUM) == SQLITE_OK &&
             text(insert, 13, row.MD5) && sqlite3_bind_int(insert, 14, row.SYNCSTATE) == SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
    }
    ok = ok && Exec(db, "COMMIT");
    times.insertMs = Ms(start);
    start = Clock::now();
    for (int i = 0; ok && i < kLookups; ++i) {
        const tagLocalRow& wanted = rows[LookupAt(i)];
        ok = text(select, 1, wanted.FILE_ID) && sqlite3_step(select) == SQLITE_ROW;
        tagLocalRow row;
        if (ok) {
            row.ID = sqlite3_column_int(select, 0);
            const auto column = [&](int index) {
                const unsigned char* value = sqlite3_column_text(select, index);
                return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
            };
            row.FILE_ID = column(1);
            row.LOCAL_PARENTID = column(2);
            row.LOCAL_NAME = column(3);
            row.LOCAL_TYPE = column(4);
            row.LOCAL_SIZE = sqlite3_column_int64(select, 5);
            row.LOCAL_RELPATH = column(6);
            row.LOCAL_TIME = column(7);
            row.LOCAL_ETAG = column(8);
            row.LOCAL_FILEVERSION = column(9);
            row.LOCAL_MODIFIED = column(10);
            row.LOCAL_STATE = column(11);
            row.CATALOG_NUM = sqlite3_column_int(select, 12);
            row.MD5 = column(13);
            row.SYNCSTATE = sqlite3_column_int(select, 14);
            ok = row.LOCAL_NAME == wanted.LOCAL_NAME;
        }
        sqlite3_reset(select);
    }
    times.lookupUs = Ms(start) * 1000.0 / kLookups;
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_close(db);
    return ok;
}

void BM_LocalTableVersusRawSqlite(benchmark::State& state)
{
    const std::vector<tagLocalRow> rows = Rows();
    STimes table;
    STimes raw;
    double insertRatio = 0;
    double lookupRatio = 0;
    for (auto _ : state) {
        if (!RunRaw(rows, raw) || !RunTable(rows, table)) {
            state.SkipWithError("a run failed");
            return;
        }
        insertRatio = table.insertMs / raw.insertMs;
        lookupRatio = table.lookupUs / raw.lookupUs;
        std::printf("%d inserts (processor time): table %.0f ms, raw %.0f ms, ratio %.2f; lookup by id: table %.1f us, raw "
                    "%.1f us, ratio %.2f\n",
                    kRows, table.insertMs, raw.insertMs, insertRatio, table.lookupUs, raw.lookupUs,
                    lookupRatio);
    }
    state.counters["insert_ratio"] = insertRatio;
    state.counters["lookup_ratio"] = lookupRatio;
    state.counters["table_insert_ms"] = table.insertMs;
    state.counters["raw_insert_ms"] = raw.insertMs;
    state.counters["table_lookup_us"] = table.lookupUs;
    state.counters["raw_lookup_us"] = raw.lookupUs;
}
BENCHMARK(BM_LocalTableVersusRawSqlite)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
