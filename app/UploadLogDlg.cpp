// The feedback window (UploadLogDlg.h).
#include "app/UploadLogDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

using misc::LOG_INFO;

namespace {

// Turns the skin's control events into the actions of the feedback dialog. Create looks up the
// controls and keeps their pointers; customEvent passes a button release to OnDUILButtonUp, which
// finds the button by comparing those pointers, and a text change to OnEditChange. OnOk checks the
// text and hands it to the application object, so the dialog itself sends nothing.
constexpr char kFeedbackTitle[] = "用户反馈问题";

} // namespace

CUploadLogDlg::CUploadLogDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CUploadLogDlg"));
}

bool CUploadLogDlg::Create()
{
    XLOG_FUNC_TRACE("CUploadLogDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    // Without its form the window is made all the same, with no controls.
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("UploadLogDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pOkBtn = DUIFindControl(form, QStringLiteral("OkBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pEdit = DUIFindControl(form, QStringLiteral("LogInputEdit"));
    m_pCheck = DUIFindControl(form, QStringLiteral("UploadlogCheck"));
    m_pTitle = DUIFindControl(form, QStringLiteral("TitleStatic"));
    m_pWarn = DUIFindControl(form, QStringLiteral("WarnTooShortStatic"));
    XLOGGER::XLogStartup(u"UploadLogXlogger2");
    setWindowTitle(QStringLiteral("意见反馈"));
    DUISetCheckState(m_pCheck, 1);
    DUISetVisible(m_pWarn, false);
    XLOGGER::XLogShutdown();
    return true;
}

void CUploadLogDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    if (msg->Msg() == WM_DUI_LBUTTONUP)
        OnDUILButtonUp(msg->Control());
    else if (msg->Msg() == WM_DUI_EDITCHANGE)
        OnEditChange();
}

void CUploadLogDlg::OnDUILButtonUp(QWidget* control)
{
    // A control the form lacks has a null pointer here, so a null sender would match m_pCloseBtn
    // and close the window.
    if (!control)
        return;
    if (control == m_pCloseBtn || control == m_pCancelBtn)
        reject();
    else if (control == m_pMinBtn)
        showMinimized();
    else if (control == m_pOkBtn)
        OnOk();
}

void CUploadLogDlg::OnOk()
{
    if (!m_pEdit || !m_pCheck || !m_pTitle)
        return;
    const QString text = DUIGetEditText(m_pEdit).trimmed();
    if (text.isEmpty()) {
        ShowUIMessageBox(QStringLiteral("请留下您的宝贵意见，谢谢！"), QStringLiteral("提示"), UIMB_ONEBUTTON,
                         UIMB_ICONWARN, QString(), this);
        return;
    }
    // Counted in UTF-16 units, as the text box counts them.
    if (text.size() < kMinChars) {
        DUISetVisible(m_pWarn, true);
        DUISetVisible(m_pTitle, false);
        return;
    }
    // Text and check state are both read before accept() ends the dialog, so the report needs
    // nothing from the window afterwards.
    const bool withLogs = DUIGetCheckState(m_pCheck) != 0;
    accept();
    theApp.StartUploadLogTask(kFeedbackTitle, text.toStdString(), withLogs ? 1 : 0, false);
}

void CUploadLogDlg::OnEditChange()
{
    // Counts the text untrimmed, while OnOk trims it: nine letters and a space hide the warning,
    // and OK shows it again. The visibility test keeps ordinary typing from touching the two
    // labels.
    if (DUIGetEditText(m_pEdit).size() > kMinChars - 1 && m_pWarn && DUIIsVisible(m_pWarn)) {
        DUISetVisible(m_pWarn, false);
        DUISetVisible(m_pTitle, true);
    }
}
