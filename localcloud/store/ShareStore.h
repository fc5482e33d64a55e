// Shares between accounts: an owner shares a folder or a file of their disk (T_SHARE, one row per
// shared item) with other accounts (T_SHARE_MEMBER, one row per sharee with their answer and read mark).
//
//   inviteShare  --Ensure + AddMember------> a waiting, unread sharee (a refused or left one comes back)
//   replyShare   --SetMember---------------> accepted / refused, read / unread
//   leaveShare   --RemoveMember------------> the sharee is gone
//   cancelShare  --Delete------------------> the share and every membership are gone
//
// Shared items are named by their ids, which are unique across accounts (the root and the fixed system
// folders, whose ids every disk repeats, cannot be shared). Tables live in the schema part "share".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;
struct CSchemaPart;

// The kinds of shared objects as the client numbers them.
enum EShareObject : int
{
    kShareObjectFile = 1,
    kShareObjectFolder = 2,
};

// A sharee's answer.
enum EShareAnswer : int
{
    kShareWaiting = 0,
    kShareAccepted = 1,
    kShareRefused = 3,
};

struct CShareRow
{
    int64_t no = 0;
    int64_t ownerId = 0;
    std::string owner; // the owner's account
    std::string objId;
    int objType = 0;
    std::string createTime;
};

struct CShareMember
{
    int64_t shareeId = 0;
    std::string sharee; // the sharee's account
    std::string role;
    int status = kShareWaiting;
    int readStatus = 0; // 1 read
    std::string inviteTime;
};

class CShareStore
{
public:
    CShareStore(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    static const CSchemaPart& Schema();

    // The share of the owner's item, made when there is none. 0 or SQLite's code.
    int Ensure(int64_t ownerId, const std::string& objId, int objType, CShareRow& out);
    std::optional<CShareRow> Find(int64_t ownerId, const std::string& objId);
    // The share of objId that sharee is a member of (in any state).
    std::optional<CShareRow> FindReceived(int64_t shareeId, const std::string& objId);
    // Ends the share for everybody. 0 or SQLite's code.
    int Delete(int64_t shareNo);

    // Invites (again): waiting and unread, whatever the sharee answered before. 0 or SQLite's code.
    int AddMember(int64_t shareNo, int64_t shareeId, const std::string& role);
    // 0, or 1 when the account was no member.
    int RemoveMember(int64_t shareNo, int64_t shareeId);
    // A negative status or read mark keeps the current one. 0 or SQLite's code.
    int SetMember(int64_t shareNo, int64_t shareeId, int status, int readStatus);
    std::optional<CShareMember> Member(int64_t shareNo, int64_t shareeId);
    // The sharees in the order they were first invited.
    std::vector<CShareMember> Members(int64_t shareNo);

    // The shares the owner made, newest first.
    std::vector<CShareRow> Sent(int64_t ownerId);
    // The shares the account is a member of with its membership, newest invitation first.
    std::vector<std::pair<CShareRow, CShareMember>> Received(int64_t shareeId);

private:
    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
