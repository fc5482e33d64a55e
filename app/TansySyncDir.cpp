// The sync folders' registration (Tansy.h): the engine's binding and unbinding, the registry values
// through which the shell modules learn the sync folders ("SyncDirPath", the "SyncDir" subkey), the
// path list the overlay and refresh code read, the "Desktop.ini" markers, the start-up check of every
// binding and the account's unbind.
//
//   SetLocalPath ─► TANSYI_BindSyncDir ─► SyncDirPath, path list ─► SyncDir\<remote id> ─► marker, watch
//                 ─► views of the virtual drive (9) ─► done box ─► views refreshed
//   AnnulSync    ─► TANSYI_UnBindSyncDir ─► (unbound) SyncDir\<remote id> removed ─► path list ─► marker released
#include "app/FreeEnlargelogic.h"
#include "app/GlobalConst.h"
#include "app/LoginUserInfo.h"
#include "app/ResetDirDlg.h"
#include "app/ShellViews.h"
#include "app/Tansy.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "platform/registry/RegKey.h"
#include "skin/UIMessageBox.h"

#include <QWidget>

#include <filesystem>
#include <sys/stat.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr char kSyncDirKey[] = "Software\\Quorlane\\Tansy\\SyncDir";
// A key apart from TANSY_REG_KEY. It holds one "NoSync-" value per mobile number, which
// CheckSyncMap sets and UnBind clears.
constexpr char kNoSyncKey[] = "SOFTWARE\\Tansy";
constexpr char kSyncDirPath[] = "SyncDirPath";
// Used here as a value name in the program's key, where CheckSynLocalDir stores a single folder.
// It is not the subkey of the same name that kSyncDirKey points to, which holds one value per
// remote id.
constexpr char kSyncDir[] = "SyncDir";
constexpr char kBindFailedText[] = "同步文件夹设置不成功请重试！";
constexpr char kAlreadyBoundText[] = "设置同步失败：云端的文件夹已经\n是同步文件夹！";
constexpr char kBindDoneText[] = "同步文件夹设置完成！";
constexpr char kSyncSetOprCode[] = "30300311";

// stat follows symbolic links, so a link to a folder passes. A path that cannot be reached, such
// as one on an unmounted disk, reads the same as a deleted folder.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Callers pass c_str() of the returned temporary straight to the engine. That pointer is valid
// only until the end of the calling statement, so it must not be stored in a variable.
std::u16string U16(const std::string& text)
{
    return plat::TextCodec::Utf8ToUtf16(text);
}

// Writes a value of the program's key only when the key is there (it is never made here).
void SetExistingTansyValue(const char* name, const std::string& value)
{
    plat::RegKey key;
    if (key.Open(plat::RegHive::CurrentUser, TANSY_REG_KEY) == plat::kErrorSuccess)
        key.SetString(name, value);
}

// What unbinds a folder in the engine (SetSyncDirUnbinder).
CTansyApp::SyncDirUnbinder g_syncDirUnbinder = &TANSYI_UnBindSyncDir;

std::string SignedInMobile()
{
    return WideToUtf8(g_CurUser.strMobileNum);
}

} // namespace

// False covers a missing key as well as a missing value. Reading does not create the key, so
// CheckSyncMap can use this as a plain test for existence.
bool CTansyApp::GetRegValue(const std::string& key, const std::string& name, std::string& value,
                            plat::RegHive hive)
{
    plat::RegKey regKey;
    if (regKey.Open(hive, key) != plat::kErrorSuccess)
        return false;
    // The whole value, however long: a long path must not read as missing.
    return regKey.QueryString(name, value) == plat::kErrorSuccess;
}

// Unlike SetExistingTansyValue, this makes the key when it is missing. It writes to the current
// user's hive only, while GetRegValue takes the hive from its caller.
bool CTansyApp::SetRegValue(const std::string& key, const std::string& name, const std::string& value)
{
    plat::RegKey regKey;
    return regKey.Create(plat::RegHive::CurrentUser, key) == plat::kErrorSuccess &&
           regKey.SetString(name, value) == plat::kErrorSuccess;
}

bool CTansyApp::DelRegValue(const std::string& key, const std::string& name)
{
    plat::RegKey regKey;
    return regKey.Open(plat::RegHive::CurrentUser, key) == plat::kErrorSuccess &&
           regKey.DeleteValue(name) == plat::kErrorSuccess;
}

// The engine's return code alone decides the result: once it is 0 the folder counts as bound, and
// the registry, marker and view updates are follow-up work. startNow also tells whether a user is
// waiting for an answer; CheckSynLocalDir passes false and so gets no "done" box.
bool CTansyApp::SetLocalPath(const std::string& localPath, const std::string& remoteId,
                             const std::string& token, bool startNow, QWidget* owner)
{
    XLOG_FUNC_TRACE("CTansyApp::SetLocalPath");
    const QString caption = QString::fromStdWString(m_strTipTitle);
    // The shell modules split "SyncDirPath" at ";": such a folder would break every entry after it.
    if (localPath.find(';') != std::string::npos) {
        TANSY_LOG(LOG_ERROR, "SetLocalPath: a folder whose path holds \";\" cannot be registered: %s",
                  localPath.c_str());
        if (startNow)
            ShowUIMessageBox(QString::fromUtf8(kBindFailedText), caption, UIMB_ONEBUTTON, UIMB_ICONERROR,
                             QString::fromUtf8(kNoMoreTipsText), owner);
        return false;
    }
    const int rc =
        TANSYI_BindSyncDir(U16(remoteId).c_str(), U16(localPath).c_str(), U16(token).c_str(), startNow);
    TANSY_LOG(LOG_INFO, "SetLocalPath: bind %s -> %s: %d", remoteId.c_str(), localPath.c_str(), rc);
    // Code 1 is the general failure and stays silent when startNow is false. Any other non-zero
    // code is shown as "already bound" even then, so the start-up check can still raise that box.
    if (rc == 1) {
        if (startNow)
            ShowUIMessageBox(QString::fromUtf8(kBindFailedText), caption, UIMB_ONEBUTTON, UIMB_ICONERROR,
                             QString::fromUtf8(kNoMoreTipsText), owner);
        return false;
    }
    if (rc != 0) {
        ShowUIMessageBox(QString::fromUtf8(kAlreadyBoundText), caption, UIMB_ONEBUTTON, UIMB_ICONERROR,
                         QString::fromUtf8(kNoMoreTipsText), owner);
        return false;
    }
    // Both calls read the binding rows back from the database, so they must come after the bind
    // for the new folder to be in the lists.
    CheckSyncFileDir();
    GetAllSyncPath();
    // The value is named after the remote id and holds the local path. Binding the same remote
    // folder to another path therefore overwrites its entry, and AnnulSync needs the id to delete
    // it.
    SetRegValue(kSyncDirKey, remoteId, localPath);
    CreateSyncFile(localPath);
    m_bPushMsgToVD = false;
    SendPushMsg2VDWnd(Utf8ToWide(remoteId));
    if (startNow) {
        if (owner)
            owner->raise();
        RecordUserBehavior(kSyncSetOprCode, SignedInMobile());
        ShowUIMessageBox(QString::fromUtf8(kBindDoneText), caption, UIMB_ONEBUTTON, UIMB_ICONDONE,
                         QString::fromUtf8(kNoMoreTipsText), owner);
    }
    // The folder's own icon changes with its binding.
    CShellViews::NotifyItemChanged(localPath);
    UpdataAllView();
    CFreeEnlargelogic::ReportMissionInfoComplete(MISSION_SYNC_FOLDER);
    return true;
}

// Joins the paths with a ";" after each one, the last included: rows /a and /b give "/a;/b;". With
// no rows it leaves the old value alone; GetAllSyncPath is the one that blanks it, which is why
// callers run the two as a pair.
int CTansyApp::CheckSyncFileDir()
{
    IDatabase* db = UIDatabase();
    if (!db)
        return 0;
    std::vector<tagSyncDirRow> bindings;
    db->GetSyncDirMaps(bindings);
    if (bindings.empty())
        return 0;
    std::string list;
    for (const tagSyncDirRow& row : bindings)
        if (!row.LOCAL_PATH.empty())
            list += row.LOCAL_PATH + ";";
    SetExistingTansyValue(kSyncDirPath, list);
    return 0;
}

// Rebuilds m_vecSyncPath from the database. The list is emptied before the database is asked for,
// so without a database it ends up empty rather than stale. The lock covers only the vector, not
// the query or the registry write.
void CTansyApp::GetAllSyncPath()
{
    {
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        m_vecSyncPath.clear();
    }
    IDatabase* db = UIDatabase();
    if (!db)
        return;
    std::vector<tagSyncDirRow> bindings;
    db->GetSyncDirMaps(bindings);
    if (bindings.empty()) {
        SetExistingTansyValue(kSyncDirPath, "");
        return;
    }
    for (const tagSyncDirRow& row : bindings) {
        if (row.LOCAL_PATH.empty())
            continue;
        std::lock_guard<std::mutex> lock(m_syncPathLock);
        m_vecSyncPath.push_back(row.LOCAL_PATH);
    }
}

// The leading :: selects the free function. Without it the name would resolve to this member,
// which does not take UTF-16 text.
void CTansyApp::RemoveSyncPath(const std::string& path)
{
    ::RemoveSyncPath(U16(path));
}

// A marker that cannot be opened is only logged; the engine is still told to track the folder, so
// the binding stays in use.
void CTansyApp::CreateSyncFile(const std::string& localPath)
{
    if (!m_mapSyncFile.Open(localPath, true))
        TANSY_LOG(LOG_INFO, "CreateSyncFile: no marker in %s", localPath.c_str());
    TANSYI_InsertTrackDirectory(U16(localPath).c_str());
}

bool CTansyApp::CloseSyncFile(const std::string& localPath)
{
    TANSY_LOG(LOG_INFO, "Begin CloseSyncFile");
    const bool closed = m_mapSyncFile.Close(localPath);
    TANSY_LOG(LOG_INFO, "End CloseSyncFile");
    return closed;
}

// Returns -1 when there is no database or no binding, and 0 as soon as one row was found, even if
// the user declined to replace every lost folder. CheckSyncMap relies on this to tell "never set
// up" from "set up before". It runs ahead of CheckSyncFileDir and GetAllSyncPath at sign-in, so
// those read the rows as repaired here.
int CTansyApp::CheckSynLocalDir()
{
    XLOG_FUNC_TRACE("CTansyApp::CheckSynLocalDir");
    IDatabase* db = UIDatabase();
    if (!db)
        return -1;
    std::vector<tagSyncDirRow> bindings;
    db->GetSyncDirMaps(bindings);
    if (bindings.empty())
        return -1;
    // The row is copied on purpose: LOCAL_PATH is replaced below by the folder the user picks, and
    // the steps at the end of the loop then work on that one. Unbinding inside the loop does not
    // disturb the iteration, since the rows were read beforehand.
    for (tagSyncDirRow binding : bindings) {
        if (!IsFolder(binding.LOCAL_PATH)) {
            // Asked before anything is unbound: a folder that is only away for now (a disk not
            // mounted) keeps its rows and tasks when the user picks the same path again.
            CResetDirDlg dialog(nullptr);
            dialog.SetLostSyncPath(binding.LOCAL_PATH);
            dialog.SetTipsKind(CResetDirDlg::kLostFolderTip);
            // Declining the dialog gives the binding up for good: engine, registry value and path
            // list all drop it, and the loop goes on with the next row.
            if (dialog.DoModal() != QDialog::Accepted) {
                TANSYI_UnBindSyncDir(U16(binding.LOCAL_PATH).c_str());
                DelRegValue(kSyncDirKey, binding.REMOTE_ID);
                RemoveSyncPath(binding.LOCAL_PATH);
                GetAllSyncPath();
                continue;
            }
            const std::string chosen = dialog.SyncPath();
            if (chosen != binding.LOCAL_PATH) {
                // The old binding has to go first, because the engine can refuse a remote folder
                // that is already bound. The registry value is not deleted here, as SetLocalPath
                // writes the new path under the same remote id.
                TANSYI_UnBindSyncDir(U16(binding.LOCAL_PATH).c_str());
                RemoveSyncPath(binding.LOCAL_PATH);
                SetLocalPath(chosen, binding.REMOTE_ID, binding.TOKEN, false, nullptr);
            }
            binding.LOCAL_PATH = chosen;
        }
        m_strLastSyncDir = binding.LOCAL_PATH;
        m_mapSyncFile.Open(binding.LOCAL_PATH, false);
        TANSYI_InsertTrackDirectory(U16(binding.LOCAL_PATH).c_str());
        // Each pass overwrites this value and m_strLastSyncDir, so the last row that was not
        // declined wins: after folders A and B both hold B.
        SetExistingTansyValue(kSyncDir, binding.LOCAL_PATH);
    }
    return 0;
}

// Offers the first-time folder dialog once per account. An account without bindings and without a
// marker gets the marker and the dialog; at later starts the marker is found and the virtual drive
// opens instead. UnBind with clearData removes the marker, so the dialog can appear again.
void CTansyApp::CheckSyncMap()
{
    XLOG_FUNC_TRACE("CTansyApp::CheckSyncMap");
    if (CheckSynLocalDir() == 0) {
        OpenVirtualDisk();
        return;
    }
    const std::string marker = "NoSync-" + SignedInMobile();
    std::string value;
    // Only the existence of the value counts, not its content. The write is tried only when the
    // marker is missing, and if it fails the dialog is skipped, since it would otherwise return at
    // every start.
    if (GetRegValue(kNoSyncKey, marker, value) || !SetRegValue(kNoSyncKey, marker, "0")) {
        OpenVirtualDisk();
        return;
    }
    ShowInitSyncDirDlg();
}

// Null restores the engine's own function, so the pointer is never null when AnnulSync calls it.
// Only AnnulSync goes through it; CheckSynLocalDir calls the engine directly.
void CTansyApp::SetSyncDirUnbinder(SyncDirUnbinder unbinder)
{
    g_syncDirUnbinder = unbinder ? unbinder : &TANSYI_UnBindSyncDir;
}

// Returns 0 when unbound, 1 for an empty path, otherwise the engine's code. On a failure nothing
// in the registry, the lists or the marker has been touched.
int CTansyApp::AnnulSync(const std::string& localPath)
{
    XLOG_FUNC_TRACE("CTansyApp::AnnulSync");
    if (localPath.empty())
        return 1;
    // The ids are read before the engine forgets the binding; its values go only once it has.
    std::vector<std::string> remoteIds;
    // Paths are compared as exact text. Without a database no ids are collected; the unbind still
    // runs, but no registry values are removed.
    if (IDatabase* db = UIDatabase()) {
        std::vector<tagSyncDirRow> bindings;
        db->GetSyncDirMaps(bindings);
        for (const tagSyncDirRow& row : bindings)
            if (row.LOCAL_PATH == localPath)
                remoteIds.push_back(row.REMOTE_ID);
    }
    const int rc = g_syncDirUnbinder(U16(localPath).c_str());
    if (rc != 0) {
        TANSY_LOG(LOG_ERROR, "AnnulSync: the engine did not unbind %s: %d", localPath.c_str(), rc);
        return rc;
    }
    for (const std::string& remoteId : remoteIds)
        DelRegValue(kSyncDirKey, remoteId);
    m_bPushMsgToVD = false;
    // Sends the last matching id, or empty text when no row matched, because back() on an empty
    // vector is undefined.
    SendPushMsg2VDWnd(Utf8ToWide(remoteIds.empty() ? std::string() : remoteIds.back()));
    GetAllSyncPath();
    CloseSyncFile(localPath);
    UpdataAllView();
    CShellViews::NotifyItemChanged(localPath);
    return 0;
}

// With clearData false only the sync is stopped and the program ends for a restart; db stays null,
// so the stored bindings and the login are kept. With it true, the account's registry values, rows
// and stored password go as well.
bool CTansyApp::UnBind(bool clearData)
{
    XLOG_FUNC_TRACE("CTansyApp::UnBind");
    // A starting instance that finds this mutex held hands over and ends, so it must be let go
    // before the restart for the new start to reach its login window.
    m_hLoginSuccessMutex.reset();
    bool result = true;
    TANSYI_StopSync();
    TANSY_LOG(LOG_INFO, "stop stopsync end ...");
    const std::string mobile = SignedInMobile();
    if (clearData) {
        TANSY_LOG(LOG_INFO, "start delete regedit data...");
        const std::pair<const char*, std::string> markers[] = {{kNoSyncKey, "NoSync-" + mobile},
                                                               {TANSY_REG_KEY, "ShareTips-" + mobile}};
        for (const auto& [key, name] : markers) {
            std::string value;
            if (GetRegValue(key, name, value) && !DelRegValue(key, name))
                SetRegValue(key, name, "0");
        }
    }
    m_bRestartOnExit = true;
    IDatabase* db = clearData ? UIDatabase() : nullptr;
    TANSY_LOG(LOG_INFO, "clear regedit data...");
    std::vector<tagSyncDirRow> bindings;
    if (db) {
        db->GetSyncDirMaps(bindings);
        // The ids come from the rows that ClearSyncDirMap wipes further down, so the registry
        // values have to be removed before that.
        for (const tagSyncDirRow& row : bindings)
            DelRegValue(kSyncDirKey, row.REMOTE_ID);
    }
    TANSY_LOG(LOG_INFO, "clear login password...");
    if (db) {
        const std::string login = WideToUtf8(g_CurUser.strLoginName);
        if (login == mobile) {
            // The empty text replaces the stored password; RunLoginWindow signs in by itself only
            // when the first remembered login has one. Only in this branch does the outcome of the
            // save decide whether the program ends.
            result = db->SaveLoginAccount(login, "", true);
        } else {
            // The name is the user's or the server's text: only one plain component under the
            // program's own folder may be deleted.
            if (!login.empty() && login != "." && login != ".." && plat::Folders::SafeName(login) == login) {
                // With an error_code, remove_all reports file-system errors without throwing, so a
                // folder that cannot be deleted does not stop the rest of the clearing.
                std::error_code ec;
                std::filesystem::remove_all(plat::Folders::DocumentsDir() + "/Tansy/" + login, ec);
            }
            db->SaveLoginAccount(login, "", true);
        }
        {
            // Keeps a copy of the bindings before the table is emptied, as they cannot be read
            // from it afterwards. The lock is the one that guards m_vecSyncPath.
            std::lock_guard<std::mutex> lock(m_syncPathLock);
            m_vecSavedBindings = bindings;
        }
        db->ClearSyncDirMap();
        db->ClearSyncData();
        db->SetConfigValue(STR_DEFAULT_SYNC_FOLDER, "");
    }
    TANSY_LOG(LOG_INFO, "解绑当前登录的帐号");
    // When the save failed the program keeps running and the caller learns of it from the false
    // result.
    if (result)
        CallTerminate();
    TANSY_LOG(LOG_INFO, "UnBind end.....");
    return result;
}
