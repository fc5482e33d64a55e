// ICalendarStore: the local calendar the calendar sync keeps in step with the cloud calendar, in the
// place another program's calendar automation has elsewhere. The sync task reads every item at the
// start of a run and writes single items by their entry id; CCalendarFileStore is the store itself (one
// iCalendar file), tests of the sync task use an in-memory one.
#pragma once

#include "app/CalendarItems.h"

#include <map>
#include <string>

class ICalendarStore
{
public:
    virtual ~ICalendarStore() = default;

    // Every item by entry id. 0, or an errno: a store that is missing, unreadable or not a calendar is a
    // failure, never an empty calendar (which would make every synced item look deleted).
    virtual int ReadAll(std::map<std::string, OutlookCalItem>& items) = 0;
    // The item with this entry id as the store holds it now; false when there is none.
    virtual bool Find(const std::string& entryId, OutlookCalItem& item) = 0;
    // A new item from event; on success event.UID holds its entry id and event.tLastModified its time.
    virtual bool Add(ServerCalEvent& event) = 0;
    // Rewrites the item whose entry id is event.UID with the event's texts, times and reminder (other
    // properties of the item stay); on success event.tLastModified holds its new time.
    virtual bool Modify(ServerCalEvent& event) = 0;
    virtual bool Delete(const std::string& entryId) = 0;
    // The store's format version ("16.0"); "" when it cannot be read.
    virtual std::string Version() = 0;
};
