// The task and binding records: a new task row is marked "not set" so the runner skips it, copies keep
// the in-memory fields, bindings differ by token for the scan queue, and which task rows act on a
// folder (a conflict only when the cloud item is a folder).
#include "EngineUserDb.h"
#include "Public/inc/Database/SyncDirRow.h"
#include "engine/FolderTask.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskRows, NewRowIsNotSetAndCopiesKeepEveryField)
{
    const tagTaskTableRow fresh;
    EXPECT_EQ(fresh.TYPE, 22);
    EXPECT_EQ(fresh.STATE, 7);
    EXPECT_EQ(fresh.CATALOG_NUM, -1);
    EXPECT_FALSE(fresh.IS_DISPLACE);

    // Values differ from a fresh row's where the checks above show its defaults, such as
    // IS_DISPLACE, so a copy that fell back to them would not match.
    tagTaskTableRow row;
    row.REL_DIR = "/root/a.txt";
    row.SPEED = 1536.5;
    row.SPEED_TEXT = "1.5KB/S";
    row.CHANGE_TICK = 123456789;
    row.IS_DISPLACE = true;
    row.SYS_FAIL_REASON = 9424;
    const tagTaskTableRow copy(row);
    tagTaskTableRow assigned;
    assigned = row;
    EXPECT_EQ(copy, row);
    EXPECT_EQ(assigned, row);
    // Changing SPEED alone must break equality. Without this step the two matches above would also
    // pass if the comparison ignored SPEED.
    assigned.SPEED = 0;
    EXPECT_NE(assigned, row);
}

TEST(TaskRows, BindingsEqualOnlyWithEveryField)
{
    const tagSyncDirRow binding{1, "root", "/home/u/Sync", "0"};
    tagSyncDirRow other = binding;
    EXPECT_EQ(other, binding);
    other.TOKEN = "17";
    EXPECT_NE(other, binding) << "a newer token is another scan";
    // Start again from the original, or the changed TOKEN would still make the rows differ and the
    // ID check would prove nothing.
    other = binding;
    other.ID = 2;
    EXPECT_NE(other, binding);
}

TEST(TaskRows, FolderTasks)
{
    CEngineUserDb engineDb;
    tagRemoteRow folder;
    folder.REMOTE_ID = "dir-1";
    folder.REMOTE_NAME = "docs";
    folder.REMOTE_PATH = "/root/";
    folder.REMOTE_TYPE = "D";
    folder.TOMBSTONED = "0";
    ASSERT_TRUE(engineDb.Db().InsertRemoteTable(folder));
    // The file row shares the folder's path and tombstone value; only id, name and type differ, so
    // the CLASH cases below turn on REMOTE_TYPE.
    tagRemoteRow file = folder;
    file.REMOTE_ID = "file-1";
    file.REMOTE_NAME = "a.txt";
    file.REMOTE_TYPE = "F";
    ASSERT_TRUE(engineDb.Db().InsertRemoteTable(file));

    // The id matters only for CLASH: dir-1 is stored as "D" and gives true, file-1 as "F" gives
    // false, and an unknown or empty id finds no folder and gives false. UPLOAD and 22 stay false
    // even with dir-1.
    const struct
    {
        int type;
        const char* fileId;
        bool folder;
    } cases[] = {
        {DDEL, "", true},         {DRENAMED, "", true},
        {DMOVED, "", true},       {SER_DDEL, "", true},
        {SER_DRENAMED, "", true}, {SER_DMOVED, "", true},
        {DCREATE, "", true},      {SER_DCREATE, "", true},
        {UPLOAD, "dir-1", false}, {DOWNLOAD, "", false},
        {FDEL, "", false},        {SER_FMOVED, "", false},
        {INCUPLOAD, "", false},   {DOWNLOAD_VERSION, "", false},
        {22, "dir-1", false},     {CLASH, "dir-1", true},
        {CLASH, "file-1", false}, {CLASH, "unknown", false},
        {CLASH, "", false},
    };
    for (const auto& c : cases) {
        tagTaskTableRow row;
        row.TYPE = c.type;
        row.FILE_ID = c.fileId;
        EXPECT_EQ(IsFolderTask(row), c.folder) << c.type << " " << c.fileId;
    }
}

TEST(TaskRows, ConflictIsNoFolderTaskWithoutUserDatabase)
{
    tagTaskTableRow row;
    row.TYPE = CLASH;
    row.FILE_ID = "dir-1";
    // The pointer is shared state, so it is put back at the end. EXPECT_FALSE does not leave the
    // test on failure, so the restore still runs.
    CUserDB* const previous = EngineDatabases().pUserDB;
    EngineDatabases().pUserDB = nullptr;
    EXPECT_FALSE(IsFolderTask(row));
    EngineDatabases().pUserDB = previous;
}

} // namespace
