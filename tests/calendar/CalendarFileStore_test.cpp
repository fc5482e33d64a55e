// The local calendar store in its iCalendar file: an empty store reads with no item, a missing or
// unreadable one is a failure; items added, found, modified and deleted by entry id; the last
// modification advancing on every save; all-day items as dates; a hand-written property kept through a
// modification; the configured path in the registry store; and two writer processes and a reader at
// once: no update lost, no half-written file read.
#include "LocalZone.h"
#include "support/TempDir.h"

#include "app/CalendarFileStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace {

using apptest::CLocalZone;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Each test gets a fresh folder, an empty store file in it and a fixed Berlin time zone, so local
// times can be checked against exact UTC text. Tests go through m_store and reach for the raw file
// at m_path when they need to see or alter the stored text.
class CalendarFileStore : public ::testing::Test
{
protected:
    // m_store is constructed before its file exists; Create must succeed here or each read in the
    // test body would fail with ENOENT.
    void SetUp() override { ASSERT_EQ(CCalendarFileStore::Create(m_path), 0); }

    // The UID stays unset because Add assigns it. The line break, semicolon, comma and backslash
    // are characters iCalendar text has to escape, so reading them back unchanged checks both
    // directions.
    static ServerCalEvent Event(const std::string& summary, std::time_t start, std::time_t end)
    {
        ServerCalEvent event;
        event.strSummary = summary;
        event.strDescription = "line one\nline two";
        event.strLocation = "Room; 4, \\west";
        event.tStart = start;
        event.tEnd = end;
        return event;
    }

    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; after a failed read the caller gets whatever the map holds.
    std::map<std::string, OutlookCalItem> All()
    {
        std::map<std::string, OutlookCalItem> items;
        EXPECT_EQ(m_store.ReadAll(items), 0);
        return items;
    }

    // Declaration order matters: m_path is built from m_dir and m_store from m_path, and
    // destruction in reverse drops the store before its folder.
    CLocalZone m_zone{"Europe/Berlin"};
    TempDir m_dir;
    std::string m_path = m_dir.File("calendar.ics");
    CCalendarFileStore m_store{m_path};
};

TEST_F(CalendarFileStore, AnEmptyStoreReadsWithNoItemAndCarriesItsVersion)
{
    EXPECT_TRUE(All().empty());
    EXPECT_EQ(m_store.Version(), "16.0");
    EXPECT_EQ(CCalendarFileStore::Create(m_path), EEXIST) << "an existing store is never replaced";
}

TEST_F(CalendarFileStore, AStoreThatCannotBeReadIsAFailureNotAnEmptyCalendar)
{
    ASSERT_EQ(mkdir(m_dir.File("folder.ics").c_str(), 0700), 0);
    WriteFile(m_dir.File("garbage.ics"), "this is no calendar\n");
    WriteFile(m_dir.File("blank.ics"), "");
    // Well-formed component lines, but the outer component is not a VCALENDAR.
    WriteFile(m_dir.File("todo.ics"), "BEGIN:VTODO\r\nUID:x\r\nEND:VTODO\r\n");
    // A proper calendar frame around one line that has no colon, so it cannot be split into name
    // and value.
    WriteFile(m_dir.File("broken.ics"), "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nnot a line\r\nEND:VCALENDAR\r\n");
    const struct
    {
        std::string path;
        int error;
    } cases[] = {
        {m_dir.File("missing.ics"), ENOENT}, {m_dir.File("folder.ics"), EISDIR},         {m_dir.File("garbage.ics"), EINVAL},
        {m_dir.File("blank.ics"), EINVAL},   {m_dir.File("todo.ics"), EINVAL}, {m_dir.File("broken.ics"), EINVAL},
    };
    for (const auto& c : cases) {
        CCalendarFileStore store(c.path);
        std::map<std::string, OutlookCalItem> items;
        EXPECT_EQ(store.ReadAll(items), c.error) << c.path;
        // An ordinary one-hour event, so a refused Add can only come from the state of the file.
        ServerCalEvent event = Event("x", 0, 3600);
        EXPECT_FALSE(store.Add(event)) << c.path;
        EXPECT_EQ(store.Version(), "") << c.path;
    }
    EXPECT_EQ(ReadFile(m_dir.File("broken.ics")),
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nnot a line\r\nEND:VCALENDAR\r\n")
        << "a file the store does not understand is left as it is";
}

TEST_F(CalendarFileStore, ItemsAreAddedModifiedAndDeletedByEntryId)
{
    // July is summer time in Berlin, UTC+2: noon here must be stored as 10:00Z.
    ServerCalEvent lunch = Event("Lunch 😀 午饭", CLocalZone::At(2024, 7, 5, 12), CLocalZone::At(2024, 7, 5, 13));
    lunch.bReminderSet = true;
    lunch.nReminderMinutes = 15;
    ASSERT_TRUE(m_store.Add(lunch));
    // Add writes the new entry id into the event passed to it; this copy is the key for the later
    // Find, Modify and Delete.
    const std::string id = lunch.UID;
    EXPECT_EQ(id.size(), 32u);
    ServerCalEvent call = Event("Call", CLocalZone::At(2024, 7, 6, 9), CLocalZone::At(2024, 7, 6, 10));
    ASSERT_TRUE(m_store.Add(call));
    ASSERT_NE(call.UID, id);

    auto items = All();
    ASSERT_EQ(items.size(), 2u);
    // A reference into the local map, which is a snapshot: it keeps the values from before the
    // modification, and the creation time is compared with it further down.
    const OutlookCalItem& read = items.at(id);
    EXPECT_EQ(read.EntryID, id);
    EXPECT_EQ(read.strSubject, "Lunch 😀 午饭");
    EXPECT_EQ(read.strBody, "line one\nline two");
    EXPECT_EQ(read.strLocation, "Room; 4, \\west");
    EXPECT_EQ(read.strStart, "20240705T100000Z");
    EXPECT_EQ(read.strEnd, "20240705T110000Z");
    EXPECT_EQ(read.strStamp, read.strStart);
    EXPECT_FALSE(read.strCreated.empty());
    // Add also hands back the modification time it stored, so the caller's event and the file
    // agree without another read.
    EXPECT_EQ(read.tLastModified, lunch.tLastModified);
    EXPECT_TRUE(read.bReminderSet);
    EXPECT_TRUE(read.bAlarm);
    EXPECT_EQ(read.nReminderMinutes, 15);
    EXPECT_EQ(read.strAlarmTrigger, "-PT15M");
    EXPECT_FALSE(read.bAllDay);
    EXPECT_FALSE(items.at(call.UID).bReminderSet);

    // Built from scratch with no reminder set; only the UID assigned next ties it to the stored
    // lunch item.
    ServerCalEvent moved = Event("Lunch moved", CLocalZone::At(2024, 7, 5, 13), CLocalZone::At(2024, 7, 5, 14));
    moved.UID = id;
    ASSERT_TRUE(m_store.Modify(moved));
    OutlookCalItem found;
    ASSERT_TRUE(m_store.Find(id, found));
    EXPECT_EQ(found.strSubject, "Lunch moved");
    EXPECT_EQ(found.strStart, "20240705T110000Z");
    EXPECT_FALSE(found.bReminderSet) << "a server event without a reminder switches it off";
    EXPECT_EQ(found.strCreated, read.strCreated);

    ASSERT_TRUE(m_store.Delete(id));
    EXPECT_FALSE(m_store.Find(id, found));
    EXPECT_EQ(All().size(), 1u);
    EXPECT_FALSE(m_store.Delete(id));
    moved.UID = "NO-SUCH-ITEM";
    EXPECT_FALSE(m_store.Modify(moved));
}

TEST_F(CalendarFileStore, TheLastModificationAdvancesOnEverySave)
{
    ServerCalEvent event = Event("x", CLocalZone::At(2024, 1, 5, 9), CLocalZone::At(2024, 1, 5, 10));
    ASSERT_TRUE(m_store.Add(event));
    std::time_t last = event.tLastModified;
    // These saves normally fall within one second, and time_t counts whole seconds, so the clock
    // alone would give equal values and fail the strict comparison.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(m_store.Modify(event));
        EXPECT_GT(event.tLastModified, last) << "save " << i;
        OutlookCalItem item;
        ASSERT_TRUE(m_store.Find(event.UID, item));
        EXPECT_EQ(item.tLastModified, event.tLastModified);
        last = event.tLastModified;
    }
}

TEST_F(CalendarFileStore, MidnightToTheNextMidnightIsAllDayAndMidnightTo2359IsNot)
{
    const struct
    {
        const char* name;
        ServerCalEvent event;
        bool allDay;
    } cases[] = {
        {"midnight to midnight", Event("a", CLocalZone::At(2024, 1, 5), CLocalZone::At(2024, 1, 6)), true},
        {"midnight to 23:59", Event("b", CLocalZone::At(2024, 1, 5), CLocalZone::At(2024, 1, 5, 23, 59)), false},
    };
    // Copied by value because Add writes into the event while the table is const.
    for (auto c : cases) {
        ASSERT_TRUE(m_store.Add(c.event));
        OutlookCalItem item;
        ASSERT_TRUE(m_store.Find(c.event.UID, item));
        EXPECT_EQ(item.bAllDay, c.allDay) << c.name;
        // Whichever form the item is stored in, the times must come back as the same instants; for
        // the all-day case that is Berlin midnight, 23:00Z on the day before.
        EXPECT_EQ(item.tStart, c.event.tStart) << c.name;
        EXPECT_EQ(item.tEnd, c.event.tEnd) << c.name;
    }
    // And back: an all-day item changed to a timed one is timed.
    ServerCalEvent timed = cases[0].event;
    // The loop changed only its copies, so this event still has no UID and is added as a new item.
    ASSERT_TRUE(m_store.Add(timed));
    timed.tEnd = CLocalZone::At(2024, 1, 5, 8);
    ASSERT_TRUE(m_store.Modify(timed));
    OutlookCalItem item;
    ASSERT_TRUE(m_store.Find(timed.UID, item));
    EXPECT_FALSE(item.bAllDay);
    EXPECT_EQ(item.tEnd, CLocalZone::At(2024, 1, 5, 8));
}

TEST_F(CalendarFileStore, AModificationKeepsWhatItDoesNotMap)
{
    ServerCalEvent event = Event("Weekly", CLocalZone::At(2024, 1, 5, 9), CLocalZone::At(2024, 1, 5, 10));
    ASSERT_TRUE(m_store.Add(event));
    std::string text = ReadFile(m_path);
    // The store holds a single event, so the first match is the end of the right one.
    const size_t end = text.find("END:VEVENT");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "RRULE:FREQ=WEEKLY\r\nCATEGORIES:Work\r\n");
    WriteFile(m_path, text);
    event.strSummary = "Weekly, renamed";
    ASSERT_TRUE(m_store.Modify(event));
    // The raw text is checked because the point is what the file still contains; the comma in the
    // new summary appears there escaped.
    const std::string after = ReadFile(m_path);
    EXPECT_NE(after.find("RRULE:FREQ=WEEKLY"), std::string::npos) << after;
    EXPECT_NE(after.find("CATEGORIES:Work"), std::string::npos) << after;
    EXPECT_NE(after.find("SUMMARY:Weekly\\, renamed"), std::string::npos) << after;
}

TEST_F(CalendarFileStore, TheConfiguredStoreIsARegistryValue)
{
    std::string path;
    // Holds only while no path has been configured, so it has to run before Configure.
    EXPECT_FALSE(CCalendarFileStore::ConfiguredPath(path));
    ASSERT_EQ(CCalendarFileStore::Configure(m_path), 0);
    ASSERT_TRUE(CCalendarFileStore::ConfiguredPath(path));
    EXPECT_EQ(path, m_path);
}

// Two processes add items while this one reads: every read sees a whole calendar with no fewer items
// than the read before it, and at the end every item of both writers is there.
TEST_F(CalendarFileStore, WritersInTwoProcessesLoseNothingAndAReaderNeverSeesAHalfFile)
{
    constexpr int kPerWriter = 25;
    pid_t writers[2];
    for (pid_t& writer : writers) {
        writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Each child opens its own store object on the shared path, so the two writers have
            // only the file in common.
            CCalendarFileStore store(m_path);
            for (int i = 0; i < kPerWriter; ++i) {
                // Both writers use the same summaries and times; only the entry ids tell their
                // items apart, so a repeated id would also show up as a missing item in the final
                // count.
                ServerCalEvent event = Event("item " + std::to_string(i), 3600 * i, 3600 * i + 1800);
                event.strDescription.assign(4000, 'd'); // a file of some size, written in several pieces
                // An assertion failing in the child would not reach the parent's test result, so
                // failure travels as exit status 1.
                if (!store.Add(event))
                    _exit(1);
            }
            // _exit skips destructors and the test framework's shutdown; a normal return would
            // carry on running the test in the child and clean up the folder the parent still
            // uses.
            _exit(0);
        }
    }
    size_t seen = 0;
    int reads = 0;
    int finished = 0;
    while (finished < 2) {
        for (pid_t& writer : writers) {
            int status = 0;
            // WNOHANG returns 0 while the child runs, so reading goes on. The check for a positive
            // pid skips a writer already collected and marked -1, a value waitpid would take as
            // any child.
            if (writer > 0 && waitpid(writer, &status, WNOHANG) == writer) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                writer = -1;
                ++finished;
            }
        }
        std::map<std::string, OutlookCalItem> items;
        ASSERT_EQ(m_store.ReadAll(items), 0) << "read " << reads;
        EXPECT_GE(items.size(), seen);
        seen = items.size();
        ++reads;
    }
    // Read after both writers have exited: 2 × 25 = 50 items.
    EXPECT_EQ(All().size(), 2u * kPerWriter);
}

} // namespace
