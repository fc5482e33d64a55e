// What accounts show to others: files and folders opened to the public (a file inside an open folder is
// public too), an owner's public listing, the public files of every account (the top lists), which
// file a visitor may reach (an own file or a public one of another account), and saving reachable
// files into a folder of the visitor's disk. Used by interfaces/IContentOpen.cpp, IContentVote.cpp and
// IContentThumbnails.cpp; open items live in tables of the schema part "content_open".
#pragma once

#include "localcloud/store/Disk.h"
#include "localcloud/store/Journal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CDatabase;
struct CSchemaPart;

// The audit result every opened file gets: this cloud audits nothing and objects to nothing.
inline constexpr const char* kAuditPassed = "0";

struct COpenFolder
{
    CCatalogRow row;
    std::string openType;
};

struct COpenFile
{
    CContentRow row;
    std::string openType;
    std::string auditResult;
};

// Which public items a listing shows. An empty type (or "0") and an empty suffix show folders too;
// otherwise only files of the content type (CContentMeta::ContentTypeOf) and suffix (any case).
struct COpenFilter
{
    std::string type;
    std::string suffix;
    bool descending = false; // by name
};

class CContentOpen
{
public:
    CContentOpen(CDatabase& db, CDisk& disk) : m_db(db), m_disk(disk) {}

    static const CSchemaPart& Schema();

    // Opens live files and folders of the account with openType (again: the new type), all or none.
    // opened: the files as opened. 0, kResultContentMissing, kResultCatalogMissing.
    int Open(int64_t accountId, const std::string& openType, const std::vector<std::string>& contentIds,
             const std::vector<std::string>& catalogIds, std::vector<COpenFile>& opened);
    // Withdraws them (an item that was not open stays so), all or none. 0, kResultContentMissing,
    // kResultCatalogMissing.
    int Close(int64_t accountId, const std::vector<std::string>& contentIds,
              const std::vector<std::string>& catalogIds);

    // The owner's live open folders then files that match, by name, numbered from 1: those numbered
    // first..last into folders and files, the count of all that match into total.
    void List(int64_t ownerId, const COpenFilter& filter, int64_t first, int64_t last,
              std::vector<COpenFolder>& folders, std::vector<COpenFile>& files, int64_t& total);
    // Every account's live files opened themselves (not through a folder), in the order they were made.
    std::vector<COpenFile> PublicFiles();

    // The live file contentId as viewer may see it: viewer's own, or another account's public one.
    std::optional<CContentRow> Reachable(int64_t viewerId, const std::string& contentId);

    // Copies of reachable files into the viewer's live folder targetId (their content shared); a name
    // the folder holds already gets "(n)" before its suffix. All or none, after a quota check.
    // sources: the files copied, in order. 0, kResultCatalogMissing, kResultContentMissing,
    // kResultQuotaExceeded, or the store's code.
    int SaveToDisk(const CChangeOrigin& origin, const std::string& targetId,
                   const std::vector<std::string>& contentIds, std::vector<CContentRow>& sources);

private:
    // The open type of a file opened itself or through a live open folder above it; nothing when the
    // file is not public.
    std::optional<std::string> OpenTypeOf(const CContentRow& row);
    std::optional<COpenFile> OpenFile(int64_t contentNo);

    CDatabase& m_db;
    CDisk& m_disk;
};

} // namespace localcloud
