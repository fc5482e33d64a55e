// The remote scan and scan completion (ScanRemote.h).
#include "engine/ScanRemote.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/AnalyzeTask.h"
#include "engine/EngineDatabases.h"
#include "engine/SyncLimits.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/TaskFailDetail.h"
#include "engine/Task/Task.h"
#include "engine/TempFiles.h"
#include "engine/TrackFilter.h"
#include "platform/core/PlainName.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// Consecutive failures of a request after which its binding is given up for this cycle.
constexpr int kMaxRetries = 5;
constexpr auto kRetryPause = std::chrono::milliseconds(100);
constexpr auto kIdlePoll = std::chrono::milliseconds(200);
// The server's answer when the bound cloud folder is gone.
constexpr int kFolderGone = 200000400;
// How far up a row's folders are followed: a bound tree is never deeper (a path stays below PATH_MAX),
// and a loop of rows must not hold the listing.
constexpr int kMaxFolderDepth = 2048;

// Answers of a listing that came after one of the engine's own cloud changes it may predate, asked
// again before the listing is taken as it came.
constexpr int kMaxStaleAnswers = 5;

std::atomic<int> g_nRequests{0};

// Whether folderId is among the folders above an item that lies in parentId; parentOf reads a folder's
// own parent from one table ("" when that table holds none).
template <typename ParentOf>
bool FolderAbove(std::string parentId, const std::string& folderId, const ParentOf& parentOf)
{
    for (int depth = 0; depth < kMaxFolderDepth && !parentId.empty(); ++depth) {
        if (parentId == folderId)
            return true;
        parentId = parentOf(parentId);
    }
    return false;
}

// The engine's own cloud changes answered so far (CScanRemote::NoteOwnCloudChange).
std::atomic<unsigned> g_nOwnChanges{0};

// Files a listing showed at an engine's temporary name (a device swapping two names steps them aside
// on the cloud for a moment), by id, with when they were first seen there. While one is there the
// listings show a state no user made: compared, the other name of the swap reads as deleted or as
// taken, and files here are deleted, kept or uploaded for nothing. The comparison waits for the listing
// that shows the files at their places; a file left at such a name for longer than kStepAsideWait (its
// device stopped in the middle) no longer holds it.
constexpr auto kStepAsideWait = std::chrono::seconds(60);
std::mutex g_steppingLock;
std::map<std::string, std::chrono::steady_clock::time_point> g_steppingAside;

void NoteSteppingAside(const std::string& id)
{
    std::lock_guard<std::mutex> guard(g_steppingLock);
    g_steppingAside.emplace(id, std::chrono::steady_clock::now());
}

void NoteSettled(const std::string& id)
{
    std::lock_guard<std::mutex> guard(g_steppingLock);
    g_steppingAside.erase(id);
}

bool AnySteppingAside()
{
    std::lock_guard<std::mutex> guard(g_steppingLock);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = g_steppingAside.begin(); it != g_steppingAside.end();) {
        if (now - it->second < kStepAsideWait)
            return true;
        it = g_steppingAside.erase(it);
    }
    return false;
}

// Travels with a request as the SDK's user pointer.
struct tagListingContext
{
    std::string folderId;
    std::string token;
    int number = 0;
    unsigned ownChanges = 0; // g_nOwnChanges when the request was sent
};

// The contexts of the requests out: kept here until their answer takes them, so that one whose answer
// never comes (the process ends while the service library still holds the request) is not lost. The
// table lives as long as the process: an answer may arrive on the library's thread while the process
// ends, after the static objects are gone.
struct tagKeptContexts
{
    std::mutex lock;
    std::map<const tagListingContext*, std::unique_ptr<tagListingContext>> contexts;
};

tagKeptContexts& KeptContexts()
{
    static tagKeptContexts* const kept = new tagKeptContexts;
    return *kept;
}

tagListingContext* KeepContext(std::unique_ptr<tagListingContext> context)
{
    tagListingContext* const raw = context.get();
    tagKeptContexts& kept = KeptContexts();
    std::lock_guard<std::mutex> lock(kept.lock);
    kept.contexts.emplace(raw, std::move(context));
    return raw;
}

// The context of an answer, taken out of the kept ones; null for a pointer not kept here.
std::unique_ptr<tagListingContext> TakeContext(const void* user)
{
    tagKeptContexts& kept = KeptContexts();
    std::lock_guard<std::mutex> lock(kept.lock);
    auto it = kept.contexts.find(static_cast<const tagListingContext*>(user));
    if (it == kept.contexts.end())
        return nullptr;
    std::unique_ptr<tagListingContext> context = std::move(it->second);
    kept.contexts.erase(it);
    return context;
}

bool IsPaused()
{
    return CTansyiEventProcesser::IsPauseSync();
}

void NotifyPaused()
{
    TheApp().SendNotify(TANSYI_NOTIFY_PAUSED, nullptr, nullptr);
}

void SdkCallback(int code, const tagSyncDirFileInfoRet& answer)
{
    CScanRemote::OnSyncDirFileInfo(code, answer);
}

int SendBySdk(const tagSyncDirFileInfoParam& param, void* user)
{
    return ::SyncDirFileInfo(param, reinterpret_cast<void*>(&SdkCallback), user);
}

bool AddRemoteItem(CUserDB& db, const tagRemoteRow& row)
{
    if (TrackFilter::IsFilterFile(row.REMOTE_NAME)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "AddRemoteItem - %s文件被过滤掉", row.REMOTE_NAME.c_str());
        return false;
    }
    return db.CRemoteT::InsertRemoteTable(row);
}

bool UpdateRemoteItem(CUserDB& db, const tagRemoteRow& row)
{
    if (TrackFilter::IsFilterFile(row.REMOTE_NAME)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "UpdateRemoteItem - %s文件被过滤掉", row.REMOTE_NAME.c_str());
        // An item stepping aside through an engine's temporary name (a swap of two names on some
        // device, its next step bringing it to its place) keeps its row as it was: swept, it would
        // read as deleted on the cloud, and its file here would go.
        if (IsEngineTempName(row.REMOTE_NAME)) {
            tagRemoteRow stored;
            stored.REMOTE_ID = row.REMOTE_ID;
            if (db.CRemoteT::SelectByRemoteId(stored)) {
                db.CRemoteT::SetDelFlagItem(stored);
                NoteSteppingAside(row.REMOTE_ID);
            }
        }
        return false;
    }
    return db.CRemoteT::UpdateRemoteTable(row);
}

// A listed item whose name cannot be a local name: refused, and its stored rows kept as they are. The
// refusal is told once per item and run with its reason (a failed download or folder creation at
// folder + name; folder is the stored path of the item's folder, "/" + its id + "/" when not known).
bool RefuseName(CUserDB& db, const std::string& id, const std::string& name, const std::string& folder,
                bool isFolder)
{
    if (plat::IsPlainName(name))
        return false;
    TANSY_SYNC_LOG(misc::LOG_ERROR, "服务器返回的名称不合法，跳过：ID = %s, 长度 = %d", id.c_str(),
                   static_cast<int>(name.size()));
    static std::mutex lock;
    static std::set<std::string> told;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        first = told.insert(id).second;
    }
    if (first) {
        tagTaskTableRow refused;
        refused.TYPE = isFolder ? DCREATE : DOWNLOAD;
        refused.STATE = TASK_FAILED;
        refused.FILE_ID = id;
        refused.REL_DIR = folder + name;
        refused.SYS_FAIL_REASON = TFR_NAME_NOT_ALLOWED;
        int reason = TFR_NAME_NOT_ALLOWED;
        TheApp().SendNotify(TANSYI_NOTIFY_TASK_FAIL, &refused, &reason);
    }
    tagRemoteRow stored;
    stored.REMOTE_ID = id;
    if (db.CRemoteT::SelectByRemoteId(stored)) {
        stored.REMOTE_ID = id;
        db.CRemoteT::SetDelFlagItem(stored);
    }
    return true;
}

} // namespace

CScanRemote* CScanRemote::GetInstance()
{
    static CScanRemote* const instance = new CScanRemote();
    return instance;
}

void CScanRemote::SetSyncDirList(const std::vector<tagSyncDirRow>& rows)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_vecDirs.insert(m_vecDirs.end(), rows.begin(), rows.end());
}

bool CScanRemote::IsEmptyDirVector()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_vecDirs.empty();
}

void CScanRemote::ClearTokenValue()
{
    m_strToken = "0";
}

void CScanRemote::SetSender(Sender sender)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_sender = std::move(sender);
}

bool CScanRemote::WaitScanFinished(int ms)
{
    std::unique_lock<std::mutex> guard(m_finishLock);
    const bool signalled =
        m_finished.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_bFinished; });
    m_bFinished = false;
    return signalled;
}

bool CScanRemote::ScanRmote(bool getAll)
{
    return SyncDirFileInfo(getAll, "0", true);
}

bool CScanRemote::SyncDirFileInfo(bool getAll, const std::string& token, bool wait)
{
    XLOG_FUNC_TRACE("CScanRemote::SyncDirFileInfo");
    if (IsPaused()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "SyncDirFileInfo 调用开始!,由于暂停退出,发消息解除按钮锁定~~");
        StopListing(nullptr, true);
        return true;
    }
    CUserDB* const db = OpenUserDB();
    if (!db || IsEmptyDirVector()) {
        NotifyPaused();
        m_bIdle = true;
        return false;
    }
    while (wait && !m_bIdle.load())
        std::this_thread::sleep_for(kIdlePoll);
    m_bIdle = false;
    m_bGetAllData = getAll;

    tagSyncDirRow binding;
    size_t pending = 0;
    Sender sender;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        pending = m_vecDirs.size();
        if (pending > 0)
            binding = m_vecDirs.front();
        sender = m_sender ? m_sender : Sender(&SendBySdk);
    }
    if (binding.REMOTE_ID.empty()) {
        m_bIdle = true;
        NotifyPaused();
        if (pending > 1)
            TANSY_SYNC_LOG(misc::LOG_WARN, "警告：当前容器中有多于1个路径，但要被扫描的路径为空！");
        return false;
    }
    m_strFolderId = binding.REMOTE_ID;

    std::string sendToken = token;
    if (sendToken == "0") {
        m_deferredFolders.clear();
        m_deferredFiles.clear();
        if (!m_bGetAllData) {
            tagSyncDirRow stored;
            stored.REMOTE_ID = binding.REMOTE_ID;
            sendToken = db->CSyncDirT::SelectByRemoteId(stored) ? stored.TOKEN : binding.TOKEN;
            if (sendToken.empty())
                sendToken = "0";
            m_strToken = sendToken;
        }
        TANSY_SYNC_LOG(misc::LOG_INFO, "Begin %s SyncDirFileInfo token:%s m_bGetAllData: %d",
                       m_strFolderId.c_str(), sendToken.c_str(), m_bGetAllData ? 1 : 0);
        if (sendToken == "0") {
            TANSY_SYNC_LOG(misc::LOG_INFO, "数据库Remote表的所有数据都被标示了Del_Flag");
            db->CRemoteT::ResetDelFlag(m_strFolderId);
        }
    }

    tagSyncDirFileInfoParam param;
    param.account = TheApp().CurrentAccount();
    param.catalogIDList.push_back(m_strFolderId);
    param.syncToken = sendToken;
    tagListingContext* const context = KeepContext(std::make_unique<tagListingContext>(
        tagListingContext{m_strFolderId, sendToken, ++g_nRequests, g_nOwnChanges.load()}));
    TANSY_SYNC_LOG(misc::LOG_INFO, "Begin:: DIR_ID: %s, TOKEN: %s, NUM: %u, address: %p",
                   m_strFolderId.c_str(), sendToken.c_str(), static_cast<unsigned>(context->number),
                   static_cast<void*>(context));
    if (sender(param, context) != 0) {
        TANSY_SYNC_LOG(misc::LOG_ERROR,
                       "ScanRemote.cpp: SyncDirFileInfo failed to be invoked! function address: %p",
                       static_cast<void*>(context));
        tagSyncDirFileInfoRet failed;
        failed.pUser = context;
        OnSyncDirFileInfo(-1, failed);
    }
    return true;
}

void CScanRemote::NoteOwnCloudChange()
{
    ++g_nOwnChanges;
}

void CScanRemote::OnSyncDirFileInfo(int code, const tagSyncDirFileInfoRet& answer)
{
    const std::unique_ptr<tagListingContext> context = TakeContext(answer.pUser);
    std::string askAgain; // the token sent, when the answer may predate an own change
    if (context && context->ownChanges != g_nOwnChanges.load())
        askAgain = context->token;
    GetInstance()->HandleAnswer(code, answer, askAgain);
}

void CScanRemote::HandleAnswer(int code, const tagSyncDirFileInfoRet& answer, const std::string& askAgain)
{
    XLOG_FUNC_TRACE("CScanRemote::OnSyncDirFileInfo");
    const int left = --g_nRequests;
    TANSY_SYNC_LOG(misc::LOG_INFO,
                   "还有%d个回调函数未回调，报文iRet : %d, The FileContents is : %d, The DirContents is : %d",
                   left, code, static_cast<int>(answer.contentInfoList.size()),
                   static_cast<int>(answer.catalogInfoList.size()));
    CUserDB* const db = OpenUserDB();
    if (!db) {
        m_bIdle = true;
        return;
    }

    tagSyncDirRow current;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_vecDirs.empty())
            current = m_vecDirs.front();
    }
    tagSyncDirRow stored;
    stored.REMOTE_ID = current.REMOTE_ID;
    if (!current.REMOTE_ID.empty() && !db->CSyncDirT::SelectByRemoteId(stored)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "服务器返回时发现该同步目录已经在本地解绑，%s",
                       current.REMOTE_ID.c_str());
        db->CRemoteT::SetDelFlag(current.REMOTE_ID);
        m_nRetry = 0;
        RemoveCurrentBinding();
        m_strToken = "0";
        NextBinding();
        return;
    }

    // The cloud may have read this answer before one of the engine's own changes that has been answered
    // since (a folder renamed here going up while the listing of another device's rename of it was on its
    // way). Saved after that change's commit, it would take the item back to where the listing saw it,
    // and no push of the engine's own change follows to mend that: the same page is asked again.
    if (code == 0 && !askAgain.empty() && m_nStaleAnswers < kMaxStaleAnswers && !IsEmptyDirVector()) {
        ++m_nStaleAnswers;
        TANSY_SYNC_LOG(misc::LOG_INFO, "Listing answer may predate an own cloud change, asked again: %s",
                       m_strFolderId.c_str());
        SyncDirFileInfo(m_bGetAllData, askAgain, false);
        return;
    }
    m_nStaleAnswers = 0;

    if (code != 0) {
        if (m_nRetry < kMaxRetries && !IsEmptyDirVector()) {
            ++m_nRetry;
            std::this_thread::sleep_for(kRetryPause);
            TANSY_SYNC_LOG(misc::LOG_INFO, "同步目录失败次数：%d", m_nRetry);
            SyncDirFileInfo(m_bGetAllData, m_strToken, false);
            return;
        }
        if (m_nRetry >= kMaxRetries) {
            m_nRetry = 0;
            TANSY_SYNC_LOG(misc::LOG_ERROR, "Sync Remote Dir failed! The remote dir is %s",
                           m_strFolderId.c_str());
            db->CRemoteT::SetDelFlag(m_strFolderId);
            RemoveCurrentBinding();
            if (code == kFolderGone) {
                TANSY_SYNC_LOG(misc::LOG_INFO,
                               "服务端返回错误码是200000400，表示云端该绑定目录已经被删除，则解除绑定关系");
                UnBindSyncDir(m_strFolderId);
            }
            m_strToken = "0";
            if (!IsEmptyDirVector()) {
                TANSY_SYNC_LOG(misc::LOG_INFO, "有云端目录的文件夹扫描失败情况下，扫描下一个绑定目录");
                SyncDirFileInfo(m_bGetAllData, "0", false);
                return;
            }
        }
        m_bIdle = true;
        if (IsPaused()) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "SyncDirFileInfo failed!,由于暂停退出");
            NotifyPaused();
        }
        TANSY_SYNC_LOG(misc::LOG_ERROR, "SyncDirFileInfo failed!ErrorCode=%d", code);
        return;
    }

    TANSY_SYNC_LOG(misc::LOG_INFO, "Server dir number:%d", static_cast<int>(answer.catalogInfoList.size()));
    TANSY_SYNC_LOG(misc::LOG_INFO, "Server file number:%d", static_cast<int>(answer.contentInfoList.size()));
    TANSY_SYNC_LOG(misc::LOG_INFO, "Save remote data begin");
    {
        CTransaction tx(*db);
        ESave saved = ESave::Go;
        for (size_t i = 0; saved == ESave::Go && i < answer.catalogInfoList.size(); ++i)
            saved = SaveFolder(*db, answer.catalogInfoList[i]);
        for (size_t i = 0; saved == ESave::Go && i < answer.contentInfoList.size(); ++i)
            saved = SaveFile(*db, answer.contentInfoList[i]);
        if (saved == ESave::Go)
            SaveDeferred(*db, answer.completed != 0);
        const bool committed = tx.Commit();
        if (!m_strUnbind.empty()) {
            UnBindSyncDir(m_strUnbind);
            m_strUnbind.clear();
        }
        if (!committed) {
            // The page is lost: the listing cannot complete, and nothing of the folder may be swept.
            TANSY_SYNC_LOG(misc::LOG_ERROR, "Save remote data failed: %s", m_strFolderId.c_str());
            StopListing(nullptr, false);
            return;
        }
        if (saved == ESave::NextBinding)
            SyncDirFileInfo(m_bGetAllData, "0", false);
        if (saved != ESave::Go)
            return;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "Save remote data end");
    m_nRetry = 0;

    if (answer.completed == 0) {
        m_strToken = answer.syncToken;
        SyncDirFileInfo(m_bGetAllData, m_strToken, false);
        return;
    }
    if (IsPaused()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "SyncDirFileInfo,由于暂停，退出线程，发送按钮可用消息！");
        StopListing(nullptr, true);
        return;
    }
    // Without the scan's lock: it guards the binding list and the sender only, and no database call
    // runs under it, so it is never ordered against the database's lock.
    DeleteRemoteDelFlag(*db, m_strFolderId);
    tagSyncDirRow update = stored;
    update.REMOTE_ID = current.REMOTE_ID;
    update.TOKEN = answer.syncToken;
    db->UpdateSyncDirTable(update);
    TANSY_SYNC_LOG(misc::LOG_INFO, "End SyncDirFileInfo");
    RemoveCurrentBinding();
    NextBinding();
}

void CScanRemote::NextBinding()
{
    if (IsEmptyDirVector()) {
        ScanFinished();
        return;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "m_bGetAllData value is : %d", m_bGetAllData ? 1 : 0);
    m_strToken = "0";
    SyncDirFileInfo(m_bGetAllData, "0", false);
}

void CScanRemote::RemoveCurrentBinding()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_vecDirs.empty())
        m_vecDirs.erase(m_vecDirs.begin());
}

void CScanRemote::StopListing(const char* why, bool notifyPaused)
{
    if (why)
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s", why);
    if (CUserDB* db = OpenUserDB(); db && !m_strFolderId.empty())
        db->CRemoteT::SetDelFlag(m_strFolderId);
    m_bIdle = true;
    if (notifyPaused)
        NotifyPaused();
}

bool CScanRemote::ChildPath(CUserDB& db, const std::string& parentId, tagRemoteRow& parent, std::string& path)
{
    parent = tagRemoteRow();
    parent.REMOTE_ID = parentId;
    if (parentId.empty() || !db.CRemoteT::SelectByRemoteId(parent))
        return false;
    path = parent.REMOTE_NAME.empty() ? parent.REMOTE_PATH : parent.REMOTE_PATH + parent.REMOTE_NAME + "/";
    return true;
}

void CScanRemote::TombstoneMoved(CUserDB& db, const std::string& proxyId, const std::string& parentId)
{
    tagRemoteRow row;
    row.REMOTE_ID = proxyId;
    if (proxyId.empty() || !db.CRemoteT::SelectByRemoteId(row) || row.REMOTE_PARENTID != parentId)
        return;
    row.REMOTE_ID = proxyId;
    row.TOMBSTONED = "1";
    db.CRemoteT::UpdateRemoteTable(row);
}

void CScanRemote::TombstoneMovedIntoDeleted(CUserDB& db, const std::string& fileId,
                                            const std::string& folderId)
{
    tagRemoteRow row;
    row.REMOTE_ID = fileId;
    if (fileId.empty() || !db.CRemoteT::SelectByRemoteId(row) || row.TOMBSTONED == "1")
        return;
    const auto remoteParent = [&db](const std::string& id) {
        tagRemoteRow folder;
        folder.REMOTE_ID = id;
        return db.CRemoteT::SelectByRemoteId(folder) ? folder.REMOTE_PARENTID : std::string();
    };
    const auto baseParent = [&db](const std::string& id) {
        tagBaseRow folder;
        folder.FILE_ID = id;
        return db.CBaseT::SelectByFileId(folder) ? folder.BASE_PARENTID : std::string();
    };
    // Stored below the deleted folder, the row is swept with the folder's rows here, when the item is
    // below that folder here too (or never came here). One whose move in was not carried out here (the
    // sync base holds it outside the folder) would outlive that deletion, and its move would make the
    // folder here again: it is gone like one the listing never placed there.
    tagBaseRow synced;
    synced.FILE_ID = fileId;
    if (FolderAbove(row.REMOTE_PARENTID, folderId, remoteParent) &&
        (!db.CBaseT::SelectByFileId(synced) || FolderAbove(synced.BASE_PARENTID, folderId, baseParent)))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "Moved into a folder deleted on the cloud, gone with it: %s%s",
                   row.REMOTE_PATH.c_str(), row.REMOTE_NAME.c_str());
    row.TOMBSTONED = "1";
    db.CRemoteT::UpdateRemoteTable(row);
}

CScanRemote::ESave CScanRemote::SaveFolder(CUserDB& db, const tagCatalogInfo& info)
{
    TANSY_SYNC_LOG(misc::LOG_DEBUG,
                   "文件夹：%s, ParentsID = %s, 本文件夹ID = %s, 第%s级目录, tombstoned = %s",
                   info.catalogName.c_str(), info.parentCatalogID.c_str(), info.catalogID.c_str(),
                   info.catalogLevel.c_str(), info.tombstoned.c_str());
    if (info.catalogLevel == "1") {
        TANSY_SYNC_LOG(misc::LOG_INFO, "过滤掉第一级目录");
        return ESave::Go;
    }
    if (info.moved != 0) {
        TombstoneMoved(db, info.proxyID, info.parentCatalogID);
        return ESave::Go;
    }
    const bool bound = info.catalogLevel == "2";
    tagRemoteRow parent;
    std::string path;
    if (!bound && !ChildPath(db, info.parentCatalogID, parent, path)) {
        if (!m_bReplaying && IsPaused()) {
            StopListing("未找到父目录记录~~,由于暂停，退出线程，发送按钮可用消息！", true);
            return ESave::Stop;
        }
        m_deferredFolders.push_back(info);
        return ESave::Go;
    }
    if (bound && (info.catalogType == "0" || info.tombstoned == "1")) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "%s文件解除绑定", info.catalogName.c_str());
        m_strUnbind = info.catalogID; // once the page is committed: the GUI may reach the tables
        db.CRemoteT::SetDelFlag(m_strFolderId);
        if (IsPaused()) {
            StopListing("文件解除绑定,由于暂停，退出线程，发送按钮可用消息！", true);
            return ESave::Stop;
        }
        m_nRetry = 0;
        RemoveCurrentBinding();
        m_strToken = "0";
        // The rest of the answer is dropped; the next binding starts once this page is committed.
        if (!IsEmptyDirVector()) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "文件解除绑定，扫描下一个绑定目录");
            return ESave::NextBinding;
        }
        m_bIdle = true;
        return ESave::Stop;
    }
    tagRemoteRow row;
    row.REMOTE_ID = info.catalogID;
    if (bound) {
        row.REMOTE_PATH = "/" + info.catalogID + "/";
    } else {
        if (RefuseName(db, info.catalogID, info.catalogName, "/" + info.parentCatalogID + "/", true))
            return ESave::Go;
        row.REMOTE_PARENTID = info.parentCatalogID;
        row.REMOTE_NAME = info.catalogName;
        row.REMOTE_PATH = path;
    }
    row.REMOTE_TYPE = "D";
    row.REMOTE_SIZE = 0;
    row.REMOTE_ETAG = info.dirEtag;
    row.TOMBSTONED = info.tombstoned;

    if (db.CRemoteT::IsRemoteIdExist(info.catalogID) == 0) {
        AddRemoteItem(db, row);
        return ESave::Go;
    }
    tagRemoteRow old;
    old.REMOTE_ID = info.catalogID;
    // A folder deleted on the cloud takes what it held with it, wherever it was at the end: the rows
    // below stay where the folder's deletion here sweeps them (at its place here). Moved along to the
    // cloud's last name, they would outlive that deletion and come back as downloads the cloud refuses.
    if (!bound && row.TOMBSTONED != "1" && db.CRemoteT::SelectByRemoteId(old) &&
        old.REMOTE_PATH + old.REMOTE_NAME != row.REMOTE_PATH + row.REMOTE_NAME) {
        // Renamed or moved: the rows below follow, only their leading part changes.
        const std::string oldPrefix = old.REMOTE_PATH + old.REMOTE_NAME + "/";
        const std::string newPrefix = row.REMOTE_PATH + row.REMOTE_NAME + "/";
        std::vector<tagRemoteRow> below;
        db.CRemoteT::SelectByPathLike(below, old.REMOTE_PATH + old.REMOTE_NAME);
        for (tagRemoteRow& child : below) {
            child.REMOTE_PATH = newPrefix + child.REMOTE_PATH.substr(oldPrefix.size());
            UpdateRemoteItem(db, child);
        }
    }
    UpdateRemoteItem(db, row);
    return ESave::Go;
}

CScanRemote::ESave CScanRemote::SaveFile(CUserDB& db, const tagContentInfo& info)
{
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "文件名：%s, ParentsID = %s, 本文件ID = %s, tombstoned = %s",
                   info.contentName.c_str(), info.parentCatalogId.c_str(), info.contentID.c_str(),
                   info.tombstoned.c_str());
    tagRemoteRow parent;
    std::string path;
    if (!ChildPath(db, info.parentCatalogId, parent, path)) {
        if (!m_bReplaying && IsPaused()) {
            StopListing("未找到父目录记录,由于暂停，退出线程，发送按钮可用消息！", true);
            return ESave::Stop;
        }
        m_deferredFiles.push_back(info);
        return ESave::Go;
    }
    if (info.tombstoned == "1" || !IsEngineTempName(info.contentName))
        NoteSettled(info.contentID);
    // A moved record tells where the file left, not where it is: inside a deleted folder it is no move in,
    // and the file moved out (the record of its new place read before) stays alive.
    if (info.moved != 0) {
        TombstoneMoved(db, info.proxyID, info.parentCatalogId);
        return ESave::Go;
    }
    if (parent.TOMBSTONED == "1") {
        TANSY_SYNC_LOG(misc::LOG_INFO, "Do not save, parent Dir tombstoned == 1，FileID：%s，ParentID：%s",
                       info.contentID.c_str(), info.parentCatalogId.c_str());
        TombstoneMovedIntoDeleted(db, info.contentID, info.parentCatalogId);
        return ESave::Go;
    }
    if (RefuseName(db, info.contentID, info.contentName, path, false))
        return ESave::Go;
    tagRemoteRow row;
    row.REMOTE_ID = info.contentID;
    row.REMOTE_PARENTID = info.parentCatalogId;
    row.REMOTE_NAME = info.contentName;
    row.REMOTE_PATH = path;
    row.REMOTE_TYPE = "F";
    row.REMOTE_SIZE = std::strtoll(info.contentSize.c_str(), nullptr, 10);
    row.REMOTE_ETAG = info.fileEtag;
    row.REMOTE_FILEVERSION = info.fileVersion;
    row.MD5 = info.digest;
    row.TOMBSTONED = info.tombstoned;
    // The limit the local scan and the upload apply: a file one accepts is recorded by the others.
    if (row.REMOTE_SIZE <= 0 || static_cast<uint64_t>(row.REMOTE_SIZE) > kMaxSyncFileSize)
        return ESave::Go;
    if (db.CRemoteT::IsRemoteIdExist(info.contentID) > 0)
        UpdateRemoteItem(db, row);
    else
        AddRemoteItem(db, row);
    return ESave::Go;
}

void CScanRemote::SaveDeferred(CUserDB& db, bool last)
{
    // A record may wait for a parent that waits itself: go round while anything was saved.
    m_bReplaying = true;
    for (size_t before = SIZE_MAX; m_deferredFolders.size() + m_deferredFiles.size() < before;) {
        before = m_deferredFolders.size() + m_deferredFiles.size();
        std::vector<tagCatalogInfo> folders;
        folders.swap(m_deferredFolders);
        for (const tagCatalogInfo& info : folders)
            SaveFolder(db, info);
        std::vector<tagContentInfo> files;
        files.swap(m_deferredFiles);
        for (const tagContentInfo& info : files)
            SaveFile(db, info);
        if (before == 0)
            break;
    }
    m_bReplaying = false;
    if (!last)
        return;
    for (const tagCatalogInfo& info : m_deferredFolders)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Dir '%s' father not exist,Do not save!", info.catalogName.c_str());
    for (const tagContentInfo& info : m_deferredFiles)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Content '%s' father not exist,Do not save!",
                       info.contentName.c_str());
    m_deferredFolders.clear();
    m_deferredFiles.clear();
}

void CScanRemote::DeleteRemoteDelFlag(CUserDB& db, const std::string& folderId)
{
    std::vector<tagRemoteRow> unseen;
    db.CRemoteT::SelectDelFlagByPath(folderId, unseen);
    for (const tagRemoteRow& row : unseen) {
        if (row.REMOTE_TYPE != "F")
            continue;
        const std::string local = CTask::GetSyncDir(row.REMOTE_PATH + row.REMOTE_NAME);
        if (!local.empty())
            ::unlink((local + ".~$tansy_tmp").c_str());
    }
    db.CRemoteT::DeleteDelFlag(folderId);
}

bool CScanRemote::UnBindSyncDir(const std::string& folderId)
{
    if (folderId.empty()) {
        TANSY_SYNC_LOG(misc::LOG_ERROR, "UnBindSyncDir Fail！ SyncDirId is empty.");
        return false;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "%s 目录被云端解除绑定", folderId.c_str());
    CUserDB* const db = OpenUserDB();
    tagSyncDirRow binding;
    binding.REMOTE_ID = folderId;
    if (!db || !db->CSyncDirT::SelectByRemoteId(binding))
        return false;
    // The receiver frees the text.
    char* path = new char[binding.LOCAL_PATH.size() + 1];
    std::memcpy(path, binding.LOCAL_PATH.c_str(), binding.LOCAL_PATH.size() + 1);
    TheApp().SendNotify(TANSYI_NOTIFY_CLOUD_UNBIND, path, nullptr);
    TANSYI_OutDesktopiniPath(binding.LOCAL_PATH, folderId);
    TheApp().UpdataItemState();
    return true;
}

void CScanRemote::ScanFinished()
{
    XLOG_FUNC_TRACE("CScanRemote::ScanFinished");
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束扫描云端目录");
    if (AnySteppingAside())
        TANSY_SYNC_LOG(misc::LOG_INFO, "A file steps aside on the cloud through a temporary name: the "
                                       "comparison waits for the listing that shows it at its place");
    else
        CAnalyzeTask::GetInstance()->AnalyzeTask();
    TheApp().UpdataItemState();
    m_bIdle = true;
    {
        std::lock_guard<std::mutex> guard(m_finishLock);
        m_bFinished = true;
    }
    m_finished.notify_all();
    if (IsPaused()) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "ScanFinished函数,由于暂停，退出线程");
        NotifyPaused();
    }
}
