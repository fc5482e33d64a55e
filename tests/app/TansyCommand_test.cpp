// The item lists of the command window: each item parsed on its own (a field never comes from the item
// before), items without an id or kind and over-long fields left out, and the one-item list of a
// local path, which a path that cannot be read does not get.
#include "app/Tansy.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// Exercises the text form in which selected items are handed to the command window, in both
// directions. GetSelectItem parses a marked list into tagVDItem records and appends them to the
// caller's vector; MakeDataToShareWnd builds a list of one item from an id and a path on disk. The
// parsing cases are a table of this struct, compared field by field, while the building cases use
// real files in a temporary folder because the kind is read from the disk.
struct tagItemCase
{
    const char* name;
    std::u16string list;
    std::vector<tagVDItem> expected;
};

std::u16string Repeat(char16_t c, size_t n)
{
    return std::u16string(n, c);
}

} // namespace

TEST(CTansyApp, GetSelectItemTable)
{
    // One character above the limit is the shortest length that is refused; the table also holds a
    // case exactly at the limit, so both sides of the boundary are covered.
    const std::u16string longId = Repeat(u'i', tagVDItem::kMaxId + 1);
    const std::u16string longName = Repeat(u'n', tagVDItem::kMaxName + 1);
    const tagItemCase cases[] = {
        {"two items in order with their kinds",
         u"<ITEM>ID=<1>NAME=<a>TYPE=<2><ITEM>ID=<2>NAME=<b>TYPE=<1>",
         {{u"1", u"a", 2}, {u"2", u"b", 1}}},
        {"fields at their longest are kept",
         u"<ITEM>ID=<" + Repeat(u'i', tagVDItem::kMaxId) + u">NAME=<" + Repeat(u'n', tagVDItem::kMaxName) +
             u">TYPE=<2>",
         {{Repeat(u'i', tagVDItem::kMaxId), Repeat(u'n', tagVDItem::kMaxName), 2}}},
        {"an over-long id is refused, the next item kept",
         u"<ITEM>ID=<" + longId + u">NAME=<a>TYPE=<2><ITEM>ID=<3>NAME=<c>TYPE=<2>",
         {{u"3", u"c", 2}}},
        {"an over-long name is refused", u"<ITEM>ID=<1>NAME=<" + longName + u">TYPE=<2>", {}},
        {"a missing name is not the item before's",
         u"<ITEM>ID=<1>NAME=<a>TYPE=<2><ITEM>ID=<2>TYPE=<1>",
         {{u"1", u"a", 2}, {u"2", u"", 1}}},
        {"a missing id is not the item before's",
         u"<ITEM>ID=<1>NAME=<a>TYPE=<2><ITEM>NAME=<b>TYPE=<1>",
         {{u"1", u"a", 2}}},
        {"a missing kind is not the item before's",
         u"<ITEM>ID=<1>NAME=<a>TYPE=<2><ITEM>ID=<2>NAME=<b>",
         {{u"1", u"a", 2}}},
        {"an empty id stays, for the windows to refuse", u"<ITEM>ID=<>NAME=<x>TYPE=<2>", {{u"", u"x", 2}}},
        {"the virtual drive's own kinds pass unchanged",
         u"<ITEM>ID=<EM>NAME=<x>TYPE=<7>",
         {{u"EM", u"x", 7}}},
        {"no item marker, no items", u"ID=<1>NAME=<a>TYPE=<2>", {}},
        {"an unterminated field is missing", u"<ITEM>ID=<1>NAME=<a>TYPE=<2", {}},
    };
    for (const tagItemCase& c : cases) {
        // A new vector for each case, because the parser adds to what the list holds and would
        // carry items over.
        std::vector<tagVDItem> items;
        CTansyApp::GetSelectItem(items, c.list);
        // The sizes must agree before the loop indexes both lists; a mismatch ends the whole test
        // here.
        ASSERT_EQ(items.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].ID, c.expected[i].ID) << c.name << " #" << i;
            EXPECT_EQ(items[i].Name, c.expected[i].Name) << c.name << " #" << i;
            EXPECT_EQ(items[i].Type, c.expected[i].Type) << c.name << " #" << i;
        }
    }
}

TEST(CTansyApp, GetSelectItemAppendsToWhatTheListHeld)
{
    std::vector<tagVDItem> items{{u"0", u"z", 2}};
    CTansyApp::GetSelectItem(items, u"<ITEM>ID=<1>NAME=<a>TYPE=<1>");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].ID, u"1");
}

TEST(CTansyApp, MakeDataToShareWndGivesTheKindOfWhatIsOnDiskAndNothingForAMissingPath)
{
    testsupport::TempDir dir;
    const std::string folder = dir.Path() + "/Docs";
    const std::string file = dir.Path() + "/a.txt";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before its kind is asked for.
    std::ofstream(file) << "x";

    std::u16string list;
    CTansyApp::MakeDataToShareWnd(list, "f1", file);
    EXPECT_EQ(list, u"<ITEM>ID=<f1>NAME=<a.txt>TYPE=<2>");
    // The same string is passed again on purpose: the result holds the folder's item alone, so a
    // successful call replaces the text rather than adding to it. Kind 1 is a folder, 2 a file.
    CTansyApp::MakeDataToShareWnd(list, "-200", folder);
    EXPECT_EQ(list, u"<ITEM>ID=<-200>NAME=<Docs>TYPE=<1>");

    // Starts with text so that a failing call that cleared its output would be noticed; a missing
    // path, an empty id and an empty path must all leave it alone.
    std::u16string unchanged = u"before";
    CTansyApp::MakeDataToShareWnd(unchanged, "f1", dir.Path() + "/gone");
    EXPECT_EQ(unchanged, u"before") << "a path that cannot be read is no folder";
    CTansyApp::MakeDataToShareWnd(unchanged, "", file);
    CTansyApp::MakeDataToShareWnd(unchanged, "f1", "");
    EXPECT_EQ(unchanged, u"before");
}
