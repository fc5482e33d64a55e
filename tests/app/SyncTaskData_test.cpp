// The task list's row record: the engine paths turned into local paths (a user database of its own
// with one binding), the display state of a task, and the list operations the window relies on.
#include "app/SyncTaskData.h"
#include "support/TempDir.h"

#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/TaskTableRow.h"
#include "Public/inc/Database/UserDB.h"

#include <gtest/gtest.h>

namespace {

// Checks the row type behind the task list in three roles: translator of engine paths, record of
// one task, and container of further rows. The path tests run on this fixture, which opens a user
// database in a temporary folder and binds the id A1B2 to a local folder, so that a lookup can
// succeed or miss. The other tests need no database and build their rows directly. The last one
// maps pairs of task type and task state to the row state shown to the user.
class SyncTaskDataPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_user.InitDatabase(m_dir.File("user.db")));
        CSyncDirT& dirs = m_user;
        dirs.CreateTable(); // false when it is there already
        // This one binding is what turns /A1B2/photos/x.jpg into /home/u/Sync/Phone/photos/x.jpg;
        // the other ids in the path table must stay unbound for their cases to hold.
        ASSERT_TRUE(dirs.InsertSyncDirTable({0, "A1B2", "/home/u/Sync/Phone", "0"}));
    }

    // Declared before the database so that it is destroyed after it: members go in reverse order,
    // and the folder must outlive the database kept in it.
    testsupport::TempDir m_dir;
    CUserDB m_user;
};

} // namespace

TEST_F(SyncTaskDataPaths, EnginePathsBecomeLocalPaths)
{
    const struct
    {
        const char* path;
        const char* local;
    } cases[] = {
        {"/A1B2/photos/x.jpg", "/home/u/Sync/Phone/photos/x.jpg"},
        {"/C3D4/photos/x.jpg", "/photos/x.jpg"},                         // an unbound id: the path below it
        {"/A1B2", "/A1B2"},                                              // no second "/"
        {"/home/u/Downloads/x.jpg", "/home/u/Downloads/x.jpg"},          // a local full path
        {"/tmp/x.jpg", "/tmp/x.jpg"},                                    // letters only: local
        {"/00019700101000000046/a b/x.jpg", "/a b/x.jpg"},               // a catalog id, unbound
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSyncTaskData::ToLocalPath(c.path, &m_user), c.local) << c.path;
    // An engine path needs the lookup, so without a database the result is empty rather than the
    // path below the id.
    EXPECT_EQ(CSyncTaskData::ToLocalPath("/A1B2/x.jpg", nullptr), "") << "no user database";
    EXPECT_EQ(CSyncTaskData::ToLocalPath("/tmp/x.jpg", nullptr), "/tmp/x.jpg") << "a local path needs none";
}

// In these cases a first component of letters and digits that holds at least one digit is an id,
// so /A1B2 is an engine path, while /home and /my-disk are local. A path without a leading slash
// is not local either.
TEST(SyncTaskData, IsLocalPathByTheFirstComponentsForm)
{
    EXPECT_TRUE(CSyncTaskData::IsLocalPath("/home/u/x"));
    EXPECT_TRUE(CSyncTaskData::IsLocalPath("/my-disk/x")) << "not letters and digits only";
    EXPECT_FALSE(CSyncTaskData::IsLocalPath("/A1B2/x"));
    EXPECT_FALSE(CSyncTaskData::IsLocalPath("/A1B2"));
    EXPECT_FALSE(CSyncTaskData::IsLocalPath("relative/x"));
}

TEST(SyncTaskData, ALocalDisplayPathIsAlsoTheLocalPath)
{
    CSyncTaskData row;
    // The fifth argument is a local path, so it serves as both the shown and the local path; the
    // engine path in the first argument survives unchanged as the relative one.
    row.SetTaskInfo("/A1B2/x.jpg", 5, SYNC_ROW_DOWNLOAD, DOWNLOAD, "/tmp/Downloads/x.jpg", 10, 20, "/A1B2/y.jpg");
    EXPECT_EQ(row.GetShowPath(), "/tmp/Downloads/x.jpg");
    EXPECT_EQ(row.GetLocalPath(), "/tmp/Downloads/x.jpg");
    EXPECT_EQ(row.GetRelDir(), "/A1B2/x.jpg");
    EXPECT_EQ(row.m_nTaskId, 5);
    EXPECT_EQ(row.m_llFileSize, 10);
    EXPECT_EQ(row.m_llEndTime, 20);
}

TEST(SyncTaskData, FreshRowClearAndCopy)
{
    CSyncTaskData row;
    EXPECT_EQ(row.m_nFailCode, -2);
    EXPECT_EQ(row.m_nTaskId, -1);
    EXPECT_EQ(row.m_llLeftTime, -1);
    row.SetProgress(3, 4, "1.5KB/S", -1);
    row.m_nFailCode = 7;
    row.m_nTaskId = 9;
    row.Clear();
    EXPECT_EQ(row.m_nFailCode, -2);
    EXPECT_EQ(row.m_nTaskId, -1);
    // Clear does not restore every constructor value: the time left is -1 in a fresh row but 0
    // here.
    EXPECT_EQ(row.m_llLeftTime, 0);
    EXPECT_EQ(row.GetSpeed(), "");

    CSyncTaskData list;
    CSyncTaskData source;
    source.m_nTaskId = 3;
    // The source gets one row and the target two, so a Copy that replaced or appended rows would
    // leave a count of 1 or 3 instead of 2.
    source.Add(CSyncTaskData());
    list.Add(CSyncTaskData());
    list.Add(CSyncTaskData());
    list.Copy(source);
    EXPECT_EQ(list.m_nTaskId, 3);
    EXPECT_EQ(list.GetCount(), 2) << "Copy takes the fields, not the rows";
}

TEST(SyncTaskData, ListOperationsIgnoreIndexesOutsideTheList)
{
    CSyncTaskData list;
    CSyncTaskData row;
    list.InsertAt(0, row);
    // An insert position must be below the count, so even 0 is out of range while the list is
    // empty.
    EXPECT_EQ(list.GetCount(), 0) << "index 0 of an empty list";
    list.RemoveAt(-1);
    EXPECT_EQ(list.GetCount(), 0);
    for (int id : {1, 2}) {
        row.m_nTaskId = id;
        // Position -1 appends, also to an empty list. The same row object is reused with a new id
        // each time, so the list has to hold copies; after the loop it reads 1, 2.
        list.InsertAt(-1, row);
    }
    row.m_nTaskId = 0;
    list.InsertAt(0, row);
    // The list now holds 0, 1, 2, so position 3 equals the count and is ignored instead of
    // appending.
    list.InsertAt(3, row);
    list.RemoveAt(5);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(0)->m_nTaskId, 0);
    EXPECT_EQ(list.GetAt(2)->m_nTaskId, 2);
    list.RemoveAt(-1);
    EXPECT_EQ(list.GetAt(1)->m_nTaskId, 1);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(SyncTaskData, DisplayStateFromTypeAndState)
{
    // While a task is syncing, its type picks the row state; waiting or stopped turns uploads and
    // downloads into their waiting variants, but a waiting delete stays a delete. A clash shows as
    // such only when finished and as failed while syncing, and a type outside the known ones gives
    // unknown.
    const struct
    {
        int type;
        int state;
        int row;
    } cases[] = {
        {UPLOAD, TASK_SYNCING, SYNC_ROW_UPLOAD},           {SER_DCREATE, TASK_SYNCING, SYNC_ROW_UPLOAD},
        {DOWNLOAD_VERSION, TASK_SYNCING, SYNC_ROW_DOWNLOAD}, {FMOVED, TASK_SYNCING, SYNC_ROW_DOWNLOAD},
        {SER_FDEL, TASK_SYNCING, SYNC_ROW_DELETE},         {UPLOAD, TASK_WAITING, SYNC_ROW_UPLOAD_WAIT},
        {DOWNLOAD, TASK_STOPPED, SYNC_ROW_DOWNLOAD_WAIT},  {FDEL, TASK_WAITING, SYNC_ROW_DELETE},
        {CLASH, TASK_FINISHED, SYNC_ROW_CLASH},            {CLASH, TASK_SYNCING, SYNC_ROW_FAILED},
        {UPLOAD, TASK_FAILED, SYNC_ROW_FAILED},            {TASK_TYPE_END, TASK_SYNCING, SYNC_ROW_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SyncRowStateOf(c.type, c.state), c.row) << c.type << "/" << c.state;
}
