// The shutdown countdown (ShutDownTipsDlg.h).
#include "app/ShutDownTipsDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Counts down once a second from the moment the dialog is shown and asks for a power-off at zero
// or on OK, both through PowerOff. Create has to succeed before DoModal, as it builds the form and
// finds the controls. After a successful request the caller of PowerOff accepts the dialog, while
// on a refusal PowerOff rejects it itself.
constexpr char kShutDownTitle[] = "自动关机";
constexpr char kPowerOffFailedText[] = "自动关机失败：%1";

// Shared by all dialogs of the process and kept until set again; while it is empty, PowerOff uses
// RequestPowerOff.
CShutDownTipsDlg::PowerOffAction g_shutDownPowerOff;

} // namespace

CShutDownTipsDlg::CShutDownTipsDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CShutDownTipsDlg"));
    // The interval makes m_nCountdown a number of seconds. The timer starts only in showEvent, so
    // building the form uses up none of them.
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
}

bool CShutDownTipsDlg::Create()
{
    XLOG_FUNC_TRACE("CShutDownTipsDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_ERROR, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("ShutDownTipsDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_ERROR, "CShutDownTipsDlg: the form ShutDownTipsDUI is missing");
        return false;
    }
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pTimerStatic = DUIFindControl(form, QStringLiteral("TimerStatic"));
    XLOGGER::XLogStartup(u"ShutDownTipsXlogger2");
    setWindowTitle(QString::fromUtf8(kShutDownTitle));
    // In front of the other windows, without taking the focus from them.
    setAttribute(Qt::WA_ShowWithoutActivating);
    XLOGGER::XLogShutdown();
    return true;
}

int CShutDownTipsDlg::DoModal()
{
    return exec();
}

void CShutDownTipsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows the starting value at once, since the first tick comes a second later.
    DUISetText(m_pTimerStatic, QString::number(m_nCountdown));
    raise();
    m_timer.start();
}

void CShutDownTipsDlg::SetPowerOffAction(PowerOffAction action)
{
    g_shutDownPowerOff = std::move(action);
}

bool CShutDownTipsDlg::RequestPowerOff(std::string& error)
{
    // An ordinary request: logind asks no questions (not interactive) and other programs may still
    // object to it through their inhibitors; nothing is forced.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << false;
    // Blocks until an answer or a D-Bus timeout. A timeout or an unreachable bus also comes back
    // as an error message, so the one test below covers them.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The error's name stands in when there is no text, so the log and the box still have a
        // reason.
        error = reply.errorMessage().isEmpty() ? reply.errorName().toStdString() : reply.errorMessage().toStdString();
        return false;
    }
    return true;
}

void CShutDownTipsDlg::OnTimer()
{
    // Keeps a late tick from sending a second request once zero was reached.
    if (m_nCountdown <= 0)
        return;
    --m_nCountdown;
    DUISetText(m_pTimerStatic, QString::number(m_nCountdown));
    // Draws at once, as the blocking request below would hold up a queued paint.
    repaint();
    if (m_nCountdown == 0) {
        m_timer.stop();
        if (PowerOff())
            accept();
    }
}

bool CShutDownTipsDlg::PowerOff()
{
    XLOG_FUNC_TRACE("CShutDownTipsDlg::PowerOff");
    hide();
    std::string error;
    const bool done = g_shutDownPowerOff ? g_shutDownPowerOff(error) : RequestPowerOff(error);
    if (done) {
        TANSY_LOG(LOG_INFO, "CShutDownTipsDlg: the power-off was requested");
        return true;
    }
    // Not left hidden and open (modal, with its owner disabled): the dialog ends and says why.
    TANSY_LOG(LOG_ERROR, "CShutDownTipsDlg: the power-off was refused: %s", error.c_str());
    // Comes before the box, so the dialog already has its result when the box opens. The box
    // belongs to the parent because this window is hidden.
    reject();
    ShowUIMessageBox(QString::fromUtf8(kPowerOffFailedText).arg(QString::fromStdString(error)),
                     QString::fromStdWString(theApp.m_strTipTitle), UIMB_ONEBUTTON, UIMB_ICONWARN, QString(),
                     parentWidget());
    return false;
}

void CShutDownTipsDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (msg && msg->Msg() == WM_DUI_LBUTTONUP)
        OnDUILButtonUp(msg->Control());
}

void CShutDownTipsDlg::OnDUILButtonUp(QWidget* control)
{
    // A control missing from the form leaves its pointer null, and a null control would match it
    // and cancel or power off.
    if (!control)
        return;
    if (control == m_pCloseBtn || control == m_pCancelBtn) {
        m_timer.stop();
        reject();
    } else if (control == m_pOkBtn) {
        // Seconds may be left here, and a timer still running could reach zero and send a second
        // request.
        m_timer.stop();
        if (PowerOff())
            accept();
    }
}
