// CShellStateClient: what every overlay handler and the context menu need to know about the user's
// sync, held once per process. The installation folder (for the icon files) from the machine hive's
// "setup"; the bound sync folders from "SyncDirPath", read again at every membership question, so a
// folder bound or unbound by the GUI program counts from the next question on; the state question to
// the GUI program over the overlay-state pipe, on a connection of the asking thread's own; and
// SyncedPathList, the items last shown as finished, which the OK handler keeps and the menu reads.
//
// The client exists only in the file manager's process (CTansyShellExApp); elsewhere every question is
// answered negatively. Every failure (no installation value, no GUI program, a broken or silent pipe)
// is a negative answer, never an error the caller must handle.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The host process is the file manager (the project's shell host, or the program the setting names).
bool IsExplorerHost();

class CShellStateClient
{
public:
    // Everything a question may wait for the GUI program: the connect, the answer and a reconnect
    // together. A GUI program that hangs costs each question this long and no more.
    static constexpr int kDefaultWaitMs = 3000;

    CShellStateClient();
    ~CShellStateClient();
    CShellStateClient(const CShellStateClient&) = delete;
    CShellStateClient& operator=(const CShellStateClient&) = delete;

    // Loads the installation folder and the bound sync folders; true at once when done already.
    bool Init();
    void Term();
    bool IsInitialised() const { return m_initialised.load() != 0; }

    bool ReloadSyncDirs();
    // The path lies strictly below a bound sync folder.
    bool IsInSyncDir(std::string_view path);
    // The path is a bound sync folder.
    bool IsSyncDirRoot(std::string_view path);
    // 1 when the GUI program answers `state` for the path, 0 for another answer, -1 for no answer.
    int QueryItemState(std::string_view path, int state);
    // The icon file of a state (-1: the sync-folder mark) into buffer, at most capacity units with the
    // terminator; an empty text when it does not fit, nothing written before Init succeeded.
    void GetStateIconPath(char16_t* buffer, size_t capacity, int state) const;

    std::string InstallDir() const;
    std::string MainProgramPath() const;
    std::vector<std::string> SyncDirs() const;

    // SyncedPathList: each path once, compared exactly.
    void SetSynced(const std::string& path, bool synced);
    bool IsSynced(const std::string& path) const;
    std::vector<std::string> SyncedPaths() const;

    // Tests shorten the wait for a GUI program that never answers.
    void SetWaitMs(int ms) { m_waitMs = ms; }

private:
    std::atomic<int> m_initialised{0};
    std::atomic<int> m_waitMs{kDefaultWaitMs};
    mutable std::mutex m_lock; // the installation folder, the program path, the sync folders
    std::string m_installDir;
    std::string m_mainProgram;
    std::vector<std::string> m_syncDirs;

    mutable std::mutex m_syncedLock; // never held together with m_lock
    std::vector<std::string> m_syncedPaths;
};
