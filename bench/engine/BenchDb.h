// Shared by the storage benchmarks: a scratch folder of their own under the user's private temporary
// folder (removed at the end), and a database object holding the user database's tables, opened with
// the user database's settings except `synchronous`, which each benchmark chooses.
#pragma once

#include "Public/inc/Database/LocalT.h"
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

class CBenchUserDb : public CLocalT, public CTaskT, public CSyncDirT
{
public:
    // synchronous: "NORMAL" (the user database's setting) or "OFF" (the older, unsafe one, for comparison).
    bool Open(const std::string& path, const std::string& synchronous)
    {
        if (!OpenDatabase(path))
            return false;
        ExecuteSql("PRAGMA cache_size = 8000;");
        ExecuteSql("PRAGMA synchronous = " + synchronous + ";");
        ExecuteSql("PRAGMA temp_store = MEMORY;");
        ExecuteSql("PRAGMA case_sensitive_like=1;");
        ExecuteSql("PRAGMA journal_mode = WAL;");
        CLocalT::CreateTable();
        CTaskT::CreateTable();
        CSyncDirT::CreateTable();
        return true;
    }
};

inline const char* SynchronousMode(int64_t arg)
{
    return arg == 0 ? "OFF" : "NORMAL";
}
