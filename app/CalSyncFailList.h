// CCalSyncFailList: the calendar sync's tally of failed tasks per item, by entry id (store side) or by
// UID (cloud side). An item that failed kMaxFailures times is left out of later runs' comparison and
// merge. Keys are compared as exact byte strings; the first matching entry is used.
#pragma once

#include <string>
#include <vector>

class CCalSyncFailList
{
public:
    static constexpr int kMaxFailures = 3;

    void CountByEntryId(const std::string& entryId) { Count(entryId, true); }
    void CountByUid(const std::string& uid) { Count(uid, false); }
    void ClearByEntryId(const std::string& entryId) { Clear(entryId, true); }
    void ClearByUid(const std::string& uid) { Clear(uid, false); }
    bool FilteredEntryId(const std::string& entryId) const { return Filtered(entryId, true); }
    bool FilteredUid(const std::string& uid) const { return Filtered(uid, false); }
    size_t Size() const { return m_entries.size(); }

private:
    struct tagEntry
    {
        std::string entryId;
        std::string uid;
        int failures = 0;
    };

    tagEntry* Find(const std::string& key, bool byEntryId)
    {
        for (tagEntry& entry : m_entries) {
            if ((byEntryId ? entry.entryId : entry.uid) == key)
                return &entry;
        }
        return nullptr;
    }
    const tagEntry* Find(const std::string& key, bool byEntryId) const
    {
        return const_cast<CCalSyncFailList*>(this)->Find(key, byEntryId);
    }
    void Count(const std::string& key, bool byEntryId)
    {
        if (tagEntry* entry = Find(key, byEntryId))
            ++entry->failures;
        else
            m_entries.push_back(byEntryId ? tagEntry{key, "", 1} : tagEntry{"", key, 1});
    }
    void Clear(const std::string& key, bool byEntryId)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if ((byEntryId ? it->entryId : it->uid) == key) {
                m_entries.erase(it);
                return;
            }
        }
    }
    bool Filtered(const std::string& key, bool byEntryId) const
    {
        const tagEntry* entry = Find(key, byEntryId);
        return entry && entry->failures >= kMaxFailures;
    }

    std::vector<tagEntry> m_entries;
};
