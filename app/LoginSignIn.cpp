// The login window's sign-in (LoginDlg.h): the click with its input checks, the account server's
// request and its time-out, the reply on the SDK's thread, and the result on the GUI thread: success
// hands the sign-in to the engine and the program and closes the window, a failure shows its text and
// gives the window back.
//
//   click ─► BeginTiming (watcher) ─► refusal (1328 posted) | thirdlogin ─► LoginAASCallBack (SDK thread)
//                                                                          └─► 1328 posted ─► ProMsgLogin
//   watcher: 15 s ─► LoginOvertime ─► ProMsgLoginOverTime (network up) | ...NoTry (down)
#include "app/BindNumDlg.h"
#include "app/GlobalConst.h"
#include "app/LoginAttempt.h"
#include "app/LoginDlg.h"
#include "app/RememberedPassword.h"
#include "app/Tansy.h"
#include "app/TrayUi.h"
#include "engine/tansyi.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "upgrade/UpgradeFiles.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using misc::LOG_ERROR;
using misc::LOG_INFO;

bool g_bTrayReLogin = false;

namespace {

// The warning for a refusal without a row of its own: the server's text for its code where the error
// table has one, else a network fault.
QString LoginFailureText(int code)
{
    // A code with a row in the error table reads as that row, such as a refusal the server names.
    // The rest, transport errors among them, share the general network text, so an unknown number
    // does not reach the user as a bare code.
    if (HasLoginErrorCodeText(code))
        return QString::fromStdString(GetLoginErrorCodeText(code));
    return QStringLiteral("网络异常，请稍后再试！");
}

// The version the sign-in reports (string resource 129).
constexpr char kLoginVersion[] = "2.6.0.23";
// As a posted result this leads to OnNetworkBreak. OnBnClickedLogin also returns -10, but that
// return value is not posted and does not report a broken connection.
constexpr int kWebBreak = -10;
constexpr int kTrayRetry = 1;
constexpr int kClientTooOld = 9434;
constexpr int kWrongCode = 9441;
constexpr int kBindNumberFirst = 200050411;
constexpr int kWrongCodeOrPassword = 200050422;
// A broken connection is tried again after 100 ms, then twice as long each time up to 2 s, and only
// while the attempt's watcher still runs.
constexpr int kRetryFirstMs = 100;
// With four retries the waits end at 800 ms, so this cap takes effect only if kBreakRetries is
// raised: a sixth wait would be 3200 ms and is cut to 2000.
constexpr int kRetryMaxMs = 2000;
// How often a broken connection is tried again within one attempt (waits of 0.1 + 0.2 + 0.4 + 0.8 s).
constexpr int kBreakRetries = 4;

const QString kLoginTipCaption = QStringLiteral("Brindle提示");
const QString kTextLogin = QStringLiteral("登  录");
const QString kTextLoggingIn = QStringLiteral("正在登录...");
const QString kTextTimeout = QStringLiteral("登录超时，请检查您的网络");
const QString kTextProxy = QStringLiteral("代理服务器暂时无法访问，请检查设置或稍后重试。");
const QString kTextVerifyMissing = QStringLiteral("请输入验证码");

QString FromUtf8(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

std::wstring TrimRight(std::wstring text)
{
    // "138 " has its last non-space at index 2, so the erase starts at 3. For text that is empty
    // or all spaces the search gives npos, npos + 1 wraps to 0, and the whole string goes.
    text.erase(text.find_last_not_of(L' ') + 1);
    return text;
}

bool SixDigits(const std::wstring& text)
{
    // Just the ten ASCII digits count, so "12345", "12a456" and full-width digits are all turned
    // down.
    return text.size() == 6 && text.find_first_not_of(L"0123456789") == std::wstring::npos;
}

int ProxyType()
{
    // Starts as 1, the value the callers treat as "no proxy", so a call that leaves it untouched
    // does not send them down the proxy branches.
    int type = 1;
    Untils::GetProxyType(&type);
    return type;
}

// The first domain of the list: the service's own web domain, whose credential the hand-over signs in
// with.
std::string OwnWebDomain(const std::string& domains)
{
    // "a.cn,b.cn" gives "a.cn". Without a comma find returns npos and substr takes the whole
    // string, so a single domain works too.
    return domains.substr(0, domains.find(','));
}

// The client offer of a sign-in's answer, kept for the upgrade check as one XML line of four elements.
void KeepClientOffer(const tagClientVersionInfo& offer)
{
    // The last two fields stay empty. A failed write is logged and nothing more: the offer matters
    // to the upgrade check, not to the sign-in that brought it.
    const tagVersionInfo info{offer.strVersion, offer.strUrl, offer.strSize, offer.strMd5, {}, {}};
    if (!WriteVersionInfo(plat::Folders::Join(UpgradeTempFolder(), VERSION_INFO_FILE), info, false))
        TANSY_LOG(LOG_INFO, "the client offer could not be kept");
}

// Names the request source of the command line ("&from=") to the account server. The SDK keeps every
// line it is given for all later requests, so a line goes to it once.
void AddSourceHeader()
{
    // Holds the last line handed over, so repeated sign-ins with the same source add nothing while
    // a changed source is sent once more. There is no lock; the call comes from the GUI thread.
    static std::string added;
    const std::string line = CTansyApp::SourceHeader(theApp.GetSourceFrom());
    if (line.empty() || line == added)
        return;
    AddHttpHeader(line);
    added = line;
}

} // namespace

// The common way into ProMsgLogin for input refusals, send errors and server replies. The window
// pointer is tested when the queued call runs, not when it is posted, because the window may close
// in between.
void CLoginDlg::PostLoginResult(int code)
{
    CGuiCalls::Post([code] {
        if (g_pLoginDlg)
            g_pLoginDlg->ProMsgLogin(code);
    });
}

// Starts an attempt, and is also run again by the timer in OnNetworkBreak to repeat one, so each
// step must stand being done twice within an attempt. Refusals found here are posted instead of
// handled in place, which gives them the same path through ProMsgLogin and FailureTail as a
// server's refusal. The -10 returned for the password and SMS types says nothing about the
// outcome: a request that went out returns it as well.
int CLoginDlg::OnBnClickedLogin()
{
    XLOG_FUNC_TRACE("CLoginDlg::OnBnClickedLogin");
    if (g_loginAttempt.BeginTiming(&CLoginDlg::LoginOvertime))
        g_bTrayReLogin = false;
    TANSY_LOG(LOG_INFO, "OnBnClickedLogin::GetTansyProxy.");
    Untils::SetNetTrackServer(ProxyType());
    if (theApp.GetTrayState() != APP_STATE_LOGINING) {
        theApp.SetTrayState(APP_STATE_LOGINING);
        TANSY_LOG(LOG_INFO, "OnBnClickedLogin::theApp.SetTrayState( APP_STATE_LOGINING ).");
    }
    SetWarning({});
    DUISetText(m_pLoginBtn, kTextLoggingIn);
    // From here on the boxes are locked, so a retry reads the same input again. Whatever ends the
    // attempt with the window still open has to unlock them, which is why even a missing account
    // is posted as a result and not simply returned.
    EnableLoginCtrls(false);

    const std::wstring account = TrimRight(AccountText());
    const std::wstring password = DUIGetEditText(m_pPassWordEdit).toStdWString();
    ThirdPartyAasLoginPara request;
    request.strMsisdn = WideToAnsi(account);
    request.strCredential = WideToAnsi(password);
    request.strVersion = kLoginVersion;
    // Empty for an automatic sign-in, "1" for one the user started. FailureTail clears
    // g_bAutoLogin, so the attempt after a failed automatic one reports "1".
    request.strLoginMode = g_bAutoLogin ? "" : "1";
    switch (g_nLoginType) {
    case LOGIN_TYPE_CHIRRUP_PULL: {
        TANSY_LOG(LOG_INFO, "OnBnClickedLogin::LOGIN_TYPE_CHIRRUP_PULL.");
        tagKeepActiveParam keep{m_strCredential, m_strDomains};
        // Works on the copy in keep: "a.cn,b.cn" has its comma at 4 and becomes "a.cn%3bb.cn", and
        // the search goes on at 7, behind the three characters put in. m_strDomains keeps its
        // commas, which OwnWebDomain needs when the reply arrives.
        for (size_t at = keep.strDomains.find(','); at != std::string::npos;
             at = keep.strDomains.find(',', at + 3))
            keep.strDomains.replace(at, 1, "%3b");
        g_loginAttempt.NewKey();
        TANSY_LOG(LOG_INFO, "[loginAasServer::Send] keepActive begin");
        const int sent = KeepActive(keep, reinterpret_cast<void*>(&CLoginDlg::keepActiveCb));
        if (sent != 0)
            PostLoginResult(sent);
        // The number known at this point is the one stored before this request: keepActiveCb sets
        // the new one in a call queued to this same thread. OnLoginSucceeded therefore reads it
        // again.
        theApp.m_strLoginAccount = Utf8ToWide(theApp.KeepActiveNumber());
        theApp.SetCurUser({}, theApp.m_strLoginAccount, {}, {});
        return sent;
    }
    case LOGIN_TYPE_MSG:
        TANSY_LOG(LOG_INFO, "OnBnClickedLogin::LOGIN_TYPE_MSG.");
        // The comma operator posts the code and then yields -10 as the return value. The codes 5,
        // 6, 8 and 9 pick their texts in OnLoginFailed. The checks run from account to password,
        // so the first box at fault is the one reported.
        if (account.empty())
            return PostLoginResult(5), -10;
        if (!CTansyApp::IsValidMobileNum(account))
            return PostLoginResult(6), -10;
        if (password.empty())
            return PostLoginResult(8), -10;
        if (!SixDigits(password))
            return PostLoginResult(9), -10;
        request.strPintype = "8";
        break;
    case LOGIN_TYPE_NORMAL: {
        TANSY_LOG(LOG_INFO, "OnBnClickedLogin::LOGIN_TYPE_NORMAL.");
        const bool verifyShown = DUIIsVisible(m_pVerifyEdit);
        if (account.empty())
            return PostLoginResult(2), -10;
        if (password.empty())
            return PostLoginResult(4), -10;
        // An empty code is refused here only for the account the code was demanded for; another
        // account typed in the meantime goes to the server without one. Both sides of the
        // comparison are the untrimmed box text, since OnLoginFailed passes AccountText() to
        // RequireVerifyCode. Trimming just one side would make them differ after a trailing space.
        if (m_bVerifyRequired && !m_strVerifyAccount.empty() && m_strVerifyAccount == AccountText() &&
            verifyShown && DUIGetEditText(m_pVerifyEdit).isEmpty())
            return PostLoginResult(10), -10;
        request.strPintype = "9";
        if (verifyShown)
            request.strVerfycode = WideToAnsi(DUIGetEditText(m_pVerifyEdit).toStdWString());
        // A picture code is checked against one particular picture, so that picture's id travels
        // with it. A code of the other kind goes without an id.
        if (m_nVerifyKind == VERIFY_KIND_PICTURE)
            request.extInfo.strPid = m_strPicCertificate;
        // Only a typed password registers the account at the portal, should it not know it yet.
        g_loginAttempt.SetRegisterPassword(request.strCredential);
        break;
    }
    default:
        TANSY_LOG(LOG_INFO, "OnBnClickedLogin::UnKnown LoginType.");
        PostLoginResult(-1);
        return -10;
    }

    // The key travels through the SDK as the user pointer and comes back in rsp.pUser, where
    // LoginAASCallBack asks whether it is still awaited. It is a number in a pointer's clothing
    // and must not be dereferenced.
    const uint64_t key = g_loginAttempt.NewKey();
    TANSY_LOG(LOG_INFO, g_nLoginType == LOGIN_TYPE_MSG
                            ? "OnBnClickedLogin::LOGIN_TYPE_MSG, Begin SDK::thirdlogin."
                            : "OnBnClickedLogin::LOGIN_TYPE_NORMAL, Begin SDK::thirdlogin.");
    ThirdPartyAasLoginRsp unused;
    const int sent = thirdlogin(request, unused, reinterpret_cast<void*>(&CLoginDlg::LoginAASCallBack),
                                reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
    // Has to stay behind thirdlogin, which reads the credential from this request.
    std::fill(request.strCredential.begin(), request.strCredential.end(), '\0');
    // A request that was not sent has no reply to wait for.
    if (sent != 0)
        PostLoginResult(sent);
    if (g_nLoginType == LOGIN_TYPE_MSG)
        theApp.m_strLoginAccount = AccountText();
    // SetCurUser is called field by field, and the code relies on empty arguments leaving the
    // other fields alone: the number set here is read back from g_CurUser.strMobileNum in
    // OnLoginSucceeded.
    theApp.SetCurUser({}, AccountText(), {}, {});
    return -10;
}

// Called by the attempt's watcher when the time is up. TimeOut tells whether the network is up,
// and that one value picks both the tray state and the window's handler. Everything that touches
// the tray or the window is queued to the GUI thread.
void CLoginDlg::LoginOvertime()
{
    TANSY_LOG(LOG_INFO, "LoginOvertime, Enter LoginSection");
    const bool up = g_loginAttempt.TimeOut();
    TANSY_LOG(LOG_INFO, up ? "LoginOvertime::InternetTrackCheckNetState OK"
                           : "LoginOvertime::InternetTrackCheckNetState Fail");
    TANSY_LOG(LOG_INFO, "LoginOvertime, Leave LoginSection");
    CGuiCalls::Post([up] {
        // The tray state is set before the window is looked for, so it is right even when the
        // window has gone. A tray that already waits for a sign-in keeps that state while the
        // network is up; a network that is down overrides it.
        if (up) {
            if (theApp.GetTrayState() != APP_STATE_WAITLOGIN)
                theApp.SetTrayState(APP_STATE_RELOGIN);
        } else {
            theApp.SetTrayState(APP_STATE_DISCONNECT);
        }
        if (!g_pLoginDlg)
            return;
        if (up)
            g_pLoginDlg->ProMsgLoginOverTime();
        else
            g_pLoginDlg->ProMsgLoginOverTimeNoTry();
    });
}

void CLoginDlg::ProMsgLoginOverTime()
{
    DUISetText(m_pLoginBtn, kTextLogin);
    DUISetEditText(m_pVerifyEdit, {});
    SetWarning(kTextTimeout);
    EnableLoginCtrls(true);
    RestoreLoginWnd();
}

// Shows the same warning as ProMsgLoginOverTime but leaves the verify code in its box.
void CLoginDlg::ProMsgLoginOverTimeNoTry()
{
    TANSY_LOG(LOG_INFO, "ShowTips, DISCONNECT_TIPS");
    SetWarning(kTextTimeout);
    DUISetText(m_pLoginBtn, kTextLogin);
    EnableLoginCtrls(true);
    RestoreLoginWnd();
}

// First half of a hand-over sign-in, on an SDK thread. A failure goes to ProMsgLogin like any
// other result. On success the mobile number and the credential of the service's own domain make
// up a second request, whose reply LoginAASCallBack handles as it does for the other login types.
// The reply is captured by copy because the queued call runs after this function has returned.
void CLoginDlg::keepActiveCb(int result, const tagLoginServerRet& ret)
{
    TANSY_LOG(LOG_INFO, "[keepActive::Return] retResult = %d,useTime = %d ms", result,
              static_cast<int>(g_loginAttempt.SinceSent()));
    if (result != 0) {
        PostLoginResult(result);
        return;
    }
    // The window's own values are read on the GUI thread; the request goes out from there too.
    CGuiCalls::Post([ret] {
        if (!g_pLoginDlg)
            return;
        const auto found = ret.mapCredentials.find(OwnWebDomain(g_pLoginDlg->m_strDomains));
        theApp.SetKeepActiveNumber(ret.strMobileNo);
        TANSY_LOG(LOG_INFO, "[loginAasServer::Send] pintype=%d", 2);
        ThirdPartyAasLoginPara request;
        request.strMsisdn = ret.strMobileNo;
        // The map is searched with find, so a domain missing from the reply sends an empty
        // credential and the account server's answer settles the attempt.
        request.strCredential = found == ret.mapCredentials.end() ? std::string() : found->second;
        request.strPintype = "2";
        request.strVersion = kLoginVersion;
        AddSourceHeader();
        // A key of its own for the second request; LoginAASCallBack drops a reply whose key is not
        // awaited.
        const uint64_t key = g_loginAttempt.NewKey();
        ThirdPartyAasLoginRsp unused;
        const int sent = thirdlogin(request, unused, reinterpret_cast<void*>(&CLoginDlg::LoginAASCallBack),
                                    reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
        if (sent != 0)
            PostLoginResult(sent);
    });
}

// Takes the account server's reply on an SDK thread. The order matters: the reply is stored first,
// because OnLoginSucceeded reads it back with TANSYI_GetAasRsp; then the result is posted; and
// only then comes the address book's sign-in, which blocks this thread and would otherwise hold up
// the window. A reply that is no longer awaited returns before it changes anything.
void CLoginDlg::LoginAASCallBack(int result, const ThirdPartyAasLoginRsp& rsp)
{
    TANSY_LOG(LOG_INFO, "LoginAASCallBack Begin.");
    if (!g_loginAttempt.Awaits(reinterpret_cast<uintptr_t>(rsp.pUser))) {
        TANSY_LOG(LOG_INFO, "szDwSyncInterface[AAS_CALLBACK] OverTime.");
        return;
    }
    TANSY_LOG(LOG_INFO, "[loginAasServer::Return] retResult = %d,useTime = %d ms", result,
              static_cast<int>(g_loginAttempt.SinceSent()));
    TANSYI_SetAasRsp(rsp);
    TANSYI_SetVDAasRsp(rsp);
    // The expiry time is set before BeginTokenCheck starts the check that belongs to it. An empty
    // or non-numeric string gives 0.
    theApp.m_tokenCheck.SetExpireTime(std::atoll(rsp.strExpireTime.c_str()));
    if (result == 0) {
        TANSY_LOG(LOG_INFO, "LoginAASCallBack::BeginTokenCheck");
        theApp.SetTokenAccount(rsp.strAccount);
        theApp.BeginTokenCheck();
    }
    PostLoginResult(result);
    if (result == 0) {
        // Takes the password out of the attempt, so it is used for one registration.
        // OnBnClickedLogin stores one for the password login type alone.
        std::string password = g_loginAttempt.TakeRegisterPassword();
        NimbraLoginAndGetToken(password);
        std::fill(password.begin(), password.end(), '\0');
    }

    const tagAasServerInfo& info = rsp.serverinfo;
    // An offer needs both its address and its checksum to be kept. This does not depend on the
    // result, so a refused sign-in can bring one too.
    if (!info.clientVersion.strUrl.empty() && !info.clientVersion.strMd5.empty())
        KeepClientOffer(info.clientVersion);
    else
        TANSY_LOG(LOG_INFO, "Upgrade Check.loginRsp.serverinfo is null!");
    TANSY_LOG(LOG_INFO, "Login aas upgrade ClientVersion = %d, Status = %d", info.iClientVersion, result);
    // 0 means no notice for the tray. It does not undo the offer that may have been kept just
    // above.
    if (info.iClientVersion == 0) {
        TANSY_LOG(LOG_INFO, "loginRsp.serverinfo.iClientVersion = %d, status = %d", info.iClientVersion,
                  result);
        return;
    }
    // The notices are the tray's, on the GUI thread.
    if (result == 0) {
        // The string is converted while the reply is still at hand, and the queued call owns its
        // copy.
        CGuiCalls::Post([version = Utf8ToWide(info.clientVersion.strVersion)] {
            if (ITrayUi* tray = theApp.GetTrayUi())
                tray->NewVersionNotice(version);
        });
    } else if (result == kClientTooOld) {
        CGuiCalls::Post([url = Utf8ToWide(info.clientVersion.strUrl)] {
            if (ITrayUi* tray = theApp.GetTrayUi())
                tray->ForcedUpgradeNotice(url);
        });
        // This client may not sign in any more: the offer it was told of is not kept.
        std::remove(plat::Folders::Join(UpgradeTempFolder(), VERSION_INFO_FILE).c_str());
    }
}

// Every result of an attempt arrives here on the GUI thread. The keys are cleared for success and
// failure alike, and a retry draws a new one in OnBnClickedLogin.
int CLoginDlg::ProMsgLogin(int code)
{
    XLOG_FUNC_TRACE("CLoginDlg::ProMsgLogin");
    g_loginAttempt.ClearKeys();
    // The attempt has already ended, for instance by the time-out while this result was still
    // queued. The window is given back without a new warning, and even a code of 0 does not sign
    // in any more.
    if (!g_loginAttempt.IsTimed()) {
        DUISetText(m_pLoginBtn, kTextLogin);
        EnableLoginCtrls(true);
        TANSY_LOG(LOG_INFO, "m_dwBeginLoginTime == 0, The Login Process Is Done.");
        return 1;
    }
    if (code != 0)
        return OnLoginFailed(code);
    return OnLoginSucceeded();
}

// Completes the sign-in in an order the later steps depend on: the user's identity first, since
// the database, the saved login and the registry values are named after it; then the remembered
// login; then the mutex and the tray state; and last the signal to the program and the closing of
// the window.
int CLoginDlg::OnLoginSucceeded()
{
    ThirdPartyAasLoginRsp rsp;
    TANSYI_GetAasRsp(rsp);
    theApp.SetCurUser(Utf8ToWide(rsp.userExtInfo.strPassId), {}, {}, AnsiToWide(rsp.strAccount));
    const std::wstring typed = DUIGetEditText(m_pPassWordEdit).toStdWString();
    switch (g_nLoginType) {
    case LOGIN_TYPE_NORMAL:
        // This number was put there by OnBnClickedLogin when the request went out.
        theApp.m_strLoginAccount = g_CurUser.strMobileNum;
        theApp.SetCurUser({}, TrimRight(AccountText()), {}, {});
        break;
    case LOGIN_TYPE_MSG:
        theApp.m_strLoginAccount = AccountText();
        theApp.SetCurUser({}, TrimRight(theApp.m_strLoginAccount), {}, {});
        break;
    default:
        theApp.m_strLoginAccount = Utf8ToWide(theApp.KeepActiveNumber());
        theApp.SetCurUser({}, theApp.m_strLoginAccount, {}, {});
        break;
    }
    theApp.m_strLoginAccount = TrimRight(theApp.m_strLoginAccount);
    // An SMS password is good for one sign-in, so only the password type can be remembered. An SMS
    // sign-in still saves the account below, with an empty password; a hand-over saves nothing.
    const bool remember = g_nLoginType == LOGIN_TYPE_NORMAL && DUIGetCheckState(m_pPswCheck) != 0;
    theApp.SetCurUserRemPsw(remember ? 1 : 0);

    IDatabase* db = theApp.UIDatabase();
    if (!db)
        return -1;
    // The server's account name comes first and the mobile number stands in for it. The same name
    // is used to save the login and to read its stored password back, so the two calls must not
    // drift apart.
    const std::wstring name =
        g_CurUser.strLoginName.empty() ? g_CurUser.strMobileNum : g_CurUser.strLoginName;
    if (name.empty() || g_CurUser.strMobileNum.empty()) {
        TANSY_LOG(LOG_INFO,
                  name.empty() ? "StrLoginName And StrAccount is Null!" : "GetCurUser.strAccount is Null!");
        return -1;
    }
    // The account's own databases stay open for the session.
    if (TANSYI_InitUserEnv(plat::TextCodec::Utf8ToUtf16(WideToUtf8(g_CurUser.strMobileNum)).c_str()) != 0)
        TANSY_LOG(LOG_ERROR, "TANSYI_InitUserEnv failed");
    // The password is sealed once, by the save; g_CurUser keeps the stored form.
    if (g_nLoginType != LOGIN_TYPE_CHIRRUP_PULL) {
        std::string password = remember ? WideToAnsi(typed) : std::string();
        SaveRememberedLogin(*db, WideToAnsi(name), password, remember);
        std::fill(password.begin(), password.end(), '\0');
    }
    std::string stored;
    if (remember)
        db->GetAccountPassword(WideToAnsi(name), stored);
    theApp.SetCurUser({}, {}, AnsiToWide(stored), {});

    std::string token;
    // Without a token the proxy settings, the registry values and the login info are left as they
    // were, and the sign-in carries on.
    if (getTokenByDomain("AAS", token) == 0) {
        ThirdPartyAasLoginRsp vd;
        TANSYI_GetVDAasRsp(vd);
        const int proxy = ProxyType();
        std::string host;
        std::string port;
        // For type 1 host and port are saved empty, which also clears what an earlier proxy left
        // behind.
        if (proxy != 1)
            GetIEProxy(host, port);
        Untils::SaveProxySetInfo(std::to_string(proxy), host, port);
        Untils::SetRegString(L"User_ID", AnsiToWide(vd.strUserId));
        Untils::SetRegString(L"PassID", AnsiToWide(rsp.userExtInfo.strPassId));
        WriteRCSLoginInfo(WideToAnsi(g_CurUser.strMobileNum), token, vd.strDeviceId,
                          vd.serverinfo.strXmppAddr, vd.serverinfo.strBoshUrl);
    }
    // Held by theApp and not by the window, so the lock outlives the dialog. If it cannot be
    // taken, that is logged and the sign-in goes on.
    theApp.m_pSyncLoginMutex = std::make_unique<plat::NamedMutex>(SYNC_LOGIN_MUTEX);
    if (!theApp.m_pSyncLoginMutex->TryLock())
        TANSY_LOG(LOG_ERROR, "CreateMutex TansySyncLoginMutex Fail");
    TANSY_LOG(LOG_INFO, "SetTrayState APP_STATE_NORMAL by LoginDlg");
    theApp.SetTrayState(APP_STATE_NORMAL);
    TANSY_LOG(LOG_INFO, "SetEvent( theApp.m_hLoginSuccess ) 成功");
    // The attempt is closed before the program is told, so that its time-out no longer applies to
    // a sign-in that succeeded.
    g_loginAttempt.Close();
    theApp.SignalLoginSuccess();
    TANSY_LOG(LOG_INFO, "LoginDlg OnOK!");
    // Cleared ahead of accept(), so calls still queued from SDK threads or the watcher find no
    // window while it closes.
    g_pLoginDlg = nullptr;
    m_smsTimer.stop();
    accept();
    return 0;
}

// Turns a result into a warning text and ends in FailureTail, except for the two codes that
// OnNetworkBreak handles. Codes 2 to 10 are the window's own input refusals; most others come from
// the server. A case that leaves the text empty shows its message elsewhere, and FailureTail then
// sets an empty warning.
int CLoginDlg::OnLoginFailed(int code)
{
    TANSY_LOG(LOG_INFO, "登录失败：error_code = %d", code);
    // Read before RequireVerifyCode shows the row. The first 200050422 finds it hidden and asks
    // for a code; the next one finds it shown and says that the code or the password is wrong.
    const bool verifyShown = DUIIsVisible(m_pVerifyEdit);
    QString text;
    switch (code) {
    case kTrayRetry:
    case kWebBreak:
        return OnNetworkBreak(code);
    case 2:
        text = QStringLiteral("请输入帐号");
        break;
    case 3:
        text = QStringLiteral("请输入正确的手机号码");
        break;
    case 4:
        text = QStringLiteral("请输入密码");
        break;
    case 5:
        text = QStringLiteral("请您输入手机号码");
        break;
    case 6:
        text = QStringLiteral("请输入正确的手机号码");
        break;
    case 7:
        text = QStringLiteral("请输入正确的Quorlane手机号码");
        break;
    case 8:
        text = QStringLiteral("请输入短信密码");
        break;
    case 9:
        text = QStringLiteral("密码错误，请输入正确的密码");
        break;
    case 10:
        text = kTextVerifyMissing;
        break;
    case 11:
        text = QStringLiteral("登录超时，请检查您的网络");
        if (ProxyType() != 1)
            ShowMessageBox(kTextProxy, nullptr);
        break;
    case -1:
        text = FromUtf8(GetErrorCodeText(-1));
        break;
    case 401:
    case 9999:
    case 200050401:
        text = FromUtf8(GetLoginErrorCodeText(200050401));
        break;
    case 404:
        text = QStringLiteral("您尚未开通服务，请先注册");
        break;
    case 421:
        text = QStringLiteral("您的帐号已被冻结，请登录Chirrup重新激活或使用短信密码登录");
        break;
    case 9101:
    case 9103:
    case 9104:
    case 9107:
    case 9108:
    case 9109:
    case 200050500:
    case 200059505:
        text = FromUtf8(GetLoginErrorCodeText(code));
        break;
    // No text here: LoginAASCallBack queues the tray's upgrade notice for this code.
    case kClientTooOld:
        break;
    case kWrongCode:
        // One server code with two meanings: for the password type it concerns the verify code,
        // for SMS the password itself.
        if (g_nLoginType == LOGIN_TYPE_NORMAL) {
            text = verifyShown ? QStringLiteral("验证码不正确") : kTextVerifyMissing;
            RequireVerifyCode(VERIFY_KIND_AAS, AccountText());
        } else {
            text = QStringLiteral("短信密码错误，请输入正确的密码！");
        }
        break;
    case kBindNumberFirst: {
        auto* bind = new CBindNumDlg();
        // The dialog has no parent and deletes itself when closed. One whose Create failed is not
        // shown and so would not be closed, hence the explicit delete.
        bind->setAttribute(Qt::WA_DeleteOnClose);
        if (bind->Create())
            bind->show();
        else
            delete bind;
        break;
    }
    case kWrongCodeOrPassword:
        text = verifyShown ? QStringLiteral("验证码或密码错误") : kTextVerifyMissing;
        RequireVerifyCode(VERIFY_KIND_PICTURE, AccountText());
        break;
    case VERIFY_KIND_PICTURE:
        text = kTextVerifyMissing;
        RequireVerifyCode(VERIFY_KIND_PICTURE, AccountText());
        break;
    case CTokenCheck::kServiceClosed:
        // The switch goes off and the attempt is closed before the message box opens: the box can
        // stay up for longer than the time-out, and nothing should sign in again behind it.
        m_bServiceOn = false;
        g_loginAttempt.Close();
        ShowMessageBox(FromUtf8(GetLoginErrorCodeText(CTokenCheck::kServiceClosed)), this);
        break;
    case VERIFY_KIND_AAS:
        text = verifyShown ? QStringLiteral("验证码或密码错误") : kTextVerifyMissing;
        RequireVerifyCode(VERIFY_KIND_AAS, AccountText());
        break;
    default:
        TANSY_LOG(LOG_INFO, "登陆异常错误码：%d, %s", code, GetLoginErrorCodeText(code).c_str());
        // A refusal the server names (a wrong password, a frozen account) reads as the server says
        // it; only a code without a text of its own is taken for a network fault.
        text = LoginFailureText(code);
        break;
    }
    return FailureTail(text);
}

// Decides what a broken connection means, in this order: with a proxy set, the proxy is named and
// nothing is retried; a tray retry ends with the time-out text; a watched attempt is repeated
// after a pause; after that the network's state picks between an ordinary failure and the
// disconnected state. A return of 1 means FailureTail was not run.
int CLoginDlg::OnNetworkBreak(int code)
{
    if (ProxyType() != 1) {
        TANSY_LOG(LOG_INFO, "ProMsgLogin, Proxy Enter LoginSection.");
        g_loginAttempt.Close();
        TANSY_LOG(LOG_INFO, "ProMsgLogin, Proxy Leave LoginSection.");
        theApp.SetTrayState(APP_STATE_WAITLOGIN);
        ShowMessageBox(kTextProxy, this);
        return FailureTail(kTextProxy);
    }
    if (code == kTrayRetry && g_bTrayReLogin) {
        g_bTrayReLogin = false;
        return FailureTail(kTextTimeout);
    }
    TANSY_LOG(LOG_INFO, "ProMsgLogin, HTTPX_WEB_BREAK Enter LoginSection.");
    // NextRetry is asked only while the watcher runs, so an unwatched attempt gets 0 and skips the
    // repeat.
    const int retry = g_loginAttempt.IsWatched() ? g_loginAttempt.NextRetry() : 0;
    if (retry > 0 && retry <= kBreakRetries) {
        // Tried again a few times, each a little later; the attempt keeps its start. A server that
        // keeps refusing the connection (down, or the wrong address) fails the attempt within about
        // two seconds rather than after the whole 15 s.
        TANSY_LOG(LOG_INFO, "InternetTrackCheckNetState OK  || m_bCalc ==true ");
        // Retry 1 waits 100 << 0 = 100 ms and retry 4 waits 100 << 3 = 800 ms. The inner min keeps
        // the shift at 5 or below.
        const int delay = std::min(kRetryMaxMs, kRetryFirstMs << std::min(retry - 1, 5));
        // Passing this as context makes Qt drop the call if the window is destroyed first. IsTimed
        // is asked again when the timer fires, because the attempt may have ended during the wait.
        // Until then the window stays locked and shows the signing-in text.
        QTimer::singleShot(delay, this, [this] {
            if (g_loginAttempt.IsTimed())
                OnBnClickedLogin();
        });
        TANSY_LOG(LOG_INFO, "ProMsgLogin, HTTPX_WEB_BREAK Leave LoginSection.");
        return 1;
    }
    TANSY_LOG(LOG_INFO, "ProMsgLogin, HTTPX_WEB_BREAK Leave LoginSection.");
    if (g_loginAttempt.NetworkUp())
        return FailureTail(kTextTimeout);
    TANSY_LOG(LOG_INFO, "ProMsgLogin::InternetTrackCheckNetState Fail");
    // FailureTail is not used here because it would set the tray to APP_STATE_WAITLOGIN, while a
    // lost network has to show as APP_STATE_DISCONNECT.
    g_loginAttempt.Close();
    DUISetText(m_pLoginBtn, kTextLogin);
    DUISetEditText(m_pVerifyEdit, {});
    EnableLoginCtrls(true);
    theApp.SetTrayState(APP_STATE_DISCONNECT);
    return 1;
}

// Common end of a failed attempt: gives the controls back, sets the tray to waiting, shows the
// window with its warning and closes the attempt.
int CLoginDlg::FailureTail(const QString& text)
{
    DUISetText(m_pLoginBtn, kTextLogin);
    DUISetEditText(m_pVerifyEdit, {});
    EnableLoginCtrls(true);
    if (theApp.GetTrayState() != APP_STATE_WAITLOGIN)
        theApp.SetTrayState(APP_STATE_WAITLOGIN);
    // An SMS password is cleared, while an account password stays for the user to correct. A
    // failed hand-over falls back to the password type, so the next click reads the boxes instead
    // of repeating the hand-over.
    if (g_nLoginType == LOGIN_TYPE_MSG) {
        DUISetEditText(m_pPassWordEdit, {});
    } else if (g_nLoginType == LOGIN_TYPE_CHIRRUP_PULL) {
        DUISetEditText(m_pPassWordEdit, {});
        g_nLoginType = LOGIN_TYPE_NORMAL;
    }
    // After the edit changes the clearing above posted, which would clear the warning again.
    QMetaObject::invokeMethod(this, [this, text] { SetWarning(text); }, Qt::QueuedConnection);
    if (g_bAutoLogin) {
        // The hidden automatic sign-in failed: the window shows itself for the user's input.
        setWindowFlag(Qt::Tool, false);
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        // A window of 1 x 1 or less has no useful position and is centred; any other keeps its
        // corner. Both get the full 547 x 401.
        QRect place = geometry();
        if (place.width() <= 1 || place.height() <= 1)
            place = CenterRectInWorkArea(kWidth, kHeight);
        setGeometry(place.x(), place.y(), kWidth, kHeight);
        g_bAutoLogin = false;
    }
    // Also needed after the block above, since Qt hides a window whose flags change.
    if (!isVisible())
        show();
    raise();
    g_loginAttempt.Close();
    return 0;
}

void CLoginDlg::ShowMessageBox(const QString& text, QWidget* owner)
{
    // The flag covers the time the box is open, so IsShowingMessageBox is true for calls that
    // arrive meanwhile.
    m_bShowingMessageBox = true;
    ShowUIMessageBox(text, kLoginTipCaption, UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), owner);
    m_bShowingMessageBox = false;
}

void CLoginDlg::EnableLoginCtrls(bool enable)
{
    // The close and minimise buttons are not in the list, so this lock does not touch them. A
    // control the form did not supply is null and is skipped.
    for (IDUIStatic* control : {m_pAccountEdit, m_pPassWordEdit, m_pVerifyEdit, m_pLoginBtn, m_pOtherLoginBtn,
                                m_pUserListBtn, m_pPswCheck, m_pVerifyBtn})
        if (control)
            control->setEnabled(enable);
}

void CLoginDlg::RestoreLoginWnd()
{
    CTansyApp::BringWindowToFront(this);
}
