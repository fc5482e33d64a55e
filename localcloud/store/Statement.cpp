// Prepared statements of the local cloud's store.
#include "localcloud/store/Statement.h"

#include <sqlite3.h>

#include <utility>

namespace localcloud {

// Owns one SQLite statement handle and passes binds, steps and column reads on to it. A null
// handle is tolerated throughout: binds do nothing, Step records SQLITE_MISUSE and returns false,
// and column reads give 0 or an empty string. Callers can therefore prepare, bind and step in one
// go and judge the outcome by Step, Run or Error.
CStatement::~CStatement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

CStatement::CStatement(CStatement&& other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_result(other.m_result)
{
}

CStatement& CStatement::operator=(CStatement&& other) noexcept
{
    // Without this test a self-move would finalize the handle and then keep using it.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_result = other.m_result;
    }
    return *this;
}

CStatement& CStatement::Bind(int index, int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

CStatement& CStatement::Bind(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may die before Step.
    if (m_stmt)
        sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

CStatement& CStatement::BindNull(int index)
{
    if (m_stmt)
        sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool CStatement::Step()
{
    if (!m_stmt) {
        m_result = SQLITE_MISUSE;
        return false;
    }
    m_result = sqlite3_step(m_stmt);
    return m_result == SQLITE_ROW;
}

int CStatement::Error() const
{
    return (m_result == SQLITE_ROW || m_result == SQLITE_DONE) ? 0 : m_result;
}

int CStatement::Run()
{
    Step();
    return (m_result == SQLITE_DONE || m_result == SQLITE_ROW) ? 0 : m_result;
}

void CStatement::Reset()
{
    if (m_stmt) {
        // sqlite3_reset keeps the bound values, hence the separate clearing.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int64_t CStatement::Int(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

std::string CStatement::Text(int column) const
{
    if (!m_stmt)
        return {};
    // The text is fetched before its byte count, because fetching may convert the value and change
    // its length.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(m_stmt, column)))
                : std::string();
}

bool CStatement::IsNull(int column) const
{
    return !m_stmt || sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

} // namespace localcloud
