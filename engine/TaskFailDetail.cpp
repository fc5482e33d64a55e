// Failure reasons of tasks and their texts (TaskFailDetail.h).
#include "engine/TaskFailDetail.h"

#include "Logger/XLog.h"

#include <cerrno>
#include <mutex>

namespace {

// The codes Transfer keeps as they are; every other code is unknown. The server's 9541 (account
// suspended) is one of them: it has a text of its own, which the GUI would never show if it were
// turned into another reason.
bool IsKnownReason(int code)
{
    if (code >= TFR_DIR_EXIST && code <= TFR_NAME_NOT_ALLOWED)
        return true;
    switch (code) {
    case TFR_SERVER_SYNC_EXCEPTION:
    case TFR_SERVER_BAD_NAME:
    case TFR_SERVER_TOO_DEEP:
    case TFR_SERVER_NAME_EXISTS:
    case TFR_SERVER_SPACE_FULL:
    case TFR_SERVER_FILE_GONE:
    case TFR_SERVER_MOVE_IN_PLACE:
    case TFR_SERVER_LEVEL_LIMIT:
    case TFR_SERVER_SENSITIVE_NAME:
    case TFR_SERVER_NAME_AND_ID_EXIST:
    case TFR_SERVER_ACCOUNT_SUSPENDED:
        return true;
    default:
        return false;
    }
}

const std::map<int, std::string>& ErrorTexts()
{
    static const std::map<int, std::string> texts = {
        {-1, "未知错误"},
        {0, "未知错误"},
        {1, "目录已存在"},
        {2, "文件夹层级数已达到最大限制10级"},
        {3, "文件同步异常"},
        {4, "本地同步目录不存在"},
        {5, "直接删除本地目录失败"},
        {6, "删除本地目录失败"},
        {7, "文件已经不存在"},
        {8, "删除文件失败"},
        {9, "文件已存在于本地"},
        {10, "拷贝文件失败"},
        {11, "删除下载文件失败"},
        {12, "文件已被删除，无法增量上传"},
        {13, "文件内容为空，不能增量上传"},
        {14, "文件被移动了，无法增量上传"},
        {15, "网络连接失败或服务暂不可用"},
        {16, "本地磁盘空间不足"},
        {17, "没有读写该文件的权限"},
        {18, "文件名过长"},
        {19, "文件正被其他程序占用"},
        {20, "名称含有不允许的字符"},
        {9102, "文件同步异常"},
        {9134, "文件或文件夹名称非法"},
        {9403, "文件夹层级数已达到最大限制10级"},
        {9405, "子目录名称已经存在"},
        {9424, "Brindle网盘空间已满"},
        {9438, "文件不存在或已被删除"},
        {9457, "不允许在同一目录内移动内容或目录"},
        {9465, "文件夹层级数已达到最大限制"},
        {9470, "文件名含有敏感词"},
        {9513, "名字和id都存在"},
        {9541, "您的号码已停机，暂时无法使用Brindle业务"},
        {1000, "上传失败"},
        {1001, "下载失败"},
        {1002, "文件删除失败"},
        {1003, "文件改名失败"},
        {1004, "文件移动失败"},
        {1005, "目录删除失败"},
        {1006, "目录改名失败"},
        {1007, "目录移动失败"},
        {1008, "(云端)文件删除失败"},
        {1009, "(云端)文件改名失败"},
        {1010, "(云端)文件移动失败"},
        {1011, "(云端)目录删除失败"},
        {1012, "(云端)目录改名失败"},
        {1013, "(云端)目录移动失败"},
        {1014, "冲突任务失败"},
        {1015, "增量上传失败"},
        {1016, "增量下载失败"},
        {1017, "新建目录失败"},
        {1018, "(云端)新建目录失败"},
        {1019, "下载历史版本失败"},
    };
    return texts;
}

const std::map<int, int>& InitErrors()
{
    static const std::map<int, int> errors = [] {
        std::map<int, int> byType;
        for (int type = UPLOAD; type <= DOWNLOAD_VERSION; ++type)
            byType[type] = kInitErrorBase + type - 1;
        return byType;
    }();
    return errors;
}

std::once_flag g_mapsBuilt;

// A request that never got an answer of the service: the transport's own codes (no connection, no
// answer in time, a reply cut), a reply that was no answer of the service (-50: no result code in it,
// as an error page of a proxy or of a server in trouble), the internet API's numbers, an HTTP status of
// a server error or of a service too busy to answer.
bool IsNetworkCode(int code)
{
    return code == -1 || (code <= -2 && code >= -20) || code == -50 || (code >= 12000 && code < 12200) ||
           (code >= 500 && code <= 599) || code == 408 || code == 429;
}

} // namespace

const std::map<int, std::string>* ErrorCodeDesMap::s_mapErrorCodeDes = nullptr;
const std::map<int, int>* ErrorCodeDesMap::s_mapTaskTypeInitError = nullptr;

TaskFailDetail::TaskFailDetail()
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::TaskFailDetail");
}

TaskFailDetail::TaskFailDetail(const TaskFailDetail& other)
    : m_reason(other.m_reason), m_description(other.m_description)
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::TaskFailDetail");
}

TaskFailDetail& TaskFailDetail::operator=(const TaskFailDetail& other)
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::operator=");
    m_reason = other.m_reason;
    m_description = other.m_description;
    return *this;
}

TaskFailDetail::~TaskFailDetail()
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::~TaskFailDetail");
}

TaskFailReason TaskFailDetail::GetTaskFailReason() const
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::GetTaskFailReason");
    return m_reason;
}

std::string TaskFailDetail::GetTaskFailDes() const
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::GetTaskFailDes");
    return m_description;
}

void TaskFailDetail::SetTaskFailReason(TaskFailReason reason)
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::SetTaskFailReason");
    if (reason == m_reason)
        return;
    m_reason = reason;
    GenerateTaskFailDes();
}

void TaskFailDetail::GenerateTaskFailDes()
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::GenerateTaskFailDes");
}

void TaskFailDetail::ReSet()
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::ReSet");
    m_reason = TFR_NONE;
    m_description.clear();
}

int TaskFailDetail::HasError() const
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::HasError");
    return m_reason != TFR_NONE;
}

TaskFailReason TaskFailDetail::Transfer(int code)
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::Transfer");
    return IsKnownReason(code) ? static_cast<TaskFailReason>(code) : TFR_UNKNOWN;
}

TaskFailReason TaskFailDetail::ReasonOf(int code)
{
    if (IsKnownReason(code))
        return static_cast<TaskFailReason>(code);
    if (IsNetworkCode(code))
        return TFR_NETWORK;
    return code == 0 ? TFR_UNKNOWN : static_cast<TaskFailReason>(code);
}

TaskFailReason TaskFailDetail::ReasonOfErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return TFR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
        return TFR_NO_PERMISSION;
    case ENAMETOOLONG:
        return TFR_NAME_TOO_LONG;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return TFR_FILE_IN_USE;
    default:
        return TFR_SYNC_EXCEPTION;
    }
}

bool TaskFailDetail::Passes(int reason)
{
    switch (reason) {
    case TFR_NETWORK:
    case TFR_DISK_FULL:
    case TFR_NO_PERMISSION:
    case TFR_FILE_IN_USE:
        return true;
    default:
        return false;
    }
}

void TaskFailDetail::AssignInitError(tagTaskTableRow& row)
{
    XLOG_FUNC_TRACE_DETAIL("TaskFailDetail::AssignInitError");
    if (row.TYPE >= UPLOAD && row.TYPE <= DOWNLOAD_VERSION)
        row.SYS_FAIL_REASON = kInitErrorBase + row.TYPE - 1;
}

void ErrorCodeDesMap::InitMaping()
{
    XLOG_FUNC_TRACE_DETAIL("ErrorCodeDesMap::InitMaping");
    // The GUI's threads and the engine's ask at once; the maps are built once and only read after.
    std::call_once(g_mapsBuilt, [] {
        s_mapErrorCodeDes = &ErrorTexts();
        s_mapTaskTypeInitError = &InitErrors();
    });
}

int ErrorCodeDesMap::Size()
{
    XLOG_FUNC_TRACE_DETAIL("ErrorCodeDesMap::Size");
    InitMaping();
    return static_cast<int>(s_mapErrorCodeDes->size());
}

std::string ErrorCodeDesMap::GetErrorCodeDes(int code)
{
    XLOG_FUNC_TRACE_DETAIL("ErrorCodeDesMap::GetErrorCodeDes");
    InitMaping();
    // A lookup never adds a row: the maps stay as built, so readers on other threads need no lock.
    const auto found = s_mapErrorCodeDes->find(code);
    return found == s_mapErrorCodeDes->end() ? std::string() : found->second;
}

std::string ErrorCodeDesMap::GetErrorCodeDesEx(int code, int taskType)
{
    XLOG_FUNC_TRACE_DETAIL("ErrorCodeDesMap::GetErrorCodeDesEx");
    InitMaping();
    if (TaskFailDetail::Transfer(code) != TFR_UNKNOWN)
        return GetErrorCodeDes(code);
    const auto initError = s_mapTaskTypeInitError->find(taskType);
    return GetErrorCodeDes(initError == s_mapTaskTypeInitError->end() ? 0 : initError->second);
}

std::string ErrorCodeDesMap::FailureText(int code, int taskType)
{
    const bool initError = code >= kInitErrorBase && code <= kInitErrorBase + DOWNLOAD_VERSION - 1;
    if (TaskFailDetail::Transfer(code) == TFR_UNKNOWN && code > 0 && !initError)
        return "服务器拒绝了请求（错误码 " + std::to_string(code) + "）";
    return GetErrorCodeDesEx(code, taskType);
}
