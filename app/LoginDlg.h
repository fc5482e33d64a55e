// CLoginDlg: the sign-in window, built from the skin form "LoginDUI". Three login types (g_nLoginType: 0
// account and password, 1 mobile number and SMS password, 2 the credential a companion client hands
// over), three layouts (0 password, 1 password with the verify-code row, 2 SMS), up to three remembered
// accounts in a full and a filtered list, the SMS-password countdown, verify-code pictures, the web links
// and Enter and Tab.
//
// SDK completions (SMS password, picture codes) run on SDK threads: they carry their result in a queued
// call to the GUI thread, which finds the window through a guarded pointer (g_pLoginDlg), so a window
// that closed in between is never touched. Everything else runs on the GUI thread.
//
// The sign-in (LoginSignIn.cpp) sends one account-server request for every login type, watched by a
// 15 s time-out (CLoginAttempt); its reply comes back on an SDK thread, which posts the result to the
// window. The address book's sign-in follows (LoginAddressBook.cpp).
//
// Two hooks drive a start past the window: with TANSY_SIGNIN_AS set to a mobile number and
// TANSY_SIGNIN_PASSWORD_FILE naming a file that holds its password, the window signs that account in
// as soon as it shows (the run script); with TANSY_SIGNIN_AS alone it takes the sign-in of that account
// as confirmed without asking a server (the program's start-up tests).
#pragma once

#include "app/LoginUserInfo.h"

#include "skin/SkinObjRes.h"
#include "skin/WndEndpoint.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <string>
#include <vector>

enum : int
{
    LOGIN_TYPE_NORMAL = 0,
    LOGIN_TYPE_MSG = 1,
    LOGIN_TYPE_CHIRRUP_PULL = 2,
};

// The verify kinds: the account server's code and the portal's picture code.
enum : int
{
    VERIFY_KIND_AAS = 200059504,
    VERIFY_KIND_PICTURE = 200050423,
};

class CLoginDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr char kTitle[] = "登录";
    static constexpr char kSignInHook[] = "TANSY_SIGNIN_AS";
    static constexpr char kSignInPasswordHook[] = "TANSY_SIGNIN_PASSWORD_FILE";
    static constexpr int kWidth = 547;
    static constexpr int kHeight = 401;
    static constexpr int kSmsCountdownSeconds = 30;

    explicit CLoginDlg(QWidget* parent = nullptr);
    ~CLoginDlg() override;

    // Builds the form (false without a skin: the window then refuses to run) and shows the window.
    int exec() override;
    // Builds the form once; false when there is no skin. exec and show call it.
    bool OnCreate();

    // The remembered logins, newest first; the window keeps the first three.
    void SetHistoryLogins(const std::vector<LoginUserInfo>& logins);
    // The instant-messaging credential of a hand-over start and the portal's domain list.
    void SetChirrupCredential(const std::string& credential, const std::string& domains);
    // A sign-in the server confirmed: the account becomes g_CurUser, the sign-in mutex is taken, the
    // application is told and the window closes with success.
    void OnSignedIn(const std::wstring& mobileNumber);
    // The sign-in answered that this account needs a verify code of that kind: the row shows and a
    // picture is fetched.
    void RequireVerifyCode(int kind, const std::wstring& account);

    // Layouts 0, 1, 2; any other value is logged and changes nothing.
    void ChangeCtrlPos(int layout);
    // Sets the password box and "PswCheck" from the remembered login of that account.
    void FillRememberedPassword(const std::wstring& account);
    // The interval of the SMS countdown's tick (1000 ms; tests shorten it).
    void SetCountdownTick(int ms) { m_smsTimer.setInterval(ms); }
    int SmsCountdown() const { return m_nSmsCountdown; }
    // The warning line's text.
    QString WarningText() const;

    // Starts a sign-in attempt with the current login type: -10, or the keep-alive's result for a
    // hand-over. The "LoginBtn" click, Enter and the automatic sign-in.
    int OnBnClickedLogin();
    // Shows the window normally in front of the others.
    void RestoreLoginWnd();
    bool IsShowingMessageBox() const { return m_bShowingMessageBox; }
    // The service switch: off once the server answered that the service is switched off for the
    // account, on again when the user clicks "LoginBtn". While it is off nothing signs in again by
    // itself (CTansyApp::ReLoginAuto). Any thread.
    bool IsServiceOn() const { return m_bServiceOn; }

    // The address book's sign-in, blocking on the caller's thread: 0 when its token was had and
    // published, else the token request's result. The portal's registration runs only with a password
    // the user typed for this sign-in.
    static int NimbraLoginAndGetToken(const std::string& password);
    // The same as a chain of SDK completions (after a token refresh); an access token the group list
    // refuses restarts it once.
    static void StartAddressBookChain();
    // How many chains have ended.
    static int AddressBookChainsEnded();

protected:
    void customEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnDUILButtonUp(QWidget* control);
    void OnListNotify(const struct tagDUILVNotify& notify);
    void OnEditChange(QWidget* edit);
    void OnTimer();
    void SwitchLoginType();
    void OnSmsButton();
    void RequestDyncPasswd(const std::string& account);
    void ProMsgGetDyncPasswd(int code);
    void ProMsgShowVerifyCode(int kind, const std::string& id, const std::string& picture);
    void OnLinkClickedVerify(int kind);
    void UpdateVerifyRow(int kind, bool refresh);
    void ShowSmsCountdown(bool visible, bool counting);
    void EnableSmsButton(bool enable);
    void ApplyEditBackgrounds();
    void InitUserList();
    void ShowUserList(bool open);
    void ShowFilterList(bool open);
    void SizeList(QWidget* list, int rows);
    void OpenWebLink(const char* key, const char* checkInput, const char* behaviour);
    void RecordBehaviour(const char* code, const std::wstring& owner);
    // The sign-in's steps (LoginSignIn.cpp).
    static void PostLoginResult(int code);
    static void LoginOvertime();
    static void keepActiveCb(int result, const struct tagLoginServerRet& ret);
    static void LoginAASCallBack(int result, const struct ThirdPartyAasLoginRsp& rsp);
    int ProMsgLogin(int code);
    void ProMsgLoginOverTime();
    void ProMsgLoginOverTimeNoTry();
    int OnLoginSucceeded();
    int OnLoginFailed(int code);
    int OnNetworkBreak(int code);
    int FailureTail(const QString& text);
    void ShowMessageBox(const QString& text, QWidget* owner);
    void EnableLoginCtrls(bool enable);
    // The address book's chain (LoginAddressBook.cpp).
    static void ThirdLoginCallback(int result, const struct tagNimbraLoginShowRet& ret);
    static void AuthGetTokenCallback(int result, const struct tagAuthGetTokenRet& ret);
    void SetWarning(const QString& text);
    int OnCopyData(const plat::CopyData& msg);
    std::wstring AccountText() const;
    // Puts the account into its box; the edit change this causes is not taken for typing.
    void SetAccountText(const std::wstring& account);

    // SDK completions (SDK threads).
    static void GetDyncPasswdCallback(int result, const struct tagGetDyncPasswdRet& ret);
    static void netDiskPictureCodeCallback(int result, const struct tagPictureVerifyCodeRet& ret);
    static void GetAasVerifyCodeCallback(int result, const struct tagGetVerifyCodeRet& ret);

    bool m_bCreated = false;
    IDUIStatic* m_pSetBtn = nullptr;
    IDUIStatic* m_pCloseBtn = nullptr;
    IDUIStatic* m_pMinBtn = nullptr;
    IDUIStatic* m_pAccountEdit = nullptr;
    IDUIStatic* m_pUserListBtn = nullptr;
    IDUIStatic* m_pUserListHideBtn = nullptr;
    IDUIStatic* m_pListAll = nullptr;
    IDUIStatic* m_pListFilter = nullptr;
    IDUIStatic* m_pPassWordEdit = nullptr;
    IDUIStatic* m_pPswCheck = nullptr;
    IDUIStatic* m_pNoPswBtn = nullptr;
    IDUIStatic* m_pGetSmsPwBtn = nullptr;
    IDUIStatic* m_pGetSmsPwForm = nullptr;
    IDUIStatic* m_pGetSmsPwTextFirst = nullptr;
    IDUIStatic* m_pGetSmsPwTextSecond = nullptr;
    IDUIStatic* m_pGetSmsPwTextThrid = nullptr;
    IDUIStatic* m_pVerifyEdit = nullptr;
    IDUIStatic* m_pVerifyLogo = nullptr;
    IDUIStatic* m_pVerifyBtn = nullptr;
    IDUIStatic* m_pLoginBtn = nullptr;
    IDUIStatic* m_pOtherLoginBtn = nullptr;
    IDUIStatic* m_pRegAcountBtn = nullptr;
    IDUIStatic* m_pTextWarningStatic = nullptr;

    std::vector<LoginUserInfo> m_vecLogins;
    bool m_bHasLoginRecords = false;
    int m_nSmsCountdown = 0;
    QTimer m_smsTimer;
    bool m_bVerifyRequired = false;
    std::wstring m_strVerifyAccount;
    int m_nVerifyKind = 0;
    std::string m_strPicCertificate;
    QPixmap m_verifyPicture;
    int m_nOwnAccountEdits = 0;
    CWndEndpoint m_endpoint;
    std::string m_strCredential;
    std::string m_strDomains;
    bool m_bShowingMessageBox = false;
    std::atomic<bool> m_bServiceOn{true};
};

// The login window that is open (GUI thread only); null once it is gone.
extern QPointer<CLoginDlg> g_pLoginDlg;
// Set by the tray's retry command before it posts the result code 1.
extern bool g_bTrayReLogin;
