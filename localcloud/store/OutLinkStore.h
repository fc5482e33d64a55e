// Share links: one link per shared folder or file of the owner's disk (T_OUTLINK), optionally guarded
// by an extraction code, which is kept only as its SHA-256 digest. A visitor who opened the link with
// the right code holds a grant (T_OUTLINK_GRANT) until the code changes; the download address a visitor
// is handed is a short-lived ticket naming the chosen items (T_OUTLINK_TICKET).
//
//   getOutLink      --Create------------> a link (and its code, returned once)
//   modOutLink      --SetCode / Update--> a new or no code (every grant ends), name, description
//   getOutLinkInfo  --CheckCode + Grant-> the visitor may download and save
//   dlFromOutLink   --IssueTicket-------> GET /storage/outLinkDownload?ticket=... (no sign-in)
//
// Tables live in the schema part "outlink".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;
struct CSchemaPart;

struct COutLinkRow
{
    int64_t no = 0;
    std::string linkId;
    int64_t ownerId = 0;
    std::string owner; // the owner's account
    std::string objId;
    int objType = 0; // kShareObjectFile or kShareObjectFolder
    int linkType = 0;
    int pubType = 1;
    bool hasCode = false;
    std::string name;
    std::string description;
    int64_t dlTimes = 0;
    std::string createTime;
    std::string updateTime;
};

// One chosen item of a link: a file or a folder.
struct COutLinkItem
{
    int objType = 0;
    std::string objId;
};

class COutLinkStore
{
public:
    COutLinkStore(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    static const CSchemaPart& Schema();
    // A new extraction code: four characters of digits and lower-case letters.
    static std::string NewCode();

    // Inserts row (linkId, times and dlTimes filled here) with code (empty: none). 0 or SQLite's code.
    int Create(COutLinkRow& row, const std::string& code);
    std::optional<COutLinkRow> Find(const std::string& linkId);
    // 0 or SQLite's code; grants and tickets go with the link.
    int Delete(int64_t linkNo);
    // Replaces the code (empty: none); every grant of the link ends. 0 or SQLite's code.
    int SetCode(int64_t linkNo, const std::string& code);
    // Sets name and description where they are not empty. 0 or SQLite's code.
    int Update(int64_t linkNo, const std::string& name, const std::string& description);
    int CountDownload(int64_t linkNo);

    // True when the link has no code or code is its code.
    bool CheckCode(int64_t linkNo, const std::string& code);
    int Grant(int64_t linkNo, int64_t accountId);
    bool HasGrant(int64_t linkNo, int64_t accountId);

    // The owner's links, oldest first.
    std::vector<COutLinkRow> OfOwner(int64_t ownerId);

    // A ticket for items of the link, valid for ttlSeconds; "" on failure.
    std::string IssueTicket(int64_t linkNo, const std::vector<COutLinkItem>& items, int64_t ttlSeconds);
    // The link id and items of a live ticket; false when it is unknown or expired.
    bool RedeemTicket(const std::string& ticket, std::string& linkId, std::vector<COutLinkItem>& items);

private:
    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
