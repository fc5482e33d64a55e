// nimbra-calendar, the store's command-line editor, run as a person runs it: a store made and
// configured, items added (timed and all-day), listed, modified and deleted by entry id through the
// configured store, and bad input refused with a usage error and the store left as it was.
#include "support/ChildProcess.h"
#include "LocalZone.h"
#include "support/TempDir.h"

#include "app/CalendarFileStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;

// Drives the command-line tool as a child process and judges it by exit status, printed text and
// the store file read back through CCalendarFileStore. Run gathers the output in a file of the
// test's temporary directory, and an add prints the entry id on its first line, which the later
// modify and delete calls need. The fixture supplies just a path: a test has to create the store
// and then either configure it or pass --store with a command. Status 1 stands for a request that
// could not be carried out, 2 for a command line that makes no sense.
class CalendarStoreTool : public ::testing::Test
{
protected:
    // Runs the tool; its exit status, its output in out.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr)
    {
        testsupport::ChildProcess child;
        const std::string output = m_dir.File("output.txt");
        // The fixed zone makes the local times typed in the tests independent of the machine's
        // own. A tool that cannot be started gives -100, a value no case expects.
        if (!child.Start(NIMBRA_CALENDAR_BINARY, args, {"TZ=Europe/Berlin"}, output))
            return -100;
        const std::optional<int> status = child.WaitExit(std::chrono::minutes(1));
        if (out)
            *out = ReadFile(output);
        // No exit status within the minute becomes -101, so a hanging tool fails the caller's
        // comparison and can be told from one that did not start.
        return status.value_or(-101);
    }

    std::string Line(const std::string& text) { return text.substr(0, text.find('\n')); }

    testsupport::TempDir m_dir;
    // Built from m_dir, so it has to stay declared after it. This is a path alone; the file exists
    // once a test has run create.
    std::string m_store = m_dir.File("calendar.ics");
};

TEST_F(CalendarStoreTool, EditsTheConfiguredStoreByEntryId)
{
    std::string out;
    EXPECT_EQ(Run({"list"}, &out), 1) << "no store configured yet: " << out;
    ASSERT_EQ(Run({"create", m_store}), 0);
    EXPECT_EQ(Run({"create", m_store}), 1) << "an existing store is kept";
    ASSERT_EQ(Run({"configure", m_store}), 0);
    ASSERT_EQ(Run({"where"}, &out), 0);
    EXPECT_EQ(Line(out), m_store);

    ASSERT_EQ(Run({"add", "--summary", "Lunch, with Bo; and \\ Al", "--start", "2024-07-05 12:00", "--end",
                   "2024-07-05 13:30", "--reminder", "15", "--location", "Café"},
                  &out),
              0)
        << out;
    // The first output line is the new entry id, 32 characters long; the following commands
    // address the item by it.
    const std::string lunch = Line(out);
    ASSERT_EQ(lunch.size(), 32u);
    ASSERT_EQ(Run({"add", "--summary", "Holiday", "--start", "2024-12-24", "--end", "2024-12-26"}, &out), 0) << out;
    const std::string holiday = Line(out);

    ASSERT_EQ(Run({"list"}, &out), 0);
    EXPECT_NE(out.find(lunch + "\t2024-07-05 12:00\t2024-07-05 13:30\ttimed\treminder 15\tLunch, with Bo; and \\ Al"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(holiday + "\t2024-12-24\t2024-12-26\tall-day\t-\tHoliday"), std::string::npos) << out;

    // A reminder of -1 turns the reminder off; fields that are not named, such as subject and
    // location, have to keep their values.
    ASSERT_EQ(Run({"modify", lunch, "--start", "2024-07-05 13:00", "--reminder", "-1"}), 0);
    CCalendarFileStore store(m_store);
    OutlookCalItem item;
    ASSERT_TRUE(store.Find(lunch, item));
    // 13:00 in Berlin in July is two hours ahead of UTC, hence 11:00Z.
    EXPECT_EQ(item.strStart, "20240705T110000Z");
    EXPECT_EQ(item.strSubject, "Lunch, with Bo; and \\ Al");
    EXPECT_EQ(item.strLocation, "Café");
    EXPECT_FALSE(item.bReminderSet);

    ASSERT_EQ(Run({"delete", holiday}), 0);
    // The same store object has already read the file with the holiday in it, so it must notice
    // what another process wrote since.
    EXPECT_FALSE(store.Find(holiday, item));
    EXPECT_EQ(Run({"delete", holiday}), 1);
}

TEST_F(CalendarStoreTool, BadInputIsAUsageErrorAndChangesNothing)
{
    ASSERT_EQ(Run({"create", m_store}), 0);
    const std::string before = ReadFile(m_store);
    // In order: month 13, a word for a date, no start, an end before the start, a reminder that is
    // no number, an unknown option, an unknown command and no arguments.
    const std::vector<std::vector<std::string>> cases = {
        {"--store", m_store, "add", "--summary", "x", "--start", "2024-13-01 10:00"},
        {"--store", m_store, "add", "--summary", "x", "--start", "tomorrow"},
        {"--store", m_store, "add", "--summary", "x"},
        {"--store", m_store, "add", "--summary", "x", "--start", "2024-07-05 10:00", "--end", "2024-07-05 09:00"},
        {"--store", m_store, "add", "--summary", "x", "--start", "2024-07-05 10:00", "--reminder", "soon"},
        {"--store", m_store, "add", "--colour", "red"},
        {"--store", m_store, "frobnicate"},
        {},
    };
    for (const auto& args : cases) {
        std::string out;
        EXPECT_EQ(Run(args, &out), 2) << (args.empty() ? "" : args.back()) << ": " << out;
    }
    EXPECT_EQ(ReadFile(m_store), before);
    // A well-formed command naming a file that is not there gives 1, not the usage error's 2.
    EXPECT_EQ(Run({"configure", m_dir.File("nothing.ics")}), 1);
}

} // namespace
