// Why a task failed, and the texts the GUI shows for it. A task records a reason in its failure detail
// (TaskFailDetail) while it runs; the runner and the pool jobs store the reason in the row's
// SYS_FAIL_REASON and send it with the failure notification as Transfer(reason). The GUI calls
// TaskFailDetail::Transfer and ErrorCodeDesMap::GetErrorCodeDesEx itself to pick the text.
//
// A stored row that never ran carries its type's init error (1000 + TYPE - 1, AssignInitError), so the
// text of an unknown reason falls back to "upload failed", "download failed" and so on by task type.
#pragma once

#include "Public/inc/Database/TaskTableRow.h"

#include "engine/TansyiApi.h"

#include <map>
#include <string>

// The reasons Transfer returns: the engine's own codes 1 to 20 and the server codes it knows; -1 for
// any other code, 0 for none. Codes 15 to 20 tell a failure that is no fault of the item: the network or
// the service was away, the local disk full, the file not readable or writable, its name too long for
// the local file system or not allowed, the file held by another program. A server code without a
// name of its own is kept as it came (any int), hence the fixed underlying type.
enum TaskFailReason : int
{
    TFR_UNKNOWN = -1,
    TFR_NONE = 0,
    TFR_DIR_EXIST = 1,
    TFR_DIR_TOO_DEEP = 2,
    TFR_SYNC_EXCEPTION = 3,
    TFR_LOCAL_SYNCDIR_MISSING = 4,
    TFR_REMOVE_LOCAL_DIR = 5,
    TFR_DELETE_LOCAL_DIR = 6,
    TFR_FILE_GONE = 7,
    TFR_DELETE_FILE = 8,
    TFR_FILE_EXISTS_LOCALLY = 9,
    TFR_COPY_FILE = 10,
    TFR_DELETE_DOWNLOAD = 11,
    TFR_INC_UPLOAD_DELETED = 12,
    TFR_INC_UPLOAD_EMPTY = 13,
    TFR_INC_UPLOAD_MOVED = 14,
    TFR_NETWORK = 15,
    TFR_DISK_FULL = 16,
    TFR_NO_PERMISSION = 17,
    TFR_NAME_TOO_LONG = 18,
    TFR_FILE_IN_USE = 19,
    TFR_NAME_NOT_ALLOWED = 20,
    TFR_SERVER_SYNC_EXCEPTION = 9102,
    TFR_SERVER_BAD_NAME = 9134,
    TFR_SERVER_TOO_DEEP = 9403,
    TFR_SERVER_NAME_EXISTS = 9405,
    TFR_SERVER_SPACE_FULL = 9424,
    TFR_SERVER_FILE_GONE = 9438,
    TFR_SERVER_MOVE_IN_PLACE = 9457,
    TFR_SERVER_LEVEL_LIMIT = 9465,
    TFR_SERVER_SENSITIVE_NAME = 9470,
    TFR_SERVER_NAME_AND_ID_EXIST = 9513,
    TFR_SERVER_ACCOUNT_SUSPENDED = 9541,
};

// The first of the per-type init errors: TASK_TYPE t has 1000 + t - 1 (UPLOAD 1000 .. DOWNLOAD_VERSION
// 1019).
inline constexpr int kInitErrorBase = 1000;

class TANSYI_API TaskFailDetail
{
public:
    TaskFailDetail();
    TaskFailDetail(const TaskFailDetail& other);
    TaskFailDetail& operator=(const TaskFailDetail& other);
    ~TaskFailDetail();

    TaskFailReason GetTaskFailReason() const;
    std::string GetTaskFailDes() const;
    // Stores a reason that differs from the stored one.
    void SetTaskFailReason(TaskFailReason reason);
    void ReSet();
    int HasError() const;

    // The reason for a server's or the engine's result code: the known codes themselves, -1 otherwise.
    static TaskFailReason Transfer(int code);
    // The reason a task records for a result code of a request: the known codes themselves; a request
    // that did not complete (a transport code, a reply without a result code, an HTTP status of a server
    // error or of one too busy) TFR_NETWORK; any other code of the server as it is, so that the failure
    // names it.
    static TaskFailReason ReasonOf(int code);
    // The reason for an errno of a local file operation: disk full, permission, name too long, file in
    // use; TFR_SYNC_EXCEPTION for any other.
    static TaskFailReason ReasonOfErrno(int error);
    // Whether a failure of this reason passes by itself (the network or service back, space freed, the
    // file made readable or let go): such a try is tried again after a pause and never ends the task.
    static bool Passes(int reason);
    // SYS_FAIL_REASON = the init error of the row's TYPE (1..20); a row of any other type is left alone.
    // A fixed rule, so it works before the text maps exist.
    static void AssignInitError(tagTaskTableRow& row);

private:
    // The description stays empty: the texts come from ErrorCodeDesMap.
    void GenerateTaskFailDes();

    TaskFailReason m_reason = TFR_NONE;
    std::string m_description;
};

// The texts of failure reasons and init errors, in the system code page. The maps are built once, on
// first use from any thread, and never change afterwards, so lookups need no lock.
class TANSYI_API ErrorCodeDesMap
{
public:
    ErrorCodeDesMap& operator=(const ErrorCodeDesMap&) { return *this; }

    // The text of a code; empty for a code without one.
    static std::string GetErrorCodeDes(int code);
    // The text a failed task of `taskType` shows for `code`: the code's own text when it is a known
    // reason, else the text of the type's init error ("未知错误" for a type without one).
    static std::string GetErrorCodeDesEx(int code, int taskType);
    // The text of a failed task's stored reason (SYS_FAIL_REASON) as its failure line shows it: a known
    // reason's text; a server's code of no text "服务器拒绝了请求（错误码 N）"; else GetErrorCodeDesEx.
    static std::string FailureText(int code, int taskType);

    // Null until the first lookup of either function above.
    static const std::map<int, std::string>* s_mapErrorCodeDes;
    static const std::map<int, int>* s_mapTaskTypeInitError;

protected:
    static void InitMaping();
    // The number of texts (53); builds the maps when they are not built yet.
    static int Size();
};
