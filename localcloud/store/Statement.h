// A prepared SQLite statement with bound parameters (1-based) and typed column access (0-based).
#pragma once

#include <cstdint>
#include <string>

struct sqlite3_stmt;

namespace localcloud {

class CStatement
{
public:
    CStatement() = default;
    explicit CStatement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~CStatement();
    CStatement(CStatement&& other) noexcept;
    CStatement& operator=(CStatement&& other) noexcept;
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool IsValid() const { return m_stmt != nullptr; }

    CStatement& Bind(int index, int64_t value);
    CStatement& Bind(int index, int value) { return Bind(index, static_cast<int64_t>(value)); }
    CStatement& Bind(int index, const std::string& value);
    CStatement& Bind(int index, const char* value) { return Bind(index, std::string(value)); }
    CStatement& BindNull(int index);
    // Binds values to ?1, ?2, ... in order.
    template <typename... Values> CStatement& BindAll(const Values&... values)
    {
        int index = 0;
        (Bind(++index, values), ...);
        return *this;
    }

    // True while a row is available; false at the end or on an error (see Result()).
    bool Step();
    // SQLITE_DONE / SQLITE_ROW after a good step, otherwise SQLite's error code.
    int Result() const { return m_result; }
    // 0 after good steps (rows or the end), otherwise SQLite's error code.
    int Error() const;
    // Runs a statement that returns no rows; 0 or SQLite's code.
    int Run();
    void Reset();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_result = 0;
};

} // namespace localcloud
