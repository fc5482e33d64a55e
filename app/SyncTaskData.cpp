// The task-list window's row record (SyncTaskData.h).
#include "app/SyncTaskData.h"

#include "engine/tansyi.h"

#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/UserDB.h"

#include <filesystem>
#include <system_error>

namespace {

// The explicit ranges do not depend on the locale, and the bytes of a multi-byte UTF-8 character
// fall in none of them.
bool IsAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A remote folder id's form: ASCII letters and digits, at least one digit.
bool HasRemoteIdForm(const std::string& component)
{
    bool digit = false;
    for (char c : component) {
        // One other character settles it: "my-data1" has a digit but is no id.
        if (!IsAsciiAlnum(c))
            return false;
        digit = digit || (c >= '0' && c <= '9');
    }
    return digit;
}

} // namespace

// The type gives the direction first, then the state may override it, so the order of the two
// steps matters.
int SyncRowStateOf(int taskType, int taskState)
{
    int state = SYNC_ROW_UNKNOWN;
    switch (taskType) {
    case UPLOAD: case SER_FRENAMED: case SER_FMOVED: case SER_DRENAMED: case SER_DMOVED: case INCUPLOAD:
    case SER_DCREATE:
        state = SYNC_ROW_UPLOAD;
        break;
    case DOWNLOAD: case FRENAMED: case FMOVED: case DRENAMED: case DMOVED: case INCDOWNLOAD: case DCREATE:
    case DOWNLOAD_VERSION:
        state = SYNC_ROW_DOWNLOAD;
        break;
    case FDEL: case DDEL: case SER_FDEL: case SER_DDEL:
        state = SYNC_ROW_DELETE;
        break;
    case CLASH:
        state = taskState == TASK_FINISHED ? SYNC_ROW_CLASH : SYNC_ROW_FAILED;
        break;
    default:
        break;
    }
    // Only transfers have a waiting form. A waiting delete stays SYNC_ROW_DELETE, and an unknown
    // type stays unknown.
    if (taskState == TASK_WAITING || taskState == TASK_STOPPED) {
        if (state == SYNC_ROW_UPLOAD)
            state = SYNC_ROW_UPLOAD_WAIT;
        else if (state == SYNC_ROW_DOWNLOAD)
            state = SYNC_ROW_DOWNLOAD_WAIT;
    } else if (taskState == TASK_FAILED) {
        // A failure outranks the type, even an unknown one.
        state = SYNC_ROW_FAILED;
    }
    return state;
}

CSyncTaskData& CSyncTaskData::Copy(CSyncTaskData row)
{
    // The assignment below replaces the list too, so this row's list is parked in the by-value
    // argument and comes back with the move. The caller's row is not touched.
    row.m_vecRows.swap(m_vecRows);
    *this = std::move(row);
    return *this;
}

void CSyncTaskData::Clear()
{
    m_strFileId.clear();
    m_strRelDir.clear();
    m_strShowPath.clear();
    m_strLocalPath.clear();
    m_strSpeed.clear();
    m_nTaskId = -1;
    m_nRowState = SYNC_ROW_UNKNOWN;
    m_nTaskType = -1;
    m_llFileSize = 0;
    m_llEndTime = 0;
    m_llDealedSize = 0;
    m_llBeginTime = 0;
    // Differs from a newly built row, which starts at -1.
    m_llLeftTime = 0;
    m_dSpeed = 0.0;
    m_nFailCode = -2;
}

void CSyncTaskData::SetTaskInfo(const std::string& relDir, int taskId, int rowState, int taskType,
                                const std::string& showPath, int64_t fileSize, int64_t endTime,
                                const std::string& localSource)
{
    m_strRelDir = relDir;
    m_nTaskId = taskId;
    m_nRowState = rowState;
    m_nTaskType = taskType;
    m_llFileSize = fileSize;
    m_llEndTime = endTime;
    SetPaths(showPath, localSource);
}

// Leaves the row state and the task id alone: a caller that wants the row shown as failed sets
// m_nRowState itself.
void CSyncTaskData::SetFailInfo(const std::string& showPath, int64_t fileSize, int failCode, int64_t beginTime,
                                int taskType, const std::string& localSource)
{
    m_llFileSize = fileSize;
    m_nFailCode = failCode;
    m_llBeginTime = beginTime;
    m_nTaskType = taskType;
    SetPaths(showPath, localSource);
}

// Takes the speed as text only; the number in m_dSpeed is not updated here.
void CSyncTaskData::SetProgress(int64_t dealtSize, int64_t beginTime, const std::string& speed, int64_t leftTime)
{
    m_llDealedSize = dealtSize;
    m_llBeginTime = beginTime;
    m_strSpeed = speed;
    m_llLeftTime = leftTime;
}

void CSyncTaskData::SetPaths(const std::string& showPath, const std::string& localSource)
{
    if (IsLocalPath(showPath)) {
        m_strShowPath = showPath;
        m_strLocalPath = showPath;
        return;
    }
    // The two paths are converted separately, so they can end up under different folders.
    ISyncDirMapT* syncDirs = UserSyncDirs();
    m_strShowPath = ToLocalPath(showPath, syncDirs);
    m_strLocalPath = ToLocalPath(localSource, syncDirs);
}

bool CSyncTaskData::IsLocalPath(const std::string& path)
{
    const size_t slash = path.find('/', 1);
    // A path with no second "/", such as "/home", does not count as local. The length test comes
    // before path[0] is read.
    if (path.size() < 2 || path[0] != '/' || slash == std::string::npos)
        return false;
    const std::string first = path.substr(1, slash - 1);
    if (!HasRemoteIdForm(first))
        return true;
    std::error_code error;
    // An id-like name such as "data1" is local only if that folder exists at the root now, so the
    // answer can change with the disk. The error_code form gives false instead of throwing.
    return std::filesystem::is_directory("/" + first, error);
}

std::string CSyncTaskData::ToLocalPath(const std::string& path, ISyncDirMapT* syncDirs)
{
    const size_t slash = path.find('/', 1);
    if (slash == std::string::npos || IsLocalPath(path))
        return path;
    if (!syncDirs)
        return {};
    tagSyncDirRow binding;
    binding.REMOTE_ID = path.substr(1, slash - 1);
    if (!syncDirs->SelectByRemoteId(binding))
        binding.LOCAL_PATH.clear();
    // The rest keeps its leading "/": with A1B2 bound to "/home/u/Work", "/A1B2/docs/a.txt"
    // becomes "/home/u/Work/docs/a.txt"; unbound, it becomes "/docs/a.txt".
    return binding.LOCAL_PATH + path.substr(slash);
}

ISyncDirMapT* CSyncTaskData::UserSyncDirs()
{
    // A database that is not open answers every query with a failure, like a missing binding.
    return TANSYI_GetUserDB();
}
