// The bind-number prompt (BindNumDlg.h).
#include "app/BindNumDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "engine/tansyi.h"
#include "inc/server/src/AasRecords.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QDesktopServices>
#include <QUrl>

using misc::LOG_INFO;

// Shows the prompt to bind a mobile number and, on request, opens the account page in the browser.
// Create must succeed before the prompt is shown, as it builds the form and looks up the three
// buttons. Clicks come back as skin messages in customEvent, which tells the buttons apart by
// their control pointers.
CBindNumDlg::CBindNumDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CBindNumDlg"));
}

bool CBindNumDlg::Create()
{
    XLOG_FUNC_TRACE("CBindNumDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("BindNumDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pBindNumBtn = DUIFindControl(form, QStringLiteral("BindNumBtn"));
    XLOGGER::XLogStartup(u"BindNumXlogger2");
    setWindowTitle(QStringLiteral("Brindle提示"));
    XLOGGER::XLogShutdown();
    return true;
}

std::string CBindNumDlg::BindNumUrl(const std::string& pageHeader, const std::string& passId,
                                    const std::string& artifact)
{
    std::string url = pageHeader + "?optype=6&sourceid=5&backurl=" + kBackUrl;
    if (!passId.empty())
        url += "&passid=" + passId;
    if (!artifact.empty())
        url += "&artifact=" + artifact;
    // The check value is the MD5 over the bare values joined in this order, without parameter
    // names or separators. An empty pass id or artifact adds nothing to it, just as its parameter
    // is left out above. Changing the order or a value on one side only would make the page's own
    // check differ.
    return url + "&check=" + theApp.rdcmMd5(kSourceCode + std::string(kBackUrl) + passId + artifact);
}

std::string CBindNumDlg::BindNumUrl()
{
    const std::string header =
        plat::GetProfileString("Tansy", "UserMsgManageCenterUrlHeader", "",
                               CTansyApp::ConfigIniPath());
    // The login is read on each call, so the address carries the pass id and ticket current at the
    // click.
    ThirdPartyAasLoginRsp login;
    TANSYI_GetAasRsp(login);
    return BindNumUrl(header, login.userExtInfo.strPassId, login.userExtInfo.strTmpTicket);
}

void CBindNumDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // Only a button release on a control counts. As the control is not null here, a button pointer
    // that is still null cannot match below.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pBindNumBtn) {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(BindNumUrl())));
        reject();
    } else if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn) {
        reject();
    }
}
