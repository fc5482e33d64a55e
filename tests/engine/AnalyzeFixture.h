// Shared by the analysis tests: row builders for the three tables, the engine's user database with
// one binding ("root", a folder of the test's own), and the analysis with its task rows caught before
// the runner.
#pragma once

#include "EngineUserDb.h"
#include "engine/AnalyzeTask.h"
#include "engine/Task/Task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace analyzetest {

// Base and Local both stamp their rows with this time, so a matching pair shows no edit; a case
// puts kNewTime into LOCAL_TIME to make a file count as edited here.
inline constexpr const char* kOldTime = "20260101000000";
inline constexpr const char* kNewTime = "20260202000000";

struct tagRows
{
    std::vector<tagBaseRow> base;
    std::vector<tagLocalRow> local;
    std::vector<tagRemoteRow> remote;
};

// The defaults of the three builders agree (size 10 for a file and 0 for a folder, etag "e1",
// version "1"), so a case changes just the field it is about. The parent id is "root" whatever the
// path; a case that depends on nesting sets it itself.
inline tagBaseRow Base(const std::string& id, const std::string& path, const std::string& name,
                       const std::string& type = "F")
{
    tagBaseRow row;
    row.FILE_ID = id;
    row.BASE_PARENTID = "root";
    row.BASE_NAME = name;
    row.BASE_TYPE = type;
    row.BASE_SIZE = type == "F" ? 10 : 0;
    row.BASE_RELPATH = path;
    row.BASE_TIME = kOldTime;
    row.BASE_ETAG = "e1";
    row.BASE_FILEVERSION = "1";
    return row;
}

// An empty id makes an item that is not tied to a cloud item yet.
inline tagLocalRow Local(const std::string& id, const std::string& path, const std::string& name,
                         const std::string& type = "F", const std::string& md5 = "m1")
{
    tagLocalRow row;
    row.FILE_ID = id;
    row.LOCAL_PARENTID = "root";
    row.LOCAL_NAME = name;
    row.LOCAL_TYPE = type;
    row.LOCAL_SIZE = type == "F" ? 10 : 0;
    row.LOCAL_RELPATH = path;
    row.LOCAL_TIME = kOldTime;
    row.MD5 = type == "F" ? md5 : "";
    row.CATALOG_NUM = 1;
    return row;
}

// The default md5 equals Local's, so a pair holds the same content unless a case passes different
// ones, such as "mB" here against "mC" there.
inline tagRemoteRow Remote(const std::string& id, const std::string& path, const std::string& name,
                           const std::string& type = "F", const std::string& md5 = "m1")
{
    tagRemoteRow row;
    row.REMOTE_ID = id;
    row.REMOTE_PARENTID = "root";
    row.REMOTE_NAME = name;
    row.REMOTE_TYPE = type;
    row.REMOTE_SIZE = type == "F" ? 10 : 0;
    row.REMOTE_PATH = path;
    row.REMOTE_ETAG = "e1";
    row.REMOTE_FILEVERSION = "1";
    row.MD5 = type == "F" ? md5 : "";
    row.TOMBSTONED = "0";
    return row;
}

// "TYPE REL_DIR > NEW_DIR", as a case expects it.
inline std::string Describe(const tagTaskTableRow& row)
{
    // With an empty NEW_DIR the text still ends in "> ", and an expected string needs that
    // trailing space.
    return std::string(TaskTypeName(row.TYPE)) + " " + row.REL_DIR + " > " + row.NEW_DIR;
}

class AnalyzeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(Root());
        ASSERT_TRUE(Db().InsertSyncDirTable({0, "root", Root(), "0"}));
        CAnalyzeTask::GetInstance()->SetTaskSink([this](const tagTaskTableRow& row) {
            m_queued.push_back(row);
            return true;
        });
    }
    // The analysis is a singleton that outlives the fixture, and the sink holds this fixture's
    // pointer: left set, it would push into a destroyed m_queued.
    void TearDown() override { CAnalyzeTask::GetInstance()->SetTaskSink(nullptr); }

    CUserDB& Db() { return m_db.Db(); }
    std::string Root() const { return m_db.Dir().File("sync"); }

    // Replaces the rows of the three tables but leaves queued tasks alone, so a test that stores
    // repeatedly clears the task table itself. A failed ASSERT returns from here only, not from
    // the test.
    void Store(const tagRows& rows)
    {
        Db().ClearBaseTable();
        Db().ClearLocalTable();
        Db().ClearRemoteTable();
        for (const tagBaseRow& row : rows.base)
            ASSERT_TRUE(Db().InsertBaseTable(row));
        for (const tagLocalRow& row : rows.local)
            ASSERT_TRUE(Db().InsertLocalTable(row));
        for (const tagRemoteRow& row : rows.remote)
            ASSERT_TRUE(Db().InsertRemoteTable(row));
    }

    std::vector<std::string> Analyze()
    {
        // Only the latest pass stays in m_queued, where a test can check fields the described
        // texts leave out, such as TOTAL_SIZE.
        m_queued.clear();
        EXPECT_TRUE(CAnalyzeTask::GetInstance()->AnalyzeTask());
        std::vector<std::string> described;
        for (const tagTaskTableRow& row : m_queued)
            described.push_back(Describe(row));
        return described;
    }

    bool BaseOf(const std::string& id, tagBaseRow& row)
    {
        row = tagBaseRow();
        row.FILE_ID = id;
        return Db().CBaseT::SelectByFileId(row);
    }

    CEngineUserDb m_db;
    std::vector<tagTaskTableRow> m_queued;
};

} // namespace analyzetest
