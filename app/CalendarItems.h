// The two sides' records of the calendar sync: an item of the local calendar store as read
// (OutlookCalItem) and an event of the cloud calendar as parsed (ServerCalEvent). Times are instants
// (seconds since 1970, UTC); local time is what the system's time-zone database makes of them, so
// daylight-saving periods and all-day items keep their wall-clock place. Texts are UTF-8.
#pragma once

#include <ctime>
#include <string>

struct OutlookCalItem
{
    std::string EntryID;
    std::string strCreated;      // "%Y%m%dT%H%M%SZ"
    std::string strLastModified; // likewise
    std::time_t tLastModified = 0;
    std::string strStamp; // the start text again: the event's DTSTAMP
    std::string strSubject;
    std::string strBody;
    std::string strStart;
    std::time_t tStart = 0;
    std::string strEnd;
    std::time_t tEnd = 0;
    std::string strLocation;
    std::string strAlarmAction = "DISPLAY";
    std::string strAlarmTrigger; // "-PT%dM"
    int nReminderMinutes = 0;
    bool bReminderSet = false;
    // Set from the reminder, so a reminder reaches the server.
    bool bAlarm = false;
    bool bAllDay = false;
    bool bMatched = false;
};

struct ServerCalEvent
{
    // The event's UID; the store's entry id once the event was written to the store.
    std::string UID;
    // The store's last-modification time after the event was written there.
    std::time_t tLastModified = 0;
    std::time_t tStart = 0;
    std::time_t tEnd = 0;
    // DTSTART in DATE form.
    bool bAllDay = false;
    std::string strSummary;
    std::string strDescription;
    std::string strLocation;
    int nReminderMinutes = 0;
    bool bReminderSet = false;
    // The master event repeats (RRULE or RDATE): the store holds its first occurrence only.
    bool bRecurring = false;
    bool bMatched = false;
};
