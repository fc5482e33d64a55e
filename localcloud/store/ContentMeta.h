// What the disk keeps about a file beside its content: name, description and tags (changed by the file
// updates), links (files linked into a folder, which remember the file they stand for), the content
// type derived from the name, and the account's files filtered by type, suffix or tag for the file
// lists. Used by interfaces/IContent.cpp and IContentLists.cpp; tags and links live in tables of the
// schema part "content_meta".
#pragma once

#include "localcloud/store/Disk.h"
#include "localcloud/store/Journal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;
struct CSchemaPart;

// One file's new attributes; an attribute left empty (nullopt) stays as it is.
struct CFileUpdate
{
    std::string contentId;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> tags;
};

// Which of the account's live files a list shows; an empty text matches every file.
struct CFileFilter
{
    std::string type;   // CContentMeta::ContentTypeOf's code ("0" matches every file too)
    std::string suffix; // the name's suffix, any case
    std::string tag;
};

class CContentMeta
{
public:
    CContentMeta(CDatabase& db, CClock& clock, CJournal& journal, CDisk& disk)
        : m_db(db), m_clock(clock), m_journal(journal), m_disk(disk)
    {
    }

    static const CSchemaPart& Schema();

    // The content type of a file name: "1" picture, "2" audio, "3" video, "4" document, "5" other.
    static std::string ContentTypeOf(const std::string& name);
    // The lower-case part of a name behind its last dot ("" without one, or for a name ending in a dot).
    static std::string SuffixLower(const std::string& name);

    // Applies the updates in order, all or none; each file changed gets a new entity tag (out: the files
    // as they are afterwards). 0, kResultContentMissing, kResultBadFileName, kResultNameExists.
    int Update(const CChangeOrigin& origin, const std::vector<CFileUpdate>& updates,
               std::vector<CContentRow>& out);
    // A file's tags, in their order.
    std::vector<std::string> Tags(int64_t contentNo);
    // The id of the file a link stands for; "" for a file that is no link.
    std::string RealContentId(int64_t contentNo);
    // Links of the files into a folder: each a file of its own that shares the content and remembers the
    // original. newIds: the links' ids. 0, kResultLinkOfLink, and the codes of CDiskMoves::Copy.
    int AddLinks(const CChangeOrigin& origin, const std::string& catalogId,
                 const std::vector<std::string>& contentIds, std::vector<std::string>& newIds);

    // The live files that match, numbered from 1 by name (reversed when descending); those numbered
    // first..last into out, the count of all that match into total. 0 or SQLite's code.
    int Files(int64_t accountId, const CFileFilter& filter, bool descending, int64_t first, int64_t last,
              std::vector<CContentRow>& out, int64_t& total);

private:
    CDatabase& m_db;
    CClock& m_clock;
    CJournal& m_journal;
    CDisk& m_disk;
};

} // namespace localcloud
