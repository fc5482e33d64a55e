// CDataBase: the base of the program's display records. A record class derives from CDataBase of
// itself, so one object is a row (its own fields) and, through this base, a list of rows (copies).
#pragma once

#include <cstddef>
#include <vector>

template <typename T> class CDataBase
{
public:
    virtual ~CDataBase() = default;

    virtual int GetCount() const { return static_cast<int>(m_vecRows.size()); }
    void Add(const T& row) { m_vecRows.push_back(row); }
    // The row at the index; null below 0 or past the last row.
    T* GetAt(int index)
    {
        if (index < 0 || index >= GetCount())
            return nullptr;
        return &m_vecRows[static_cast<size_t>(index)];
    }
    void Clear() { m_vecRows.clear(); }

protected:
    std::vector<T> m_vecRows;
};
