// The proxy dialog (ProxySetDlg.h).
#include "app/ProxySetDlg.h"

#include "app/LoginUserInfo.h"
#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/CopyDataCodes.h"
#include "Public/inc/Untils/StringConvert.h"
#include "Public/inc/Untils/Untils.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <string>

using misc::LOG_INFO;

namespace {

constexpr char kProxyRecord[] = "30300309";

} // namespace

CProxySetDlg::CProxySetDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CProxySetDlg"));
}

// Has to succeed before InitSetting is called: the control pointers stay null until the form is
// built here.
bool CProxySetDlg::Create()
{
    XLOG_FUNC_TRACE("CProxySetDlg::OnCreate");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("ProxySetDUI"), this);
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(form, QStringLiteral("OkBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pNoProxyRadioBox = DUIFindControl(form, QStringLiteral("NoProxyRadioBox"));
    m_pIEproxyRadioBox = DUIFindControl(form, QStringLiteral("IEproxyRadioBox"));
    setWindowTitle(QStringLiteral("代理设置"));
    // Enter is the dialog's (it applies), whichever button has the focus.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    return true;
}

void CProxySetDlg::InitSetting()
{
    RevisePrxoyButton();
}

// Takes the type from GetProxyType again and checks one box: type 1 checks the no-proxy box, a
// different value the other one. The dialog object is kept between uses, so each way out runs
// this; a choice that was not confirmed would otherwise still be shown next time.
void CProxySetDlg::RevisePrxoyButton()
{
    Untils::GetProxyType(&m_nProxyType);
    DUISetCheckState(m_nProxyType == 1 ? m_pNoProxyRadioBox : m_pIEproxyRadioBox, 1);
}

void CProxySetDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    // Both OK and Enter arrive here as a posted message, so there is a single path into
    // ProMsgUnsetProxy.
    if (msg->Msg() == WM_PROXY_APPLY)
        return ProMsgUnsetProxy();
    if (msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pMinBtn) {
        showMinimized();
    } else if (control == m_pCloseBtn || control == m_pCancelBtn) {
        RevisePrxoyButton();
        OnCancel();
    } else if (control == m_pOkBtn) {
        // Posted, not called: the dialog is applied and closed in a later event, after the
        // handling of this button release has returned.
        PostUIMsg(this, WM_PROXY_APPLY);
    }
}

// Enter applies, as OK does; Escape cancels.
void CProxySetDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter must not reach QDialog, whose own handling would look for a default button to click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        PostUIMsg(this, WM_PROXY_APPLY);
    } else if (event->key() == Qt::Key_Escape) {
        RevisePrxoyButton();
        OnCancel();
    } else {
        QDialog::keyPressEvent(event);
    }
}

void CProxySetDlg::closeEvent(QCloseEvent* event)
{
    // The event is ignored so that Qt takes no closing action of its own; the dialog ends through
    // OnCancel, just as with the Cancel button.
    event->ignore();
    RevisePrxoyButton();
    OnCancel();
}

void CProxySetDlg::OnCancel()
{
    // The QPointer turns null when the window is destroyed, so this test covers a window already
    // gone as well as one never set.
    if (m_pReturnWnd)
        CTansyApp::BringWindowToFront(m_pReturnWnd);
    reject();
}

// The way the user chose is applied, whatever the environment says: the environment only says which
// proxy "the system's proxy" is.
void CProxySetDlg::ProMsgUnsetProxy()
{
    XLOG_FUNC_TRACE("CProxySetDlg::ProMsgUnsetProxy");
    // The choice is read from one box only: 2 when it is checked, otherwise 1, even if neither box
    // is checked.
    const int kind = DUIGetCheckState(m_pIEproxyRadioBox) ? 2 : 1;
    Untils::SetNetTrackServer(kind);
    std::string host;
    std::string port;
    // For kind 1 host and port stay empty, so the save below gets "1" and two empty strings and no
    // earlier address is carried over.
    if (kind != 1) {
        CTansyApp::RecordUserBehavior(kProxyRecord, WideToUtf8(g_CurUser.strMobileNum));
        GetIEProxy(host, port);
    }
    Untils::SaveProxySetInfo(std::to_string(kind), host, port);
    TANSY_LOG(LOG_INFO, "ProxySetInfo kind[%d]", kind);
    // Sent after the record is saved, so that a receiver reading it on this code finds the new
    // values.
    Untils::SendCopyData2VD({kShellProxyChange, 0, {}});
    if (m_pReturnWnd)
        CTansyApp::BringWindowToFront(m_pReturnWnd);
    RevisePrxoyButton();
    accept();
}
