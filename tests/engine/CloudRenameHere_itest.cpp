// The cloud's file renames and moves carried out here (FRENAMED, FMOVED) through the runner, with the
// scans and the comparison running against the local cloud: when the cloud renamed or moved the file on
// while the task waited, the task puts the file at its new name, records it there, and the comparison
// that follows carries the cloud's later change out here. Nothing is left at the task's new name, and
// nothing goes up as a second file.
#include "SyncFolderCloud.h"
#include "engine/FileUtil.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/Task.h"

#include <filesystem>

namespace {

using enginetest::CloudFile;

class CloudRenameHereTest : public enginetest::SyncFolderCloud
{
protected:
    // A cloud folder in the sync folder, made here and synced once; its id.
    std::string SyncedFolder(const std::string& name)
    {
        Json::Value make;
        make["account"] = Account();
        make["parent_id"] = m_folderId;
        make["names"].append(name);
        const std::string id = Control("/localcloud/control/catalogs", make)["catalog_ids"][0].asString();
        std::filesystem::create_directories(Path(name));
        tagRemoteRow remote;
        remote.REMOTE_ID = id;
        remote.REMOTE_PARENTID = m_folderId;
        remote.REMOTE_NAME = name;
        remote.REMOTE_PATH = RelPath("");
        remote.REMOTE_TYPE = "D";
        remote.TOMBSTONED = "0";
        EXPECT_TRUE(m_db.Db().InsertRemoteTable(remote));
        Synced(remote, 1);
        return id;
    }

    // A cloud file in the sync folder, on disk here and synced once.
    CloudFile SyncedFile(const std::string& name, const std::string& data)
    {
        const CloudFile file = Put(name, data);
        testsupport::WriteFile(Path(name), data);
        tagRemoteRow remote;
        remote.REMOTE_ID = file.id;
        EXPECT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(remote));
        Synced(remote, -1);
        return file;
    }

    // The local and base rows of an item as the listing records it, the file's time read from disk.
    void Synced(const tagRemoteRow& remote, int catalogNum)
    {
        tagLocalRow local;
        tagBaseRow base;
        tagRemoteRow listed = remote;
        CTask::SyncThreeTable(base, 1, listed, local);
        local.CATALOG_NUM = catalogNum;
        local.SYNCSTATE = TASK_FINISHED;
        local.LOCAL_TIME = base.BASE_TIME = GetFileModifyTime(Path(remote.REMOTE_NAME));
        EXPECT_TRUE(m_db.Db().InsertLocalTable(local));
        EXPECT_TRUE(m_db.Db().InsertBaseTable(base));
    }

    // The cloud's change of the file by its id, and its row as the listing after it records it.
    void CloudRenames(const CloudFile& file, const std::string& name)
    {
        Json::Value rename;
        rename["account"] = Account();
        rename["id"] = file.id;
        rename["name"] = name;
        ASSERT_EQ(Control("/localcloud/control/items/rename", rename)["result"].asInt(), 0);
        tagRemoteRow listed;
        listed.REMOTE_ID = file.id;
        ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listed));
        listed.REMOTE_NAME = name;
        ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listed));
    }
    void CloudMoves(const CloudFile& file, const std::string& folderId, const std::string& folderName)
    {
        Json::Value move;
        move["account"] = Account();
        move["target_id"] = folderId;
        move["content_ids"].append(file.id);
        ASSERT_EQ(Control("/localcloud/control/items/move", move)["result"].asInt(), 0);
        tagRemoteRow listed;
        listed.REMOTE_ID = file.id;
        ASSERT_TRUE(m_db.Db().CRemoteT::SelectByRemoteId(listed));
        listed.REMOTE_PARENTID = folderId;
        listed.REMOTE_PATH = RelPath(folderName + "/");
        ASSERT_TRUE(m_db.Db().UpdateRemoteTable(listed));
    }
};

tagTaskTableRow Queued(int type, const std::string& relDir, const std::string& newDir, const CloudFile& file)
{
    tagTaskTableRow row;
    row.TYPE = type;
    row.STATE = TASK_WAITING;
    row.REL_DIR = relDir;
    row.NEW_DIR = newDir;
    row.FILE_ID = file.id;
    row.TOTAL_SIZE = file.size;
    return row;
}

// The cloud renamed e.txt to b.txt, and the comparison queued the rename here; before it ran, the cloud
// moved b.txt into work. Likewise the cloud moved f.txt into work, and renamed it to g.log there before
// the move ran here. The task puts the file at its new name, and the comparison then brings it to the
// cloud's place: it ends at work/b.txt (work/g.log), and nothing stays at b.txt (work/f.txt). Recorded at
// the cloud's place, the file stood at the task's new name with no row knowing it, for good.
TEST_F(CloudRenameHereTest, AFileTheCloudChangedAgainWhileItsRenameOrMoveWaitedReachesTheCloudsPlace)
{
    ASSERT_NO_FATAL_FAILURE(RunWithScans());
    const std::string work = SyncedFolder("work");
    const CloudFile renamed = SyncedFile("e.txt", "renamed, then moved on the cloud");
    const CloudFile moved = SyncedFile("f.txt", "moved, then renamed on the cloud");
    ASSERT_NO_FATAL_FAILURE(CloudRenames(renamed, "b.txt"));
    ASSERT_NO_FATAL_FAILURE(CloudMoves(renamed, work, "work"));
    ASSERT_NO_FATAL_FAILURE(CloudMoves(moved, work, "work"));
    ASSERT_NO_FATAL_FAILURE(CloudRenames(moved, "g.log"));

    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(
        Queued(FRENAMED, RelPath("e.txt"), RelPath("b.txt"), renamed), true));
    ASSERT_TRUE(CRunTask::GetInstance()->AddRunTaskItem(
        Queued(FMOVED, RelPath("f.txt"), RelPath("work/f.txt"), moved), true));

    EXPECT_TRUE(testsupport::WaitUntil([&] {
        return std::filesystem::exists(Path("work/b.txt")) && std::filesystem::exists(Path("work/g.log"));
    })) << "the cloud's later rename or move did not come here";
    EXPECT_EQ(testsupport::ReadFile(Path("work/b.txt")), "renamed, then moved on the cloud");
    EXPECT_EQ(testsupport::ReadFile(Path("work/g.log")), "moved, then renamed on the cloud");
    EXPECT_FALSE(std::filesystem::exists(Path("b.txt")));
    EXPECT_FALSE(std::filesystem::exists(Path("work/f.txt")));
    EXPECT_EQ(Find("b.txt", work).id, renamed.id);
    EXPECT_EQ(Find("g.log", work).id, moved.id);
    EXPECT_EQ(Find("b.txt", m_folderId).id, "") << "the file went up again as a new one";
    EXPECT_EQ(Find("f.txt", work).id, "") << "the file went up again as a new one";
}

} // namespace
