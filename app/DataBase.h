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
    // Inserts a copy before the row at the index, or appends one for -1; any other index (0 on an
    // empty list too) changes nothing.
    void InsertAt(int index, const T& row)
    {
        if (index == -1)
            m_vecRows.push_back(row);
        else if (index >= 0 && index < GetCount())
            m_vecRows.insert(m_vecRows.begin() + index, row);
    }
    // Removes the row at the index, or the last one for -1; any other index changes nothing.
    void RemoveAt(int index)
    {
        if (index == -1 && !m_vecRows.empty())
            m_vecRows.pop_back();
        else if (index >= 0 && index < GetCount())
            m_vecRows.erase(m_vecRows.begin() + index);
    }
    void RemoveAll() { m_vecRows.clear(); }
    // The rows (a record class whose own Clear resets its fields uses RemoveAll).
    void Clear() { m_vecRows.clear(); }

protected:
    std::vector<T> m_vecRows;
};
