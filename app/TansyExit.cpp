// The end of the program: the exit paths (ExitClient, CallTerminate, Terminate), the logged shutdown
// after the main loop, ExitInstance and the restart.
//
//   ExitClient / CallTerminate ─► Terminate ("Exit Step 1", "Exit Step 2") ─► quit the main loop
//   ─► "Exit Step 3" sign out ... "Exit Step 8" ─► ExitInstance (windows, engine, locks, restart, logs)
//
// Nothing here ends another process: the outside helper and other windows are asked to close through
// their endpoints.
#include "app/GlobalConst.h"
#include "app/LoginDlg.h"
#include "app/ProxySetDlg.h"
#include "app/SetDlg.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/Tray.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "platform/core/Event.h"
#include "platform/core/NamedMutex.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/SkinObjRes.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

using misc::LOG_INFO;

namespace {

constexpr int kLogoutWaitMs = 2000;
// How long the exit through the tray waits after the sign-in is there, as the tray's own exit does.
constexpr int kTerminateDelayMs = 500;
constexpr int kLoginPollMs = 5;

void CloseHelperWindow()
{
    plat::EndpointClient::SendToEach(NIMBRA_HELPER_CLASS, {plat::kCloseWindowCode, 0, {}});
}

} // namespace

void CTansyApp::Terminate()
{
    XLOG_FUNC_TRACE("CTansyApp::Terminate");
    TANSY_LOG(LOG_INFO, "Exit Step 1 开始退出程序");
    for (const QPointer<QWidget>& window : m_vecCloseOnExit)
        if (window)
            QTimer::singleShot(0, window, [window] { window->close(); });
    plat::EndpointClient::SendToEach(VD_VIEW_CLASS, {kProgramExitingCode, 0, {}});
    m_pSyncLoginMutex.reset();
    // The step keeps its logged text, though the helper is asked to close rather than ended.
    TANSY_LOG(LOG_INFO, "Exit Step 2 Kill tarnel.exe");
    CloseHelperWindow();
    PostQuitMessage(0);
}

void CTansyApp::ExitClient()
{
    XLOG_FUNC_TRACE("CTansyApp::ExitClient");
    if (!m_bIsLoginSuccess) {
        TANSY_LOG(LOG_INFO, "ExitClient::theApp.m_bIsLoginSuccess == false, Call Func Terminate.");
        Terminate();
        return;
    }
    // Without a task-list window there are no running tasks to ask about.
    if (m_hLoginSuccessMutex)
        m_hLoginSuccessMutex->Unlock();
    CloseHelperWindow();
    TANSY_LOG(LOG_INFO, "ExitClient::theApp.m_pSyncInfoDlg == NULL, Call Func Terminate.");
    Terminate();
    StartTerminateAfterLogin();
}

// The tray's delayed exit, on the GUI thread: once the sign-in is there, wait a moment, then
// CallTerminate (a no-op when the main loop has already ended).
void CTansyApp::StartTerminateAfterLogin()
{
    if (!m_bIsLoginSuccess) {
        QTimer::singleShot(kLoginPollMs, [this] { StartTerminateAfterLogin(); });
        return;
    }
    QTimer::singleShot(kTerminateDelayMs, [this] { CallTerminate(); });
}

void CTansyApp::CallTerminate()
{
    XLOG_FUNC_TRACE("CTansyApp::CallTerminate");
    TANSY_LOG(LOG_INFO, "theApp.m_pSyncInfoDlg == NULL, Then Call Function Terminate.");
    Terminate();
}

void CTansyApp::LogoutCallback(int, const ThirdPartyAasLogoutRsp&)
{
    theApp.m_hLogoutEvent.Set();
}

void CTansyApp::RunShutdownSequence()
{
    XLOG_FUNC_TRACE("CTansyApp::RunShutdownSequence");
    TANSY_LOG(LOG_INFO, "Exit Step 3 logOutAasServer");
    m_hLogoutEvent.Reset();
    logOutAasServer(reinterpret_cast<void*>(&CTansyApp::LogoutCallback));
    m_hLogoutEvent.Wait(kLogoutWaitMs);

    TANSY_LOG(LOG_INFO, "Exit Step 4 ShellHelperUninit");
    ShellHelperUninit();

    TANSY_LOG(LOG_INFO, "Exit Step 5 停止网络监视");
    InternetTrackDeAttach();
    InternetTrackShutDownNetTrack();
    m_netWatch.Stop();

    TANSY_LOG(LOG_INFO, "Exit Step 6 退出托盘");
    StopTokenCheck();
    RemoveTray();
    TANSY_LOG(LOG_INFO, "Exit Step 7 FlashSynFolder");
    FlashSynFolder();
    TANSY_LOG(LOG_INFO, "Exit Step 8 CoUninitialize");
    TANSY_LOG(LOG_INFO, "Exit Step 8 程序退出");
}

int CTansyApp::ExitInstance()
{
    {
        XLOG_FUNC_TRACE("CTansyApp::ExitInstance");
        m_exitRequest.Close();
        m_commandWindow.Close();
        m_netWatch.Stop();
        RemoveTray();
        {
            std::lock_guard<std::mutex> lock(m_loginLock);
            delete m_pLoginDlg;
            m_pLoginDlg = nullptr;
        }
        StopPushMsg();
        delete m_pSyncInfoDlg;
        delete m_pSetDlg;
        m_pSetDlg = nullptr;
        delete m_pProxySetDlg;
        m_pProxySetDlg = nullptr;
        FreeSkin();
        m_pDUIRes = nullptr;
        TANSYI_Destroy();
        m_hRunningMutex.reset();
        m_hLoginSuccessMutex.reset();
        if (m_bRestartOnExit) {
            TANSY_LOG(LOG_INFO, "开始重新创建进程");
            ReStartApp();
            TANSY_LOG(LOG_INFO, "创建进程结束");
        }
    }
    XLOGGER::XLogShutdown();
    misc::CLog::Instance().Close();
    misc::CLog::InstanceB().Close();
    return m_nExitCode;
}

void CTansyApp::RemoveTray()
{
    SetTrayUi(nullptr);
    if (m_pTray)
        m_pTray->Destroy();
    m_pTray.reset();
}

void CTansyApp::ReStartApp()
{
    m_bRestartOnExit = false;
    StartProgram(GetAppName(), {"Restart:Tansy"});
}
