// The sync base table: a settled item keeps one row per id and per place, the folder-deletion lists
// reach exactly the subtree of a folder (they decide what gets deleted), and rows map field by field.
#include "Public/inc/Database/UserDB.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

namespace {

tagBaseRow BaseItem(const std::string& relPath, const std::string& name, const std::string& type = "F",
                    const std::string& id = {})
{
    tagBaseRow row;
    row.FILE_ID = id.empty() ? relPath + name : id;
    row.BASE_PARENTID = "p";
    row.BASE_NAME = name;
    row.BASE_TYPE = type;
    row.BASE_SIZE = 1;
    row.BASE_RELPATH = relPath;
    row.BASE_TIME = "20240101000000";
    row.BASE_ETAG = "1";
    row.BASE_FILEVERSION = "v";
    return row;
}

class BaseTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_dir.File("user.db"))); }

    // How the comparison and the task commit write a settled item: by id, else by place, else new.
    bool WriteSettled(const tagBaseRow& row)
    {
        tagBaseRow probe;
        probe.FILE_ID = row.FILE_ID;
        probe.BASE_RELPATH = row.BASE_RELPATH;
        probe.BASE_NAME = row.BASE_NAME;
        if (m_base.SelectByFileId(probe))
            return m_base.UpdateBaseTable(row);
        if (m_base.SelectByPathAndName(probe))
            return m_base.UpdateBaseTableByPathAndName(row);
        return m_base.InsertBaseTable(row);
    }

    std::vector<tagBaseRow> All()
    {
        std::vector<tagBaseRow> rows;
        EXPECT_TRUE(m_base.SelectAllBaseTable(rows));
        return rows;
    }

    testsupport::TempDir m_dir;
    CUserDB m_db;
    CBaseT& m_base = m_db;
};

TEST_F(BaseTableTest, SettledItemKeepsOneRowPerIdAndPlace)
{
    ASSERT_TRUE(WriteSettled(BaseItem("/R/", "a.txt", "F", "old-id")));
    tagBaseRow changed = BaseItem("/R/", "a.txt", "F", "old-id");
    changed.BASE_ETAG = "2";
    ASSERT_TRUE(WriteSettled(changed));
    ASSERT_EQ(All().size(), 1u);
    EXPECT_EQ(All()[0].BASE_ETAG, "2");

    // Replaced on the server: a new id at the same place takes over the row.
    tagBaseRow replaced = BaseItem("/R/", "a.txt", "F", "new-id");
    replaced.BASE_SIZE = 3LL << 30;
    ASSERT_TRUE(WriteSettled(replaced));
    const std::vector<tagBaseRow> rows = All();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].FILE_ID, "new-id");
    EXPECT_EQ(rows[0].BASE_SIZE, 3LL << 30);

    tagBaseRow byPlace;
    byPlace.BASE_RELPATH = "/R/";
    byPlace.BASE_NAME = "a.txt";
    ASSERT_TRUE(m_base.SelectByPathAndName(byPlace));
    EXPECT_EQ(byPlace.FILE_ID, "new-id");
    EXPECT_EQ(byPlace.BASE_SIZE, 3LL << 30);
}

TEST_F(BaseTableTest, PlaceUpdateToAnIdInUseFailsAndChangesNothing)
{
    ASSERT_TRUE(m_base.InsertBaseTable(BaseItem("/R/", "a.txt", "F", "a")));
    ASSERT_TRUE(m_base.InsertBaseTable(BaseItem("/R/", "b.txt", "F", "b")));
    EXPECT_FALSE(m_base.UpdateBaseTableByPathAndName(BaseItem("/R/", "a.txt", "F", "b")));
    EXPECT_FALSE(m_base.InsertBaseTable(BaseItem("/R/", "c.txt", "F", "a"))) << "FILE_ID is the key";
    std::set<std::string> ids;
    for (const tagBaseRow& row : All())
        ids.insert(row.FILE_ID + "@" + row.BASE_NAME);
    EXPECT_EQ(ids, (std::set<std::string>{"a@a.txt", "b@b.txt"}));
}

TEST_F(BaseTableTest, FolderListsReachExactlyTheSubtree)
{
    // The folder /R/a (its own row lies in /R/), its content at two depths, and look-alike siblings.
    for (const tagBaseRow& row :
         {BaseItem("/R/", "a", "D"), BaseItem("/R/a/", "1.txt"), BaseItem("/R/a/", "x", "D"),
          BaseItem("/R/a/x/", "2.txt"), BaseItem("/R/a/x/", "y", "D"), BaseItem("/R/ab/", "3.txt"),
          BaseItem("/R/a_b/", "4.txt"), BaseItem("/R/aXb/", "5.txt"), BaseItem("/R/A/", "6.txt"),
          BaseItem("/R/it's/", "7.txt"), BaseItem("/R/it's/", "z", "D")})
        ASSERT_TRUE(m_base.InsertBaseTable(row));

    const auto names = [](const std::vector<tagBaseRow>& rows) {
        std::set<std::string> out;
        for (const tagBaseRow& row : rows)
            out.insert(row.BASE_RELPATH + row.BASE_NAME);
        return out;
    };
    std::vector<tagBaseRow> dirs, files;
    ASSERT_TRUE(m_base.SelectDirsByPathLike("/R/a", dirs));
    ASSERT_TRUE(m_base.SelectFilesByPathLike("/R/a", files));
    EXPECT_EQ(names(dirs), (std::set<std::string>{"/R/a/x", "/R/a/x/y"}));
    EXPECT_EQ(names(files), (std::set<std::string>{"/R/a/1.txt", "/R/a/x/2.txt"}));

    files.clear();
    ASSERT_TRUE(m_base.SelectFilesByPathLike("/R/a_b", files));
    EXPECT_EQ(names(files), (std::set<std::string>{"/R/a_b/4.txt"}));
    files.clear();
    dirs.clear();
    ASSERT_TRUE(m_base.SelectFilesByPathLike("/R/it's", files));
    ASSERT_TRUE(m_base.SelectDirsByPathLike("/R/it's", dirs));
    EXPECT_EQ(names(files), (std::set<std::string>{"/R/it's/7.txt"}));
    EXPECT_EQ(names(dirs), (std::set<std::string>{"/R/it's/z"}));
    files.clear();
    ASSERT_TRUE(m_base.SelectFilesByPathLike("/R/a%", files));
    EXPECT_TRUE(files.empty());

    int count = -1;
    EXPECT_TRUE(m_base.CountByPath("/R/a", count));
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(m_base.CountByPath("/R/none", count));
    EXPECT_EQ(count, 0);
}

// The lookups fill the very fields they matched on; keys longer than a short string's inline buffer
// live on the heap, where a key the lookup replaced while the walk went on would be read after it was
// freed, and neighbours in the same folder would be taken for the item.
TEST_F(BaseTableTest, LookupsFindTheirOwnRowAmongNeighboursWithLongKeys)
{
    const std::string folder = "/R0000000001/a folder with a long name/";
    constexpr int kItems = 300;
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(m_base.InsertBaseTable(BaseItem(folder, "file" + std::to_string(i) + ".txt", "F",
                                                    "an id long enough for the heap " + std::to_string(i))));
    for (const int i : {0, 7, 150, kItems - 1}) {
        tagBaseRow byPlace;
        byPlace.BASE_RELPATH = folder;
        byPlace.BASE_NAME = "file" + std::to_string(i) + ".txt";
        ASSERT_TRUE(m_base.SelectByPathAndName(byPlace)) << i;
        EXPECT_EQ(byPlace.FILE_ID, "an id long enough for the heap " + std::to_string(i));
        tagBaseRow byId;
        byId.FILE_ID = byPlace.FILE_ID;
        ASSERT_TRUE(m_base.SelectByFileId(byId)) << i;
        EXPECT_EQ(byId.BASE_NAME, byPlace.BASE_NAME);
    }
}

TEST_F(BaseTableTest, DeletesByIdAndByPlace)
{
    ASSERT_TRUE(m_base.InsertBaseTable(BaseItem("/R/", "a.txt", "F", "a")));
    ASSERT_TRUE(m_base.InsertBaseTable(BaseItem("/R/", "b.txt", "F", "b")));
    ASSERT_TRUE(m_base.DeleteBaseTable(BaseItem("/R/", "ignored", "F", "a")));
    ASSERT_TRUE(m_base.DeleteBaseTableByPathAndName(BaseItem("/R/", "b.txt", "F", "ignored")));
    EXPECT_TRUE(m_base.DeleteBaseTable(BaseItem("/R/", "none", "F", "none"))) << "no row: success";
    EXPECT_TRUE(All().empty());

    tagBaseRow missing;
    missing.FILE_ID = "a";
    missing.BASE_NAME = "keep";
    EXPECT_FALSE(m_base.SelectByFileId(missing));
    EXPECT_EQ(missing.BASE_NAME, "keep");
}

TEST(BaseTableClosed, EveryOperationFails)
{
    CUserDB db; // never opened
    CBaseT& base = db;
    EXPECT_FALSE(base.CreateTable());
    EXPECT_FALSE(base.InsertBaseTable(BaseItem("/R/", "a")));
    std::vector<tagBaseRow> rows;
    EXPECT_FALSE(base.SelectFilesByPathLike("/R", rows));
    int count = 5;
    EXPECT_FALSE(base.CountByPath("/R", count));
    EXPECT_EQ(count, 5);
}

} // namespace
