// The stored versions of the disk's files beyond adding one (CDisk::PutContent): restoring an older
// version and removing versions that are no longer wanted. Used by the file interface's version
// management (interfaces/IContent.cpp).
//
// A restore never rewrites history: the older content becomes the file's next version, so nothing
// stored is lost and version numbers only grow. The current version cannot be removed, so a file
// always keeps its content. Each request is checked whole before anything changes.
#pragma once

#include "localcloud/store/Journal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;
class CDisk;

// One version of one file, as a request names it.
struct CVersionRef
{
    std::string contentId;
    int version = 0;
};

class CDiskVersions
{
public:
    CDiskVersions(CDatabase& db, CClock& clock, CJournal& journal, CDisk& disk)
        : m_db(db), m_clock(clock), m_journal(journal), m_disk(disk)
    {
    }

    // Each named version's content becomes its file's next version (nothing happens for a version that
    // is already current); the file gets a new entity tag. 0, kResultContentMissing (no such live file
    // or version), kResultQuotaExceeded.
    int Restore(const CChangeOrigin& origin, const std::vector<CVersionRef>& versions);
    // Removes the named versions. 0, kResultContentMissing, kResultDeleteFailed (a current version).
    int Remove(int64_t accountId, const std::vector<CVersionRef>& versions);

private:
    // Size and digest of a stored version; false when there is none.
    bool Find(int64_t contentNo, int version, int64_t& size, std::string& digest);

    CDatabase& m_db;
    CClock& m_clock;
    CJournal& m_journal;
    CDisk& m_disk;
};

} // namespace localcloud
