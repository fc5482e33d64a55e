// The thumbnail cache on a cache.db of a temporary folder: saving, merging into the view's map,
// restarts, and a save that fails.
#include "vdrive/BreviaryCache.h"
#include "vdrive/VDCacheDefs.h"

#include "platform/misc/SQLConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

class BreviaryCache : public ::testing::Test
{
protected:
    CBreviaryCache::BreviaryMap Reloaded()
    {
        CBreviaryCache::BreviaryMap map;
        EXPECT_EQ(m_cache.Initialize(true, m_db, map), 0);
        return map;
    }

    testsupport::TempDir m_dir;
    std::string m_db = m_dir.File("cache.db");
    CBreviaryCache& m_cache = *CBreviaryCache::GetInstance();
};

TEST_F(BreviaryCache, SavedEntriesReturnAndMergeUnderTheMapsOwn)
{
    CBreviaryCache::BreviaryMap view;
    ASSERT_EQ(m_cache.Initialize(true, m_db, view), 0);
    EXPECT_TRUE(view.empty());
    ASSERT_EQ(m_cache.UpdateBreviaryInfo({{"b1", "20260101000000"}, {"b2", "20260102000000"}}), 0);
    EXPECT_EQ(Reloaded(), (CBreviaryCache::BreviaryMap{{"b1", "20260101000000"}, {"b2", "20260102000000"}}));

    // A second start merges the rows again; an entry the map holds keeps its time.
    CBreviaryCache::BreviaryMap held{{"b1", "mine"}, {"b9", "x"}};
    ASSERT_EQ(m_cache.Initialize(true, m_db, held), 0);
    EXPECT_EQ(held, (CBreviaryCache::BreviaryMap{{"b1", "mine"}, {"b2", "20260102000000"}, {"b9", "x"}}));

    // Saving an empty map leaves the table empty.
    ASSERT_EQ(m_cache.UpdateBreviaryInfo({}), 0);
    EXPECT_TRUE(Reloaded().empty());
}

TEST_F(BreviaryCache, WithoutTheDatabaseNothingIsWritten)
{
    CBreviaryCache::BreviaryMap view{{"b1", "t"}};
    ASSERT_EQ(m_cache.Initialize(false, m_db, view), 0);
    EXPECT_TRUE(m_cache.IsReady());
    EXPECT_EQ(m_cache.UpdateBreviaryInfo(view), -1);
    EXPECT_FALSE(std::filesystem::exists(m_db));
    // A path that cannot be a database: not ready, the map unchanged.
    EXPECT_EQ(m_cache.Initialize(true, m_dir.Path(), view), VDCACHE_E_DATABASE);
    EXPECT_FALSE(m_cache.IsReady());
    EXPECT_EQ(view.size(), 1u);
}

TEST_F(BreviaryCache, ASaveThatFailsKeepsTheRowsItWouldReplace)
{
    CBreviaryCache::BreviaryMap view;
    ASSERT_EQ(m_cache.Initialize(true, m_db, view), 0);
    ASSERT_EQ(m_cache.UpdateBreviaryInfo({{"b1", "t1"}}), 0);
    // A row the file refuses (a trigger standing in for a full disk) fails the save half-way: the
    // rows stored before stay, and the failure is reported.
    misc::SQLConnection* other = misc::SQLConnectionFactory::GetConnection("sqlite3", m_db.c_str(), nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    misc::SQLStatement* statement = other->CreateStatement();
    ASSERT_EQ(statement->Execute("create trigger refuse before insert on breviarys when new.breviaryID = 'bad' "
                                 "begin select raise(abort, 'refused'); end",
                                 0),
              0);
    statement->Release();
    other->Release();
    EXPECT_EQ(m_cache.UpdateBreviaryInfo({{"a", "t2"}, {"bad", "t3"}}), -1);
    EXPECT_EQ(Reloaded(), (CBreviaryCache::BreviaryMap{{"b1", "t1"}}));
}

} // namespace
