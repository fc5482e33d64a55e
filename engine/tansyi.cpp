// Tansyi's exports (tansyi.h): engine start-up, the user environment, the control requests posted to
// the command thread, the file filter, the database objects and the login responses.
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/DatabaseFactory.h"
#include "Public/inc/Database/LoginDB.h"
#include "Public/inc/Database/StorageLog.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/DatabasePath.h"
#include "engine/EngineDatabases.h"
#include "engine/FileSystemTracker.h"
#include "engine/TansyiApp.h"
#include "engine/TansyiMessages.h"
#include "engine/Task/RunTask.h"
#include "engine/TrackFilter.h"
#include "engine/PushTargets.h"
#include "platform/core/Folders.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <cstdlib>

namespace {

// The engine's text logs, unless the program opened them already: the main log and the sync log.
constexpr int kLogSizeMB = 5;
constexpr int kLogBackups = 5;

// Whether the logs take their debug lines (a line per task step and per table row): only when
// TANSY_LOG_DEBUG=1 is in the environment. At the default level a synced file costs a few bytes of log,
// and the logs keep days of history instead of minutes.
bool DebugLines()
{
    const char* debug = std::getenv("TANSY_LOG_DEBUG");
    return debug && std::string(debug) == "1";
}

void OpenTextLogs()
{
    const int level = DebugLines() ? misc::LOG_DEBUG : misc::LOG_INFO;
    const std::string dir = plat::Folders::Join(TansyDataDir(), "log");
    plat::Folders::MakeDirs(dir, 0700);
    if (!misc::CLog::Instance().IsOpen())
        misc::CLog::Instance().Init(plat::Folders::Join(dir, "Tansy.log"), level, kLogSizeMB, 1, kLogBackups);
    if (!misc::CLog::InstanceB().IsOpen())
        misc::CLog::InstanceB().Init(plat::Folders::Join(dir, "TansySync.log"), level, kLogSizeMB, 1,
                                     kLogBackups);
}

void StorageLineToSyncLog(EStorageLogLevel level, const char* file, const char* function,
                          const std::string& text)
{
    const int textLevel = level == EStorageLogLevel::Error   ? misc::LOG_ERROR
                          : level == EStorageLogLevel::Debug ? misc::LOG_DEBUG
                                                             : misc::LOG_INFO;
    misc::CLog::InstanceB().Write(textLevel, file, 0, function, "%s", text.c_str());
}

// The four database objects, made once; an object that cannot be made stays null, and what needs it
// is skipped.
void CreateDatabases()
{
    tagEngineDatabases& dbs = EngineDatabases();
    if (!dbs.pLoginDB)
        dbs.pLoginDB = CDatabaseFactory::CreateDB<CLoginDB>().release();
    if (!dbs.pUserDB)
        dbs.pUserDB = CDatabaseFactory::CreateDB<CUserDB>().release();
    if (!dbs.pCalDB)
        dbs.pCalDB = CDatabaseFactory::CreateDB<CCalDB>().release();
    if (!dbs.pAccountDB)
        dbs.pAccountDB = CDatabaseFactory::CreateDB<CAccountDB>().release();
    TheApp().CreateUIDatabase();
}

// The folder of a database file, with its parents (the documents folder may not exist yet).
bool MakeFolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    return slash != std::string::npos && plat::Folders::MakeDirs(file.substr(0, slash), 0700);
}

int OpenUserDatabases(const std::string& account)
{
    const tagEngineDatabases& dbs = EngineDatabases();
    const std::string userPath = UserDBPath(account);
    if (dbs.pUserDB &&
        (userPath.empty() || !MakeFolderOf(userPath) || !dbs.pUserDB->InitDatabase(userPath))) {
        TANSY_SYNC_LOG(misc::LOG_FATAL, "Initate user database failed!");
        return -1;
    }
    if (dbs.pAccountDB &&
        (!MakeFolderOf(AccountDBPath()) || !dbs.pAccountDB->InitDatabase(AccountDBPath()))) {
        TANSY_SYNC_LOG(misc::LOG_FATAL, "Initate account database failed!");
        return -1;
    }
    const std::string calPath = CalDBPath(account);
    if (dbs.pCalDB && (calPath.empty() || !MakeFolderOf(calPath) || !dbs.pCalDB->InitDatabase(calPath))) {
        TANSY_SYNC_LOG(misc::LOG_FATAL, "Initate cal database failed!");
        return -1;
    }
    return 0;
}

std::string Utf8(const char16_t* text)
{
    return text ? plat::TextCodec::Utf16ToUtf8(text) : std::string();
}

int Post(unsigned message, uintptr_t wParam = 0, intptr_t lParam = 0)
{
    TheApp().PostCommand(message, wParam, lParam);
    return 0;
}

// A stamp's two halves as a message carries them.
int PostStamped(unsigned message, int64_t stamp)
{
    const uint64_t bits = static_cast<uint64_t>(stamp);
    return Post(message, static_cast<uintptr_t>(bits & 0xFFFFFFFFu), static_cast<intptr_t>(bits >> 32));
}

} // namespace

int TANSYI_Initialize(TansyiNotifyCallback callback)
{
    XLOGGER::XLogStartup("TansySyncXLog");
    XLOG_FUNC_TRACE("TANSYI_Initialize");
    OpenTextLogs();
    SetStorageLogSink(&StorageLineToSyncLog, DebugLines() ? EStorageLogLevel::Debug : EStorageLogLevel::Info);
    CTansyiApp& app = TheApp();
    app.SetNotifyCallback(callback);
    if (!callback)
        return -1;
    if (!app.InitInstance()) {
        TANSY_SYNC_LOG(misc::LOG_FATAL, "Initiate overlay event failed!");
        return -1;
    }
    if (!app.InitCTansyiEventProcesser()) {
        TANSY_LOG(misc::LOG_FATAL, "Initiate TANSYI event processer failed!");
        return -1;
    }
    if (!CFileSystemTracker_Local::GetInstance()) {
        TANSY_SYNC_LOG(misc::LOG_FATAL, "Initiate FSTracker failed!");
        return -1;
    }
    CreateDatabases();
    CLoginDB* loginDB = EngineDatabases().pLoginDB;
    if (!loginDB)
        return 0;
    if (!MakeFolderOf(LoginDBPath()) || !loginDB->InitDatabase(LoginDBPath())) {
        TANSY_SYNC_LOG(misc::LOG_FATAL, "Initate login database failed!");
        return -1;
    }
    // The remembered passwords go with the login list: the login window reads both before any account
    // is signed in. Without them the window only asks for the password.
    if (CAccountDB* accounts = EngineDatabases().pAccountDB;
        accounts && (!MakeFolderOf(AccountDBPath()) || !accounts->InitDatabase(AccountDBPath())))
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Initate account database failed!");
    return 0;
}

int TANSYI_Destroy()
{
    {
        XLOG_FUNC_TRACE("TANSYI_Destroy");
        StopPushClients();
        // The caller's objects go after this: no notification may reach them any more. A callback
        // running on another thread is waited for (bounded: one that waits on the caller's thread
        // itself would otherwise hold both).
        if (!TheApp().DetachNotify(std::chrono::seconds(2)))
            TANSY_LOG(misc::LOG_WARN, "TANSYI_Destroy: a notification still ran after 2 s");
    }
    XLOGGER::XLogShutdown();
    return 0;
}

int TANSYI_InitUserEnv(const char16_t* account)
{
    XLOG_FUNC_TRACE("TANSYI_InitUserEnv");
    const std::string name = plat::TextCodec::Utf8ToAnsi(Utf8(account));
    TheApp().SetCurrentAccount(name);
    if (OpenUserDatabases(name) != 0)
        return -1;
    const tagEngineDatabases& dbs = EngineDatabases();
    if (dbs.pUserDB && dbs.pAccountDB)
        dbs.pAccountDB->MovePasswordsFrom(*dbs.pUserDB);
    TrackFilter::InitFileFilter(TheApp().UIDatabase());
    return 0;
}

int TANSYI_DestroyUserEnv()
{
    XLOG_FUNC_TRACE("TANSYI_DestroyUserEnv");
    // A stop posted just before may not be handled yet: the runner ends first, never to run on into a
    // closed database or past the caller's exit.
    CRunTask::GetInstance()->StopTask();
    if (CUserDB* userDB = EngineDatabases().pUserDB; userDB && userDB->IsOpen())
        userDB->CloseDatabase();
    return 0;
}

int TANSYI_StartSync(int mode)
{
    XLOG_FUNC_TRACE("TANSYI_StartSync");
    return Post(TANSYI_WM_SCAN_LOCAL_REMOTE, 0, mode);
}

int TANSYI_StartSyncServer(std::string* folderId)
{
    XLOG_FUNC_TRACE("TANSYI_StartSyncServer");
    if (!TheApp().PostCommand(TANSYI_WM_START_SYNC_SERVER, 0, reinterpret_cast<intptr_t>(folderId)))
        delete folderId;
    return 0;
}

int TANSYI_SyncOnLoginSuccess()
{
    XLOG_FUNC_TRACE("TANSYI_SyncOnLoginSuccess");
    return Post(TANSYI_WM_LOGIN_SUCCESS);
}

int TANSYI_PauseSync(bool tasksOnly)
{
    XLOG_FUNC_TRACE("TANSYI_PauseSync");
    if (tasksOnly)
        return Post(TANSYI_WM_PAUSE_TASKS);
    return PostStamped(TANSYI_WM_PAUSE, TheApp().NewActiveSyncTimeStamp());
}

int TANSYI_ResumeSync(bool tasksOnly)
{
    XLOG_FUNC_TRACE("TANSYI_ResumeSync");
    if (tasksOnly)
        return Post(TANSYI_WM_RESUME_TASKS);
    return PostStamped(TANSYI_WM_RESUME, TheApp().NewActiveSyncTimeStamp());
}

int TANSYI_StopSync()
{
    XLOG_FUNC_TRACE("TANSYI_StopSync");
    return Post(TANSYI_WM_STOP);
}

int TANSYI_ClearHistory()
{
    XLOG_FUNC_TRACE("TANSYI_ClearHistory");
    return Post(TANSYI_WM_CLEAR_HISTORY);
}

int TANSYI_ClearUnFinishHistory()
{
    XLOG_FUNC_TRACE("TANSYI_ClearUnFinishHistory");
    return Post(TANSYI_WM_CLEAR_UNFINISH_HISTORY);
}

int TANSYI_StartXmppClient()
{
    XLOG_FUNC_TRACE("TANSYI_StartXmppClient");
    return Post(TANSYI_WM_START_XMPP);
}

int TANSYI_DownloadFile(tagTaskTableRow* row)
{
    XLOG_FUNC_TRACE("TANSYI_DownloadFile");
    return row && CRunTask::GetInstance()->AddRunTaskItem(*row, true) ? 0 : -1;
}

void TANSYI_AddTaskItem(tagTaskTableRow* row)
{
    XLOG_FUNC_TRACE("TANSYI_AddTaskItem");
    if (row)
        CRunTask::GetInstance()->AddRunTaskItem(*row, true);
}

int TANSYI_RunTask()
{
    XLOG_FUNC_TRACE("TANSYI_RunTask");
    return CRunTask::GetInstance()->RunTask() ? 1 : 0;
}

void TANSYI_AddFileFilterPath(const char16_t* path)
{
    XLOG_FUNC_TRACE("TANSYI_AddFileFilterPath");
    TrackFilter::AddFileFilterPath(Utf8(path));
}

void TANSYI_RemoveFileFilterPath(const char16_t* path)
{
    XLOG_FUNC_TRACE("TANSYI_RemoveFileFilterPath");
    TrackFilter::RemoveFileFilterPath(Utf8(path));
}

int TANSYI_IsFilterFile(const char16_t* name)
{
    XLOG_FUNC_TRACE("TANSYI_IsFilterFile");
    return TrackFilter::IsFilterFile(Utf8(name)) ? 1 : 0;
}

CUIDdatabase* TANSYI_GetUIDB()
{
    XLOG_FUNC_TRACE("TANSYI_GetUIDB");
    return TheApp().UIDatabase();
}

CUserDB* TANSYI_GetUserDB()
{
    XLOG_FUNC_TRACE("TANSYI_GetUserDB");
    return EngineDatabases().pUserDB;
}

CCalDB* TANSYI_GetCalDB()
{
    XLOG_FUNC_TRACE("TANSYI_GetCalDB");
    return EngineDatabases().pCalDB;
}

void TANSYI_SetAasRsp(const ThirdPartyAasLoginRsp& response)
{
    XLOG_FUNC_TRACE("TANSYI_SetAasRsp");
    TheApp().SetAasRsp(response);
}

void TANSYI_GetAasRsp(ThirdPartyAasLoginRsp& response)
{
    XLOG_FUNC_TRACE("TANSYI_GetAasRsp");
    response = TheApp().GetAasRsp();
}

void TANSYI_SetVDAasRsp(const ThirdPartyAasLoginRsp& response)
{
    XLOG_FUNC_TRACE("TANSYI_SetVDAasRsp");
    TheApp().SetVDAasRsp(response);
}

void TANSYI_GetVDAasRsp(ThirdPartyAasLoginRsp& response)
{
    XLOG_FUNC_TRACE("TANSYI_GetVDAasRsp");
    response = TheApp().GetVDAasRsp();
}

void TANSYI_SaveResetDir(std::string path)
{
    TheApp().AddResetDir(path);
}

int64_t GetActiveSyncTimeStamp()
{
    XLOG_FUNC_TRACE("GetActiveSyncTimeStamp");
    return TheApp().ActiveSyncTimeStamp();
}

int TANSYI_GetSyncStatus()
{
    XLOG_FUNC_TRACE("TANSYI_GetSyncStatus");
    return 0;
}
