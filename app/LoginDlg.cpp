// The sign-in window (LoginDlg.h).
#include "app/LoginDlg.h"

#include "app/GlobalConst.h"
#include "app/LoginAttempt.h"
#include "app/RememberedPassword.h"
#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/IniFile.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/NamedMutex.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/UIMsgEvent.h"

#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

using misc::LOG_ERROR;
using misc::LOG_INFO;

// Runs the sign-in window: it builds the form, fills in the last account and its remembered
// password, and turns the skin's messages into sign-ins, account lists, web links and the
// verify-code row. exec calls OnCreate first, which finds the controls the other methods work on.
// SDK requests answer through static callbacks, which queue the result to the GUI thread and reach
// the window through this pointer; it is null once the window is gone or has signed in, and a late
// answer is then dropped. The global g_nLoginType decides which layout, hints and controls are
// shown.
QPointer<CLoginDlg> g_pLoginDlg;

namespace {

constexpr int kSmsTimerMs = 1000;
constexpr int kMaxRemembered = 3;
constexpr int kListLeft = 249;
constexpr int kListWidth = 246;
constexpr int kListRowHeight = 28;
// A list at least this high covers the SMS button's countdown.
constexpr int kListCoversCountdown = 56;
constexpr int kEditLeft = 209;
constexpr int kEditWidth = 286;
constexpr int kBoxHeight = 31;
constexpr int kLinkHeight = 26;

// The measures that differ between the window's layouts; ChangeCtrlPos derives the other places
// from them.
struct tagLayout
{
    int accountTop;
    int passwordWidth;
    int loginTop;
    int linksTop;
    int warningTop;
};

// Indexed by ChangeCtrlPos: 0 is the password sign-in, 1 the same with the verify row, which
// pushes the login button down from 227 to 261, and 2 the SMS sign-in. There the password box ends
// at 209 + 155 = 364, which leaves room for the countdown that starts at 436.
constexpr tagLayout kLayouts[] = {
    {86, 286, 227, 273, 61},
    {86, 286, 261, 307, 61},
    {113, 155, 235, 281, 88},
};

const QString kTextSmsLogin = QStringLiteral("短信登录");
const QString kTextPasswordLogin = QStringLiteral("固定密码登录");
const QString kHintAccount = QStringLiteral("通行证/手机号/邮箱");
const QString kHintMobile = QStringLiteral("请输入手机号码");
const QString kHintPassword = QStringLiteral("密码");
const QString kHintSmsPassword = QStringLiteral("短信密码");
const QString kTextSmsButton = QStringLiteral("免费短信密码");

QString Q(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

// "11" an e-mail address, "10" eleven digits, "5" any other account; "" for none.
std::string GetAccountKind(const std::string& account)
{
    if (account.empty())
        return {};
    // The "@" is looked for first. Without one, exactly eleven digits give "10", while ten digits,
    // or eleven characters with a letter among them, give "5".
    if (account.find('@') != std::string::npos)
        return "11";
    const bool digits = account.size() == 11 && account.find_first_not_of("0123456789") == std::string::npos;
    return digits ? "10" : "5";
}

// Six decimal digits from a generator seeded by the system.
std::string SixRandomDigits()
{
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> digit(0, 9);
    std::string random;
    for (int i = 0; i < 6; ++i)
        random += static_cast<char>('0' + digit(generator));
    return random;
}

} // namespace

CLoginDlg::CLoginDlg(QWidget* parent) : QDialog(parent)
{
    XLOG_FUNC_TRACE("CLoginDlg::CLoginDlg");
    setWindowTitle(QString::fromUtf8(kTitle));
    m_smsTimer.setInterval(kSmsTimerMs);
    connect(&m_smsTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_endpoint.Open(plat::kTopLevelWindowClass, kTitle,
                    [this](const plat::CopyData& msg) { return OnCopyData(msg); });
}

CLoginDlg::~CLoginDlg()
{
    // Closed first, because the endpoint's handler calls into this object.
    m_endpoint.Close();
    // Waits for the watcher thread, so a time-out callback that is still running ends before the
    // window does.
    g_loginAttempt.StopWatcher();
    // Another login window may have put itself here in the meantime; its entry must stay.
    if (g_pLoginDlg == this)
        g_pLoginDlg = nullptr;
}

int CLoginDlg::exec()
{
    TANSY_LOG(LOG_INFO, "%s", g_bAutoLogin ? "自动登录开始" : "显示登录框");
    // -1 tells a window that could not be built from QDialog's own results, 0 for rejected and 1
    // for accepted.
    if (!OnCreate())
        return -1;
    // Modal to no other window of the program: the tray's icon and menu stay usable while it is open
    // (the signed-out menu, and a double click that brings back a minimised login window).
    setWindowModality(Qt::WindowModal);
    return QDialog::exec();
}

bool CLoginDlg::OnCreate()
{
    XLOG_FUNC_TRACE("CLoginDlg::OnCreate");
    // A second exec reuses the built form; it neither reads the history again nor repeats the
    // automatic sign-in below.
    if (m_bCreated)
        return true;
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_ERROR, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    // Set before the automatic sign-in at the end of this method, as the callbacks find the window
    // only through this pointer.
    g_pLoginDlg = this;
    std::wstring account;
    std::string password;
    // With no remembered account the box to keep the password starts ticked.
    int remember = 1;
    if (!m_vecLogins.empty()) {
        const LoginUserInfo& first = m_vecLogins.front();
        account = first.strMobileNum;
        // An account that is empty or only blanks gets no password.
        if (account.find_first_not_of(L' ') != std::wstring::npos)
            password = DecryptPassword(WideToAnsi(first.strPassword));
        remember = first.nRemember;
    }

    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("LoginDUI"), this);
    const auto find = [form](const char* name) { return DUIFindControl(form, QString::fromLatin1(name)); };
    m_pSetBtn = find("SetBtn");
    m_pCloseBtn = find("CloseBtn");
    m_pMinBtn = find("MinBtn");
    m_pAccountEdit = find("AccountEdit");
    m_pUserListBtn = find("UserListBtn");
    m_pUserListHideBtn = find("UserListHideBtn");
    m_pListAll = find("ListAll");
    m_pListFilter = find("listFilter");
    m_pPassWordEdit = find("PassWordEdit");
    m_pPswCheck = find("PswCheck");
    m_pNoPswBtn = find("NoPswBtn");
    m_pGetSmsPwBtn = find("GetSmsPwBtn");
    m_pGetSmsPwForm = find("GetSmsPwForm");
    m_pGetSmsPwTextFirst = find("GetSmsPwTextFirst");
    m_pGetSmsPwTextSecond = find("GetSmsPwTextSecond");
    m_pGetSmsPwTextThrid = find("GetSmsPwTextThrid");
    m_pVerifyEdit = find("VerifyEdit");
    m_pVerifyLogo = find("VerifyLogo");
    m_pVerifyBtn = find("VerifyBtn");
    m_pLoginBtn = find("LoginBtn");
    m_pOtherLoginBtn = find("OtherLoginBtn");
    m_pRegAcountBtn = find("RegAcountBtn");
    // A link whose address is not set opens nothing: it is shown disabled (the log names the key).
    {
        CIniFile config;
        config.SetFileName(CTansyApp::ConfigIniPath());
        for (const auto& [link, key] : {std::pair{m_pNoPswBtn, "findPsw"}, std::pair{m_pRegAcountBtn, "createUser"}})
            if (link && config.GetString("Tansy", key).empty()) {
                TANSY_LOG(LOG_INFO, "%s in Config.ini is empty: its link is disabled", key);
                link->setEnabled(false);
            }
    }
    m_pTextWarningStatic = find("TextWarningStatic");
    // Enter and Tab reach the window through every control of the form.
    installEventFilter(this);
    if (form)
        for (QWidget* child : form->findChildren<QWidget*>())
            child->installEventFilter(this);

    // Goes through SetAccountText so that the change message it causes is not taken for typing,
    // which would empty the password box.
    SetAccountText(account);
    DUISetEditText(m_pPassWordEdit, QString::fromStdString(password));
    std::fill(password.begin(), password.end(), '\0');

    std::vector<tagLoginRow> records;
    if (IDatabase* db = theApp.UIDatabase())
        db->GetLoginRecords(records);
    // Set before ShowUserList runs, which leaves both list buttons alone when there are no
    // records.
    m_bHasLoginRecords = !records.empty();
    DUISetVisible(m_pUserListBtn, m_bHasLoginRecords);
    InitUserList();
    ShowFilterList(false);
    ShowUserList(false);

    // This reads as (first boot or remember) ? 1 : 0, so on the first boot the box is ticked
    // whatever the record says.
    DUISetCheckState(m_pPswCheck, g_bFirstBoot || remember != 0 ? 1 : 0);
    DUISetVisible(m_pPswCheck, g_nLoginType == LOGIN_TYPE_NORMAL || g_nLoginType == LOGIN_TYPE_CHIRRUP_PULL);
    ApplyEditBackgrounds();
    m_bCreated = true;

    if (g_bAutoLogin) {
        // exec shows the window in any case, so an automatic sign-in makes it a tool window of
        // zero width that does not take the focus.
        setWindowFlag(Qt::Tool, true);
        setGeometry(0, 1, 0, 1);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        TANSY_LOG(LOG_INFO, "Begin Auto Login");
        OnBnClickedLogin();
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        move(CenterRectInWorkArea(kWidth, kHeight).topLeft());
    }
    return true;
}

void CLoginDlg::SetHistoryLogins(const std::vector<LoginUserInfo>& logins)
{
    // Keeps the first three at most: of five logins three stay, of two both. The order matters,
    // since OnCreate fills the form from the front one, and the call has to come before OnCreate
    // to show there.
    m_vecLogins.assign(logins.begin(), logins.begin() + std::min<size_t>(logins.size(), kMaxRemembered));
}

void CLoginDlg::SetChirrupCredential(const std::string& credential, const std::string& domains)
{
    m_strCredential = credential;
    m_strDomains = domains;
}

void CLoginDlg::OnSignedIn(const std::wstring& mobileNumber)
{
    XLOG_FUNC_TRACE("CLoginDlg::OnSignedIn");
    g_CurUser.strLoginName = mobileNumber;
    g_CurUser.strMobileNum = mobileNumber;
    // Cleared before the success is signalled, so answers still under way no longer reach this
    // window.
    g_pLoginDlg = nullptr;
    m_smsTimer.stop();
    theApp.m_pSyncLoginMutex = std::make_unique<plat::NamedMutex>(SYNC_LOGIN_MUTEX);
    theApp.m_pSyncLoginMutex->TryLock();
    theApp.SignalLoginSuccess();
    accept();
}

void CLoginDlg::RequireVerifyCode(int kind, const std::wstring& account)
{
    m_bVerifyRequired = true;
    m_nVerifyKind = kind;
    // The demand is tied to this account: UpdateVerifyRow hides the row when another account
    // stands in the box and shows it again when this one returns.
    m_strVerifyAccount = account;
    UpdateVerifyRow(kind, true);
}

QString CLoginDlg::WarningText() const
{
    return DUIGetText(m_pTextWarningStatic);
}

void CLoginDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The hook drives the process's first login window only: a later one (the sign-in again after an
    // outage) signs in as the program does by itself.
    static bool s_bHookUsed = false;
    const char* account = std::getenv(kSignInHook);
    if (!account || !*account || s_bHookUsed)
        return;
    s_bHookUsed = true;
    const std::wstring number = Utf8ToWide(account);
    const char* passwordFile = std::getenv(kSignInPasswordHook);
    if (!passwordFile || !*passwordFile) {
        // Queued, so that the sign-in runs from the dialog's event loop and not from inside the
        // show that is still going on.
        QTimer::singleShot(0, this, [this, number] { OnSignedIn(number); });
        return;
    }
    std::string password;
    // Only the first line is the password; a file that cannot be read leaves it empty.
    std::getline(std::ifstream(passwordFile), password);
    g_nLoginType = LOGIN_TYPE_NORMAL;
    SetAccountText(number);
    DUISetEditText(m_pPassWordEdit, QString::fromStdString(password));
    std::fill(password.begin(), password.end(), '\0');
    QTimer::singleShot(0, this, [this] { OnBnClickedLogin(); });
}

void CLoginDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_DUI_LBUTTONUP:
        if (msg->Control())
            OnDUILButtonUp(msg->Control());
        break;
    case WM_DUI_LVNOTIFY:
        // The parameter carries the address of the notification record, so the sender has to keep
        // that record alive until this event is handled.
        OnListNotify(*reinterpret_cast<const tagDUILVNotify*>(msg->WParam()));
        break;
    case WM_DUI_EDITCHANGE:
        OnEditChange(msg->Control());
        break;
    default:
        break;
    }
}

bool CLoginDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter signs in only from the account or password box. It is swallowed everywhere else
        // too, so QDialog cannot press a default button with it.
        QWidget* focus = focusWidget();
        if (focus && (focus == m_pAccountEdit || focus == m_pPassWordEdit)) {
            ShowUserList(false);
            ShowFilterList(false);
            OnBnClickedLogin();
        }
        return true;
    }
    // Tab closes the lists and is then passed on, so the focus still moves.
    if (key == Qt::Key_Tab) {
        ShowUserList(false);
        ShowFilterList(false);
    }
    return QDialog::eventFilter(watched, event);
}

void CLoginDlg::OnDUILButtonUp(QWidget* control)
{
    // Both lists close before the click is acted on, unless it hit a control that belongs to the
    // list. A click into the account box leaves the filter list open, since that list goes with
    // typing there.
    if (control != m_pUserListBtn)
        ShowUserList(false);
    if (control != m_pUserListHideBtn && control != m_pAccountEdit)
        ShowFilterList(false);

    if (control == m_pSetBtn) {
        RecordBehaviour("30300309", m_vecLogins.empty() ? std::wstring() : m_vecLogins.front().strMobileNum);
        TANSY_LOG(LOG_INFO, "SetBtn");
        theApp.ShowSetProxyWnd(this);
    } else if (control == m_pCloseBtn) {
        reject();
    } else if (control == m_pMinBtn) {
        showMinimized();
    } else if (control == m_pUserListBtn) {
        ShowFilterList(false);
        ShowUserList(true);
    } else if (control == m_pUserListHideBtn) {
        ShowUserList(false);
        ShowFilterList(false);
    } else if (control == m_pNoPswBtn) {
        OpenWebLink("findPsw", "105", "30300071");
    } else if (control == m_pGetSmsPwBtn) {
        OnSmsButton();
    } else if (control == m_pVerifyBtn) {
        SetWarning({});
        OnLinkClickedVerify(VERIFY_KIND_AAS);
    } else if (control == m_pLoginBtn) {
        // The user asks for the service again, even after the server said it was switched off.
        m_bServiceOn = true;
        OnBnClickedLogin();
    } else if (control == m_pOtherLoginBtn) {
        SwitchLoginType();
    } else if (control == m_pRegAcountBtn) {
        OpenWebLink("createUser", "25", "30300067");
    } else if (control == m_pPswCheck) {
        // The tick is noted in the window's own list, where FillRememberedPassword finds it when
        // the account is chosen again. An account that is not in the list changes nothing here.
        const std::wstring account = AccountText();
        for (LoginUserInfo& login : m_vecLogins)
            if (login.strMobileNum == account) {
                login.nRemember = DUIGetCheckState(m_pPswCheck);
                break;
            }
    }
}

void CLoginDlg::OnListNotify(const tagDUILVNotify& notify)
{
    if (notify.code != DUI_LVN_ITEMCTRLCLICK || (notify.list != m_pListAll && notify.list != m_pListFilter))
        return;
    // The notification's value is the clicked control inside the row, and its text is the account.
    const std::wstring account = DUIGetText(reinterpret_cast<QWidget*>(notify.value)).toStdWString();
    if (g_nLoginType == LOGIN_TYPE_NORMAL) {
        FillRememberedPassword(account);
    } else {
        // An SMS password is made for one sign-in, so nothing remembered is filled in and the box
        // to keep it is hidden.
        DUISetEditText(m_pPassWordEdit, {});
        DUISetVisible(m_pPswCheck, false);
    }
    SetAccountText(account);
    ShowUserList(false);
    ShowFilterList(false);
    DUISetVisible(m_pUserListBtn, true);
    DUISetVisible(m_pUserListHideBtn, false);
    // Without a refresh: the row appears or goes with the account, but no new picture is
    // requested.
    UpdateVerifyRow(m_nVerifyKind, false);
    SetWarning({});
    if (m_pAccountEdit)
        m_pAccountEdit->setFocus();
}

void CLoginDlg::OnEditChange(QWidget* edit)
{
    if (!edit || (edit != m_pAccountEdit && edit != m_pPassWordEdit && edit != m_pVerifyEdit))
        return;
    SetWarning({});
    if (edit != m_pAccountEdit)
        return;
    // The window's own changes of the account are not typing.
    if (m_nOwnAccountEdits > 0) {
        // One count is used up for each change the window made itself. Without this, choosing an
        // account from a list would open the filter list and clear the password just filled in.
        --m_nOwnAccountEdits;
        return;
    }
    // From here on the user has typed: the password belonged to the earlier text and is cleared,
    // and the verify row goes unless the new text is the account it was demanded for.
    ShowFilterList(!AccountText().empty());
    ShowUserList(false);
    DUISetEditText(m_pPassWordEdit, {});
    UpdateVerifyRow(m_nVerifyKind, false);
}

void CLoginDlg::SetAccountText(const std::wstring& account)
{
    const QString text = Q(account);
    // Setting the same text brings no change message, so the count would stay raised and swallow
    // the user's next keystroke.
    if (m_pAccountEdit && DUIGetEditText(m_pAccountEdit) != text) {
        // Counted before the text is set, so it is right even if the change is reported during
        // that call.
        ++m_nOwnAccountEdits;
        DUISetEditText(m_pAccountEdit, text);
    }
}

std::wstring CLoginDlg::AccountText() const
{
    return DUIGetEditText(m_pAccountEdit).toStdWString();
}

void CLoginDlg::SetWarning(const QString& text)
{
    DUISetText(m_pTextWarningStatic, text);
}

void CLoginDlg::ChangeCtrlPos(int layout)
{
    // The value indexes the table below, so anything outside 0 to 2 is logged and the controls
    // stay where they are.
    if (layout < 0 || layout >= static_cast<int>(std::size(kLayouts))) {
        TANSY_LOG(LOG_ERROR, "Unknown Login Type:%d", layout);
        return;
    }
    const tagLayout& at = kLayouts[layout];
    DUISetPosition(m_pAccountEdit, QRect(kEditLeft, at.accountTop, kEditWidth, kBoxHeight));
    // The password box follows the account box at a fixed distance: 86 + 47 = 133 in the password
    // layouts, 113 + 47 = 160 in the SMS layout.
    DUISetPosition(m_pPassWordEdit, QRect(kEditLeft, at.accountTop + 47, at.passwordWidth, kBoxHeight));
    DUISetPosition(m_pLoginBtn, QRect(kEditLeft, at.loginTop, kEditWidth, kBoxHeight));
    DUISetPosition(m_pOtherLoginBtn, QRect(209, at.linksTop, 308 - 209, kLinkHeight));
    DUISetPosition(m_pRegAcountBtn, QRect(409, at.linksTop, 495 - 409, kLinkHeight));
    DUISetPosition(m_pTextWarningStatic, QRect(kEditLeft, at.warningTop, kEditWidth, 16));
    // The list button sits at the right end of the account box.
    for (IDUIStatic* button : {m_pUserListBtn, m_pUserListHideBtn}) {
        // Only the top changes, to 90 or 117; the left edge and the size stay as the skin set
        // them.
        QRect place = DUIGetPosition(button);
        place.moveTop(at.accountTop + 4);
        DUISetPosition(button, place);
    }
}

void CLoginDlg::ApplyEditBackgrounds()
{
    // The skin's style sheet draws the boxes' state images for each kind.
    const char* kind = g_nLoginType != LOGIN_TYPE_NORMAL ? "sms" : "normal";
    for (IDUIStatic* edit : {m_pAccountEdit, m_pPassWordEdit}) {
        if (!edit)
            continue;
        edit->setProperty("loginKind", QString::fromLatin1(kind));
        // Qt does not apply style sheet rules again when a property changes; taking the style off
        // and putting it on makes the new loginKind count.
        edit->style()->unpolish(edit);
        edit->style()->polish(edit);
    }
}

void CLoginDlg::SwitchLoginType()
{
    // Toggles between the password and the SMS sign-in. With another login type neither branch
    // runs, and only the refresh at the end takes place.
    if (g_nLoginType == LOGIN_TYPE_NORMAL) {
        g_nLoginType = LOGIN_TYPE_MSG;
        DUISetText(m_pOtherLoginBtn, kTextPasswordLogin);
        DUISetEditTipText(m_pAccountEdit, kHintMobile);
        DUISetEditTipText(m_pPassWordEdit, kHintSmsPassword);
        ChangeCtrlPos(2);
        DUISetVisible(m_pPswCheck, false);
        // A fixed password is no use as an SMS password, so the box is emptied before its echo
        // mode makes the text readable.
        DUISetEditText(m_pPassWordEdit, {});
        if (auto* edit = qobject_cast<QLineEdit*>(m_pPassWordEdit))
            edit->setEchoMode(QLineEdit::Normal);
        // The type is already switched here, which ShowSmsCountdown needs to show anything. A
        // countdown still running from an earlier visit to this mode is picked up where it stands.
        ShowSmsCountdown(true, m_nSmsCountdown > 0);
        SetWarning({});
        DUISetVisible(m_pNoPswBtn, false);
    } else if (g_nLoginType == LOGIN_TYPE_MSG) {
        g_nLoginType = LOGIN_TYPE_NORMAL;
        DUISetText(m_pOtherLoginBtn, kTextSmsLogin);
        DUISetEditTipText(m_pAccountEdit, kHintAccount);
        DUISetEditTipText(m_pPassWordEdit, kHintPassword);
        if (auto* edit = qobject_cast<QLineEdit*>(m_pPassWordEdit))
            edit->setEchoMode(QLineEdit::Password);
        FillRememberedPassword(AccountText());
        DUISetVisible(m_pPswCheck, true);
        // Hides the SMS controls but leaves the timer running, so the remaining seconds are right
        // if the user switches back.
        DUISetVisible(m_pGetSmsPwBtn, false);
        for (IDUIStatic* part :
             {m_pGetSmsPwForm, m_pGetSmsPwTextFirst, m_pGetSmsPwTextSecond, m_pGetSmsPwTextThrid})
            DUISetVisible(part, false);
        SetWarning({});
        DUISetVisible(m_pNoPswBtn, true);
    }
    ApplyEditBackgrounds();
    // Run last because it depends on the new type: it sets the final layout and, if the verify row
    // returns, asks for a new picture.
    UpdateVerifyRow(m_nVerifyKind, true);
    update();
}

void CLoginDlg::FillRememberedPassword(const std::wstring& account)
{
    const LoginUserInfo* found = nullptr;
    for (const LoginUserInfo& login : m_vecLogins)
        if (login.strMobileNum == account) {
            found = &login;
            break;
        }
    std::string password;
    if (found && !found->strPassword.empty())
        password = DecryptPassword(WideToAnsi(found->strPassword));
    // Both the record and its flag are needed: a stored password whose flag is 0 is not shown, and
    // the box is emptied instead.
    const bool remember = found && found->nRemember != 0;
    DUISetCheckState(m_pPswCheck, remember ? 1 : 0);
    DUISetVisible(m_pPswCheck, true);
    DUISetEditText(m_pPassWordEdit, remember ? QString::fromStdString(password) : QString());
    // Overwrites this plain copy once the edit box has the text.
    std::fill(password.begin(), password.end(), '\0');
}

void CLoginDlg::InitUserList()
{
    DUIListDeleteAll(m_pListAll);
    for (size_t i = 0; i < m_vecLogins.size() && i < kMaxRemembered; ++i) {
        const int row = DUIListInsertItem(m_pListAll, static_cast<int>(i), {}, static_cast<int>(i));
        // A row's text sits in a form of its own, so the label has to be looked up inside that
        // row's form.
        QWidget* item = DUIItemGetForm(DUIListGetItem(m_pListAll, row));
        DUISetText(DUIFindControl(item, QStringLiteral("UserListItemStatic")),
                   Q(m_vecLogins[i].strMobileNum));
    }
}

void CLoginDlg::SizeList(QWidget* list, int rows)
{
    // The list hangs from the lower edge of the account box: 86 + 31 = 117 in the password
    // layouts, 113 + 31 = 144 in the SMS layout.
    const int top = g_nLoginType == LOGIN_TYPE_NORMAL ? 117 : 144;
    // One row makes the list 1 + 28 = 29 high, three rows 85; a closed list is sized with 0 rows
    // and gets 1.
    DUISetPosition(list, QRect(kListLeft, top, kListWidth, 1 + kListRowHeight * rows));
    if (list)
        list->raise();
}

void CLoginDlg::ShowUserList(bool open)
{
    // The two buttons share one place and swap with the list's state. Without login records
    // neither is touched, so the one OnCreate hid stays hidden.
    if (m_bHasLoginRecords) {
        DUISetVisible(m_pUserListHideBtn, open);
        DUISetVisible(m_pUserListBtn, !open);
    }
    SizeList(m_pListAll, open ? DUIListGetCount(m_pListAll) : 0);
    DUISetVisible(m_pListAll, open);
}

void CLoginDlg::ShowFilterList(bool open)
{
    const std::wstring text = AccountText();
    // A complete mobile number needs no suggestions, so it closes the list just as empty text
    // does.
    if (!open || text.empty() || CTansyApp::IsValidMobileNum(text)) {
        SizeList(m_pListFilter, 0);
        DUISetVisible(m_pListFilter, false);
        return;
    }
    DUIListDeleteAll(m_pListFilter);
    int rows = 0;
    for (const LoginUserInfo& login : m_vecLogins) {
        // The text may stand anywhere in the account, not just at its start: "38" finds an account
        // that begins with "138".
        if (login.strMobileNum.find(text) == std::wstring::npos)
            continue;
        const int row = DUIListInsertItem(m_pListFilter, rows, {}, rows);
        QWidget* item = DUIItemGetForm(DUIListGetItem(m_pListFilter, row));
        DUISetText(DUIFindControl(item, QStringLiteral("ListFilterItemStatic")), Q(login.strMobileNum));
        ++rows;
    }
    SizeList(m_pListFilter, rows);
    DUISetVisible(m_pListFilter, true);
}

void CLoginDlg::OnSmsButton()
{
    const std::wstring account = AccountText();
    if (account.empty()) {
        SetWarning(QStringLiteral("请您输入手机号码"));
        return;
    }
    if (!CTansyApp::IsValidMobileNum(account)) {
        SetWarning(QStringLiteral("请输入正确的手机号码"));
        return;
    }
    SetWarning({});
    DUISetEditText(m_pPassWordEdit, {});
    DUISetEditTipText(m_pPassWordEdit, kHintSmsPassword);
    // Disabled before the request goes out, so an impatient second click sends nothing. A failed
    // answer enables the button again, and so does the end of the countdown.
    EnableSmsButton(false);
    RequestDyncPasswd(WideToAnsi(account));
}

void CLoginDlg::RequestDyncPasswd(const std::string& account)
{
    tagGetDyncPasswdParam param;
    param.strAccount = account;
    param.strRandom = SixRandomDigits();
    param.strMode = "1";
    param.strReqType = "3";
    const int sent =
        getDyncPasswd(param, reinterpret_cast<void*>(&CLoginDlg::GetDyncPasswdCallback), nullptr);
    // A request that could not be sent has no completion to wait for.
    if (sent != 0)
        ProMsgGetDyncPasswd(sent);
}

void CLoginDlg::GetDyncPasswdCallback(int result, const tagGetDyncPasswdRet&)
{
    // Only the code is carried over. The pointer is tested when the queued call runs on the GUI
    // thread, because the window may go between the posting and that moment.
    CGuiCalls::Post([result] {
        if (g_pLoginDlg)
            g_pLoginDlg->ProMsgGetDyncPasswd(result);
    });
}

void CLoginDlg::ProMsgGetDyncPasswd(int code)
{
    if (code == 0) {
        SetWarning({});
        // Nothing is drawn yet: the first tick comes a second later and takes one off before
        // drawing, so a start of 60 would first show 59.
        m_nSmsCountdown = kSmsCountdownSeconds;
        m_smsTimer.start();
        return;
    }
    if (code == 200059508)
        SetWarning(QString::fromStdString(GetLoginErrorCodeText(code)));
    else
        SetWarning(QStringLiteral("获取短信密码失败，请重试"));
    EnableSmsButton(true);
}

void CLoginDlg::OnTimer()
{
    // The value before the decrement decides. At 1 the tick still draws 0; the next tick finds 0,
    // puts the count back from -1 to 0 and stops the timer.
    const int old = m_nSmsCountdown--;
    if (old <= 0) {
        m_nSmsCountdown = 0;
        m_smsTimer.stop();
        ShowSmsCountdown(true, false);
    } else {
        const auto covers = [](IDUIStatic* list) {
            // A list with one row is 29 high and does not count as covering; two rows make 57,
            // which passes the limit of 56.
            return DUIIsVisible(list) && DUIGetPosition(list).height() >= kListCoversCountdown;
        };
        ShowSmsCountdown(true, !covers(m_pListAll) && !covers(m_pListFilter));
    }
    update();
}

void CLoginDlg::EnableSmsButton(bool enable)
{
    if (m_pGetSmsPwBtn)
        m_pGetSmsPwBtn->setEnabled(enable);
}

void CLoginDlg::ShowSmsCountdown(bool visible, bool counting)
{
    // The timer keeps ticking after a switch to the password sign-in; this keeps its ticks from
    // showing the SMS controls there.
    visible = visible && g_nLoginType == LOGIN_TYPE_MSG;
    if (counting) {
        // The seconds and the words around them are separate controls, so the button's own caption
        // is emptied while they show.
        DUISetText(m_pGetSmsPwBtn, {});
        DUISetText(m_pGetSmsPwTextSecond, QString::number(m_nSmsCountdown));
        const bool twoDigits = m_nSmsCountdown >= 10;
        // The number's box narrows with a single digit and the text after it closes up: 436 + 24 =
        // 460 for "10", 436 + 14 = 450 for "9".
        DUISetPosition(m_pGetSmsPwTextSecond, QRect(436, 161, twoDigits ? 24 : 14, 28));
        DUISetPosition(m_pGetSmsPwTextThrid, QRect(twoDigits ? 460 : 450, 161, 24, 28));
        for (IDUIStatic* part : {m_pGetSmsPwForm, m_pGetSmsPwBtn, m_pGetSmsPwTextFirst, m_pGetSmsPwTextSecond,
                                 m_pGetSmsPwTextThrid})
            DUISetVisible(part, visible);
        return;
    }
    DUISetText(m_pGetSmsPwBtn, kTextSmsButton);
    EnableSmsButton(true);
    DUISetVisible(m_pGetSmsPwBtn, visible);
    for (IDUIStatic* part :
         {m_pGetSmsPwForm, m_pGetSmsPwTextFirst, m_pGetSmsPwTextSecond, m_pGetSmsPwTextThrid})
        DUISetVisible(part, false);
}

void CLoginDlg::UpdateVerifyRow(int kind, bool refresh)
{
    const std::wstring account = AccountText();
    // The row needs all of these: a demand for a code, the account it was made for still in the
    // box, and the password sign-in. The empty test keeps a demand stored without an account from
    // matching an empty box.
    const bool wanted = m_bVerifyRequired && account == m_strVerifyAccount &&
                        g_nLoginType == LOGIN_TYPE_NORMAL && !account.empty();
    if (wanted) {
        if (refresh)
            OnLinkClickedVerify(kind);
        ChangeCtrlPos(1);
    } else {
        ChangeCtrlPos(g_nLoginType == LOGIN_TYPE_NORMAL ? 0 : 2);
        // A code typed for the hidden row is dropped, so it cannot stand beside a later picture.
        DUISetEditText(m_pVerifyEdit, {});
    }
    for (IDUIStatic* part : {m_pVerifyEdit, m_pVerifyLogo, m_pVerifyBtn})
        DUISetVisible(part, wanted);
}

void CLoginDlg::OnLinkClickedVerify(int kind)
{
    if (kind == VERIFY_KIND_PICTURE) {
        // The id belongs to the picture being replaced; it stays empty until ProMsgShowVerifyCode
        // stores the new one, so an old id is never paired with a new picture.
        m_strPicCertificate.clear();
        tagPictureVerifyCodeParam param;
        param.strAlgorithm = "picc-PasswordErrorMax";
        GetPictureVerifyCode(param, reinterpret_cast<void*>(&CLoginDlg::netDiskPictureCodeCallback));
    } else if (kind == VERIFY_KIND_AAS) {
        tagGetVerifyCodeReq req;
        req.strAccount = WideToAnsi(AccountText());
        // The route type is worked out from the same converted account that is sent, so the two
        // always agree.
        req.strRouteType = GetAccountKind(req.strAccount);
        tagGetVerifyCodeRet ret;
        GetAasVerifyCode(req, ret, reinterpret_cast<void*>(&CLoginDlg::GetAasVerifyCodeCallback), nullptr);
    } else {
        TANSY_LOG(LOG_ERROR, "Unknown Type:%d", kind);
    }
}

void CLoginDlg::netDiskPictureCodeCallback(int result, const tagPictureVerifyCodeRet& ret)
{
    // A failure or an empty picture is only logged, and the picture already shown stays.
    if (result != 0 || ret.strPic.empty()) {
        TANSY_LOG(LOG_ERROR, "Get PictureCode Fail, code[%d]", result);
        return;
    }
    // The id and the picture are copied into the queued call, since the reply is only a reference
    // here and the call runs later on the GUI thread.
    CGuiCalls::Post([id = ret.strId, picture = ret.strPic] {
        if (g_pLoginDlg)
            g_pLoginDlg->ProMsgShowVerifyCode(1, id, picture);
    });
}

void CLoginDlg::GetAasVerifyCodeCallback(int result, const tagGetVerifyCodeRet& ret)
{
    if (result != 0 || ret.strReturn.empty()) {
        TANSY_LOG(LOG_ERROR, "Get AasVerifyCode Fail, code[%d]", result);
        return;
    }
    CGuiCalls::Post([picture = ret.strReturn] {
        if (g_pLoginDlg)
            g_pLoginDlg->ProMsgShowVerifyCode(2, {}, picture);
    });
}

void CLoginDlg::ProMsgShowVerifyCode(int kind, const std::string& id, const std::string& picture)
{
    // Kind 1 comes with an id that has to be kept, kind 2 with a picture alone.
    if (kind != 1 && kind != 2) {
        TANSY_LOG(LOG_ERROR, "Error Verify Type:%d", kind);
        return;
    }
    if (kind == 1)
        m_strPicCertificate = id;
    // The image format is recognised from the bytes themselves. Data that cannot be decoded leaves
    // the earlier picture in place.
    const QImage decoded =
        QImage::fromData(reinterpret_cast<const uchar*>(picture.data()), static_cast<int>(picture.size()));
    if (decoded.isNull()) {
        TANSY_LOG(LOG_ERROR, "Verify picture cannot be decoded, type[%d]", kind);
        return;
    }
    QPixmap shown(decoded.size());
    // Painted onto black so that transparent parts of the picture get a defined background.
    shown.fill(Qt::black);
    QPainter painter(&shown);
    painter.drawImage(0, 0, decoded);
    painter.end();
    // The control is handed the address of the pixmap, so it is kept in a member and not in this
    // method's local variable.
    m_verifyPicture = shown;
    DUISetImage(m_pVerifyLogo, &m_verifyPicture);
    update();
}

void CLoginDlg::OpenWebLink(const char* key, const char* checkInput, const char* behaviour)
{
    CIniFile config;
    std::string address;
    if (config.SetFileName(CTansyApp::ConfigIniPath()))
        address = config.GetString("Tansy", key);
    // The check value is added with "&", so the configured address must already hold a query part.
    // An address that is not set is passed on as an empty string without the check.
    CTansyApp::OpenWebAddress(key, address.empty() ? std::string()
                                                   : address + "&check=" + CTansyApp::rdcmMd5(checkInput));
    // The click is recorded whether or not an address was found.
    RecordBehaviour(behaviour, AccountText());
}

void CLoginDlg::RecordBehaviour(const char* code, const std::wstring& owner)
{
    tagUserBehaviorLog record;
    record.key = code;
    record.owner = WideToAnsi(owner);
    record.reqChunnel = "10000004";
    record.result = "0";
    record.devType = "PC";
    RecordOprLogExAndXML(record, true);
}

int CLoginDlg::OnCopyData(const plat::CopyData& msg)
{
    // Other codes are ignored, and the answer is 0 in each case, so the sender cannot tell from it
    // whether the message was acted on.
    if (msg.dwData == plat::kShowWindowCode)
        CTansyApp::BringWindowToFront(this);
    else if (msg.dwData == plat::kCloseWindowCode)
        reject();
    return 0;
}
