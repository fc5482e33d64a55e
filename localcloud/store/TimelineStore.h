// The local cloud's timeline: the events an account posts (a folder made, a calendar synced), listed
// newest or oldest first, and withdrawn by their owner. Kept in T_EVENT (schema part "timeline");
// an event's time is Unix seconds, its id "500" + date + 9 digits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

class CClock;
class CDatabase;

// Results of the timeline besides 0 and SQLite's codes.
inline constexpr int kResultEventMissing = 204049404;   // no such event of the caller
inline constexpr int kResultEventWithdrawn = 204049410; // withdrawn already

struct CEventRow
{
    std::string eventId;
    int64_t accountId = 0;
    std::string eventOwner;
    std::string eventType;
    std::string spaceContext;
    std::string spaceOwner;
    std::string space;
    std::string spaceName;
    std::string operatorName;
    std::string objectName;
    std::string subObjects;
    std::string clientType;
    std::string objectNum;
    std::string extInfo;
    int64_t oprTime = 0;
    int status = 0; // 0 live, 1 withdrawn
    std::string relativeEventId;
};

struct CEventQuery
{
    // Given ids: those events whatever their state; none: the live events of the filters below.
    std::vector<std::string> ids;
    std::string spaceOwner; // empty: any
    int64_t fromTime = 0;   // 0: no bound
    int64_t toTime = 0;     // 0: no bound
    bool oldestFirst = false;
    int64_t first = 1; // page, 1-based and inclusive
    int64_t last = 0;  // 0: to the end
};

class CTimelineStore
{
public:
    CTimelineStore(CDatabase& db, CClock& clock) : m_db(db), m_clock(clock) {}

    // Applies the schema part; 0 or SQLite's code.
    int Open();
    // Stores a new event (id and time filled in); 0 or SQLite's code.
    int Create(CEventRow& row);
    // The page of the account's events that match, and how many match in all; 0 or SQLite's code.
    int List(int64_t accountId, const CEventQuery& query, std::vector<CEventRow>& page, int64_t& total);
    // Marks the account's event withdrawn: 0, kResultEventMissing, kResultEventWithdrawn or SQLite's code.
    int Withdraw(int64_t accountId, const std::string& eventId);

private:
    CDatabase& m_db;
    CClock& m_clock;
};

} // namespace localcloud
