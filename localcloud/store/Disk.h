// The cloud disk of every account: folders (catalogs) as a tree under the fixed root id, files
// (contents) in folders, each file with its versions. A file's bytes are a blob of CBlobStore named
// by MD5; T_BLOB counts the versions that refer to it.
//
// Every change goes through the journal in the same transaction: the change's sequence number
// becomes the entity tag of the item changed and of its folder, so an etag changes on every change
// and never repeats. Deleted items stay as tombstones (TOMBSTONED = 1), so a listing by sync token
// can still report them.
#pragma once

#include "localcloud/store/Journal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CBlobStore;
class CClock;
class CDatabase;

struct CCatalogRow
{
    int64_t no = 0;
    int64_t accountId = 0;
    std::string catalogId;
    std::string parentId;
    std::string name;
    int type = 0;
    bool fixed = false;
    std::string etag;
    std::string createTime;
    std::string updateTime;
    bool tombstoned = false;
};

struct CContentRow
{
    int64_t no = 0;
    int64_t accountId = 0;
    std::string contentId;
    std::string catalogId;
    std::string name;
    int64_t size = 0;
    std::string digest;
    int version = 0;
    std::string etag;
    std::string description;
    std::string createTime;
    std::string updateTime;
    std::string uploadTime;
    bool tombstoned = false;
};

struct CContentVersion
{
    int version = 0;
    int64_t size = 0;
    std::string digest;
    std::string etag;
    std::string updateTime;
};

class CDisk
{
public:
    CDisk(CDatabase& db, CClock& clock, CJournal& journal, CBlobStore& blobs)
        : m_db(db), m_clock(clock), m_journal(journal), m_blobs(blobs)
    {
    }

    // The account's root folder (CIds::kRootCatalogId); nothing happens when it exists. 0 or a code.
    int CreateRoot(int64_t accountId);
    // A folder below a live parent. fixedId names a system folder (kept as given, IS_FIXED = 1);
    // otherwise a new id is made. 0, kResultParentMissing, kResultBadCatalogName, kResultNameExists.
    int CreateCatalog(const CChangeOrigin& origin, const std::string& parentId, const std::string& name,
                      CCatalogRow& out, const std::string& fixedId = {}, int type = 0);
    // The same inside the caller's transaction; the change is appended, not published.
    int CreateCatalogIn(const CChangeOrigin& origin, const std::string& parentId, const std::string& name,
                        CCatalogRow& out, std::vector<CChange>& changes, const std::string& fixedId = {},
                        int type = 0);
    std::optional<CCatalogRow> FindCatalog(int64_t accountId, const std::string& catalogId);
    // The live folders and files directly inside a folder, each sorted by name. 0 or kResultCatalogMissing.
    int ListChildren(int64_t accountId, const std::string& catalogId, std::vector<CCatalogRow>& folders,
                     std::vector<CContentRow>& files);

    // Puts a stored blob into a folder as the file `name`: a new file, or the next version of the live
    // file of that name. The blob must be in the blob store with exactly `size` bytes.
    // A new file takes newId when given (the id an upload's first step announced), else a new one; with
    // newId, a live file of that name under another id (made since the upload was announced as a new
    // file) is never replaced: kResultNameExists.
    // 0, kResultCatalogMissing, kResultBadFileName, kResultSaveFailed (no such blob), kResultQuotaExceeded,
    // kResultNameExists.
    int PutContent(const CChangeOrigin& origin, const std::string& catalogId, const std::string& name,
                   const std::string& digest, int64_t size, CContentRow& out, const std::string& newId = {});
    // The next version of the live file contentId, built on its content `base` (a digest): the check
    // and the store are one step under the database's lock, so a version another request saved
    // meanwhile is never replaced. 0, kResultContentMissing (gone), kResultSaveFailed (the file holds
    // another content by now), or PutContent's codes.
    int PutNextVersion(const CChangeOrigin& origin, const std::string& contentId, const std::string& base,
                       const std::string& digest, int64_t size, CContentRow& out);
    std::optional<CContentRow> FindContent(int64_t accountId, const std::string& contentId);
    // Versions of a file, oldest first. 0 or kResultContentMissing.
    int Versions(int64_t accountId, const std::string& contentId, std::vector<CContentVersion>& out);
    // Makes a live file a tombstone. 0 or kResultContentMissing.
    int DeleteContent(const CChangeOrigin& origin, const std::string& contentId);

    // Bytes of the current versions of the account's live files.
    int64_t UsedBytes(int64_t accountId);

    // A name a folder or file may have: 1 to 255 bytes, not "." or "..", no '/' and only characters
    // XML 1.0 allows (it travels in every listing).
    static bool IsValidName(const std::string& name);

private:
    std::optional<CCatalogRow> QueryCatalog(const std::string& where, int64_t accountId,
                                            const std::string& key);
    std::optional<CContentRow> QueryContent(const std::string& where, int64_t accountId,
                                            const std::string& key, int64_t number);
    int TouchCatalog(int64_t catalogNo, const std::string& etag, const std::string& time);

    CDatabase& m_db;
    CClock& m_clock;
    CJournal& m_journal;
    CBlobStore& m_blobs;
};

} // namespace localcloud
