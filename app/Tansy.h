// CTansyApp: the program's application object. One instance, theApp, runs the whole life of the process:
// InitInstance decides whether this start may run at all (a hand-over to a signed-in instance, a second
// instance, a running upgrader), prepares the folders, logs, SDK and engine, waits for the sign-in,
// starts the services and runs the main loop; a fixed, logged shutdown follows, then ExitInstance frees
// what is left and, when asked, starts the program again.
//
// Where the members live: Tansy.cpp (the object, the process-wide values, sign-in signalling, tray
// state), TansyStart.cpp (InitInstance), TansyExit.cpp (the exit paths, the shutdown and ExitInstance),
// TansyEnv.cpp (folders, logs, crash dumps, the network reaction and small environment helpers).
//
// Everything here runs on the GUI thread unless a comment says otherwise; other threads reach it
// through queued calls.
#pragma once

#include "app/CommandLine.h"
#include "app/NetWatch.h"
#include "app/WndEndpoint.h"

#include "platform/core/Event.h"

#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class CLoginDlg;
class ISkinObjResBase;
class QEventLoop;
class QWidget;
struct tagLoginServerRet;
struct ThirdPartyAasLogoutRsp;

namespace plat {
class NamedMutex;
}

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

    // The environment: folders, logs, crash dumps, the program's own path and version.
    bool InitAppDataDirectory();
    bool GetLogDiretory(std::string& dir);
    bool InitLogging();
    bool InitExceptionHandler();
    const std::string& GetProgramDir();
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
    const CCommandLine& CommandLine() const { return m_cmdLine; }

    // SDK completions (SDK threads).
    static void keepActiveCb(int result, const tagLoginServerRet& ret);
    static void LogoutCallback(int result, const ThirdPartyAasLogoutRsp& ret);
    // Engine notifications (engine threads).
    static int OnTansyiNotify(int code, void* param, int* extra);

    std::wstring m_strTipTitle;
    // The skin package every window is built from (SkinObjRes.h); null before the start-up opened it and
    // after ExitInstance.
    ISkinObjResBase* m_pDUIRes = nullptr;
    std::string m_szAppDataDir;
    CLoginDlg* m_pLoginDlg = nullptr;
    // Windows that Terminate closes (the upload windows put themselves here).
    std::vector<QPointer<QWidget>> m_vecCloseOnExit;
    std::atomic<bool> m_bRestartOnExit{false};
    bool m_bGuideShowing = false;
    std::atomic<bool> m_bVDUpload{false};
    std::atomic<bool> m_bIsLoginSuccess{false};
    // The sync-path lock: the sync-folder list and the pending refreshes.
    std::mutex m_syncPathLock;
    // The login lock: m_pLoginDlg and g_bLoginSignalled between the login window's threads and this one.
    std::mutex m_loginLock;
    // "TansySyncLoginMutex", held from the sign-in (the login window takes it) until Terminate.
    std::unique_ptr<plat::NamedMutex> m_pSyncLoginMutex;

private:
    bool HandOverToSignedInInstance();
    bool BringFirstInstanceForward();
    bool PrepareEnvironment();
    void RebuildSyncDirsOnFirstBoot();
    bool RunLoginWindow();
    bool WaitForSignIn();
    void StartSignedInServices();
    void WriteAccountSettings();
    void RunMainLoop();
    void RunShutdownSequence();
    void StartTerminateAfterLogin();
    void OnNetStateChange(bool networkUp);
    void PostQuitMessage(int code);
    std::string AppDomains();

    CCommandLine m_cmdLine;
    int m_nExitCode = 0;
    bool m_bQuitPosted = false;
    std::atomic<int> m_nTrayState{0};
    std::unique_ptr<plat::NamedMutex> m_hRunningMutex;
    std::unique_ptr<plat::NamedMutex> m_hLoginSuccessMutex;
    bool m_bLoginSignalled = false;
    QEventLoop* m_pLoginWait = nullptr;
    std::shared_ptr<plat::Event> m_netEvent;
    // Set by LogoutCallback; auto reset.
    plat::Event m_hLogoutEvent{false, false};
    CNetWatch m_netWatch;
    CWndEndpoint m_exitRequest;
    std::mutex m_keepActiveLock;
    std::string m_strKeepActiveNumber;
    std::vector<std::wstring> m_vecNumPool;
    std::string m_strProgramDir;
    std::string m_strAppName;
    std::wstring m_strVersion;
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
