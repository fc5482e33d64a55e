// A bound folder on disk ("/root/" in the stored paths) with the engine's user database and a Trash of
// its own (XDG_DATA_HOME inside the test's folder), for the tasks that work on the local disk. Items
// are recorded as a finished sync leaves them (equal rows in T_SYNC_BASE, T_SYNC_LOCAL and
// T_SYNC_REMOTE), and a task runs on the calling thread as the runner runs it; what it queues is
// dropped from the task queue at the end.
#pragma once

#include "EngineUserDb.h"
#include "engine/FileUtil.h"
#include "engine/PathUtil.h"
#include "engine/Task/Task.h"
#include "engine/TaskQueue.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

class LocalTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_root);
        ASSERT_TRUE(Db().InsertSyncDirTable({0, "root", m_root, "0"}));
        const char* previous = std::getenv("XDG_DATA_HOME");
        m_previousDataHome = previous ? previous : "";
        ASSERT_EQ(::setenv("XDG_DATA_HOME", m_dataHome.c_str(), 1), 0);
    }
    void TearDown() override
    {
        // The tasks a test's task queued itself wait in the process's one queue: a later test's runner
        // would run them.
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId("root");
        ::setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
    }

    CUserDB& Db() { return m_engineDb.Db(); }

    // "/root/" + path, and the item's place on disk.
    static std::string Stored(const std::string& path) { return "/root/" + path; }
    std::string Local(const std::string& path) const { return m_root + "/" + path; }

    // A folder as the last sync left it, directly under its parent's row (the bound folder when the
    // parent has none).
    void SyncedFolder(const std::string& path, const std::string& id)
    {
        std::filesystem::create_directories(Local(path));
        Record(path, id, "D", 0, "", "");
    }

    // A file as the last sync left it, its folders made on disk.
    void SyncedFile(const std::string& path, const std::string& id, const std::string& content)
    {
        std::filesystem::create_directories(std::filesystem::path(Local(path)).parent_path());
        testsupport::WriteFile(Local(path), content);
        Record(path, id, "F", static_cast<int64_t>(content.size()), testsupport::Md5OfFile(Local(path)),
               GetFileModifyTime(Local(path)));
    }

    // The cloud's row of id as a later listing leaves it (renamed, moved or deleted on the cloud since).
    template <typename Edit> void CloudChanged(const std::string& id, Edit edit)
    {
        tagRemoteRow listed;
        listed.REMOTE_ID = id;
        ASSERT_TRUE(Db().CRemoteT::SelectByRemoteId(listed));
        edit(listed);
        ASSERT_TRUE(Db().UpdateRemoteTable(listed));
    }

    // The three rows of an item, with the given digest and time.
    void Record(const std::string& path, const std::string& id, const std::string& type, int64_t size,
                const std::string& md5, const std::string& time)
    {
        const std::string folder = GetFileDir(Stored(path));
        const std::string name = GetFileName(Stored(path), true);
        tagLocalRow parent;
        parent.LOCAL_RELPATH = GetFileDir(folder.substr(0, folder.size() - 1));
        parent.LOCAL_NAME = GetFileName(folder.substr(0, folder.size() - 1), true);
        const bool nested = folder != "/root/" && Db().CLocalT::SelectByPathAndName(parent);
        const std::string parentId = nested ? parent.FILE_ID : "root";
        const int depth = static_cast<int>(std::count(path.begin(), path.end(), '/')) + 1;

        tagLocalRow local;
        local.FILE_ID = id;
        local.LOCAL_PARENTID = parentId;
        local.LOCAL_NAME = name;
        local.LOCAL_TYPE = type;
        local.LOCAL_SIZE = size;
        local.LOCAL_RELPATH = folder;
        local.LOCAL_TIME = time;
        local.MD5 = md5;
        local.CATALOG_NUM = type == "D" ? depth : -1;
        local.SYNCSTATE = TASK_FINISHED;
        ASSERT_TRUE(Db().InsertLocalTable(local));
        tagRemoteRow remote;
        tagBaseRow base;
        CTask::SyncThreeTable(base, 2, remote, local);
        ASSERT_TRUE(Db().InsertRemoteTable(remote));
        ASSERT_TRUE(Db().InsertBaseTable(base));
    }

    // Runs the task as the runner does; the row as it ended.
    static tagTaskTableRow Run(CTask& task, int type, const std::string& relDir,
                               const std::string& newDir = {}, const std::string& fileId = {})
    {
        tagTaskTableRow row;
        row.TYPE = type;
        row.STATE = TASK_WAITING;
        row.REL_DIR = relDir;
        row.NEW_DIR = newDir;
        row.FILE_ID = fileId;
        task.SetTaskRow(row);
        task.WaitUntilDone(true);
        return task.GetTaskRow();
    }

    // The names of what lies in the Trash, and the Path line of one item's .trashinfo.
    std::set<std::string> Trashed() const { return Names(m_dataHome + "/Trash/files"); }
    std::string TrashInfo(const std::string& name) const
    {
        return testsupport::ReadFile(m_dataHome + "/Trash/info/" + name + ".trashinfo");
    }
    std::string TrashedContent(const std::string& name) const
    {
        return testsupport::ReadFile(m_dataHome + "/Trash/files/" + name);
    }

    // The names in a folder (not below it).
    static std::set<std::string> Names(const std::string& folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::vector<tagTaskTableRow> QueuedTasks()
    {
        std::vector<tagTaskTableRow> rows;
        Db().SelectAllTaskTable(rows);
        return rows;
    }

    CEngineUserDb m_engineDb;
    std::string m_root = m_engineDb.Dir().File("sync");
    std::string m_dataHome = m_engineDb.Dir().File("data");
    std::string m_previousDataHome;
};
