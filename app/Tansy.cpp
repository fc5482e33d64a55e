// The application object, the process-wide values beside it, sign-in signalling and the tray state.
#include "app/Tansy.h"

#include "app/LoginUserInfo.h"
#include "app/OverlayPipeServer.h"
#include "app/Tray.h"
#include "app/TrayUi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "engine/tansyi.h"
#include "platform/core/Event.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/SerialQueue.h"
#include "platform/misc/TextLog.h"
#include "skin/DlgMessageBoxCal.h"
#include "skin/GuiCalls.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

CTansyApp theApp;
LoginUserInfo g_CurUser;
QPointer<QWidget> g_pMainWnd;
bool g_bAutoLogin = false;
int g_nLoginType = 0;
bool g_bFirstBoot = false;
std::atomic<bool> g_bXMessageRet{true};
std::atomic<bool> g_bNetDown{true};

namespace {

// The calendar box's check box state, kept in the signed-in engine's calendar database.
void StoreCalSynTips(const std::string& value)
{
    CCalDB* calDB = TANSYI_GetCalDB();
    if (!calDB)
        return;
    const tagNameValueRow row{CAL_SYN_TIPS, value};
    if (!calDB->InsertConfigTable(row))
        calDB->UpdateConfigTable(row);
}

} // namespace

CTansyApp::CTansyApp()
{
    MsgBoxCal::SetCalSynTipsWriter(&StoreCalSynTips);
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
    // The network thread and other workers set states too; the icon is the GUI thread's.
    if (QCoreApplication* app = QCoreApplication::instance();
        app && QThread::currentThread() != app->thread()) {
        CGuiCalls::Post([this, state] { SetTrayState(state); });
        return;
    }
    XLOG_FUNC_TRACE("CTansyApp::SetTrayState");
    if (state == m_nTrayState)
        return;
    ITrayUi* tray = m_pTrayUi;
    if (tray)
        tray->StopAnimate();
    // The signed-in looks wait for the network; the state stays what it was.
    const bool signedInLook =
        state == APP_STATE_NORMAL || state == APP_STATE_RECONNECTED || state == APP_STATE_SYNCING;
    if (signedInLook && g_bNetDown)
        return;
    m_nTrayState = state;
    switch (state) {
    case APP_STATE_NORMAL:
        // A virtual-drive upload keeps the look it has.
        if (m_bVDUpload)
            return;
        break;
    case APP_STATE_NOLOGIN:
    case APP_STATE_RELOGIN:
    case APP_STATE_WAITLOGIN:
    case APP_STATE_LOGINING:
    case APP_STATE_RECONNECTED:
    case APP_STATE_DISCONNECT:
    case APP_STATE_SYNCING:
        break;
    default:
        // Any other value clears the state, so that the next call applies whatever it sets.
        m_nTrayState = 0;
        return;
    }
    if (tray)
        tray->ShowState(state);
}

void CTansyApp::PostQuitMessage(int code)
{
    m_bQuitPosted = true;
    m_nExitCode = code;
    QCoreApplication::exit(code);
}
