// The system folders of a whole folder listing: three fixed folders first in their order, two never
// shown, the others in listing order; fixed ids matched anywhere in an id, the last of duplicates kept.
#include "sdk/SystemFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The three ids that lead the result, declared in the order expected there, which is neither
// numeric nor the listing's: 044, 043, 046.
constexpr const char* k044 = "00019700101000000044";
constexpr const char* k043 = "00019700101000000043";
constexpr const char* k046 = "00019700101000000046";
// Entries whose id contains one of these two are expected to be dropped, unless the id also
// contains a leading one.
constexpr const char* k500 = "00019700101000000500";
constexpr const char* k502 = "00019700101000000502";

std::vector<std::string> Arranged(const std::vector<std::string>& ids)
{
    std::vector<tagCatalogInfo> list;
    for (const std::string& id : ids) {
        tagCatalogInfo info;
        info.catalogID = id;
        // The name is derived from the id, so an entry whose id moved without its name is caught
        // below.
        info.catalogName = "name of " + id;
        list.push_back(info);
    }
    // Works in place and may shrink the list, so the ids are read back from it afterwards.
    CSystemFolders::Arrange(list);
    std::vector<std::string> out;
    for (const tagCatalogInfo& info : list) {
        EXPECT_EQ(info.catalogName, "name of " + info.catalogID); // entries move whole
        out.push_back(info.catalogID);
    }
    return out;
}

TEST(SystemFolders, FirstInTheirOrderHiddenLeftOutOthersInListOrder)
{
    // With p+044, x1, q+044 the result is q+044, x1: the earlier duplicate vanishes instead of
    // joining the ordinary folders.
    const struct
    {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::string> expected;
    } cases[] = {
        {"all kinds mixed",
         {"x1", k046, "x2", k043, k500, k044, k502, "x3"},
         {k044, k043, k046, "x1", "x2", "x3"}},
        {"no system folder", {"x3", "x1", "x2"}, {"x3", "x1", "x2"}},
        {"only hidden ones", {k500, k502}, {}},
        {"some of the first ones", {"x1", k046, k043}, {k043, k046, "x1"}},
        {"fragments inside longer ids",
         {"x1", std::string("77") + k044 + "9", std::string("1") + k500 + "2"},
         {std::string("77") + k044 + "9", "x1"}},
        {"the last of duplicates stays",
         {std::string("p") + k044, "x1", std::string("q") + k044},
         {std::string("q") + k044, "x1"}},
        {"a first one wins over a hidden fragment",
         {std::string(k044) + k500, "x1"},
         {std::string(k044) + k500, "x1"}},
        {"empty list", {}, {}},
    };
    // EXPECT_EQ lets the remaining cases run after a mismatch, and the name tells which one
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(Arranged(c.ids), c.expected) << c.name;
}

} // namespace
