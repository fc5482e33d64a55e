// CCalendarFileStore: the local calendar as one iCalendar file (RFC 5545), read and written with
// libical. Each item is a VEVENT with its entry id in X-TANSY-ENTRYID (stable for the item's life),
// CREATED and LAST-MODIFIED (UTC; LAST-MODIFIED advances by at least a second on every save, so the
// sync sees every change), DTSTART and DTEND (UTC date-times, or dates for an all-day item), SUMMARY,
// DESCRIPTION, LOCATION, and a VALARM whose TRIGGER gives the reminder. The calendar carries the store's
// format version in X-TANSY-STORE-VERSION.
//
// Writers (this program and the nimbra-calendar tool) take an exclusive flock on "<file>.lock" around
// each read-modify-write; the file is replaced whole (temporary file, fsync, rename), so a reader never
// needs the lock and sees the old or the new file, never a mix. The configured store's path is the
// value "CalendarStorePath" of the current user's "SOFTWARE\Quorlane\Tansy" in the registry store: a
// configured store is what "the calendar program is installed" means here.
#pragma once

#include "app/ICalendarStore.h"

#include <string>

class CCalendarFileStore : public ICalendarStore
{
public:
    static constexpr const char* kFormatVersion = "16.0";

    explicit CCalendarFileStore(std::string path) : m_path(std::move(path)) {}

    // The configured store's path; false when none is configured.
    static bool ConfiguredPath(std::string& path);
    // Configures path as the store (the registry value); 0 or the registry's error code.
    static long Configure(const std::string& path);
    // Makes an empty store at path; EEXIST when a file is there already, else 0 or an errno.
    static int Create(const std::string& path);
    // A new entry id: 32 upper-case hexadecimal characters; "" when the system gives no random bytes.
    static std::string NewEntryId();

    const std::string& Path() const { return m_path; }

    int ReadAll(std::map<std::string, OutlookCalItem>& items) override;
    bool Find(const std::string& entryId, OutlookCalItem& item) override;
    bool Add(ServerCalEvent& event) override;
    bool Modify(ServerCalEvent& event) override;
    bool Delete(const std::string& entryId) override;
    std::string Version() override;

private:
    std::string m_path;
};
