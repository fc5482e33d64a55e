// What the local cloud counts about files: votes for and against a file (one vote per account and
// file; a second vote replaces the first), how often a file was browsed, commented, collected and
// downloaded (set by tests through a control route; a save into a disk counts as a download), and an
// account's files counted by suffix. Used by interfaces/IContentVote.cpp and IContentOpen.cpp (top
// lists, saves); the counters live in tables of the schema part "content_stats".
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace localcloud {

class CDatabase;
class CDisk;
struct CSchemaPart;

enum class EVote : int
{
    For = 1,
    Against = 2,
};

struct CContentCounters
{
    int64_t browse = 0;
    int64_t comment = 0;
    int64_t collect = 0;
    int64_t download = 0;
    int64_t votesFor = 0;     // counted from the votes, never set
    int64_t votesAgainst = 0; // counted from the votes, never set
};

class CContentStats
{
public:
    CContentStats(CDatabase& db, CDisk& disk) : m_db(db), m_disk(disk) {}

    static const CSchemaPart& Schema();

    // The voter's vote on a file (by its CONTENT_NO); 0 or SQLite's code.
    int Vote(int64_t contentNo, int64_t voterId, EVote vote);
    CContentCounters Counters(int64_t contentNo);
    // Browse, comment, collect and download counts as given (the votes stay); 0 or SQLite's code.
    int SetCounters(int64_t contentNo, const CContentCounters& counters);
    // One more download; 0 or SQLite's code.
    int AddDownload(int64_t contentNo);

    // The account's live files by lower-case suffix (files without one are not counted), those below
    // the live folder catalogId (the whole disk for the root). 0 or kResultCatalogMissing.
    int SuffixCounts(int64_t accountId, const std::string& catalogId, std::map<std::string, int64_t>& out);

private:
    CDatabase& m_db;
    CDisk& m_disk;
};

} // namespace localcloud
