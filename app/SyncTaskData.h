// CSyncTaskData: one row of the task-list window (CSyncInfoDlg), a task of the engine as the window
// shows it, with its engine paths already turned into local paths; through its CDataBase base the same
// class is a list of rows (the window's four lists are CSyncTaskData objects whose own fields are not
// used). GUI thread only; copies handed to other windows are independent values.
//
// Engine paths ("relative paths") are "/" + a bound folder's remote id + "/" + the path below it; a
// local full path begins with "/" too. Which one a path is, is told by its first component: a remote
// id is ASCII letters and digits with at least one digit ("A1B2", "00019700101000000046"), and a local
// path's first component is anything else or a folder that exists at the file-system root ("/home",
// "/data1").
#pragma once

#include "app/DataBase.h"

#include <cstdint>
#include <string>

class ISyncDirMapT;

// The display state of a row; the state image follows from it.
enum SyncRowState
{
    SYNC_ROW_UNKNOWN = -1,
    SYNC_ROW_UPLOAD = 0,
    SYNC_ROW_DOWNLOAD = 1,
    SYNC_ROW_DELETE = 2,
    SYNC_ROW_SUSPEND = 3,
    SYNC_ROW_UPLOAD_WAIT = 4,
    SYNC_ROW_DOWNLOAD_WAIT = 5,
    SYNC_ROW_CLASH = 6,
    SYNC_ROW_FAILED = 7,
};

// The display state of a task from its TASK_TYPE and TASK_STATE.
int SyncRowStateOf(int taskType, int taskState);

class CSyncTaskData : public CDataBase<CSyncTaskData>
{
public:
    // Copies every field of the row, not its list.
    CSyncTaskData& Copy(CSyncTaskData row);
    // Texts empty, ids, state and type -1, sizes and times 0 (the remaining time too), speed 0, no
    // failure; the list stays.
    void Clear();

    std::string GetFileId() const { return m_strFileId; }
    std::string GetRelDir() const { return m_strRelDir; }
    std::string GetShowPath() const { return m_strShowPath; }
    std::string GetLocalPath() const { return m_strLocalPath; }
    std::string GetSpeed() const { return m_strSpeed; }
    void SetSpeed(const std::string& speed) { m_strSpeed = speed; }

    // The shown path and the local path are the local forms of showPath and localSource; a shown path
    // that is local already is both. Other fields keep their values.
    void SetTaskInfo(const std::string& relDir, int taskId, int rowState, int taskType, const std::string& showPath,
                     int64_t fileSize, int64_t endTime, const std::string& localSource);
    void SetFailInfo(const std::string& showPath, int64_t fileSize, int failCode, int64_t beginTime, int taskType,
                     const std::string& localSource);
    void SetProgress(int64_t dealtSize, int64_t beginTime, const std::string& speed, int64_t leftTime);

    // Whether an engine path is a local full path (see the top of this file).
    static bool IsLocalPath(const std::string& path);
    // The local form of an engine path with the bindings of syncDirs: a local path or one without a
    // second "/" stays; a bound id's folder replaces "/" + id; an unbound id leaves the path below it;
    // without a sync-folder table (the user database is not open) the form is empty.
    static std::string ToLocalPath(const std::string& path, ISyncDirMapT* syncDirs);
    // The engine's user database while it is open, else null.
    static ISyncDirMapT* UserSyncDirs();

    std::string m_strFileId;
    std::string m_strRelDir;
    std::string m_strShowPath;
    std::string m_strLocalPath;
    int m_nTaskId = -1;
    int m_nRowState = SYNC_ROW_UNKNOWN;
    int m_nTaskType = -1;
    int64_t m_llFileSize = 0;
    int64_t m_llEndTime = 0;
    int64_t m_llDealedSize = 0;
    int64_t m_llBeginTime = 0;
    int64_t m_llLeftTime = -1;
    std::string m_strSpeed;
    double m_dSpeed = 0.0;
    int m_nFailCode = -2;

private:
    void SetPaths(const std::string& showPath, const std::string& localSource);
};
