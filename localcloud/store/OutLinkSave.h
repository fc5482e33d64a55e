// Saving items of a share link into the visitor's own disk: files become new files of the receiving
// folder (their blobs shared, nothing copied on disk), folders are recreated with their whole live
// subtree. A name the receiving folder already holds gets "(n)" before its suffix, so nothing of the
// visitor's is overwritten or turned into a version of an unrelated file.
//
// All or nothing: the whole save runs in one transaction, after a quota check for its total size.
#pragma once

#include "localcloud/store/Journal.h"
#include "localcloud/store/OutLinkStore.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace localcloud {

class CDatabase;
class CDisk;

class COutLinkSave
{
public:
    COutLinkSave(CDatabase& db, CDisk& disk) : m_db(db), m_disk(disk) {}

    // Copies items of owner's disk (the caller checked that each lies inside the link) into the live
    // folder targetId of origin's account; files and bytes count what was saved. 0,
    // kResultCatalogMissing (no such receiving folder), kResultContentMissing (an item is gone),
    // kResultQuotaExceeded, or the store's code.
    int Save(const CChangeOrigin& origin, const std::string& targetId, int64_t ownerId,
             const std::vector<COutLinkItem>& items, int64_t& files, int64_t& bytes);

    // name, or name with "(n)" before its suffix, whichever is first not in taken.
    static std::string FreeName(const std::string& name, const std::set<std::string>& taken);

private:
    int CopyFolder(const CChangeOrigin& origin, int64_t ownerId, const std::string& sourceId,
                   const std::string& targetId, const std::string& name);

    CDatabase& m_db;
    CDisk& m_disk;
};

} // namespace localcloud
