// The engine's user database for a test: a real CUserDB on a file in the test's own folder, installed
// as the engine's process-wide user database (EngineDatabases()) for the life of the object and taken
// out again afterwards, so engine code that reaches the user database finds this one.
#pragma once

#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

class CEngineUserDb
{
public:
    CEngineUserDb()
    {
        EXPECT_TRUE(m_db.InitDatabase(m_dir.File("user.db")));
        m_previous = EngineDatabases().pUserDB;
        EngineDatabases().pUserDB = &m_db;
    }
    ~CEngineUserDb() { EngineDatabases().pUserDB = m_previous; }
    CEngineUserDb(const CEngineUserDb&) = delete;
    CEngineUserDb& operator=(const CEngineUserDb&) = delete;

    CUserDB& Db() { return m_db; }
    const testsupport::TempDir& Dir() const { return m_dir; }

private:
    testsupport::TempDir m_dir;
    CUserDB m_db;
    CUserDB* m_previous = nullptr;
};
