// The change journal of the cloud disk and the calendar: one row per change (folder or file created,
// updated, moved, renamed, deleted; calendar event put or deleted), numbered by a sequence that also
// serves as entity tag and as sync token.
//
//   mutation (CDisk, ...) --Record, inside its transaction--> T_CHANGE
//                         --Publish, after commit----------> listeners (push server)
//   listing by sync token ---------------------------------> Since()
//
// A change made by a request marked "x-EventID:IGNORE_EVENT" is journaled like any other (the
// client's own listing by sync token still sees it) and published only to the listeners that asked for
// marked changes (the push server, which tells every device of the account but the one that made it).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;

enum class EItemKind : int
{
    Catalog = 1,
    Content = 2,
    CalendarEvent = 3, // item id: the event's resource name; parent id: "calendar"
};

enum class EChangeOp : int
{
    Create = 1,
    Update = 2,
    Delete = 3,
    Move = 4,
    Rename = 5,
    Copy = 6,
};

// Who made a change, and whether it may raise push events.
struct CChangeOrigin
{
    CChangeOrigin() = default;
    CChangeOrigin(int64_t account, bool ignore, std::string device = {})
        : accountId(account), ignoreEvent(ignore), deviceId(std::move(device))
    {
    }

    int64_t accountId = 0;
    // "Do not tell the device that made it": the push server leaves out the sessions of deviceId.
    bool ignoreEvent = false;
    // The device the change came from ("x-deviceID", else its session's); empty when unknown.
    std::string deviceId;
};

struct CChange
{
    int64_t seq = 0;
    int64_t accountId = 0;
    EItemKind kind = EItemKind::Catalog;
    std::string itemId;
    std::string parentId;
    std::string oldParentId; // a move: the folder the item left
    EChangeOp op = EChangeOp::Create;
    bool ignoreEvent = false;
    std::string deviceId; // of the origin; not journaled
    std::string time;
};

class CJournal
{
public:
    using Listener = std::function<void(const CChange&)>;

    CJournal(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    // Inside the caller's transaction. Returns the change with its sequence number (0 on failure).
    CChange Record(const CChangeOrigin& origin, EItemKind kind, const std::string& itemId,
                   const std::string& parentId, EChangeOp op, const std::string& oldParentId = {});
    // Hands committed changes to the listeners; those marked ignore-event only to the listeners that
    // asked for them.
    void Publish(const std::vector<CChange>& changes);

    // Changes of an account with a sequence above since, oldest first, at most limit of them; more
    // tells whether further changes follow. 0 or SQLite's code.
    int Since(int64_t accountId, int64_t since, int limit, std::vector<CChange>& out, bool& more);
    // The newest sequence number of an account (0 when it has none).
    int64_t LastSeq(int64_t accountId);

    // The sync token of a sequence number, and back; an empty token reads as 0 (from the start).
    static std::string TokenOf(int64_t seq) { return std::to_string(seq); }
    static bool ParseToken(const std::string& token, int64_t& seq);

    int AddListener(Listener listener, bool withMarked = false);
    void RemoveListener(int id);

private:
    CDatabase& m_db;
    CClock& m_clock;
    std::mutex m_listenerMutex;
    struct CListener
    {
        Listener call;
        bool withMarked = false;
    };
    std::map<int, CListener> m_listeners;
    int m_nextListener = 1;
};

} // namespace localcloud
