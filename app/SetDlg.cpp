// The settings window (SetDlg.h): its form, the common and proxy pages, showing, OK and Cancel. The
// calendar page is in SetDlgCalendar.cpp.
#include "app/SetDlg.h"

#include "app/AutoStart.h"
#include "app/LoginUserInfo.h"
#include "app/Tansy.h"
#include "app/TrayTipDlg.h"
#include "app/UnbindDlg.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/GuiCalls.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <set>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr char kCaption[] = "Brindle提示";
constexpr char kAskSave[] = "是否要保存设置？";
constexpr char kSetOk[] = "设置成功！";
constexpr char kSmsSetFailed[] = "短信提醒设置失败，请稍后再试!";

// Codes that RecordBehavior passes on when the proxy page is shown, the autostart box is clicked,
// log-out is chosen and the account link is followed.
constexpr char kProxyPageRecord[] = "30300309";
constexpr char kAutoRunRecord[] = "30300313";
constexpr char kLogoutRecord[] = "30300124";
constexpr char kUpgradePassIdRecord[] = "30300068";

// The windows alive now, so that an SDK answer for a window that went is dropped. GUI thread.
std::set<CSetDlg*>& LiveWindows()
{
    static std::set<CSetDlg*> windows;
    return windows;
}

// Owns the payload of one posted message and frees it when it goes. A copy would free the same
// payload twice, so PostNotify keeps the single instance behind a shared_ptr.
struct CPostedNotify
{
    unsigned message;
    uintptr_t wParam;
    intptr_t lParam;

    ~CPostedNotify() { FreeNotifyPayload(message, wParam, lParam); }
};

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Selects one radio box of a pair, or neither (-1), which an exclusive pair does not allow by itself.
void SelectPair(IDUIStatic* first, IDUIStatic* second, int which)
{
    auto* a = qobject_cast<QAbstractButton*>(first);
    auto* b = qobject_cast<QAbstractButton*>(second);
    // Qt ignores setChecked(false) on the checked button of an auto-exclusive group, so
    // exclusivity is lifted while the states are set. Without this, which = -1 would leave the old
    // choice standing.
    for (QAbstractButton* button : {a, b})
        if (button)
            button->setAutoExclusive(false);
    if (a)
        a->setChecked(which == 0);
    if (b)
        b->setChecked(which == 1);
    // Switched back on, so that the user's next click again clears the other box.
    for (QAbstractButton* button : {a, b})
        if (button)
            button->setAutoExclusive(true);
}

} // namespace

// A task passed in is used as it is; with null the window makes its own. m_calSync receives the
// bare pointer, so m_task has to be declared before it in the class to be initialised first.
CSetDlg::CSetDlg(std::unique_ptr<ICalSyncTask> task, QWidget* parent)
    : QDialog(parent), m_task(task ? std::move(task) : MakeCalendarSyncTask()),
      m_calSync(m_task.get(), *this, this)
{
    setObjectName(QStringLiteral("CSetDlg"));
    LiveWindows().insert(this);
    m_pCalTimer = new QTimer(this);
    // Milliseconds, so one minute between ticks. The timer is only set up here; it is not started
    // until the calendar part is switched on.
    m_pCalTimer->setInterval(60000);
    connect(m_pCalTimer, &QTimer::timeout, this, [this] { m_calSync.OnTimer(); });
}

CSetDlg::~CSetDlg()
{
    // From here on a posted login-notify answer finds the window missing from the set and is
    // dropped.
    LiveWindows().erase(this);
    // Create() registers the window as a target as its last step, so a window that was never
    // created has no registration of its own to take back.
    if (m_bCreated)
        theApp.m_notifyTargets.Set(CNotifyTargets::Settings, nullptr);
    delete m_pTipDlg;
    // m_task goes with the window; a run still going is waited for, never cut off.
}

// Builds the window once; further calls return true without touching it. After a failure for want
// of a skin nothing has been built, so the call can be repeated.
bool CSetDlg::Create()
{
    XLOG_FUNC_TRACE("CSetDlg::OnCreate");
    if (m_bCreated)
        return true;
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_ERROR, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    FindControls(DUICreateForm(theApp.m_pDUIRes, QStringLiteral("SettingsDUI"), this));
    // The state comes from the autostart entry itself and not from a stored setting, so the box
    // shows what will happen at the next login.
    m_nAutoRun = autostart::StartsProgram(theApp.GetAppName()) ? 1 : 0;
    DUISetCheckState(m_pAutoRunCheckBox, m_nAutoRun);

    XLOG_FUNC_TRACE("CSetDlg::OnInitDialog");
    TANSY_LOG(LOG_INFO, "Begin Init SetDlg!");
    setWindowTitle(Text("设置"));
    InitCalendarList();
    DUISetCheckState(m_pTabRadioBox[0], 1);
    ShowPage(0);
    m_strCurUserNum = g_CurUser.strMobileNum;
    m_calSync.SetAccount(WideToAnsi(m_strCurUserNum));
    m_calSync.InitCalSyncTask();
    DUISetVisible(m_pOutlookTipsStatic, false);
    DUISetVisible(m_pOpenSyncRadioBox, true);
    DUISetVisible(m_pCloseSyncRadioBox, true);
    DUISetVisible(m_pSyncInfoListView, true);
    m_bCreated = true;
    // Registered last, so that notifications meet a window whose controls and calendar part are
    // already set up.
    theApp.m_notifyTargets.Set(CNotifyTargets::Settings, this);
    return true;
}

void CSetDlg::FindControls(QWidget* form)
{
    const auto find = [form](const char* name) { return DUIFindControl(form, QString::fromLatin1(name)); };
    m_pCloseBtn = find("CloseBtn");
    m_pMinBtn = find("MinBtn");
    m_pOKBtn = find("OKBtn");
    m_pCancelBtn = find("CancelBtn");
    m_pLogoutBtn = find("LogoutBtn");
    m_pClearBtn = find("ClearBtn");
    m_pAccountTypeStatic = find("AccountTypeStatic");
    m_pUpdateAccountStatic = find("UpdateAccountStatic");
    m_pSpaceUsedStatic = find("SpaceUsedStatic");
    m_pOutlookTipsStatic = find("OutlookTipsStatic");
    m_pBubbleCheckBox = find("BubbleCheckBox");
    m_pAutoRunCheckBox = find("AutoRunCheckBox");
    // Push buttons in a QDialog are auto-default, which would let Enter press one of them.
    // Together with keyPressEvent this makes Enter do nothing.
    for (QPushButton* button : form ? form->findChildren<QPushButton*>() : QList<QPushButton*>())
        button->setAutoDefault(false);
    m_pMsgTipsRadioBox = find("MsgTipsRadioBox");
    m_pNoMsgTipsRadioBox = find("NoMsgTipsRadioBox");
    m_pNoProxyRadioBox = find("NoProxyRadioBox");
    m_pIEproxyRadioBox = find("IEproxyRadioBox");
    m_pCloseSyncRadioBox = find("CloseSyncRadioBox");
    m_pOpenSyncRadioBox = find("OpenSyncRadioBox");
    // The two lists run in parallel: tab i opens page i. ShowPage and OnDUILButtonUp rely on this
    // order, with 0 for common, 1 for proxy and 2 for calendar.
    const char* tabs[] = {"TabRadioBox1", "TabRadioBox2", "TabRadioBox3"};
    const char* pages[] = {"CommonSetForm", "ProxySetForm", "SyncSetForm"};
    for (int i = 0; i < 3; ++i) {
        m_pTabRadioBox[i] = find(tabs[i]);
        m_pPageForm[i] = find(pages[i]);
    }
    m_pSyncInfoListView = find("SyncInfoListView");
    m_pScrollBar64 = find("ScrollBar64");
}

// Puts a message off to a later GUI call and takes over its payload. If the window is destroyed
// before then, the QPointer is null and the message is skipped; the payload is freed either way,
// with the last copy of the posted call.
void CSetDlg::PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    const std::shared_ptr<CPostedNotify> posted(new CPostedNotify{message, wParam, lParam});
    CGuiCalls::Post([self = QPointer<CSetDlg>(this), posted] {
        if (self)
            self->HandleMessage(posted->message, posted->wParam, posted->lParam);
    });
}

// Common end of PostNotify and customEvent. Each message uses its own parameters: the sync result
// comes in lParam, the start mode in wParam, and WM_UPDATE_SET_WND uses both. A payload stays with
// the poster and is only borrowed here; an unknown message is ignored.
void CSetDlg::HandleMessage(unsigned message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_CAL_SYNC_RET:
        m_calSync.OnCalSyncRet(static_cast<int>(lParam));
        break;
    case WM_RUN_CAL_BY_VD:
        OnRunCalByVD(wParam, reinterpret_cast<std::wstring*>(lParam));
        break;
    case WM_RESTORE_CAL_SYNC:
        m_calSync.RestoreCalSync();
        break;
    case WM_KILL_CAL_SYNC:
        m_calSync.KillCalSync();
        break;
    case WM_START_CAL_SYNC:
        m_calSync.StartCalendarSync(static_cast<int>(wParam));
        break;
    case WM_UPDATE_SET_WND:
        OnUpdateWnd(static_cast<intptr_t>(wParam), lParam);
        break;
    default:
        break;
    }
}

void CSetDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    // The skin's own click and tab messages are sorted out first; everything else is treated like
    // a posted notification.
    if (msg->Msg() == WM_DUI_LBUTTONUP)
        OnDUILButtonUp(msg->Control());
    else if (msg->Msg() == WM_DUI_TABSELCHANGED)
        OnTabSelChanged(static_cast<int>(msg->WParam()));
    else
        HandleMessage(msg->Msg(), msg->WParam(), msg->LParam());
}

// Escape is Cancel; Enter changes nothing (the window has no default button).
void CSetDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        OnBtnClickCancel();
    else if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        QDialog::keyPressEvent(event);
}

// The window is kept: the desktop's close does what the close button does.
void CSetDlg::closeEvent(QCloseEvent* event)
{
    // Ignored so that Qt does not close the window by itself: Cancel may first have to ask about
    // unsaved changes, and it hides the window when that is settled.
    event->ignore();
    OnBtnClickCancel();
}

// Shows one page and hides the other two. The clear button lies outside the pages, so it is
// switched separately and appears with the calendar page alone.
void CSetDlg::ShowPage(int page)
{
    for (int i = 0; i < 3; ++i)
        DUISetVisible(m_pPageForm[i], i == page);
    DUISetVisible(m_pClearBtn, page == 2);
    if (page == 1)
        RecordBehavior(kProxyPageRecord, theApp.m_strLoginAccount);
    if (page == 2) {
        // There is something to clear only when sync records exist, so both the button and the
        // list are brought up to date each time the page opens.
        DUIEnable(m_pClearBtn, GetCalSyncRecCount() > 0);
        RefreshCalRec();
    }
}

void CSetDlg::OnTabSelChanged(int page)
{
    // With a page missing, switching could leave the window empty, so the current state is kept.
    if (!m_pPageForm[0] || !m_pPageForm[1] || !m_pPageForm[2])
        return;
    if (page >= 0 && page <= 2)
        ShowPage(page);
}

// Tabs and commands are dealt with first and return at once; what remains are the settings boxes,
// which mark the window as changed.
void CSetDlg::OnDUILButtonUp(IDUIStatic* control)
{
    // A control the form lacks is held as null, so a null here would match the first missing one
    // in the comparisons below.
    if (!control)
        return;
    for (int i = 0; i < 3; ++i)
        if (control == m_pTabRadioBox[i])
            return ShowPage(i);
    if (control == m_pMinBtn)
        return showMinimized();
    if (control == m_pCloseBtn || control == m_pCancelBtn)
        return OnBtnClickCancel();
    if (control == m_pOKBtn)
        return OnBtnClickOK();
    if (control == m_pLogoutBtn)
        return OnBtnClickLogout();
    if (control == m_pClearBtn)
        return OnBtnClickClear();
    if (control == m_pUpdateAccountStatic)
        return OnLinkClickUpgradePassID();
    const IDUIStatic* settings[] = {m_pBubbleCheckBox,   m_pAutoRunCheckBox, m_pMsgTipsRadioBox,
                                    m_pNoMsgTipsRadioBox, m_pNoProxyRadioBox, m_pIEproxyRadioBox,
                                    m_pOpenSyncRadioBox, m_pCloseSyncRadioBox};
    // Clicks on anything but a settings box must not touch m_bUnchanged, or Cancel would ask to
    // save when nothing was changed.
    if (std::find(std::begin(settings), std::end(settings), control) == std::end(settings))
        return;
    // The message-tip boxes need no field of their own here, since OnBtnClickOK reads them through
    // NeedMsgTips().
    m_bUnchanged = false;
    if (control == m_pBubbleCheckBox) {
        m_nBubble = DUIGetCheckState(m_pBubbleCheckBox) ? 1 : 0;
    } else if (control == m_pAutoRunCheckBox) {
        RecordBehavior(kAutoRunRecord, m_strCurUserNum);
        m_nAutoRun = DUIGetCheckState(m_pAutoRunCheckBox) ? 1 : 0;
    } else if (control == m_pOpenSyncRadioBox || control == m_pCloseSyncRadioBox) {
        OnCalChoiceClicked(control == m_pOpenSyncRadioBox);
    }
}

// --- showing

void CSetDlg::OnUpdateWnd(intptr_t wParam, intptr_t lParam)
{
    if (lParam == 1) {
        m_nLoginNotify = static_cast<int>(wParam);
        // 0 selects the tips box and 1 the no-tips box; any other value selects neither, so no
        // choice is shown that the server did not give.
        SelectPair(m_pMsgTipsRadioBox, m_pNoMsgTipsRadioBox,
                   m_nLoginNotify == 0 || m_nLoginNotify == 1 ? m_nLoginNotify : -1);
        return;
    }
    if (lParam != 0)
        return;
    XLOG_FUNC_TRACE("CSetDlg::OnUpdateWnd");
    // Only starts the request; the answer comes later through this same method with lParam 1, so
    // the window need not wait for the network.
    GetSvcSetting();
    SetDiskSize();
    InitPassIDPos(g_CurUser.strPassID);
    InitProxy();
    std::string tips;
    theApp.GetUserConfig(TIPS_END, tips);
    // Read afresh at each showing, as the entry may have been changed outside this window.
    const int autoRun = autostart::StartsProgram(theApp.GetAppName()) ? 1 : 0;
    // An unset value is an empty string, which atoi turns into 0, so the bubble box is then off.
    // Any other number than 0 counts as on.
    SetCheckValue(std::atoi(tips.c_str()) != 0 ? 1 : 0, autoRun);
    if (DUIIsVisible(m_pPageForm[2]))
        RefreshCalRec();
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    else
        move(CenterRectInWorkArea(width(), height()).topLeft());
    CTansyApp::BringWindowToFront(this);
}

void CSetDlg::GetSvcSetting()
{
    // -1 means not known. It stays so when the account is no mobile number or the request fails,
    // and OnBtnClickOK then sends nothing.
    m_nLoginNotify = -1;
    const std::wstring& account = theApp.m_strLoginAccount;
    if (!CTansyApp::IsValidMobileNum(account))
        return;
    tagGetSvcSettingReq req;
    req.account = WideToAnsi(account);
    tagGetSvcSettingRes res;
    // The leading :: picks the SDK's function; without it the name would find this method. The
    // window goes along as the user pointer and comes back in the answer.
    const int rc = ::GetSvcSetting(req, res, reinterpret_cast<void*>(&CSetDlg::GetSvcSettingCallback), this);
    if (rc != 0)
        TANSY_LOG(LOG_ERROR, "CSetDlg::GetSvcSetting: %d", rc);
}

// The pointer from the answer is not used here, as the window may be gone: the posted call first
// looks it up in LiveWindows(). The value is turned into a number before posting, so nothing of
// the reply has to outlive this call.
void CSetDlg::GetSvcSettingCallback(int result, const tagGetSvcSettingRes& reply)
{
    if (result != 0)
        return;
    auto* window = static_cast<CSetDlg*>(reply.pUser);
    const int value = std::atoi(reply.loginNotify.c_str());
    CGuiCalls::Post([window, value] {
        if (LiveWindows().count(window))
            window->OnUpdateWnd(value, 1);
    });
}

void CSetDlg::SetDiskSize()
{
    DUISetText(m_pSpaceUsedStatic, QString::fromStdWString(g_strDiskUseInfo));
}

void CSetDlg::InitPassIDPos(const std::wstring& passId)
{
    // The link for getting a pass id is offered only to a user who has none; the label then stands
    // without a number.
    DUISetVisible(m_pUpdateAccountStatic, passId.empty());
    DUISetText(m_pAccountTypeStatic,
               passId.empty() ? Text("通行证号:") : Text("通行证号: ") + QString::fromStdWString(passId));
}

void CSetDlg::InitProxy()
{
    Untils::GetProxyType(&m_nProxyType);
    // Type 1 selects the no-proxy box and every other value the IE proxy box, so one of the two is
    // always selected.
    SelectPair(m_pNoProxyRadioBox, m_pIEproxyRadioBox, m_nProxyType == 1 ? 0 : 1);
}

// Sets fields and boxes together, because SaveSetValue writes the fields and does not look at the
// boxes.
void CSetDlg::SetCheckValue(int bubble, int autoRun)
{
    m_nBubble = bubble;
    m_nAutoRun = autoRun;
    DUISetCheckState(m_pBubbleCheckBox, bubble);
    DUISetCheckState(m_pAutoRunCheckBox, autoRun);
}

// Uses the same values as m_nLoginNotify, so the two can be compared directly: 0 is the tips box,
// 1 the no-tips box, and -1 means neither is selected.
int CSetDlg::NeedMsgTips() const
{
    if (DUIGetCheckState(m_pMsgTipsRadioBox))
        return 0;
    if (DUIGetCheckState(m_pNoMsgTipsRadioBox))
        return 1;
    return -1;
}

// --- saving

void CSetDlg::SaveSetValue()
{
    XLOG_FUNC_TRACE("CSetDlg::SaveSetValue");
    // Cleared of changes at the start, so what follows cannot lead to a second question about
    // saving.
    m_bUnchanged = true;
    if (IDatabase* db = theApp.UIDatabase())
        db->SetConfigValue(TIPS_END, std::to_string(m_nBubble));
    m_calSync.SaveChoice();
    // The entry is brought to the chosen state whether or not that box was the one changed. A
    // failure is logged and does not undo the settings saved before it.
    const bool written = m_nAutoRun ? autostart::Enable(theApp.GetAppName()) : autostart::Disable();
    if (!written)
        TANSY_LOG(LOG_ERROR, "CSetDlg::SaveSetValue: the autostart entry %s could not be changed",
                  autostart::EntryPath().c_str());
}

void CSetDlg::OnBtnClickOK()
{
    XLOG_FUNC_TRACE("CSetDlg::OnBtnClickOK");
    if (!m_bUnchanged)
        SaveSetValue();
    // Runs even when nothing was changed, and after the saving, so that the timer follows the
    // calendar choice as it now stands: it runs when sync is chosen and ready.
    m_calSync.EnableCalSyncTimer(m_calSync.Chosen() && m_calSync.Ready());
    // Only a choice the user made is sent: with neither box selected there is nothing to send.
    const int choice = NeedMsgTips();
    // Sent when the server's value is known and the user's choice differs from it. With 0 from the
    // server and the no-tips box selected, "1" is sent; with the tips box selected the server is
    // left alone.
    if (m_nLoginNotify != -1 && choice != -1 && choice != m_nLoginNotify) {
        tagSetSvcSettingReq req;
        req.account = WideToAnsi(theApp.m_strLoginAccount);
        req.loginNotify = std::to_string(choice);
        tagSetSvcSettingRes res;
        // No callback is given, so the return value decides which message the user sees. The
        // window closes after either one.
        const int rc = ::SetSvcSetting(req, res, nullptr, nullptr);
        TANSY_LOG(LOG_INFO, "SetSvcSetting loginNotify[%d]: %d", choice, rc);
        ShowUIMessageBox(Text(rc == 0 ? kSetOk : kSmsSetFailed), Text(kCaption), UIMB_ONEBUTTON,
                         rc == 0 ? UIMB_ICONDONE : UIMB_ICONWARN, QString(), this);
    }
    m_bUnchanged = true;
    hide();
}

void CSetDlg::OnBtnClickCancel()
{
    XLOG_FUNC_TRACE("CSetDlg::OnBtnClickCancel");
    if (!m_bUnchanged) {
        // An answer of 1 means save, and OnBtnClickOK then does the rest, hiding included. Any
        // other answer gives the changes up.
        if (ShowUIMessageBox(Text(kAskSave), Text(kCaption), 2, UIMB_ICONASK, QString(), this) == 1)
            return OnBtnClickOK();
        m_bUnchanged = true;
        // Only the calendar choice has to be taken back by hand; the other boxes are loaded again
        // by OnUpdateWnd at the next showing.
        m_calSync.RestoreChoice();
    }
    hide();
}

void CSetDlg::OnBtnClickLogout()
{
    XLOG_FUNC_TRACE("CSetDlg::OnBtnClickLogout");
    RecordBehavior(kLogoutRecord, theApp.m_strLoginAccount);
    // m_logout, when set, takes the place of the dialog and must answer with the same dialog
    // codes.
    const int answer = m_logout ? m_logout() : CUnbindDlg().DoModal();
    // When the user stays logged in, the settings window returns to the front, as the dialog may
    // have left it behind others.
    if (answer != QDialog::Accepted)
        CTansyApp::BringWindowToFront(this);
}

void CSetDlg::OnLinkClickUpgradePassID()
{
    XLOG_FUNC_TRACE("CSetDlg::OnLinkClickUpgradePassID");
    const std::string header =
        plat::GetProfileString("Tansy", "UserMsgManageCenterUrlHeader", "", CTansyApp::ConfigIniPath());
    const std::string number = WideToAnsi(m_strCurUserNum);
    // The check value is the digest of "15" joined to the number, so it has to be built from the
    // same number that stands in the address. Without a configured header the address starts with
    // "?optype=1", which is no web address, and nothing opens.
    const std::string url = header + "?optype=1&sourceid=5&mobilenumber=" + number +
                            "&check=" + CTansyApp::rdcmMd5("15" + number);
    // Only an http or https address opens (the key may hold anything).
    CTansyApp::OpenWebLink(url);
    RecordBehavior(kUpgradePassIdRecord, m_strCurUserNum);
}

// Some callers name the login account and others the number noted in Create(), so the owner is
// passed in; it is converted to UTF-8 here for all of them.
void CSetDlg::RecordBehavior(const char* code, const std::wstring& owner)
{
    CTansyApp::RecordUserBehavior(code, WideToUtf8(owner));
}
