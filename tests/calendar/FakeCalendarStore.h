// An in-memory calendar store for the tests of the calendar sync whose subject is not the store itself:
// items by entry id, entry ids "E1", "E2", ... in order of creation, a last-modification time that
// advances by one second on every save (as the file store's does), and switches that make the next
// read or write fail. CalendarFileStore_test.cpp checks the file store these stand in for.
#pragma once

#include "app/CalEventMapping.h"
#include "app/ICalendarStore.h"

#include <map>
#include <string>

namespace apptest {

class CFakeCalendarStore : public ICalendarStore
{
public:
    int ReadAll(std::map<std::string, OutlookCalItem>& items) override
    {
        if (m_readError != 0)
            return m_readError;
        items = m_items;
        return 0;
    }
    bool Find(const std::string& entryId, OutlookCalItem& item) override
    {
        const auto it = m_items.find(entryId);
        if (it == m_items.end())
            return false;
        item = it->second;
        return true;
    }
    bool Add(ServerCalEvent& event) override
    {
        if (m_failWrites)
            return false;
        event.UID = "E" + std::to_string(++m_lastId);
        Write(event, m_items[event.UID]);
        return true;
    }
    bool Modify(ServerCalEvent& event) override
    {
        const auto it = m_items.find(event.UID);
        if (m_failWrites || it == m_items.end())
            return false;
        Write(event, it->second);
        return true;
    }
    bool Delete(const std::string& entryId) override { return !m_failWrites && m_items.erase(entryId) == 1; }
    std::string Version() override { return m_version; }

    std::map<std::string, OutlookCalItem> m_items;
    int m_readError = 0;
    bool m_failWrites = false;
    std::string m_version = "16.0";

private:
    void Write(ServerCalEvent& event, OutlookCalItem& item)
    {
        event.tLastModified = ++m_clock;
        item.EntryID = event.UID;
        item.strSubject = event.strSummary;
        item.strBody = event.strDescription;
        item.strLocation = event.strLocation;
        item.tStart = event.tStart;
        item.tEnd = event.tEnd;
        item.bAllDay = event.bAllDay;
        item.bReminderSet = item.bAlarm = event.bReminderSet;
        item.nReminderMinutes = event.nReminderMinutes;
        item.tLastModified = event.tLastModified;
        item.strLastModified = CCalEventMapping::FormatUtc(item.tLastModified);
        if (item.strCreated.empty())
            item.strCreated = item.strLastModified;
        item.strStart = item.strStamp = CCalEventMapping::FormatUtc(item.tStart);
        item.strEnd = CCalEventMapping::FormatUtc(item.tEnd);
        item.strAlarmTrigger = CCalEventMapping::TriggerText(item.nReminderMinutes);
    }

    int m_lastId = 0;
    std::time_t m_clock = 1700000000;
};

} // namespace apptest
