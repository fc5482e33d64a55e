// CTansyApp: the program's application object. One instance, theApp, runs the whole life of the process:
// InitInstance decides whether this start may run at all (a hand-over to a signed-in instance, a second
// instance, a running upgrader), prepares the folders, logs, SDK and engine, waits for the sign-in,
// starts the services and runs the main loop; a fixed, logged shutdown follows, then ExitInstance frees
// what is left and, when asked, starts the program again.
//
// Where the members live: Tansy.cpp (the object, the process-wide values, sign-in signalling, tray
// state), TansyStart.cpp (InitInstance), TansyExit.cpp (the exit paths, the shutdown and ExitInstance),
// TansyEnv.cpp (folders, logs, crash dumps, the network reaction and small environment helpers),
// TansyNotify.cpp (the engine's notifications and what the task-list window calls beside them),
// TansyShell.cpp (the overlay-state pipe server's start and stop, the views' refresh and the sync
// folders' state file), TansyWebLink.cpp (the web links' check value), TansyCommand.cpp (the hidden
// command window and its item lists), TansyLaunch.cpp (the window launchers), TansySyncDir.cpp (the
// sync folders' registration, registry values and "Desktop.ini" markers).
//
// Everything here runs on the GUI thread unless a comment says otherwise; other threads reach it
// through queued calls.
#pragma once

#include "app/CommandLine.h"
#include "app/NetWatch.h"
#include "app/NotifyTarget.h"
#include "app/SideBarState.h"
#include "app/SyncDirStateFile.h"
#include "app/SyncFileHolder.h"
#include "app/TokenCheck.h"
#include "app/VDItem.h"

#include "inc/server/src/ShareRecords.h"
#include "skin/WndEndpoint.h"

#include "Public/inc/Database/CalSynRecRow.h"
#include "Public/inc/Database/SyncDirRow.h"
#include "Public/inc/Database/TaskTableRow.h"

#include "platform/core/Event.h"
#include "platform/core/NamedEvent.h"
#include "platform/core/NamedMutex.h"
#include "platform/registry/RegTypes.h"

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

class CLoginDlg;
class CSyncInfoDlg;
class CSetDlg;
class CProxySetDlg;
class CWndShare;
class CWndAddrBook;
class COneClickUploadDlg;
class COverlayPipeServer;
class IDatabase;
class ISkinObjResBase;
class QEventLoop;
class QString;
class QUrl;
class QWidget;
struct tagLoginServerRet;
class ITrayUi;
struct LoginUserInfo;
class CTray;
class IUpgrader;
class IUploadLogUi;
class CNimbraMsgDlg;
struct tagGetDiskInfoRet;
struct tagAdvertRet;
struct tagGetPushMsgRet;
struct ThirdPartyAasLogoutRsp;

namespace plat {
class NamedMutex;
class SerialQueue;
} // namespace plat

// What the tray shows; the program's state as the network thread and the windows read it.
enum AppState
{
    APP_STATE_NOLOGIN = 1,
    APP_STATE_RELOGIN = 2,
    APP_STATE_WAITLOGIN = 3,
    APP_STATE_LOGINING = 4,
    APP_STATE_NORMAL = 5,
    APP_STATE_RECONNECTED = 6,
    APP_STATE_DISCONNECT = 7,
    APP_STATE_SYNCING = 0x10000,
};

class CTansyApp
{
public:
    CTansyApp();
    ~CTansyApp();
    CTansyApp(const CTansyApp&) = delete;
    CTansyApp& operator=(const CTansyApp&) = delete;

    // The process: InitInstance (which always ends with false, as the framework's start hook), then
    // ExitInstance, whose result is the exit code. Needs the QApplication made by main.
    int Run(int argc, char** argv);
    // The exit code of a start that could not set up what the program needs (StartFailed), and the
    // title of the box that says why.
    static constexpr int kStartFailedExitCode = 2;
    static constexpr char kStartFailedTitle[] = "Nimbra启动失败";
    bool InitInstance();
    int ExitInstance();

    // Exit paths: Terminate starts the end of the process; ExitClient is the user's exit (and the
    // outside exit request's); CallTerminate the exit asked through the tray after a delay.
    void Terminate();
    void ExitClient();
    void CallTerminate();
    void ReStartApp();

    // The login window reports a successful sign-in. Any thread.
    void SignalLoginSuccess();

    void SetTrayState(int state);
    int GetTrayState() const { return m_nTrayState; }

    // The tray (ITrayUi, app/TrayUi.h): set once the icon exists, cleared before it goes; null means no
    // tray. Not owned.
    void SetTrayUi(ITrayUi* tray) { m_pTrayUi = tray; }
    ITrayUi* GetTrayUi() const { return m_pTrayUi; }
    // Hands a tray event to the GUI thread through the tray; dropped when there is no tray. Any thread.
    void PostTrayEvent(int event);

    // Session upkeep (TansySession.cpp). The token check is started by each sign-in and stopped by a
    // network loss and at the exit; UpdateToken runs on its thread: 0 refreshed, the SDK's code when the
    // refresh failed, -1 when the new token was not taken.
    void BeginTokenCheck();
    void StopTokenCheck();
    int UpdateToken();
    // The account whose token the check refreshes (the sign-in's answer names it). Any thread.
    void SetTokenAccount(const std::string& account);
    // Signs in again with a new login window in the mode of the last sign-in. GUI thread.
    void ReLoginAuto(bool autoLogin);
    // After a sign-in that followed a network loss: the task runner resumes (with a sync) unless the
    // user paused syncing in the task list.
    void ResumeSyncAfterSignIn();
    // The tray's mouse events and the events other threads post (TrayEvents.h). GUI thread.
    void TrayCallback(int event, int x, int y);
    // A change of the network as the network watch saw it, on the GUI thread: a loss pauses a signed-in
    // program; the return after such a loss signs in again by itself (TansyEnv.cpp).
    void OnNetStateChange(bool networkUp);
    // An empty pass id, login name or mobile number keeps the stored one; the password always replaces
    // the stored one.
    void SetCurUser(const std::wstring& passId, const std::wstring& loginName, const std::wstring& password,
                    const std::wstring& mobileNum);
    void SetCurUserRemPsw(int remember);
    // The remembered logins, newest first, with their stored passwords where they are remembered; -1
    // without a UI database.
    int GetHistoryLogin(std::vector<LoginUserInfo>& out);
    // Saves g_CurUser's login name and stored password; -1 without a UI database.
    short UpdateLoginUserTable(bool saveLogin);
    // The URL-decoded instant-messaging credential of the command line; "" when there is none.
    std::string GetChirrupCredential() const;
    // The keep-alive answer's mobile number (or its failure code). Any thread.
    std::string KeepActiveNumber();
    void SetKeepActiveNumber(const std::string& number);
    // The domain list of a keep-alive request: AppDomains with every "," sent as "%3b".
    std::string KeepActiveDomains();
    // The tray icon (Tray.h), made at start-up and removed at exit; null before and after.
    CTray* GetTray() const { return m_pTray.get(); }

    // The environment: folders, logs, crash dumps, the program's own path and version.
    bool InitAppDataDirectory();
    bool GetLogDiretory(std::string& dir);
    bool InitLogging();
    bool InitExceptionHandler();
    const std::string& GetProgramDir();
    // The program's settings, "Config.ini": the one in the folder TANSY_SDK_CONFIG_DIR names when it
    // holds one (a run against the local cloud, whose addresses change from run to run), else the one
    // beside the program.
    static std::string ConfigIniPath();
    const std::string& GetAppName();
    const std::wstring& GetAppVersion();
    // The program folder with a trailing '/'.
    std::string GetProgramPath();
    // The first process of this user whose program file is named so; 0 when none.
    static pid_t GetProcessidFromName(const char* name);
    // Starts a program of its own (not a child to wait for) with exactly these arguments; false when it
    // cannot be started.
    static bool StartProgram(const std::string& program, const std::vector<std::string>& args);
    // Shows the window normally and brings it in front of the others.
    static void BringWindowToFront(QWidget* window);
    void InitNumPool();
    static bool IsValidMobileNum(const std::wstring& number);
    // "%XX" becomes the character of that value (no UTF-8 decoding); everything else, '+' too, stays.
    static std::wstring UrlDecode(const std::wstring& text);
    // The check value web links carry ("&check="): the lower-case hexadecimal MD5 of the hexadecimal
    // MD5 of the text followed by PassIDKey of Config.ini (TansyWebLink.cpp).
    static std::string rdcmMd5(const std::string& text);
    // Opens an address from the server in the default browser when it is an http or https address with
    // a host; anything else is refused (logged). False when refused or no browser took it.
    static bool OpenWebLink(const std::string& url);
    // Opens a page whose address comes from the Config.ini key: an empty address opens nothing and the
    // log names the key. A page the desktop cannot open (no browser) is told in a box. False then.
    static bool OpenWebAddress(const char* key, const std::string& url);
    // What opens web pages: null for the desktop's default browser; a test records instead. The answer
    // is whether the page opened.
    using WebOpener = std::function<bool(const QUrl&)>;
    static void SetWebOpener(WebOpener opener);
    // Opens a "mailto:" address with the desktop's mail program (through the same opener); anything
    // else is refused (logged without the address). False when refused or nothing took it.
    static bool OpenMailto(const std::string& address);
    // The command of the desktop's default mailto handler (its desktop entry's name and Exec line);
    // empty when there is none.
    static std::string MailtoHandlerCommand();
    const CCommandLine& CommandLine() const { return m_cmdLine; }
    // Run sets it from the program's arguments; a test sets its own.
    void SetCommandLine(const CCommandLine& line) { m_cmdLine = line; }

    // SDK completions (SDK threads).
    static void keepActiveCb(int result, const tagLoginServerRet& ret);
    static void LogoutCallback(int result, const ThirdPartyAasLogoutRsp& ret);
    // Engine notifications (engine threads): each becomes a message posted to the task-list or
    // settings window (m_notifyTargets) with its own copies, a message to the virtual drive's views or
    // a refresh of an item's overlay. Always 1.
    static int OnTansyiNotify(int code, void* param, int* extra);
    // Asks the task-list window to show the scan-and-compare tip (14 begin, 15 end).
    void RefreshScanAndCompareTipsInfo(bool begin);
    // The tray tip's time text for the bytes left at a speed (bytes per second): "%d小时%d分钟",
    // "%d小时", "%d分钟" or "%d秒".
    static std::wstring TaskTimeLeftText(uint64_t bytesLeft, double speed);
    // Forwards a comma-separated list of content ids (the last 20 characters of each) to the virtual
    // drive's views: code 8 while m_bPushMsgToVD is set, else 9. Always 0.
    int SendPushMsg2VDWnd(const std::wstring& contentIds);
    // Sends the side bar "state;number;first;second" (code 15) and updates its marks; a state of 0
    // sends the last text again. Any thread.
    void SetSideBarSyncIconState(int state, int number, const std::string& first, const std::string& second);
    // Where the engine's UI database comes from: TANSYI_GetUIDB unless set (a test's database).
    void SetUIDatabaseSource(std::function<IDatabase*()> source) { m_uiDatabaseSource = std::move(source); }
    IDatabase* UIDatabase() const;
    bool GetUserConfig(const std::string& key, std::string& value);
    void GetSyncInfo(std::vector<tagTaskTableRow>& finished, std::vector<tagTaskTableRow>& failed);
    void GetCalSyncRecInfo(std::vector<tagCalSynRecRow>& records);

    // The overlay-state pipe server, started once after the sign-in; always 1. Uninit stops it and
    // refreshes the views that show a sync folder, so that the overlays go.
    int ShellHelperInit();
    void ShellHelperUninit();
    bool IsShellHelperStarted() const { return m_nShellStarted.load() != 0; }
    // An item's state changed (a folder's path ends with "/"): queued for the views' refresh, and the
    // pipe server woken. Any thread.
    void UpdataItemState(const std::string& path);
    // Queues UpdataWorkItem2 on the refresh thread.
    void UpdataExplorer();
    // Tells the views of every queued item and its parent folders below its sync folder, then refreshes
    // the views of the queued folders (or, with none queued, every view that shows a sync folder).
    void UpdataWorkItem2();
    // Refreshes the views that show a sync folder, and with a folder only those that also show it.
    void UpdataWorkItem(const std::string& folder);
    // The sync folders changed: the pipe server rebuilds its cache at once and every sync-folder view
    // is refreshed.
    void UpdataAllView();
    // Tells the views that the sync folders themselves changed (their own icons).
    void FlashSynFolder();
    // While the virtual drive's local sync disk view is open: the sync folders' states to the state file.
    void LookOverSyncState();
    // Writes the state file when the states differ from it (or this process has not written it yet) and
    // then tells the views; null does nothing. Always 0.
    int UpSyncDirStateForSyncThread(const SyncDirStates* states);
    std::string SyncDirStateFilePath() const;

    // The hidden command window "WND_MSG_BRINDLE_TANSY": its endpoint, opened after the sign-in, and its
    // handler (GUI thread), which answers first and runs anything that shows a window or a box
    // through a queued call, so that the sender never waits on a modal loop.
    int OpenCommandWindow();
    int ShellServerProc(const plat::CopyData& msg);
    // Appends the items of an item list ("<ITEM>ID=<..>NAME=<..>TYPE=<..>" repeated). Every item starts
    // empty; an item without an id or kind, or with a field longer than tagVDItem holds, is left out.
    static void GetSelectItem(std::vector<tagVDItem>& items, const std::u16string& text);
    // The cloud file id of a local path inside a bound folder; fileId is unchanged when there is none.
    void GetFileID(std::string& fileId, const std::string& localPath);
    // The one-item list of a local path; unchanged when fileId or localPath is empty or the path cannot
    // be read (no kind can be given then).
    static void MakeDataToShareWnd(std::u16string& list, const std::string& fileId,
                                   const std::string& localPath);
    // The state of a local path for code 1: the cached row's SYNCSTATE inside a sync folder, else 7.
    int ItemSyncState(const std::u16string& path);
    // The tip box of a verb that cannot upload a folder holding a sync folder; one at a time.
    void ShowCantUploadTip();
    // The user-behaviour record of an operation code for an account.
    static void RecordUserBehavior(const std::string& key, const std::string& owner);
    // Told of every operation-log key recorded (tests); null for none.
    static void SetBehaviorObserver(std::function<void(const std::string& key)> observer);

    // Window launchers (TansyLaunch.cpp). A window that is not built yet is logged as missing.
    // The task-list window: made (hidden) once at start-up; ShowSyncInfoDlg shows it in front (or logs
    // that there is none).
    void CreateSyncInfoDlg();
    void ShowSyncInfoDlg();
    // The settings window, made once after the sign-in (it runs the account's calendar sync) and kept
    // until the exit; ShowSetDlg reloads and shows it.
    void CreateSetDlg();
    void ShowSetDlg();
    // The proxy dialog, made once and kept: its boxes read again, the window to show after confirming
    // (may be null), shown unless hidden is asked.
    void ShowSetProxyWnd(QWidget* returnWnd, bool show = true);
    void ShowHelpWnd();
    void ShowUpgrade();
    void ShowShareWnd(const std::u16string& list, const std::string& localPath);
    // The SMS share of a link from the share window: a new address book in SMS mode (the one left from
    // earlier goes); the share window is disabled while it is open. Nothing without a share window.
    void ShowSmsAddrBook(const std::wstring& linkId, const std::vector<tagVDItem>& items);
    // Tells the virtual drive's views that shares changed: code 0 (no payload) lists the shares folder
    // again, 1 and 2 with a cloud id refresh that item's overlay. Sent to every view.
    static void DrawVirtualDiskOverlayIcon(int code, const std::wstring& id);
    void ShowAddrBookWnd(const std::u16string& list, const std::string& localPath);
    void ShowVersionLook(const std::u16string& list);
    void GetFileVersion(const std::string& localPath);
    // The cloud-folder chooser in its share-save form; its OK hands the folder to ShareChangExist.
    void ShowShareSelWnd();
    // Tells the virtual drive's first view the cloud folder to save the shared items into (nothing for
    // an empty id).
    void ShareChangExist(const std::string& catalogId);
    void ShowShareErrorBox(int code);
    void ShowSyncMangeWindow(bool repaint);
    void ShowCreatNewSyncFolder(const std::string& parentPath);
    // The cloud-folder chooser for one local file, or for several paths; its OK starts the upload.
    void ShowUpLoadSelFileDlg(const std::string& localPath);
    void ShowMultiUploadSelFileDlg(const std::vector<std::string>& paths);
    void ShowSyncSetWindow(const std::string& localPath);
    // The one-file upload window for a local file. Mode 0: into the folder the cloud-folder chooser
    // took (its id and display name; a trailing separator of the name is dropped), shown; 6: into the
    // share folder for the notify window, hidden; 13: into the share folder and then shared with
    // m_shareInvite, hidden (tray state 0x10001). Null when the window could not be made.
    COneClickUploadDlg* BeginOneClickUpload(const std::string& localPath, int mode,
                                            const std::string& folderId = {},
                                            const std::string& folderName = {}, QWidget* notify = nullptr);
    // The multi-file upload window for the paths, into the folder the cloud-folder chooser took. False
    // when the window could not be made.
    bool BeginOneClickMultiUpload(const std::vector<std::string>& paths, const std::string& folderId,
                                  const std::string& folderName);
    void ShowInitSyncDirDlg();
    void ShowUnbindDlg();
    void ShowUploadLogWnd();
    // The task list's tip (kind 8: a virtual-drive upload started, with its file name).
    void ShowSyncInfoTips(int kind, const std::u16string& text);
    // The tray tip of the running transfers, from the task-list window (nothing without it).
    void RefreshTaskTipsInfo();
    // The calendar sync the virtual drive asks for; wParam is the asking window's. With a configured
    // calendar store its path goes to the settings window (WM_RUN_CAL_BY_VD), else the user is told.
    void ShowCalendarSyncForVD(uint64_t wParam);
    // The configured calendar store's path (what "the calendar program is installed" means here), when
    // the file is there; false otherwise.
    static bool FindOfficeInstallPath(std::string& path);
    // Fetches the address book's token again (the drive's listing was refused it): the address book's
    // sign-in chain, in the background; its end writes "Nimbra_OPToken" and sends code 12 to the views.
    void RenewAddressBookToken();
    // Opens the virtual drive in the shell host; a second call within 300 ms does nothing (false).
    bool OpenVirtualDisk();
    // Opens a place (a folder, or the drive's place) in the running shell host, with the named item
    // selected when one is given; when no host answers, starts one on it. False when none could be had.
    bool OpenInShellHost(const std::string& place, const std::string& item = {});
    // Opens a file with the desktop's default handler (never runs it); false when none took it.
    static bool OpenWithDefaultHandler(const std::string& path);

    // The upgrade decision (TansyUpgrade.cpp). GUI thread: the prompts are modal boxes.
    // Asks the upgrader's version check, records the answer in the upgrader's work folder, may prompt and
    // start the upgrader; true only when the server demands a forced upgrade: the caller then ends.
    bool IsUpgrade();
    // 0 equal, 1 when a is newer, -1 when older, -2 when the two have different numbers of parts; parts
    // compare as integers (10.0 is newer than 9.9).
    static int CompareVersion(const std::string& a, const std::string& b);
    // Each piece between separators, and the one after the last, as atoi reads it; "" gives {0}.
    static std::vector<int> SplitString(const std::string& text, char separator);
    void SetUpgradeShow();
    // The tray menu's "检查更新": asks the upgrader and marks a new version; shows and starts nothing.
    void CheckUpgradeVersion();
    // The login's new-version notice (the tray's message 1296): records the version, may prompt and
    // start the upgrader; false when the prompt was suppressed (the tray then skips its own steps).
    bool OnNewVersionNotice(const std::wstring& version);
    // The login's forced-upgrade notice (the tray's message 1297): an open upgrade box only comes
    // forward; otherwise the notice, the download page in the browser (http or https only) and the end
    // of the program through its own shutdown.
    void OnForcedUpgradeNotice(const std::wstring& url);
    // "AppVersion" of "Upgrade.ini" in the program folder, as the upgrader records the installed version.
    std::string LocalUpgradeVersion();
    // The upgrader (Upgrader.h); null puts the real one back. Not owned.
    void SetUpgrader(IUpgrader* upgrader) { m_pUpgrader = upgrader; }
    IUpgrader& Upgrader();

    // Push messages, adverts, disk space and the free-space page (TansyMarket.cpp). The SDK answers on
    // its threads; each answer reaches the GUI thread as a queued call.
    void GetDiskInfo();
    static void GetDiskInfoCallback(int result, const tagGetDiskInfoRet& ret);
    // Sets g_nDiskUsePercent and g_strDiskUseInfo from the server's sizes (megabytes, decimal texts). A
    // total of 0, a free size above it or a text that is no number gives "unknown" and 0 per cent.
    static void SetDiskUse(const std::string& total, const std::string& free);
    void GetSideBarAdvertice();
    static void GetAdverticeCallback(int result, const tagAdvertRet& ret);
    // After the sign-in: the push-message window (hidden) and the first request; only when that was sent
    // the periodic request every GetNimbraPushMsgTime of Config.ini (default 6 hours).
    void StartPushMsg();
    void TimerGetPushMsgProc();
    static void GetPushMsgCallback(int result, const tagGetPushMsgRet& ret);
    CNimbraMsgDlg* NimbraMsgDlg() const;
    // The timer stops and the window goes (ExitInstance).
    void StopPushMsg();
    // The free-space page of FreeEnlargeUrl in Config.ini, "%s" replaced by the account server's token
    // and then by the pass id.
    void FreeEnlargeSpace();
    // The "&from=" value of the command line (up to the next '&'); empty without one.
    std::wstring GetSourceFrom() const;
    // The header line that names the request source to the account server: "x-Source: " + source +
    // CR LF, with every control character of the source left out (a command line must not be able to
    // add header lines of its own); "" when nothing is left of the source.
    static std::string SourceHeader(const std::wstring& source);

    // Log-upload triggers (TansyUploadLog.cpp): a pilot installation uploads its logs after a crash and
    // when asked to; the user's feedback window works everywhere.
    bool IsNeedUploadLog(bool crash);
    void ShowUploadLogWnd(bool crash);
    // Starts an upload unless one runs, and places the progress tip unless the upload is automatic or the
    // tips are off; true only when the tip was placed.
    bool StartUploadLogTask(const std::string& title, const std::string& description, int option,
                            bool automatic);
    // Arms the one automatic check, AutoCheckErrorLogTime of Config.ini (default 120000 ms) later.
    void CrashUploadLog();
    void TimerAutoUploadLogProc();
    // The log-upload windows and task (UploadLogUi.h); null puts the built-in ones back. Not owned.
    void SetUploadLogUi(IUploadLogUi* ui) { m_pUploadLogUi = ui; }
    // Set while an upload task runs; the upload's own code clears it when the upload ends.
    std::atomic<bool> m_bUploadLogRunning{false};

    // Sync-folder registration (TansySyncDir.cpp). Registry values are UTF-8 texts of the store.
    static bool GetRegValue(const std::string& key, const std::string& name, std::string& value,
                            plat::RegHive hive = plat::RegHive::CurrentUser);
    static bool SetRegValue(const std::string& key, const std::string& name, const std::string& value);
    static bool DelRegValue(const std::string& key, const std::string& name);
    // Binds a local folder to a cloud folder in the engine and registers it. A path holding ";" is
    // refused: the peers split "SyncDirPath" at ";". owner: the window that owns the boxes.
    bool SetLocalPath(const std::string& localPath, const std::string& remoteId, const std::string& token,
                      bool startNow, QWidget* owner);
    int CheckSyncFileDir();
    void GetAllSyncPath();
    void RemoveSyncPath(const std::string& path);
    void CreateSyncFile(const std::string& localPath);
    bool CloseSyncFile(const std::string& localPath);
    int CheckSynLocalDir();
    void CheckSyncMap();
    // Unbinds the folder in the engine and, only when the engine did, removes its "SyncDir" value and
    // its marker and tells the views. The engine's result (0 unbound; nonzero: nothing was changed).
    // GUI thread; the engine's threads reach it through m_annulSync, which queues it there.
    int AnnulSync(const std::string& localPath);
    // What unbinds a folder in the engine: TANSYI_UnBindSyncDir unless set (null puts it back); tests
    // put an engine that refuses in its place.
    using SyncDirUnbinder = int (*)(const char16_t* localPath);
    static void SetSyncDirUnbinder(SyncDirUnbinder unbinder);
    bool UnBind(bool clearData);
    // The path of the binding the start-up check handled last.
    const std::string& LastSyncDirPath() const { return m_strLastSyncDir; }

    std::wstring m_strTipTitle;
    // The skin package every window is built from (SkinObjRes.h); null before the start-up opened it and
    // after ExitInstance.
    ISkinObjResBase* m_pDUIRes = nullptr;
    std::string m_szAppDataDir;
    CLoginDlg* m_pLoginDlg = nullptr;
    // The task-list window (SyncInfoDlg.h): made once at start-up, kept until the exit; it enters and
    // leaves itself.
    CSyncInfoDlg* m_pSyncInfoDlg = nullptr;
    CSetDlg* m_pSetDlg = nullptr;
    CProxySetDlg* m_pProxySetDlg = nullptr;
    // The share-link window (WndShare.h): kept after it ends until the next share replaces it.
    QPointer<CWndShare> m_pWndShare;
    QPointer<CWndAddrBook> m_pWndAddrBook;
    // Windows that Terminate closes (the upload windows put themselves here).
    std::vector<QPointer<QWidget>> m_vecCloseOnExit;
    // The invitation the address-book window stores just before it asks for an upload of mode 13.
    tagInviteShareReq m_shareInvite;
    std::atomic<bool> m_bRestartOnExit{false};
    bool m_bGuideShowing = false;
    std::atomic<bool> m_bVDUpload{false};
    std::atomic<bool> m_bIsLoginSuccess{false};
    // The sync-path lock: the sync-folder list, the pending refreshes and the saved bindings.
    std::mutex m_syncPathLock;
    // The bound sync folders' local paths, without a trailing "/".
    std::vector<std::string> m_vecSyncPath;
    // Items whose overlay is to be refreshed (folders end with "/").
    std::set<std::string> m_setPendingRefresh;
    // The bindings an unbind deleted, so that the former sync folders are refreshed once more.
    std::vector<tagSyncDirRow> m_vecSavedBindings;
    // The receivers of the engine's notifications; the windows enter themselves.
    CNotifyTargets m_notifyTargets;
    // Push messages (8) rather than bound or unbound content ids (9) go to the virtual drive.
    std::atomic<bool> m_bPushMsgToVD{false};
    CSideBarState m_sideBar;
    // Cancels the sync of one folder whose cloud folder was deleted (the sync-folder registration's
    // AnnulSync); called on the engine's threads.
    std::function<void(const std::string& localPath)> m_annulSync;
    // The login lock: m_pLoginDlg and g_bLoginSignalled between the login window's threads and this one.
    std::mutex m_loginLock;
    // "TansySyncLoginMutex", held from the sign-in (the login window takes it) until Terminate.
    std::unique_ptr<plat::NamedMutex> m_pSyncLoginMutex;
    // The token upkeep; its clock and period are a test's to change before a sign-in.
    CTokenCheck m_tokenCheck;
    // The account of the last successful sign-in, trailing blanks removed. GUI thread.
    std::wstring m_strLoginAccount;
    // Set while the tray menu is open, so that the progress tip does not cover it.
    bool m_bTrayMenuShowing = false;

private:
    // Through the opener; a page that does not open is told in a box.
    static bool OpenUrl(const QUrl& url);
    bool HandOverToSignedInInstance();
    bool BringFirstInstanceForward();
    bool PrepareEnvironment();
    // A start that cannot go on: the reason in a box (skinned once the skin is open) and on stderr,
    // and the program's exit code kStartFailedExitCode.
    void StartFailed(const QString& reason);
    void RebuildSyncDirsOnFirstBoot();
    bool RunLoginWindow();
    bool WaitForSignIn();
    void StartSignedInServices();
    void WriteAccountSettings();
    void RunMainLoop();
    void RunShutdownSequence();
    bool CreateTray();
    void RemoveTray();
    void StartTerminateAfterLogin();
    void PostQuitMessage(int code);
    std::string AppDomains();

    CCommandLine m_cmdLine;
    int m_nExitCode = 0;
    bool m_bQuitPosted = false;
    std::atomic<int> m_nTrayState{0};
    // Read by the token check's thread to post events.
    std::atomic<ITrayUi*> m_pTrayUi{nullptr};
    std::unique_ptr<CTray> m_pTray;
    std::unique_ptr<plat::NamedMutex> m_hRunningMutex;
    std::unique_ptr<plat::NamedMutex> m_hLoginSuccessMutex;
    bool m_bLoginSignalled = false;
    QEventLoop* m_pLoginWait = nullptr;
    std::shared_ptr<plat::Event> m_netEvent;
    // Set by LogoutCallback; auto reset.
    plat::Event m_hLogoutEvent{false, false};
    CNetWatch m_netWatch;
    std::atomic<int> m_nShellStarted{0};
    std::unique_ptr<COverlayPipeServer> m_pShellServer;
    std::unique_ptr<plat::SerialQueue> m_pRefreshQueue;
    // The item-change event the pipe server waits on; opened once and kept, as the engine's threads set
    // it at any time once m_bChangeEventOpen is set.
    plat::NamedEvent m_changeEvent;
    std::atomic<bool> m_bChangeEventOpen{false};
    std::function<IDatabase*()> m_uiDatabaseSource;
    std::mutex m_stateFileLock;
    bool m_bStateFileWritten = false;
    // Held from the first state-file write until the program ends: the sync disk view reads the file
    // only while it is held, and refreshes every window once it is gone.
    plat::NamedMutex m_syncDirConfigLock{"EVENT_OF_SYNCDIR_CONFIG_NAME"};
    CWndEndpoint m_exitRequest;
    std::mutex m_keepActiveLock;
    std::string m_strKeepActiveNumber;
    std::mutex m_tokenAccountLock;
    std::string m_strTokenAccount;
    std::vector<std::wstring> m_vecNumPool;
    std::string m_strProgramDir;
    std::string m_strAppName;
    std::wstring m_strVersion;
    CWndEndpoint m_commandWindow;
    CSyncFileHolder m_mapSyncFile;
    std::string m_strLastSyncDir;
    std::chrono::steady_clock::time_point m_lastVirtualDiskOpen{};
    bool m_bVirtualDiskOpened = false;
    // Set while the tip box of a verb that cannot upload is open: one box at a time.
    bool m_bCantUploadTipShown = false;
    IUpgrader* m_pUpgrader = nullptr;
    IUploadLogUi* m_pUploadLogUi = nullptr;
    QPointer<CNimbraMsgDlg> m_pNimbraMsgDlg;
    std::unique_ptr<QTimer> m_pPushMsgTimer;
};

extern CTansyApp theApp;

// The current main window: the login window during sign-in, none right after it.
extern QPointer<QWidget> g_pMainWnd;
extern bool g_bAutoLogin;
// 0 account and password, 1 SMS dynamic password, 2 instant-messaging credential.
extern int g_nLoginType;
extern bool g_bFirstBoot;
// False while an exit question is open, so that a second exit request does nothing.
extern std::atomic<bool> g_bXMessageRet;
extern std::atomic<bool> g_bNetDown;
// Set when a local-disk-full (cloud-space-full) message is posted to the task-list window, cleared by
// the window after handling it: one such message at a time.
extern std::atomic<bool> g_bLocalDiskFullPosted;
extern std::atomic<bool> g_bCloudSpaceFullPosted;
// A version check found a newer client (only ever set).
extern std::atomic<bool> g_bHasNewVersion;
// The prompt of an optional upgrade has been shown in this process.
extern std::atomic<bool> g_bUpgradePromptShown;
// The cloud disk's use: "已使用" + used + ",共" + total, and the used share in whole per cent. GUI thread.
extern std::wstring g_strDiskUseInfo;
extern int g_nDiskUsePercent;
