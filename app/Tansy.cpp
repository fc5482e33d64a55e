// The application object, the process-wide values beside it, sign-in signalling and the tray state.
#include "app/Tansy.h"

#include "app/GuiCalls.h"
#include "app/LoginUserInfo.h"
#include "app/OverlayPipeServer.h"

#include "Logger/XLog.h"
#include "platform/core/Event.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/SerialQueue.h"
#include "platform/misc/TextLog.h"

#include <QCoreApplication>
#include <QEventLoop>

CTansyApp theApp;
LoginUserInfo g_CurUser;
QPointer<QWidget> g_pMainWnd;
bool g_bAutoLogin = false;
int g_nLoginType = 0;
bool g_bFirstBoot = false;
std::atomic<bool> g_bXMessageRet{true};
std::atomic<bool> g_bNetDown{true};

CTansyApp::CTansyApp()
{
    // The engine reports a cloud folder's deletion on its own threads; the cancel runs on ours.
    m_annulSync = [](const std::string& localPath) {
        CGuiCalls::Post([localPath] { theApp.AnnulSync(localPath); });
    };
}
CTansyApp::~CTansyApp()
{
    // The check's thread posts through members destroyed before it.
    m_tokenCheck.Stop();
}

int CTansyApp::Run(int argc, char** argv)
{
    m_cmdLine = CCommandLine(argc, argv);
    InitInstance();
    return ExitInstance();
}

void CTansyApp::SignalLoginSuccess()
{
    {
        std::lock_guard<std::mutex> lock(m_loginLock);
        m_bLoginSignalled = true;
    }
    CGuiCalls::Post([this] {
        XLOG_FUNC_TRACE("CTansyApp::SignalLoginSuccess");
        if (m_pLoginWait)
            m_pLoginWait->exit(1);
    });
}

void CTansyApp::SetTrayState(int state)
{
    XLOG_FUNC_TRACE("CTansyApp::SetTrayState");
    switch (state) {
    case APP_STATE_NOLOGIN:
    case APP_STATE_RELOGIN:
    case APP_STATE_WAITLOGIN:
    case APP_STATE_LOGINING:
    case APP_STATE_NORMAL:
    case APP_STATE_RECONNECTED:
    case APP_STATE_DISCONNECT:
    case APP_STATE_SYNCING:
        m_nTrayState = state;
        break;
    default:
        // Any other value clears the state, so that the next call applies whatever it sets.
        m_nTrayState = 0;
        break;
    }
}

void CTansyApp::PostQuitMessage(int code)
{
    m_bQuitPosted = true;
    m_nExitCode = code;
    QCoreApplication::exit(code);
}
