// The report's layout with stub collectors: the six sections in their order with their banners, the
// separator and key lines to the character, and sections without data left out.
#include "localinfo/LocalInfoReport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace {

// Feeds the report writer with stub collectors and compares the file it writes, line by line, with
// the expected text. StubSections fills one slot for each section; Write runs the slots, each
// adding groups to a map, and lays out the maps that are not empty. Lines then splits the file at
// each CRLF and fails the test if anything follows the last one. Because the stubs return fixed
// values, a difference can only come from the layout, the order of the sections or the handling of
// errors.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    // Each round continues two characters further on, behind the CRLF it found, so two in a row
    // give an empty line: "a", CRLF, CRLF yields "a" and "". After the loop, at stands behind the
    // last CRLF and equals the text's size only when nothing follows it.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends with CRLF";
    return lines;
}

CLocalInfoReport::tagSections StubSections(bool withClients)
{
    auto one = [](std::u16string title, std::u16string key, std::u16string value) {
        // The strings are captured by value because the returned collector runs long after the
        // parameters of one are gone.
        return [=](InfoGroupMap& map) { map[title][key] = value; };
    };
    CLocalInfoReport::tagSections sections;
    sections.systemVersion = one(u"System Version", u"MajorVersion", u"6");
    // The keys are added in the opposite order to the one expected in the file: the map sorts
    // them, so CPUManID is written before PageSize.
    sections.processor = [](InfoGroupMap& map) {
        map[u"CPU"][u"PageSize"] = u"4096";
        map[u"CPU"][u"CPUManID"] = u""; // an empty value keeps its eight blanks
    };
    sections.drives = one(u"/", u"TotalNumberOfBytes", u"1000");
    if (withClients)
        sections.installedClients = one(u"安装的竞品", u"Dropbox", u"/opt/dropbox");
    else
        sections.installedClients = [](InfoGroupMap&) {};
    // Without clients the slot above still holds a collector that can be called but adds nothing,
    // as on a machine where none is installed. The section must vanish because its map is empty,
    // not because the slot is unset.
    sections.memory = one(u"SystemGlobalMemory", u"MemoryLoad", u"5");
    // Processes have a map type of their own, filled with emplace, because one title may occur
    // several times.
    sections.processes = [](ProcessGroupMap& map) {
        map.emplace(u"/usr/bin/tool", InfoMap{{u"ImageFileName", u"/usr/bin/tool"}});
    };
    return sections;
}

const std::string kSystem = "************************系统版本分区信息************************";
const std::string kCpu = "**************************  CPU信息  **************************";
const std::string kDisk = "**************************磁盘分区信息**************************";
const std::string kApp = "**************************  竞品信息  **************************";
const std::string kMemory = "**************************  内存信息  **************************";
const std::string kProcess = "**************************进程内存信息**************************";
// The parentheses matter: they ask for 51 equals signs, where braces would make a string of two
// characters.
const std::string kSeparator(51, '=');

TEST(LocalInfoReport, WritesSixSectionsInOrderWithBannersSeparatorsAndEightBlanks)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("LocalSystemInfo.log");
    ASSERT_EQ(CLocalInfoReport::Write(path, StubSections(true)), 0);

    // A section is its banner followed by its groups. Each group is a separator, the title, its
    // key lines and one empty line, and the section closes with two more empty lines, which makes
    // three after a single group. Eight blanks stand between key and value whatever the key's
    // length, so values do not line up, and they stay even when the value is empty, as for
    // CPUManID.
    const std::vector<std::string> expected = {kSystem,
                                               kSeparator,
                                               "System Version",
                                               "MajorVersion        6",
                                               "",
                                               "",
                                               "",
                                               kCpu,
                                               kSeparator,
                                               "CPU",
                                               "CPUManID        ",
                                               "PageSize        4096",
                                               "",
                                               "",
                                               "",
                                               kDisk,
                                               kSeparator,
                                               "/",
                                               "TotalNumberOfBytes        1000",
                                               "",
                                               "",
                                               "",
                                               kApp,
                                               kSeparator,
                                               "安装的竞品",
                                               "Dropbox        /opt/dropbox",
                                               "",
                                               "",
                                               "",
                                               kMemory,
                                               kSeparator,
                                               "SystemGlobalMemory",
                                               "MemoryLoad        5",
                                               "",
                                               "",
                                               "",
                                               kProcess,
                                               kSeparator,
                                               "/usr/bin/tool",
                                               "ImageFileName        /usr/bin/tool",
                                               "",
                                               "",
                                               ""};
    EXPECT_EQ(Lines(testsupport::ReadFile(path)), expected);
}

// A section's banner depends on what its collector returned, so the writer has to run the
// collector before it writes the heading. An unconditional banner would leave an empty heading
// here.
TEST(LocalInfoReport, LeavesOutASectionWithoutDataBannerAndAll)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("LocalSystemInfo.log");
    ASSERT_EQ(CLocalInfoReport::Write(path, StubSections(false)), 0);

    const std::string text = testsupport::ReadFile(path);
    EXPECT_EQ(text.find(kApp), std::string::npos);
    // The memory section follows the drives' three empty lines directly.
    EXPECT_NE(text.find("TotalNumberOfBytes        1000\r\n\r\n\r\n\r\n" + kMemory + "\r\n"),
              std::string::npos);
}

// Titles are sorted, so "a" comes first although it was added second, while the two groups of "b"
// stay in the order they were added, 3 before 1. Any other order among equal titles, such as the
// later process first, has to be made by the collector that fills the map. The banner is written
// once and the separator before every group.
TEST(LocalInfoReport, KeepsEveryGroupOfARepeatedProcessTitleInInsertionOrder)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("r.log");
    // Only one slot is set; the other five stay as constructed and must add no section to the
    // file.
    CLocalInfoReport::tagSections sections;
    sections.processes = [](ProcessGroupMap& map) {
        map.emplace(u"/usr/bin/b", InfoMap{{u"WorkingSetSize", u"3"}});
        map.emplace(u"/usr/bin/a", InfoMap{{u"WorkingSetSize", u"2"}});
        map.emplace(u"/usr/bin/b", InfoMap{{u"WorkingSetSize", u"1"}});
    };
    ASSERT_EQ(CLocalInfoReport::Write(path, sections), 0);

    // The two closing empty lines come once, after the last group; between groups there is a
    // single one.
    const std::vector<std::string> expected = {kProcess,
                                               kSeparator,
                                               "/usr/bin/a",
                                               "WorkingSetSize        2",
                                               "",
                                               kSeparator,
                                               "/usr/bin/b",
                                               "WorkingSetSize        3",
                                               "",
                                               kSeparator,
                                               "/usr/bin/b",
                                               "WorkingSetSize        1",
                                               "",
                                               "",
                                               ""};
    EXPECT_EQ(Lines(testsupport::ReadFile(path)), expected);
}

TEST(LocalInfoReport, ReportsTheFirstFailedWriteAndCreatesNothingInAMissingFolder)
{
    testsupport::TempDir dir;
    const std::string path = dir.File("missing/LocalSystemInfo.log");
    bool collected = false;
    // The sections before this one carry data, so their writes fail first. Processes come last, so
    // seeing their collector run shows that an earlier failure does not stop the report.
    auto sections = StubSections(true);
    sections.processes = [&](ProcessGroupMap& map) {
        // The flag is captured by reference and the collector runs inside Write, so its value can
        // be checked as soon as Write returns.
        collected = true;
        map.emplace(u"/x", InfoMap{{u"k", u"v"}});
    };
    // The error of the failed write is returned as an errno value, and the missing folder is not
    // created to make room for the report.
    EXPECT_EQ(CLocalInfoReport::Write(path, sections), ENOENT);
    EXPECT_TRUE(collected) << "the report collects even when it cannot write";
    EXPECT_TRUE(testsupport::Tree(dir.Path()).empty());
}

} // namespace
