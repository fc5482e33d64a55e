// The local cloud's calendars: one collection per account holding iCalendar objects by resource name
// (T_CAL_OBJECT, schema part "calendar"), and the notifications clients put on a collection
// (T_CAL_NOTIFICATION).
//
//   put / delete --inside one transaction--> T_CAL_OBJECT + journal (EItemKind::CalendarEvent)
//                --after commit------------> journal listeners (the push event of a calendar change)
//   sync report --ChangesSince(token)------> objects changed after the token, removed ones included
//
// Every change takes the journal's next sequence number: it is the object's entity tag ("\"<seq>\"")
// and the collection's sync position. A deleted object stays as a tombstone (DELETED 1) so an
// incremental sync can report it as removed; putting the name again revives it.
#pragma once

#include "localcloud/store/Journal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace localcloud {

class CDatabase;

// Results besides 0 and SQLite's codes.
inline constexpr int kResultCalPrecondition = 412; // If-Match / If-None-Match not met
inline constexpr int kResultCalMissing = 404;      // no such live object
inline constexpr int kResultCalUidConflict = 409;  // another object of the collection has the uid

struct CCalendarObject
{
    std::string name; // the resource's name without ".ics"
    std::string uid;
    std::string data; // the iCalendar text as stored; empty for a tombstone
    int64_t seq = 0;
    bool deleted = false;

    std::string Etag() const { return "\"" + std::to_string(seq) + "\""; }
};

// The conditional headers of a request as received ("" when absent): "*" or a list of entity tags.
struct CCalConditions
{
    std::string ifMatch;
    std::string ifNoneMatch;
};

struct CCalNotification
{
    std::string kind; // "push" or "remind"
    int64_t eventId = 0;
    std::string dtstamp;
    std::string href;
    std::string uid;
};

class CCalendarStore
{
public:
    CCalendarStore(CDatabase& db, CJournal& journal) : m_db(db), m_journal(journal) {}

    // Applies the schema part; 0 or SQLite's code.
    int Open();

    std::optional<CCalendarObject> Find(int64_t accountId, const std::string& name);
    // Stores the object under name when the conditions hold: 0 (created tells whether it is new, out its
    // row), kResultCalPrecondition, kResultCalUidConflict (conflictName: the other object) or SQLite's code.
    int Put(const CChangeOrigin& origin, const CCalendarObject& object, const CCalConditions& conditions,
            bool& created, CCalendarObject& out, std::string& conflictName);
    // Removes the live object: 0, kResultCalMissing, kResultCalPrecondition or SQLite's code.
    int Delete(const CChangeOrigin& origin, const std::string& name, const CCalConditions& conditions);

    // The live objects, by name; 0 or SQLite's code.
    int Live(int64_t accountId, std::vector<CCalendarObject>& out);
    // Objects changed after since, oldest change first, at most limit (since 0: live ones only, the
    // start of a sync); more tells whether further changes follow. 0 or SQLite's code.
    int ChangesSince(int64_t accountId, int64_t since, int limit, std::vector<CCalendarObject>& out,
                     bool& more);
    // The collection's sync position: its newest change (0 for an untouched collection).
    int64_t LastSeq(int64_t accountId);

    int AddNotification(int64_t accountId, const CCalNotification& notification);
    int Notifications(int64_t accountId, std::vector<CCalNotification>& out);

    // Whether the list header ("*" or entity tags separated by ",") names etag; "*" names any object.
    static bool ListNames(const std::string& header, const std::optional<std::string>& etag);

private:
    CDatabase& m_db;
    CJournal& m_journal;
};

} // namespace localcloud
