// Session upkeep: the token check and the token refresh, the re-sign-in, the tray's events, the
// signed-in account and the remembered logins (Tansy.h).
#include "app/GlobalConst.h"
#include "app/LoginDlg.h"
#include "app/LoginUserInfo.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/TrayEvents.h"
#include "app/TrayUi.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/UIMessageBox.h"

#include <QDialog>

using misc::LOG_INFO;

namespace {

const QString kSessionTipCaption = QStringLiteral("Brindle提示");

} // namespace

void CTansyApp::PostTrayEvent(int event)
{
    // The pointer is loaded once, so the test and the call use the same one. Without a tray the
    // event is dropped.
    if (ITrayUi* tray = m_pTrayUi.load())
        tray->PostEvent(event);
}

void CTansyApp::BeginTokenCheck()
{
    XLOG_FUNC_TRACE("CTansyApp::BeginTokenCheck");
    // Both hooks are set before Begin, so the check has them from its first run. They capture
    // this, so the application object must outlive the check.
    m_tokenCheck.SetRefresh([this] { return UpdateToken(); });
    m_tokenCheck.SetPostEvent([this](int event) { PostTrayEvent(event); });
    if (!m_tokenCheck.Begin())
        TANSY_LOG(LOG_INFO, "TokenCheck is running already.");
}

void CTansyApp::StopTokenCheck()
{
    m_tokenCheck.Stop();
}

// UpdateToken reads the account under the same lock.
void CTansyApp::SetTokenAccount(const std::string& account)
{
    std::lock_guard<std::mutex> lock(m_tokenAccountLock);
    m_strTokenAccount = account;
}

// Returns the refresh call's own error code, -1 when the new token cannot be stored, or 0. The
// portal, the RCS login and the virtual drive hear of the token only once it is stored, so a
// failure leaves them with the former one.
int CTansyApp::UpdateToken()
{
    XLOG_FUNC_TRACE("CTansyApp::UpdateToken");
    tagAuthTokenRefreshRet ret;
    if (const int rc = authTokenRefresh({}, ret, nullptr); rc != 0)
        return rc;
    std::string account;
    {
        // The account is copied so that the lock is not held during SetTokenInfo.
        std::lock_guard<std::mutex> lock(m_tokenAccountLock);
        account = m_strTokenAccount;
    }
    if (SetTokenInfo(account, ret.strToken, "") != 0)
        return -1;
    // The portal's sign-in follows the new token, and with it the address book's.
    CLoginDlg::StartAddressBookChain();
    Untils::UpdateRCSLoginToken(ret.strToken);
    Untils::SendCopyData2VD({kShellRefreshToken, 0, {}});
    // Comes last: after a failed refresh or store the check keeps its former expiry time.
    m_tokenCheck.SetExpireTime(ret.iExpireTime);
    return 0;
}

void CTansyApp::SetCurUser(const std::wstring& passId, const std::wstring& loginName,
                           const std::wstring& password, const std::wstring& mobileNum)
{
    // An empty id, name or number keeps the former value. The password below is the exception: it
    // is overwritten even by an empty one, so a caller who wants to keep it must pass it again.
    if (!passId.empty())
        g_CurUser.strPassID = passId;
    if (!loginName.empty())
        g_CurUser.strLoginName = loginName;
    if (!mobileNum.empty())
        g_CurUser.strMobileNum = mobileNum;
    g_CurUser.strPassword = password;
}

void CTansyApp::SetCurUserRemPsw(int remember)
{
    g_CurUser.nRemember = remember;
}

// Appends to out without clearing it. Returns -1 without a database and 0 otherwise, even when
// there are no records.
int CTansyApp::GetHistoryLogin(std::vector<LoginUserInfo>& out)
{
    XLOG_FUNC_TRACE("CTansyApp::GetHistoryLogin");
    IDatabase* db = UIDatabase();
    if (!db)
        return -1;
    std::vector<tagLoginRow> records;
    db->GetLoginRecords(records);
    for (const tagLoginRow& record : records) {
        TANSY_LOG(LOG_INFO, "before GetUserPassword in GetHistoryLogin accout : %s", record.ACCOUNT.c_str());
        // Declared inside the loop, so a lookup that finds nothing cannot leave the previous
        // account's password in this entry.
        std::string password;
        db->GetAccountPassword(record.ACCOUNT, password);
        LoginUserInfo login;
        login.strMobileNum = Utf8ToWide(record.ACCOUNT);
        login.nRemember = record.REM_PSW;
        // The password is passed on only for accounts that are marked to remember it.
        if (record.REM_PSW != 0)
            login.strPassword = Utf8ToWide(password);
        out.push_back(login);
    }
    return 0;
}

// Three results: 1 saved, 0 not saved, -1 no database. Compare with 1, since -1 also counts as
// true.
short CTansyApp::UpdateLoginUserTable(bool saveLogin)
{
    IDatabase* db = UIDatabase();
    if (!db)
        return -1;
    return db->SaveLoginAccount(WideToAnsi(g_CurUser.strLoginName), WideToAnsi(g_CurUser.strPassword),
                                saveLogin)
               ? 1
               : 0;
}

std::string CTansyApp::GetChirrupCredential() const
{
    return WideToAnsi(UrlDecode(Utf8ToWide(m_cmdLine.ChirrupCredential())));
}

// Hands out a copy made under the lock, which stays valid when SetKeepActiveNumber changes the
// number.
std::string CTansyApp::KeepActiveNumber()
{
    std::lock_guard<std::mutex> lock(m_keepActiveLock);
    return m_strKeepActiveNumber;
}

void CTansyApp::SetKeepActiveNumber(const std::string& number)
{
    std::lock_guard<std::mutex> lock(m_keepActiveLock);
    m_strKeepActiveNumber = number;
}

std::string CTansyApp::KeepActiveDomains()
{
    std::string domains = AppDomains();
    // Each comma becomes "%3b", the URL form of a semicolon: "a,b,c" turns into "a%3bb%3bc". The
    // search goes on 3 characters further, just behind the inserted text.
    for (size_t at = domains.find(','); at != std::string::npos; at = domains.find(',', at + 3))
        domains.replace(at, 1, "%3b");
    return domains;
}

// Settles under m_loginLock which window to use, then shows it with the lock released. A positive
// outcome means a new window is to be shown (1: there was none, 2: a hidden one was replaced); a
// negative one ends the call.
void CTansyApp::ReLoginAuto(bool autoLogin)
{
    XLOG_FUNC_TRACE("CTansyApp::ReLoginAuto");
    {
        // The server switched the service off for the account: a sign-in would only be refused again,
        // until the user asks for it in the login window.
        std::lock_guard<std::mutex> lock(m_loginLock);
        if (m_pLoginDlg && !m_pLoginDlg->IsServiceOn()) {
            TANSY_LOG(LOG_INFO, "Closed NimbraPower, Cant ReLogin.");
            return;
        }
    }
    TANSY_LOG(LOG_INFO, "Begin Find LoginDlg and do something.");
    int outcome = 0;
    CLoginDlg* dlg = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_loginLock);
        if (m_pLoginDlg && m_pLoginDlg->isVisible()) {
            // An open login window is only brought back.
            m_bLoginSignalled = false;
            m_pLoginDlg->RestoreLoginWnd();
            outcome = -2;
        } else {
            outcome = m_pLoginDlg ? 2 : 1;
            // Deleting and replacing happen under the lock, so code that takes it does not meet a
            // freed window.
            delete m_pLoginDlg;
            m_pLoginDlg = new CLoginDlg();
            // Clears the signal of an earlier sign-in, which would otherwise resume the sync
            // below.
            m_bLoginSignalled = false;
            dlg = m_pLoginDlg;
        }
        if (dlg) {
            switch (g_nLoginType) {
            case LOGIN_TYPE_NORMAL: {
                // Works on a copy, so filling in the number does not alter g_CurUser.
                LoginUserInfo login = g_CurUser;
                if (login.strMobileNum.empty())
                    login.strMobileNum = login.strLoginName;
                dlg->SetHistoryLogins({login});
                // With the number or the password missing, g_bAutoLogin keeps the value it had.
                if (!login.strMobileNum.empty() && !login.strPassword.empty())
                    g_bAutoLogin = autoLogin;
                break;
            }
            case LOGIN_TYPE_MSG:
                dlg->SetHistoryLogins({g_CurUser});
                break;
            case LOGIN_TYPE_CHIRRUP_PULL:
                if (const std::string credential = GetChirrupCredential(); !credential.empty()) {
                    dlg->SetChirrupCredential(credential, AppDomains());
                    // Set whatever autoLogin says: a credential from the command line is enough
                    // for signing in.
                    g_bAutoLogin = true;
                }
                break;
            default:
                // The new window is not shown. It stays in m_pLoginDlg, and the next call replaces
                // it as a hidden one.
                outcome = -4;
                break;
            }
        }
    }
    // Written for good outcomes too: despite the word Fail, 1 and 2 mean that the window opens
    // next.
    TANSY_LOG(LOG_INFO, "Run ReLoginAuto Fail: %d, LoginType:%d", outcome, g_nLoginType);
    if (outcome <= 0)
        return;
    // TrayCallback finds the login window through g_pMainWnd, so it is set just while exec runs.
    // exec handles other events meanwhile; holding m_loginLock across it would block any of them
    // that needs the lock.
    g_pMainWnd = dlg;
    const int result = dlg->exec();
    g_pMainWnd = nullptr;
    if (result != QDialog::Accepted) {
        TANSY_LOG(LOG_INFO, "Close The LoginDlg:%d", result);
        Terminate();
        m_bIsLoginSuccess = false;
        return;
    }
    if (!m_bIsLoginSuccess)
        return;
    TANSY_LOG(LOG_INFO, "ReLoginAuto, Begin Check IsSetEvent.");
    bool signalled = false;
    {
        // Read again under the lock, because the window and the signal may have changed while exec
        // ran.
        std::lock_guard<std::mutex> lock(m_loginLock);
        signalled = m_pLoginDlg && m_bLoginSignalled;
    }
    TANSY_LOG(LOG_INFO, "ReLoginAuto, End Check IsSetEvent. Value:%d", signalled ? 1 : 0);
    if (signalled)
        ResumeSyncAfterSignIn();
}

void CTansyApp::ResumeSyncAfterSignIn()
{
    // Undoes the network's pause of the task runner; a pause the user chose in the task list stays
    // until the user resumes there.
    if (m_pSyncInfoDlg && m_pSyncInfoDlg->m_bPause) {
        TANSY_LOG(LOG_INFO, "Brindle重新登录成功，用户已暂停同步，不恢复同步");
        return;
    }
    TANSYI_ResumeSync(true);
    TANSY_LOG(LOG_INFO, "Brindle恢复同步状态，调用TANSYI_ResumeSync()");
    TANSYI_StartSync(1);
}

void CTansyApp::TrayCallback(int event, int x, int y)
{
    XLOG_FUNC_TRACE("CTansyApp::TrayCallback");
    (void)x;
    (void)y;
    ITrayUi* tray = GetTrayUi();
    // Before sign-in two events count: a double click brings back the login window and a right
    // click opens the menu. Everything else is dropped here.
    if (!m_bIsLoginSuccess) {
        if (event == TRAY_EVENT_LBUTTONDBLCLK) {
            // The cast gives null when there is no main window or it is of another class. A login
            // window with a message box open is left alone.
            auto* login = qobject_cast<CLoginDlg*>(g_pMainWnd.data());
            if (login && login->isVisible() && !login->IsShowingMessageBox())
                login->RestoreLoginWnd();
        } else if (event == TRAY_EVENT_RBUTTONDOWN && tray) {
            tray->PopupTrayMenu(1, 1);
        }
        return;
    }
    const int state = GetTrayState();
    TANSY_LOG(LOG_INFO, "The Tray State is %d!", state);
    // Every state except these five yields true, so a newly added state does as well unless it is
    // listed here.
    const bool signInCommands = state != APP_STATE_NOLOGIN && state != APP_STATE_RELOGIN &&
                                state != APP_STATE_WAITLOGIN && state != APP_STATE_LOGINING &&
                                state != APP_STATE_DISCONNECT;
    switch (event) {
    case TRAY_EVENT_LBUTTONCLICK:
        if (!m_bGuideShowing)
            OpenVirtualDisk();
        break;
    case TRAY_EVENT_RBUTTONDOWN:
        // Covers the whole PopupTrayMenu call, so a mouse move handled meanwhile does not open the
        // progress tip.
        m_bTrayMenuShowing = true;
        if (!m_bGuideShowing && tray)
            tray->PopupTrayMenu(1, signInCommands ? 1 : 0);
        m_bTrayMenuShowing = false;
        break;
    case TRAY_EVENT_SHOW_MENU:
        if (!m_bGuideShowing && tray)
            tray->PopupTrayMenu(0, signInCommands ? 1 : 0);
        break;
    case TRAY_EVENT_EXIT_AFTER_TASKS:
        CallTerminate();
        break;
    case TRAY_EVENT_RELOGIN:
        // Differs from the next case only in the flag, which ReLoginAuto uses for
        // LOGIN_TYPE_NORMAL alone.
        ReLoginAuto(false);
        break;
    case TRAY_EVENT_RELOGIN_AUTO:
        ReLoginAuto(true);
        break;
    case TRAY_EVENT_LOGIN_EXPIRED:
        ShowUIMessageBox(QStringLiteral("当前登录已过期，请重新登录。"), kSessionTipCaption, UIMB_ONEBUTTON,
                         UIMB_ICONWARN);
        // Asked after the message box has closed, so an upgrade that began while it was open is
        // still noticed.
        if (IsUpgrade()) {
            // An upgrade is being installed: no new sign-in; the program leaves through its shutdown,
            // which signs out and stops the services and the engine in order.
            TANSY_LOG(LOG_INFO, "TokenCheck::IsUpgrade, NeedUpgrade.");
            Terminate();
            break;
        }
        ReLoginAuto(false);
        break;
    case TRAY_EVENT_SERVICE_CLOSED:
        ShowUIMessageBox(QStringLiteral("您已关闭Brindle业务，如需使用请重新开启。"), kSessionTipCaption,
                         UIMB_ONEBUTTON, UIMB_ICONWARN);
        // Leaves the program without offering a new sign-in, unlike an expired login.
        ExitClient();
        break;
    case TRAY_EVENT_MOUSEMOVE:
        if (tray && state == APP_STATE_SYNCING && !m_bTrayMenuShowing)
            tray->ShowProgressTip();
        break;
    case TRAY_EVENT_MOUSELEAVE:
        if (tray)
            tray->HideTips();
        break;
    default:
        break;
    }
}
