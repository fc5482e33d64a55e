// Sync-folder binding (tansyi.h): binding and unbinding a local folder to a cloud folder, watching the
// bound folders after sign-in, the registry list of sync roots and the texts parked for the GUI when
// the cloud ends a binding.
//
// Unbinding removes everything the binding left in the engine's tables (its sync rows and tasks, in
// one transaction with the binding row): rows left behind would make a later binding of the same
// cloud folder see every cloud item as deleted locally and delete it on the cloud.
#include "Logger/XLog.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/EngineDatabases.h"
#include "engine/FileSystemTracker.h"
#include "engine/RetryWait.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiEventProcesser.h"
#include "engine/Task/RunTask.h"
#include "engine/TaskQueue.h"
#include "engine/tansyi.h"
#include "platform/core/FileOps.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr char kTansyKey[] = "SOFTWARE\\Quorlane\\Tansy";
constexpr char kSyncDirPath[] = "SyncDirPath";
// The GUI frees the text of TANSYI_NOTIFY_UNBIND_SYNCDIR as a buffer of this size.
constexpr size_t kUnbindTextSize = 255;

std::string Utf8(const char16_t* text)
{
    return text ? plat::TextCodec::Utf16ToUtf8(text) : std::string();
}

struct tagParkedUnbind
{
    std::mutex lock;
    std::string localPath;
    std::string remoteId;
};

tagParkedUnbind& Parked()
{
    static tagParkedUnbind parked;
    return parked;
}

// One of the two paths lies inside the other, or they are the same folder.
bool Overlaps(const std::string& a, const std::string& b)
{
    const auto inside = [](const std::string& inner, const std::string& outer) {
        return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
               inner[outer.size()] == '/';
    };
    return a == b || inside(a, b) || inside(b, a);
}

} // namespace

int TANSYI_BindSyncDir(const char16_t* remoteId, const char16_t* localPath, const char16_t* token,
                       bool scanNow)
{
    XLOG_FUNC_TRACE("TANSYI_BindSyncDir");
    CUserDB* db = OpenUserDB();
    if (!db)
        return 1;
    TANSY_SYNC_LOG(misc::LOG_INFO, "开始绑定云端目录");
    tagSyncDirRow binding;
    binding.REMOTE_ID = Utf8(remoteId);
    binding.LOCAL_PATH = Utf8(localPath);
    binding.TOKEN = Utf8(token);
    tagSyncDirRow existing;
    existing.REMOTE_ID = binding.REMOTE_ID;
    if (db->CSyncDirT::SelectByRemoteId(existing))
        return -1;
    // A folder bound twice, or inside another binding, would be synced twice over.
    std::vector<tagSyncDirRow> bound;
    db->SelectAllBound(bound);
    for (const tagSyncDirRow& other : bound) {
        if (Overlaps(other.LOCAL_PATH, binding.LOCAL_PATH)) {
            TANSY_SYNC_LOG(misc::LOG_WARN, "本地目录已绑定或与已绑定目录嵌套：%s",
                           binding.LOCAL_PATH.c_str());
            return -1;
        }
    }
    if (!db->InsertSyncDirTable(binding))
        return 1;
    TANSYI_InsertTrackDirectory(localPath);
    if (scanNow) {
        if (CTansyiEventProcesser* thread = TheApp().CommandThread())
            thread->AddBindDirId(binding.REMOTE_ID);
        TANSYI_StartSync(3);
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束绑定云端目录");
    return 0;
}

int TANSYI_UnBindSyncDir(const char16_t* localPath)
{
    XLOG_FUNC_TRACE("TANSYI_UnBindSyncDir");
    const std::string path = Utf8(localPath);
    CUserDB* db = OpenUserDB();
    if (path.empty() || !db)
        return 1;
    TANSY_SYNC_LOG(misc::LOG_INFO, "开始解除绑定云端目录");
    tagSyncDirRow binding;
    binding.LOCAL_PATH = path;
    db->SelectByLocalPath(binding);
    const bool wasPaused = CRunTask::GetInstance()->IsPaused();
    if (!wasPaused)
        TANSYI_PauseSync(true);

    char* text = new char[kUnbindTextSize]();
    std::strncpy(text, binding.REMOTE_ID.c_str(), kUnbindTextSize - 1);
    TheApp().SendNotify(TANSYI_NOTIFY_UNBIND_SYNCDIR, text, nullptr);

    // An unbound path has no id: nothing of another binding may match an empty one.
    if (!binding.REMOTE_ID.empty()) {
        CTaskQueue::GetInstance()->RemoveTasksByRemoteId(binding.REMOTE_ID);
        CRetryWait::Instance().RemoveTasksByRemoteId(binding.REMOTE_ID);
    }
    TANSYI_DeleteTrackDirectory(localPath);
    RemoveSyncPath(localPath);
    {
        std::lock_guard<std::recursive_mutex> tables(TheApp().ThreeTableLock());
        CTransaction transaction(*db);
        bool done = transaction.IsActive();
        if (done && !binding.REMOTE_ID.empty())
            done = db->DeleteSyncFolderData(binding.REMOTE_ID);
        if (done)
            done = db->DeleteByLocalPath(binding);
        if (!done || !transaction.Commit())
            TANSY_SYNC_LOG(misc::LOG_ERROR, "解除绑定时删除数据库记录失败：%s", path.c_str());
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "全部暂停没有按下，解绑文件夹时可以恢复任务~~");
    if (!wasPaused)
        TANSYI_ResumeSync(true);
    TheApp().UpdataItemState();
    TANSY_SYNC_LOG(misc::LOG_INFO, "结束解除绑定云端目录");
    return 0;
}

int TANSYI_InitSurveillance()
{
    XLOG_FUNC_TRACE("TANSYI_InitSurveillance");
    CUserDB* db = OpenUserDB();
    if (!db)
        return -1;
    std::vector<tagSyncDirRow> bound;
    db->SelectAllBound(bound);
    for (const tagSyncDirRow& binding : bound)
        if (CTansyiEventProcesser* thread = TheApp().CommandThread())
            thread->InsertTrackDirectory(binding.LOCAL_PATH);
    return 0;
}

int TANSYI_InsertTrackDirectory(const char16_t* path)
{
    XLOG_FUNC_TRACE("TANSYI_InsertTrackDirectory");
    CTansyiEventProcesser* thread = TheApp().CommandThread();
    return thread ? thread->InsertTrackDirectory(Utf8(path)) : 0;
}

int TANSYI_DeleteTrackDirectory(const char16_t* path)
{
    XLOG_FUNC_TRACE("TANSYI_DeleteTrackDirectory");
    CFileSystemTracker_Local* tracker = CFileSystemTracker_Local::GetInstance();
    return tracker ? tracker->DeleteTrackDirectory(Utf8(path)) : 0;
}

void TANSYI_OutDesktopiniPath(std::string localPath, std::string remoteId)
{
    tagParkedUnbind& parked = Parked();
    std::lock_guard<std::mutex> guard(parked.lock);
    parked.localPath = std::move(localPath);
    parked.remoteId = std::move(remoteId);
}

void TANSYI_GetSyncPath(std::string& localPath, std::string& remoteId)
{
    tagParkedUnbind& parked = Parked();
    std::lock_guard<std::mutex> guard(parked.lock);
    localPath = parked.localPath;
    remoteId = parked.remoteId;
}

bool TANSYI_DeletDirectory(std::string path)
{
    XLOG_FUNC_TRACE("TANSYI_DeletDirectory");
    // A relative path would be taken from whatever folder the process stands in; a link would have its
    // target's folder trashed in its name.
    struct stat st {};
    if (path.empty() || path[0] != '/' || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "not a folder, nothing moved to the Trash: %s", path.c_str());
        return false;
    }
    const int rc = plat::MoveToTrash(path);
    if (rc != 0)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "moving %s to the Trash failed: %d", path.c_str(), rc);
    return rc == 0;
}

void RemoveSyncPath(std::u16string path)
{
    const std::string text = plat::TextCodec::Utf16ToUtf8(path);
    TANSY_SYNC_LOG(misc::LOG_DEBUG, "删除路径：%s", text.c_str());
    if (text.empty())
        return;
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, kTansyKey) != plat::kErrorSuccess) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "打开注册表失败 in RemoveSyncPath ");
        return;
    }
    std::string value;
    if (key.QueryString(kSyncDirPath, value) != plat::kErrorSuccess) {
        TANSY_SYNC_LOG(misc::LOG_INFO, "获取注册表同步目录路径失败 in RemoveSyncPath ");
        return;
    }
    TANSY_SYNC_LOG(misc::LOG_INFO, "读出路径：%s", value.c_str());
    // Every entry ends with ";"; a last one without it still counts as an entry.
    std::string kept;
    for (size_t start = 0; start < value.size();) {
        const size_t end = std::min(value.find(';', start), value.size());
        const std::string entry = value.substr(start, end - start);
        if (!entry.empty() && entry != text)
            kept += entry + ";";
        start = end + 1;
    }
    key.SetString(kSyncDirPath, kept);
    TANSY_SYNC_LOG(misc::LOG_INFO, "删除后的路径：%s", kept.c_str());
}
