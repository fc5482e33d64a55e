// Database objects for the storage tests: the local item and sync-folder map tables (CTestDb), or all
// seven tables of a user database (CSyncTestDb), on one connection to a file in the test's own folder,
// opened the way the user database opens (case-sensitive LIKE, WAL). They fake nothing; the tests check
// the tables' statements against a real SQLite file.
#pragma once

#include "Public/inc/Database/AccountT.h"
#include "Public/inc/Database/BaseT.h"
#include "Public/inc/Database/ConfigT.h"
#include "Public/inc/Database/LocalT.h"
#include "Public/inc/Database/RemoteT.h"
#include "Public/inc/Database/SyncDirT.h"
#include "Public/inc/Database/TaskT.h"

#include <string>

// Opens the file on db's connection with the user database's settings (case-sensitive LIKE, WAL).
inline bool OpenAsUserDb(CSqliteTool& db, const std::string& path)
{
    if (!db.OpenDatabase(path))
        return false;
    db.ExecuteSql("PRAGMA case_sensitive_like=1;");
    db.ExecuteSql("PRAGMA journal_mode = WAL;");
    return true;
}

class CTestDb : public CLocalT, public CSyncDirT
{
public:
    bool Open(const std::string& path)
    {
        if (!OpenAsUserDb(*this, path))
            return false;
        CLocalT::CreateTable();
        CSyncDirT::CreateTable();
        return true;
    }
};

// All seven tables of a user database on one connection, in the user database's order of bases. The
// tables share operation names (CreateTable, ResetDelFlag, ...): tests call them through a reference
// to the table class, as the engine and the GUI do.
class CSyncTestDb : public CAccountT,
                    public CConfigT,
                    public CRemoteT,
                    public CLocalT,
                    public CBaseT,
                    public CTaskT,
                    public CSyncDirT
{
public:
    bool Open(const std::string& path)
    {
        if (!OpenAsUserDb(*this, path))
            return false;
        ExecuteSql("PRAGMA synchronous = NORMAL;");
        CAccountT::CreateTable();
        CConfigT::CreateTable();
        CLocalT::CreateTable();
        CBaseT::CreateTable();
        CRemoteT::CreateTable();
        CTaskT::CreateTable();
        CSyncDirT::CreateTable();
        return true;
    }
};

// A file row of T_SYNC_LOCAL in the folder `relPath`.
inline tagLocalRow LocalFile(const std::string& relPath, const std::string& name,
                             const std::string& fileId = {})
{
    tagLocalRow row;
    row.LOCAL_RELPATH = relPath;
    row.LOCAL_NAME = name;
    row.LOCAL_TYPE = "F";
    row.FILE_ID = fileId.empty() ? relPath + name : fileId;
    row.CATALOG_NUM = 1;
    return row;
}
