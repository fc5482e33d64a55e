// CScanRemote: the remote scan and scan completion. Walks the pending bindings one after the other;
// for each it asks the server for the cloud folder's changes since the binding's token (everything
// from token "0"), page by page through the SDK's asynchronous SyncDirFileInfo, saves each page into
// T_SYNC_REMOTE, and on the last page stores the new token; after the last binding ScanFinished ends
// the cycle. Every later request is sent from the SDK's completion thread inside the answer handler.
//
// A listing cut short (pause, failure, binding gone) marks every row of its folder seen, so that no
// later listing sweeps rows the cut listing never reached. Records whose parent is not stored yet wait
// for the end of the listing instead of being lost; names that cannot be a local path component are
// refused. The idle flag is atomic: the scan thread, the push path and the finish check read it.
#pragma once

#include "Public/inc/Database/RemoteRow.h"
#include "Public/inc/Database/SyncDirRow.h"
#include "sdk/KestrelSdk.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CUserDB;

class CScanRemote
{
public:
    // Sends one listing request; not 0 when it was not sent (the SDK's SyncDirFileInfo by default).
    using Sender = std::function<int(const tagSyncDirFileInfoParam& param, void* user)>;

    static CScanRemote* GetInstance();

    // Appends bindings to the pending list.
    void SetSyncDirList(const std::vector<tagSyncDirRow>& rows);
    bool IsEmptyDirVector();
    void ClearTokenValue();
    // Starts the scan of the pending bindings (every one from token "0" with getAll), waiting for a
    // running scan to end first.
    bool ScanRmote(bool getAll);
    // Sends one request for the first pending binding: true when it was sent or the scan stopped for a
    // pause, false when there was nothing to scan.
    bool SyncDirFileInfo(bool getAll, const std::string& token, bool wait);
    // The answer of one request (the SDK's completion function).
    static void OnSyncDirFileInfo(int code, const tagSyncDirFileInfoRet& answer);
    // One of the engine's own cloud changes has been answered: an answer to a listing request sent
    // before it may show the cloud as it was, and is asked for again.
    static void NoteOwnCloudChange();
    // Asks the GUI to unbind the cloud folder (notice 2067); false without a binding of that id.
    bool UnBindSyncDir(const std::string& folderId);

    bool IsIdle() const { return m_bIdle.load(); }
    // Waits up to ms for the end of a scan (ScanFinished), which is taken: the next wait waits for the
    // next end. True when one came.
    bool WaitScanFinished(int ms);
    // Replaces the request sender (tests answer requests themselves); null restores the SDK.
    void SetSender(Sender sender);

private:
    CScanRemote() = default;

    // What saving a record leaves to do with the rest of the answer.
    enum class ESave
    {
        Go,
        Stop,        // dropped: paused, or the last binding unbound
        NextBinding, // dropped: the bound folder is gone, the next binding follows
    };

    // askAgain: the token the request was sent with, when its answer may predate one of the engine's own
    // cloud changes (empty otherwise).
    void HandleAnswer(int code, const tagSyncDirFileInfoRet& answer, const std::string& askAgain);
    // Saves one record; one whose parent is not stored waits for the end of the listing.
    ESave SaveFolder(CUserDB& db, const tagCatalogInfo& info);
    ESave SaveFile(CUserDB& db, const tagContentInfo& info);
    // Saves the waiting records whose parent is stored now; with last, drops the others.
    void SaveDeferred(CUserDB& db, bool last);
    // The item left the folder the record names: its row is tombstoned when it still lies there.
    static void TombstoneMoved(CUserDB& db, const std::string& proxyId, const std::string& parentId);
    // A file the listing names inside a deleted folder whose row lies outside that folder: the cloud
    // moved it in before the folder was deleted (this side's deletion of the folder by its id took it
    // along), and its row at the old place is tombstoned. Rows below the folder wait for its deletion here,
    // unless the sync base holds the item outside the folder (the cloud's move in not carried out here).
    static void TombstoneMovedIntoDeleted(CUserDB& db, const std::string& fileId,
                                          const std::string& folderId);
    // The path of a parent's children; false when the parent is not stored.
    static bool ChildPath(CUserDB& db, const std::string& parentId, tagRemoteRow& parent, std::string& path);
    void DeleteRemoteDelFlag(CUserDB& db, const std::string& folderId);
    // A listing ends before its last page: nothing of the folder may be swept later.
    void StopListing(const char* why, bool notifyPaused);
    void NextBinding();
    void RemoveCurrentBinding();
    void ScanFinished();

    std::atomic<bool> m_bIdle{true};
    std::mutex m_lock; // the pending list and the sender
    std::vector<tagSyncDirRow> m_vecDirs;
    Sender m_sender;

    std::mutex m_finishLock;
    std::condition_variable m_finished;
    bool m_bFinished = false; // signalled by ScanFinished, reset by the wait that sees it

    // Handed from thread to thread with the request.
    bool m_bGetAllData = false;
    int m_nRetry = 0;
    int m_nStaleAnswers = 0; // answers of the request asked again for predating an own change
    std::string m_strToken = "0";
    std::string m_strFolderId;
    std::vector<tagCatalogInfo> m_deferredFolders;
    std::vector<tagContentInfo> m_deferredFiles;
    bool m_bReplaying = false; // saving waiting records: a pause does not cut them short
    std::string m_strUnbind;   // the bound folder the page found gone
};
