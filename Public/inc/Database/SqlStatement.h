// CSqlStatement: one run of one constant statement text on a table's connection, the pattern every
// table operation follows: prepare (or take the connection's prepared statement of that text, see
// StatementCache.h), bind by position from 1, step, read columns, hand it back.
//
// The object holds the connection's lock from prepare to its end, so a statement never runs inside
// another thread's transaction. Bound texts are copied: a lookup fills the very record whose fields it
// matches on, and SQLite reads a bound text again at every row it compares, so a text bound in place
// would be read after the record replaced it. Values always travel as bound parameters; no statement
// text is ever built from a value.
#pragma once

#include "platform/misc/StatementCache.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CSqliteTool;
struct sqlite3_stmt;

class CSqlStatement
{
public:
    CSqlStatement(CSqliteTool& db, std::string_view sql);
    ~CSqlStatement();
    CSqlStatement(const CSqlStatement&) = delete;
    CSqlStatement& operator=(const CSqlStatement&) = delete;

    // False when the prepare failed (closed object, bad text); every later step then fails too.
    bool IsPrepared() const { return m_lease.pStmt != nullptr; }

    // Each returns false and marks the statement failed when the bind does not take.
    bool BindText(int index, const std::string& value);
    bool BindInt(int index, int value);
    bool BindInt64(int index, int64_t value);
    bool BindDouble(int index, double value);
    // Binds values to ?1, ?2, ... in order, each as its type says (text, int, int64_t, double).
    template <typename... Values> bool BindAll(const Values&... values)
    {
        int index = 0;
        return (BindValue(++index, values) && ...);
    }
    // Binds ?1 and ?2 to the range of the texts that begin with prefix (PathPrefix.h).
    bool BindPrefixRange(const std::string& prefix);

    enum class EStep
    {
        Row,
        Done,
        Error,
    };
    // Error without stepping when the prepare or a bind failed.
    EStep Step();

    // A change (insert, update, delete): one step, true exactly when it completed. A change that
    // matches no row succeeds.
    bool Change() { return Step() == EStep::Done; }

    // A lookup into one record: every row is read by `read`, so the last one wins; true when at least
    // one row came.
    template <typename Read> bool Lookup(Read&& read)
    {
        bool found = false;
        while (Step() == EStep::Row) {
            read(*this);
            found = true;
        }
        return found;
    }

    // A list: `read` runs for every row; true when the walk ran to its end.
    template <typename Read> bool List(Read&& read)
    {
        EStep step;
        while ((step = Step()) == EStep::Row)
            read(*this);
        return step == EStep::Done;
    }

    // A list into rows: `read(statement, row)` fills a new row for every row of the result.
    template <typename Row, typename Read> bool ListRows(std::vector<Row>& rows, Read&& read)
    {
        return List([&](const CSqlStatement& st) {
            Row row;
            read(st, row);
            rows.push_back(std::move(row));
        });
    }

    // Makes the statement ready to run again with new bindings (one prepare for a batch of rows).
    // False when the last run failed; the statement then stays failed.
    bool Reset();

    std::string Text(int column) const;
    int Int(int column) const;
    int64_t Int64(int column) const;
    // An integer or numeric text converts; any other text gives 0.
    double Double(int column) const;

private:
    bool BindValue(int index, const std::string& value) { return BindText(index, value); }
    bool BindValue(int index, int value) { return BindInt(index, value); }
    bool BindValue(int index, int64_t value) { return BindInt64(index, value); }
    bool BindValue(int index, double value) { return BindDouble(index, value); }
    bool Took(int rc);

    CSqliteTool& m_db;
    std::unique_lock<std::recursive_mutex> m_guard;
    CStatementCache::tagLease m_lease;
    bool m_bFailed = false;
    bool m_bDone = false;
};
