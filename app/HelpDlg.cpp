// The about window (HelpDlg.h).
#include "app/HelpDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QDesktopServices>
#include <QUrl>

using misc::LOG_INFO;

// Shows the program's version and handles the clicks of a skin-drawn about window. Create must
// succeed before the window is shown: it builds the form, looks up the controls and lets
// OnInitDialog set the texts. Clicks then come to customEvent as CUIMsgEvent objects and are told
// apart by comparing the control's pointer with those kept by Create.
CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CHelpDlg"));
}

bool CHelpDlg::Create()
{
    XLOG_FUNC_TRACE("CHelpDlg::Create");
    if (m_bCreated)
        return true;
    // Without a skin m_bCreated stays false, so a later call can try again.
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("HelpDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(form, QStringLiteral("OkBtn"));
    m_pMinBtn = DUIFindControl(form, QStringLiteral("MinBtn"));
    m_pLinkBtn = DUIFindControl(form, QStringLiteral("LinkBtn"));
    m_pVersionDesc = DUIFindControl(form, QStringLiteral("VersionDescStatic"), true);
    OnInitDialog();
    m_bCreated = true;
    return true;
}

QString CHelpDlg::VersionText(const std::wstring& version)
{
    QString shown = QString::fromStdWString(version);
    const qsizetype lastDot = shown.lastIndexOf(QLatin1Char('.'));
    if (lastDot >= 0)
        shown.truncate(lastDot);
    return QStringLiteral("Brindle客户端V") + shown;
}

void CHelpDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("CHelpDlg::OnInitDialog");
    XLOGGER::XLogStartup(u"HelpXlogger2");
    setWindowTitle(QStringLiteral("关于"));
    DUISetText(m_pVersionDesc, VersionText(theApp.GetAppVersion()));
    XLOGGER::XLogShutdown();
}

void CHelpDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    // reject() hides the dialog without destroying it, so the controls stay for the next show.
    if (msg->Control() == m_pCloseBtn || msg->Control() == m_pOkBtn)
        reject();
    else if (msg->Control() == m_pLinkBtn)
        QDesktopServices::openUrl(QUrl(DUIGetText(m_pLinkBtn)));
    else if (msg->Control() == m_pMinBtn)
        showMinimized();
}
