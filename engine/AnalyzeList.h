// CAnalyzeList: the analysis's working copy of one sync table, indexed so that every lookup the
// comparison makes costs O(log N) instead of a walk over the list.
//
// A row is "stored" while the table holds it (as loaded, then kept in step with the analysis's own
// writes) and "listed" while it is still unsettled; settling takes it out of the list only. Lookups
// come in both views, by id and by item path (folder path + name), and return the first row in table
// order. Because an item path is its folder path followed by a name without "/", the rows below a
// folder are exactly the item paths beginning with the folder path + "/": one ordered index serves
// both the item lookups and the subtree ranges.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

template <class Row> class CAnalyzeList
{
public:
    using KeyOf = std::string (*)(const Row&);
    static constexpr size_t npos = static_cast<size_t>(-1);

    CAnalyzeList(KeyOf idOf, KeyOf pathOf) : m_idOf(idOf), m_pathOf(pathOf) {}

    void Assign(std::vector<Row> rows)
    {
        Clear();
        m_rows.reserve(rows.size());
        m_byId.reserve(rows.size());
        for (Row& row : rows)
            Append(std::move(row), true);
    }
    void Clear()
    {
        m_rows.clear();
        m_byId.clear();
        m_byPath.clear();
    }

    size_t Size() const { return m_rows.size(); }
    const Row& At(size_t i) const { return m_rows[i].row; }
    bool IsListed(size_t i) const { return m_rows[i].listed; }

    // The first stored (or, with `listedOnly`, listed) row of that id or item path; npos when none.
    size_t FindById(const std::string& id, bool listedOnly) const { return First(m_byId, id, listedOnly); }
    size_t FindByPath(const std::string& path, bool listedOnly) const
    {
        return First(m_byPath, path, listedOnly);
    }

    void Unlist(size_t i)
    {
        if (i != npos)
            m_rows[i].listed = false;
    }
    // Hands a stored row back to the later passes.
    void Relist(size_t i)
    {
        if (i != npos)
            m_rows[i].listed = true;
    }
    // Unlists every row below the folder (its item path; a path ending in "/" is taken as it is).
    void UnlistUnder(const std::string& folder)
    {
        const std::string prefix = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
        for (auto it = m_byPath.lower_bound(prefix); it != m_byPath.end() && it->first.starts_with(prefix);
             ++it)
            m_rows[it->second].listed = false;
    }

    // A row the analysis wrote into the table: stored, listed as asked.
    size_t Append(Row row, bool listed)
    {
        const size_t i = m_rows.size();
        m_rows.push_back({std::move(row), listed});
        Index(i);
        return i;
    }
    // The row the analysis rewrote in the table; it keeps its place and listing.
    void Replace(size_t i, Row row)
    {
        Unindex(i);
        m_rows[i].row = std::move(row);
        Index(i);
    }
    // The row the analysis deleted from the table.
    void Erase(size_t i)
    {
        if (i == npos)
            return;
        Unindex(i);
        m_rows[i].listed = false;
    }

private:
    struct tagEntry
    {
        Row row;
        bool listed = true;
    };
    template <class Index> size_t First(const Index& index, const std::string& key, bool listedOnly) const
    {
        size_t best = npos;
        if (key.empty())
            return best;
        const auto [begin, end] = index.equal_range(key);
        for (auto it = begin; it != end; ++it) {
            if ((!listedOnly || m_rows[it->second].listed) && it->second < best)
                best = it->second;
        }
        return best;
    }
    void Index(size_t i)
    {
        const std::string id = m_idOf(m_rows[i].row);
        if (!id.empty())
            m_byId.emplace(id, i);
        m_byPath.emplace(m_pathOf(m_rows[i].row), i);
    }
    template <class Index> static void Drop(Index& index, const std::string& key, size_t i)
    {
        const auto [begin, end] = index.equal_range(key);
        for (auto it = begin; it != end; ++it) {
            if (it->second == i) {
                index.erase(it);
                return;
            }
        }
    }
    void Unindex(size_t i)
    {
        Drop(m_byId, m_idOf(m_rows[i].row), i);
        Drop(m_byPath, m_pathOf(m_rows[i].row), i);
    }

    KeyOf m_idOf;
    KeyOf m_pathOf;
    std::vector<tagEntry> m_rows;
    std::unordered_multimap<std::string, size_t> m_byId;
    std::multimap<std::string, size_t> m_byPath; // ordered: a subtree is a range
};
