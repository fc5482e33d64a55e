// Shared by the storage benchmarks: a scratch folder of their own under the user's private temporary
// folder (removed at the end), and database objects holding the user database's tables, opened with
// the user database's settings except `synchronous`, which each benchmark chooses.
#pragma once

#include "Public/inc/Database/BaseT.h"
#include "Public/inc/Database/LocalT.h"
#include "Public/inc/Database/RemoteT.h"
#include "Public/inc/Database/SyncDirT.h"
#include "Public/inc/Database/TaskT.h"
#include "platform/core/Folders.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class CScratchDir
{
public:
    CScratchDir()
    {
        std::string pattern = plat::Folders::TempDir() + "/bench-db-XXXXXX";
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~CScratchDir()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Opens db on the file with the user database's settings; synchronous: "NORMAL" (the user database's
// setting) or "OFF" (the older, unsafe one, for comparison).
inline bool OpenAsUserDb(CSqliteTool& db, const std::string& path, const std::string& synchronous)
{
    if (!db.OpenDatabase(path))
        return false;
    db.ExecuteSql("PRAGMA cache_size = 8000;");
    db.ExecuteSql("PRAGMA synchronous = " + synchronous + ";");
    db.ExecuteSql("PRAGMA temp_store = MEMORY;");
    db.ExecuteSql("PRAGMA case_sensitive_like=1;");
    db.ExecuteSql("PRAGMA journal_mode = WAL;");
    return true;
}

class CBenchUserDb : public CLocalT, public CTaskT, public CSyncDirT
{
public:
    bool Open(const std::string& path, const std::string& synchronous)
    {
        if (!OpenAsUserDb(*this, path, synchronous))
            return false;
        CLocalT::CreateTable();
        CTaskT::CreateTable();
        CSyncDirT::CreateTable();
        return true;
    }
};

// The two tables the comparison and the tasks look items up in by folder path and name.
class CBenchSyncDb : public CBaseT, public CRemoteT
{
public:
    bool Open(const std::string& path)
    {
        if (!OpenAsUserDb(*this, path, "NORMAL"))
            return false;
        CBaseT::CreateTable();
        CRemoteT::CreateTable();
        return true;
    }
};

inline const char* SynchronousMode(int64_t arg)
{
    return arg == 0 ? "OFF" : "NORMAL";
}
