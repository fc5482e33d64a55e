// CCalendarFileStore (see CalendarFileStore.h).
#include "app/CalendarFileStore.h"

#include "app/CalEventMapping.h"
#include "app/IcalComponent.h"
#include "platform/core/FileIo.h"
#include "platform/core/FileOps.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"

#include <libical/ical.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <libgen.h>
#include <strings.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// The program's own key (current user); the value names the store file.
constexpr const char* kRegKey = "SOFTWARE\\Quorlane\\Tansy";
constexpr const char* kRegValue = "CalendarStorePath";
constexpr const char* kEntryIdName = "X-TANSY-ENTRYID";
constexpr const char* kVersionName = "X-TANSY-STORE-VERSION";

// An exclusive flock on "<store>.lock", held while one writer reads, changes and replaces the file.
class CWriterLock
{
public:
    // Locks a separate file because Replace renames a new file over the store: a lock on the store
    // itself would stay with the replaced one. The constructor reports failure through Error()
    // alone, so check it before going on.
    explicit CWriterLock(const std::string& store)
    {
        m_fd = ::open((store + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_error = errno;
            return;
        }
        // The wait for another writer has no time limit. A signal ends flock with EINTR, which is
        // no failure, so the call is repeated.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_error = errno;
                break;
            }
        }
    }
    ~CWriterLock()
    {
        // Closing the descriptor releases the lock. The lock file stays on disk: if it were
        // deleted, a waiting writer could lock the deleted file while another locks a new one.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor a second time and could release the lock while the
    // first object still counts on it.
    CWriterLock(const CWriterLock&) = delete;
    CWriterLock& operator=(const CWriterLock&) = delete;
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// Returns 0 or an errno. The text is cleared once the file is open, so a failed open leaves it as
// it was, while a failed read can leave part of the file in it.
int ReadText(const std::string& path, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    text.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // Kept before close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            return error;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return 0;
}

// The store's calendar; EINVAL for a file that is not one calendar libical reads without error lines
// (written back, the lines it did not understand would be lost). Call under the libical lock.
int Load(const std::string& path, CIcalComponent& root)
{
    std::string text;
    if (const int error = ReadText(path, text); error != 0)
        return error;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return EINVAL;
    root = CIcalComponent::Parse(text);
    if (!root || icalcomponent_isa(root.Get()) != ICAL_VCALENDAR_COMPONENT ||
        icalcomponent_count_errors(root.Get()) != 0)
        return EINVAL;
    return 0;
}

// Replaces the file with text: a temporary file beside it, synced, renamed over it, the folder synced.
int Replace(const std::string& path, const std::string& text)
{
    // The temporary file lies in the store's own folder, hence on the same file system, which an
    // atomic rename needs. mkostemp writes the chosen name over the X's, so temp names the real
    // file afterwards.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The first error is the one kept: each later step runs only while error is 0, except close,
    // which must run in any case and reports its own error only if none came before.
    int error = ::fchmod(fd, 0600) != 0 ? errno : 0;
    if (error == 0)
        error = plat::WriteAll(fd, text);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = plat::ReplaceFile(temp, path);
    // The old store is still in place after a failure up to here; only the temporary file has to
    // go.
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    // dirname may change the buffer it is given, so it works on a copy of the path. The store is
    // already replaced at this point, and the folder's sync has no part in the result.
    std::string folder = path;
    const int dir = ::open(::dirname(folder.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

// The name is matched without regard to case and the first match counts. A missing property and
// one without a value both give "".
std::string XValue(icalcomponent* component, const char* name)
{
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* xName = icalproperty_get_x_name(p);
        if (xName && strcasecmp(xName, name) == 0) {
            const char* value = icalproperty_get_x(p);
            return value ? value : "";
        }
    }
    return std::string();
}

// Adds without looking for a property of that name, and XValue would go on returning the earlier
// one; so it suits newly made components, as in Create and Add. The component owns the property
// afterwards.
void SetXValue(icalcomponent* component, const char* name, const std::string& value)
{
    icalproperty* property = icalproperty_new_x(value.c_str());
    icalproperty_set_x_name(property, name);
    icalcomponent_add_property(component, property);
}

std::string EntryIdOf(icalcomponent* event)
{
    return XValue(event, kEntryIdName);
}

// An item without an entry id reads as "", so an empty entryId would match it; callers rule that
// out first. The result belongs to root and must not be used after root is freed.
icalcomponent* FindItem(icalcomponent* root, const std::string& entryId)
{
    for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        if (EntryIdOf(event) == entryId)
            return event;
    }
    return nullptr;
}

// CREATED or LAST-MODIFIED of the item; 0 without one.
std::time_t TimeOf(icalcomponent* event, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(event, kind);
    std::time_t out = 0;
    if (property)
        CIcalComponent::Instant(kind == ICAL_CREATED_PROPERTY ? icalproperty_get_created(property)
                                                              : icalproperty_get_lastmodified(property),
                                out);
    return out;
}

// libical gives null for a property the item lacks, and a std::string must not be built from null.
std::string TextOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

OutlookCalItem ItemOf(icalcomponent* event)
{
    OutlookCalItem item;
    item.EntryID = EntryIdOf(event);
    item.strSubject = TextOf(icalcomponent_get_summary(event));
    item.strLocation = TextOf(icalcomponent_get_location(event));
    item.strBody = TextOf(icalcomponent_get_description(event));
    const std::time_t created = TimeOf(event, ICAL_CREATED_PROPERTY);
    item.strCreated = created ? CCalEventMapping::FormatUtc(created) : std::string();
    item.tLastModified = TimeOf(event, ICAL_LASTMODIFIED_PROPERTY);
    item.strLastModified = item.tLastModified ? CCalEventMapping::FormatUtc(item.tLastModified) : std::string();
    const icaltimetype start = icalcomponent_get_dtstart(event);
    CIcalComponent::Instant(start, item.tStart);
    // An item whose end gives no instant is treated as ending when it starts.
    if (!CIcalComponent::Instant(icalcomponent_get_dtend(event), item.tEnd))
        item.tEnd = item.tStart;
    item.strStart = CCalEventMapping::FormatUtc(item.tStart);
    item.strEnd = CCalEventMapping::FormatUtc(item.tEnd);
    item.strStamp = item.strStart;
    // Either sign is enough: a start in DATE form, or date-times that CheckAllDayEvent accepts as
    // whole days.
    item.bAllDay = start.is_date != 0 || CCalEventMapping::CheckAllDayEvent(item.tStart, item.tEnd);
    // The first alarm that has a trigger decides; alarms without one are passed over.
    for (icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(event, ICAL_VALARM_COMPONENT)) {
        if (icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY)) {
            const int seconds = icaldurationtype_as_int(icalproperty_get_trigger(trigger).duration);
            item.bReminderSet = true;
            // A negative duration lies before the start: -900 seconds gives 15 minutes, and -90
            // gives 1, as the division drops the rest. A trigger at or after the start counts as a
            // reminder at 0 minutes.
            item.nReminderMinutes = seconds < 0 ? -seconds / 60 : 0;
            break;
        }
    }
    item.strAlarmTrigger = CCalEventMapping::TriggerText(item.nReminderMinutes);
    item.bAlarm = item.bReminderSet;
    return item;
}

icaltimetype UtcTime(std::time_t time)
{
    return icaltime_from_timet_with_zone(time, 0, icaltimezone_get_utc_timezone());
}

// The day is taken in local time, because local midnight at UTC+8 is 16:00 UTC of the day before
// and would give the wrong date. icaltime_null_date supplies the DATE form; tm counts years from
// 1900 and months from 0.
icaltimetype LocalDate(std::time_t time)
{
    std::tm local{};
    localtime_r(&time, &local);
    icaltimetype date = icaltime_null_date();
    date.year = local.tm_year + 1900;
    date.month = local.tm_mon + 1;
    date.day = local.tm_mday;
    return date;
}

void RemoveAll(icalcomponent* event, icalproperty_kind kind)
{
    // Asks for the first property again after each removal, so it never steps on from one already
    // freed. Removing only detaches the property, and freeing it is then up to this code.
    while (icalproperty* property = icalcomponent_get_first_property(event, kind)) {
        icalcomponent_remove_property(event, property);
        icalproperty_free(property);
    }
}

void AddText(icalcomponent* event, icalproperty* (*make)(const char*), const std::string& text)
{
    // An empty text adds no property. As WriteEvent removes the old ones first, a text emptied in
    // the event disappears from the item.
    if (!text.empty())
        icalcomponent_add_property(event, make(text.c_str()));
}

// The mapped properties of the item from the event; what else the item holds stays as it is.
void WriteEvent(icalcomponent* item, const ServerCalEvent& event, std::time_t modified)
{
    // DURATION goes as well, since an event may not have it together with the DTEND written below.
    // The other kinds would otherwise appear twice after a change.
    for (icalproperty_kind kind : {ICAL_SUMMARY_PROPERTY, ICAL_DESCRIPTION_PROPERTY, ICAL_LOCATION_PROPERTY,
                                   ICAL_DTSTART_PROPERTY, ICAL_DTEND_PROPERTY, ICAL_DURATION_PROPERTY,
                                   ICAL_LASTMODIFIED_PROPERTY, ICAL_DTSTAMP_PROPERTY})
        RemoveAll(item, kind);
    while (icalcomponent* alarm = icalcomponent_get_first_component(item, ICAL_VALARM_COMPONENT)) {
        icalcomponent_remove_component(item, alarm);
        icalcomponent_free(alarm);
    }
    AddText(item, icalproperty_new_summary, event.strSummary);
    AddText(item, icalproperty_new_description, event.strDescription);
    AddText(item, icalproperty_new_location, event.strLocation);
    if (event.bAllDay || CCalEventMapping::CheckAllDayEvent(event.tStart, event.tEnd)) {
        const icaltimetype start = LocalDate(event.tStart);
        icaltimetype end = LocalDate(event.tEnd);
        // A DATE end is exclusive, so it must lie after the start. If both fall on the 5th, the
        // end becomes the 6th, one full day; from the 5th to the 7th stays as it is and covers two
        // days.
        if (icaltime_compare_date_only(end, start) <= 0) {
            end = start;
            icaltime_adjust(&end, 1, 0, 0, 0);
        }
        icalcomponent_add_property(item, icalproperty_new_dtstart(start));
        icalcomponent_add_property(item, icalproperty_new_dtend(end));
    } else {
        icalcomponent_add_property(item, icalproperty_new_dtstart(UtcTime(event.tStart)));
        icalcomponent_add_property(item, icalproperty_new_dtend(UtcTime(event.tEnd)));
    }
    icalcomponent_add_property(item, icalproperty_new_dtstamp(UtcTime(modified)));
    icalcomponent_add_property(item, icalproperty_new_lastmodified(UtcTime(modified)));
    if (event.bReminderSet) {
        icaltriggertype trigger{};
        // The null time marks the trigger as relative, so the duration counts. 15 minutes become
        // -900 seconds, which ItemOf reads back as 15; negative minutes are raised to 0.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(-60 * std::max(event.nReminderMinutes, 0));
        icalcomponent* alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        // A display alarm must have a description by RFC 5545, hence the fixed text when the event
        // has no summary.
        icalcomponent_add_property(alarm, icalproperty_new_description(
                                              event.strSummary.empty() ? "Reminder" : event.strSummary.c_str()));
        icalcomponent_add_component(item, alarm);
    }
}

// One writer's change: the lock, the file read, edit(root) and the file replaced when edit says so.
bool Edit(const std::string& path, const char* what, const std::function<bool(icalcomponent*)>& edit)
{
    // The file lock comes before the libical lock, so waiting for another process does not block
    // this one's other libical users. Locals are destroyed in reverse order: root is freed while
    // the libical lock is still held, and the file lock goes last.
    const CWriterLock writer(path);
    if (writer.Error() != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "%s: the store's lock failed, errno[%d]", what, writer.Error());
        return false;
    }
    const auto lock = CIcalComponent::Lock();
    CIcalComponent root;
    if (const int error = Load(path, root); error != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "%s: the store cannot be read, errno[%d]", what, error);
        return false;
    }
    // When edit returns false, its changes to the tree are dropped with root and the file is not
    // touched.
    if (!edit(root.Get()))
        return false;
    if (const int error = Replace(path, root.Text()); error != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "%s: the store cannot be written, errno[%d]", what, error);
        return false;
    }
    return true;
}

} // namespace

bool CCalendarFileStore::ConfiguredPath(std::string& path)
{
    plat::RegKey key;
    std::string value;
    // An empty value counts as no store. path is written only on success.
    if (key.Open(plat::RegHive::CurrentUser, kRegKey) != plat::kErrorSuccess ||
        key.QueryString(kRegValue, value) != plat::kErrorSuccess || value.empty())
        return false;
    path = value;
    return true;
}

long CCalendarFileStore::Configure(const std::string& path)
{
    plat::RegKey key;
    const long opened = key.Create(plat::RegHive::CurrentUser, kRegKey);
    if (opened != plat::kErrorSuccess)
        return opened;
    return key.SetString(kRegValue, path);
}

int CCalendarFileStore::Create(const std::string& path)
{
    // O_EXCL makes the check for an existing file and the creation one step, so a store already
    // there is never overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    std::string text;
    {
        // The inner block frees the tree and then releases the libical lock before the disk is
        // written.
        const auto lock = CIcalComponent::Lock();
        CIcalComponent root(icalcomponent_new_vcalendar());
        icalcomponent_add_property(root.Get(), icalproperty_new_version("2.0"));
        icalcomponent_add_property(root.Get(), icalproperty_new_prodid("-//Quorlane//Tansy calendar store//EN"));
        SetXValue(root.Get(), kVersionName, kFormatVersion);
        text = root.Text();
    }
    int error = plat::WriteAll(fd, text);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    // A partly written file would make the next Create fail with EEXIST, so it is removed.
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

std::string CCalendarFileStore::NewEntryId()
{
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return std::string();
    std::string id;
    char hex[3];
    for (unsigned char byte : bytes) {
        // Two digits and the terminating zero fill hex. The padding keeps the id's length fixed:
        // byte 10 gives "0A".
        std::snprintf(hex, sizeof hex, "%02X", byte);
        id += hex;
    }
    return id;
}

int CCalendarFileStore::ReadAll(std::map<std::string, OutlookCalItem>& items)
{
    const auto lock = CIcalComponent::Lock();
    CIcalComponent root;
    if (const int error = Load(m_path, root); error != 0) {
        TANSY_SYNC_LOG(LOG_ERROR, "The calendar store cannot be read, errno[%d]", error);
        return error;
    }
    // Cleared only after a successful load, so on an error the caller's map keeps its content and
    // is not mistaken for an empty store.
    items.clear();
    for (icalcomponent* event = icalcomponent_get_first_component(root.Get(), ICAL_VEVENT_COMPONENT); event;
         event = icalcomponent_get_next_component(root.Get(), ICAL_VEVENT_COMPONENT)) {
        OutlookCalItem item = ItemOf(event);
        if (item.EntryID.empty()) {
            TANSY_SYNC_LOG(LOG_ERROR, "An item of the store has no entry id, UID[%s]",
                           TextOf(icalcomponent_get_uid(event)).c_str());
            continue;
        }
        // std::move is only a cast here, so the key is still read from the intact item before the
        // assignment empties it. For a repeated entry id the last item stays.
        items[item.EntryID] = std::move(item);
    }
    TANSY_SYNC_LOG(LOG_INFO, "The Total Num of Outlook Calendar is %d", static_cast<int>(items.size()));
    return 0;
}

bool CCalendarFileStore::Find(const std::string& entryId, OutlookCalItem& item)
{
    // Without this check an item lacking an entry id would match. An unreadable store and an
    // unknown id both give false, and item is then unchanged.
    if (entryId.empty())
        return false;
    const auto lock = CIcalComponent::Lock();
    CIcalComponent root;
    if (Load(m_path, root) != 0)
        return false;
    icalcomponent* event = FindItem(root.Get(), entryId);
    if (!event)
        return false;
    item = ItemOf(event);
    return true;
}

bool CCalendarFileStore::Add(ServerCalEvent& event)
{
    const std::string entryId = NewEntryId();
    if (entryId.empty())
        return false;
    const std::time_t now = std::time(nullptr);
    const bool added = Edit(m_path, "AddOutlookCal", [&](icalcomponent* root) {
        icalcomponent* item = icalcomponent_new_vevent();
        icalcomponent_add_property(item, icalproperty_new_uid(entryId.c_str()));
        SetXValue(item, kEntryIdName, entryId);
        icalcomponent_add_property(item, icalproperty_new_created(UtcTime(now)));
        WriteEvent(item, event, now);
        icalcomponent_add_component(root, item);
        return true;
    });
    if (added) {
        // Set only once the file is replaced. The UID the event came with is overwritten by the
        // entry id, so a caller that still needs it must save it before the call.
        event.UID = entryId;
        event.tLastModified = now;
    }
    return added;
}

bool CCalendarFileStore::Modify(ServerCalEvent& event)
{
    std::time_t modified = 0;
    const bool changed = Edit(m_path, "ModifyOutlookCal", [&](icalcomponent* root) {
        icalcomponent* item = event.UID.empty() ? nullptr : FindItem(root, event.UID);
        if (!item) {
            TANSY_SYNC_LOG(LOG_ERROR, "Func ModifyOutlookCal, Call FindAppointmentItem Failed!");
            return false;
        }
        // CompareLocalCalendar sees a change only if the time is greater than the stored one. With
        // 1000 in the item and a clock at 1000, or set back to 990, this gives 1001; with the
        // clock at 1050 it gives 1050.
        modified = std::max(std::time(nullptr), TimeOf(item, ICAL_LASTMODIFIED_PROPERTY) + 1);
        WriteEvent(item, event, modified);
        return true;
    });
    if (changed)
        event.tLastModified = modified;
    return changed;
}

bool CCalendarFileStore::Delete(const std::string& entryId)
{
    // An empty or unknown entry id is a failure, and the file is then not rewritten.
    return Edit(m_path, "DeleteOutlookCal", [&](icalcomponent* root) {
        icalcomponent* item = entryId.empty() ? nullptr : FindItem(root, entryId);
        if (!item) {
            TANSY_SYNC_LOG(LOG_ERROR, "Call FindAppointmentItem, return null!");
            return false;
        }
        // Detached first, then freed: libical hands a removed component back to the caller, and
        // root must not keep a pointer to freed memory.
        icalcomponent_remove_component(root, item);
        icalcomponent_free(item);
        return true;
    });
}

std::string CCalendarFileStore::Version()
{
    const auto lock = CIcalComponent::Lock();
    CIcalComponent root;
    // "" stands both for a store that cannot be read and for one without the version property.
    if (Load(m_path, root) != 0)
        return std::string();
    return XValue(root.Get(), kVersionName);
}
