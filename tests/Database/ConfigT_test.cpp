// The configuration table: storing a value twice keeps one row, an absent name leaves the caller's
// value alone, and the user and the calendar database keep their own values under the same key.
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// How every writer stores a value: insert, else update.
bool Store(CConfigT& config, const std::string& name, const std::string& value)
{
    const tagNameValueRow row{name, value};
    return config.InsertConfigTable(row) || config.UpdateConfigTable(row);
}

class CCalTestDb : public CConfigT
{
};

TEST(ConfigTable, StoringTwiceKeepsOneRowWithTheSecondValue)
{
    testsupport::TempDir dir;
    CUserDB db;
    ASSERT_TRUE(db.InitDatabase(dir.File("user.db")));
    CConfigT& config = db;
    EXPECT_FALSE(config.CreateTable()) << "exists already";

    ASSERT_TRUE(Store(config, FILE_FILTER_FRONT, ".,~$"));
    ASSERT_TRUE(Store(config, FILE_FILTER_FRONT, ".,~$,#"));
    EXPECT_FALSE(config.InsertConfigTable({FILE_FILTER_FRONT, "x"}));
    EXPECT_TRUE(config.UpdateConfigTable({"NOT_THERE", "x"})) << "no row: nothing changes";

    std::vector<tagNameValueRow> all;
    ASSERT_TRUE(config.SelectAllConfigTable(all));
    std::vector<std::string> values;
    for (const tagNameValueRow& row : all) {
        if (row.strName == FILE_FILTER_FRONT)
            values.push_back(row.strValue);
    }
    EXPECT_EQ(values, std::vector<std::string>{".,~$,#"});

    tagNameValueRow absent{SYNC_DIR, "unchanged"};
    EXPECT_FALSE(config.SelectConfigTable(absent));
    EXPECT_EQ(absent.strValue, "unchanged");
}

TEST(ConfigTable, UserAndCalendarDatabasesKeepSeparateValues)
{
    testsupport::TempDir dir;
    CUserDB user;
    CCalTestDb cal;
    ASSERT_TRUE(user.InitDatabase(dir.File("user.db")));
    ASSERT_TRUE(cal.OpenDatabase(dir.File("cal.db")));
    EXPECT_TRUE(cal.CreateTable()) << "just created";
    CConfigT& userConfig = user;

    ASSERT_TRUE(Store(userConfig, TIPS_END, "1"));
    ASSERT_TRUE(Store(cal, TIPS_END, "0"));
    tagNameValueRow fromUser{TIPS_END, ""};
    tagNameValueRow fromCal{TIPS_END, ""};
    ASSERT_TRUE(userConfig.SelectConfigTable(fromUser));
    ASSERT_TRUE(cal.SelectConfigTable(fromCal));
    EXPECT_EQ(fromUser.strValue, "1");
    EXPECT_EQ(fromCal.strValue, "0");
}

} // namespace
