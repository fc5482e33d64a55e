// CScanLocal: the local scan. Brings T_SYNC_LOCAL in line with what lies on disk under one bound
// folder, as a mark-and-sweep over the binding's rows: all are marked unseen, every item met is
// written as seen, and the rows still unseen at the end are deleted.
//
// Nothing that could not be read reads as deleted: a folder that cannot be listed, or whose path is
// too long, keeps its rows (its subtree is marked seen), and a bound folder that is missing or cannot
// be listed stops the binding's scan before anything is marked (notice 2073). A walk cut short (pause,
// binding gone or unreadable, a batch that failed to commit) sweeps nothing.
//
// One object lives on the scan thread and serves every binding of every cycle.
#pragma once

#include <cstdint>
#include <string>

class CTransaction;
class CUserDB;
struct stat;

class CScanLocal
{
public:
    // Scans one binding: its LOCAL_PATH and REMOTE_ID. False when the bound folder could not be listed:
    // nothing was changed and notice 2073 was sent.
    bool ScanLocal(const std::string& localPath, const std::string& remoteId);
    // The bound folder's path; a trailing "/" is dropped.
    void SetBindDirectory(const std::string& path);

private:
    // Lists the folder relDir ("/" for the bound folder, else "/a/b/"), recursively. False when the
    // walk must stop (pause, binding gone).
    bool EnumLocalDirectory(const std::string& relDir);
    // Records one entry; true when a row was written.
    bool UpdateLocalItem(const std::string& name, const struct stat& st, const std::string& relDir);
    // True while the binding still exists.
    bool ExitEnumLocalDirectory(const std::string& remoteId);
    // Removes a temporary file of the engine's that no download claims: one left over when its download
    // was given up, or when its folder was renamed away from under a download.
    void RemoveLeftOverTemp(const std::string& path);
    // Keeps the rows of an entry that could not be read, and of everything below it.
    void KeepUnreadable(const std::string& relDir, const std::string& name);
    // The commit after every batch of written rows.
    void CountWritten();

    CUserDB* m_pDB = nullptr;
    CTransaction* m_pTx = nullptr;
    std::string m_strBindDir;
    std::string m_strRemoteId;
    int m_nDepth = 0;
    int m_nWritten = 0;
    double m_dEntries = 0;
    bool m_bCutShort = false; // nothing may be swept at the end
};
