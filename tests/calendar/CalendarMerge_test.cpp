// The calendar sync's comparison and merge on a database of the test's own and an in-memory store:
// each case starts from one item synced on both sides (entry id E1 paired with the event "u1", ETag
// "t1"), changes it on either side, and checks the run's tasks and what is left of the stored state.
// Conflicts keep both sides' work: a change wins over a deletion, and an item changed on both sides
// takes the cloud's version (the store's is kept by the task, see the integration test).
#include "FakeCalendarStore.h"

#include "app/CalendarSynTask.h"
#include "support/TempDir.h"
#include "Public/inc/Database/CalDB.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using apptest::CFakeCalendarStore;

using TaskSet = std::set<std::tuple<std::string, std::string, int, int>>; // uid, etag, dir, action

enum class EStore
{
    Same,
    Modified,
    Deleted,
};

enum class ECloud
{
    Same,     // not listed since the token
    Relisted, // listed with the ETag the store synced (the sync's own write)
    Modified,
    Deleted,
    OddStatus,
};

struct tagMergeCase
{
    const char* name;
    EStore store;
    ECloud cloud;
    TaskSet tasks;
    bool pairKept; // E1 <-> u1 still stored after the merge
};

class CalendarMerge : public ::testing::TestWithParam<tagMergeCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_db.InitDatabase(m_dir.File("cal.db")));
        m_store = std::make_shared<CFakeCalendarStore>();
        CalSyncServices services;
        services.findStore = [](std::string& path) {
            path = "fake";
            return true;
        };
        services.openStore = [this](const std::string&) { return m_store; };
        services.db = [this] { return &m_db; };
        m_task = std::make_unique<CCalendarSynTask>(services);
        ASSERT_EQ(m_task->Init(nullptr), 0);

        // E1 as synced: the store's item, its row and the pair.
        ServerCalEvent event;
        event.strSummary = "meeting";
        event.tStart = 1704445200;
        event.tEnd = 1704448800;
        ASSERT_TRUE(m_store->Add(event));
        ASSERT_EQ(event.UID, "E1");
        ASSERT_TRUE(m_db.InsertCalLocalTable({"E1", "t1", 0, static_cast<double>(event.tLastModified)}));
        ASSERT_TRUE(m_db.InsertCalUidMapTable({"E1", "u1"}));
    }

    void Remote(std::vector<tagCalRemoteRow> rows) { ASSERT_TRUE(m_db.InsertCalRemoteTable(rows)); }

    // The store's read, the comparison and the merge, as a run makes them.
    void Decide()
    {
        ASSERT_TRUE(m_task->GetAllOutlookCalInfo());
        ASSERT_TRUE(m_task->CompareLocalCalendar());
        ASSERT_TRUE(m_task->MergerTaskTable());
    }

    TaskSet Tasks()
    {
        std::vector<tagCalTaskRow> rows;
        EXPECT_TRUE(m_db.SelectCalTaskTable(rows));
        TaskSet tasks;
        for (const tagCalTaskRow& row : rows) {
            EXPECT_EQ(row.STATUS, -1) << row.UID;
            tasks.insert({row.UID, row.ETAG, row.SYNDIR, row.ACTION});
        }
        return tasks;
    }

    bool Paired()
    {
        tagNameValueRow pair{"E1", ""};
        return m_db.SelectItemUid(pair) && pair.strValue == "u1";
    }

    testsupport::TempDir m_dir;
    CCalDB m_db;
    std::shared_ptr<CFakeCalendarStore> m_store;
    std::unique_ptr<CCalendarSynTask> m_task;
};

TEST_P(CalendarMerge, BothSidesChangesBecomeTheRunsTasks)
{
    const tagMergeCase& c = GetParam();
    if (c.store == EStore::Modified) {
        ServerCalEvent edit;
        edit.UID = "E1";
        edit.strSummary = "moved meeting";
        edit.tStart = 1704452400;
        edit.tEnd = 1704456000;
        ASSERT_TRUE(m_store->Modify(edit));
    } else if (c.store == EStore::Deleted) {
        ASSERT_TRUE(m_store->Delete("E1"));
    }
    switch (c.cloud) {
    case ECloud::Same:
        break;
    case ECloud::Relisted:
        Remote({{"u1", "t1", -1}});
        break;
    case ECloud::Modified:
        Remote({{"u1", "t2", -1}});
        break;
    case ECloud::Deleted:
        Remote({{"u1", "", 2}});
        break;
    case ECloud::OddStatus:
        Remote({{"u1", "t2", 0}});
        break;
    }
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_EQ(Tasks(), c.tasks);
    EXPECT_EQ(Paired(), c.pairKept);
}

const tagMergeCase kMergeCases[] = {
    {"Unchanged", EStore::Same, ECloud::Same, {}, true},
    {"OwnWriteRelisted", EStore::Same, ECloud::Relisted, {}, true},
    {"StoreModified", EStore::Modified, ECloud::Same, {{"E1", "t1", 0, 3}}, true},
    {"StoreModifiedRelisted", EStore::Modified, ECloud::Relisted, {{"E1", "t1", 0, 3}}, true},
    {"CloudModified", EStore::Same, ECloud::Modified, {{"u1", "t2", 1, 3}}, true},
    // The cloud's version is written over the item; the task keeps the store's as a new item.
    {"BothModified", EStore::Modified, ECloud::Modified, {{"u1", "t2", 1, 3}}, true},
    {"StoreDeleted", EStore::Deleted, ECloud::Same, {{"E1", "t1", 0, 2}}, true},
    {"StoreDeletedRelisted", EStore::Deleted, ECloud::Relisted, {{"E1", "t1", 0, 2}}, true},
    // The change wins: the event comes back into the store as a new item.
    {"StoreDeletedCloudModified", EStore::Deleted, ECloud::Modified, {{"u1", "t2", 1, 1}}, false},
    {"CloudDeleted", EStore::Same, ECloud::Deleted, {{"u1", "", 1, 2}}, true},
    // The change wins: the item goes back to the cloud as a new event.
    {"CloudDeletedStoreModified", EStore::Modified, ECloud::Deleted, {{"E1", "", 0, 1}}, false},
    {"DeletedOnBothSides", EStore::Deleted, ECloud::Deleted, {}, false},
    {"OddCloudStatusIgnored", EStore::Same, ECloud::OddStatus, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CalendarMerge, ::testing::ValuesIn(kMergeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarMerge, DeletedOnBothSidesLeavesNoRowsBehind)
{
    ASSERT_TRUE(m_store->Delete("E1"));
    Remote({{"u1", "", 2}});
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_EQ(m_db.CountCalLocalTable(), 0);
    EXPECT_EQ(m_db.CountCalUidMapTable(), 0);
    EXPECT_EQ(m_db.CountCalTaskTable(), 0);
}

TEST_F(CalendarMerge, NewItemsOnEitherSideAreAddedToTheOther)
{
    ServerCalEvent event;
    event.strSummary = "new";
    ASSERT_TRUE(m_store->Add(event));
    Remote({{"u9", "t9", -1}});
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_EQ(Tasks(), (TaskSet{{event.UID, "", 0, 1}, {"u9", "t9", 1, 1}}));
}

TEST_F(CalendarMerge, AStalePairingOfAnItemTheStoreLostIsDroppedAndTheEventComesBackOnce)
{
    // Paired, but neither stored as synced nor in the store any more.
    ASSERT_TRUE(m_db.InsertCalUidMapTable({"E7", "u7"}));
    Remote({{"u7", "t7", -1}});
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_EQ(Tasks(), (TaskSet{{"u7", "t7", 1, 1}}));
    tagNameValueRow pair{"", "u7"};
    EXPECT_FALSE(m_db.SelectEntryId(pair)) << "the add pairs the new item; the stale pair would win the look-up";
}

TEST_F(CalendarMerge, ALastModificationTimeEqualToTheStoredOneIsNoChangeALaterOneIsAModification)
{
    tagCalLocalRow row;
    row.UID = "E1";
    ASSERT_TRUE(m_db.SelectCalLocalByUid(row));
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_TRUE(Tasks().empty());

    row.LASTMODIFYTIME -= 1;
    row.STATUS = 0;
    ASSERT_TRUE(m_db.UpdateCalLocalTable(row));
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_EQ(Tasks(), (TaskSet{{"E1", "t1", 0, 3}}));
}

TEST_F(CalendarMerge, ItemsThatFailedThreeTimesAreLeftOutOnBothSides)
{
    ASSERT_TRUE(m_store->Delete("E1"));
    Remote({{"u2", "t2", -1}});
    for (int i = 0; i < CCalSyncFailList::kMaxFailures; ++i) {
        m_task->FailList().CountByEntryId("E1");
        m_task->FailList().CountByUid("u2");
    }
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_TRUE(Tasks().empty());
    tagCalLocalRow row;
    row.UID = "E1";
    ASSERT_TRUE(m_db.SelectCalLocalByUid(row)) << "a filtered item is not taken for deleted";

    m_task->FailList().ClearByUid("u2");
    ASSERT_NO_FATAL_FAILURE(Decide());
    EXPECT_EQ(Tasks(), (TaskSet{{"u2", "t2", 1, 1}}));
}

TEST(CalSyncFailList, CountsClearsAndFiltersByEitherKey)
{
    CCalSyncFailList list;
    list.CountByEntryId("E");
    list.CountByEntryId("E");
    EXPECT_FALSE(list.FilteredEntryId("E"));
    list.CountByEntryId("E");
    EXPECT_TRUE(list.FilteredEntryId("E"));
    EXPECT_FALSE(list.FilteredUid("E")) << "keys of one side only";
    list.CountByUid("U");
    EXPECT_EQ(list.Size(), 2u);
    list.ClearByEntryId("E");
    EXPECT_FALSE(list.FilteredEntryId("E"));
    list.ClearByUid("missing");
    EXPECT_EQ(list.Size(), 1u);
}

} // namespace
