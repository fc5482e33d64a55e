// The switch-account dialog (UnbindDlg.h).
#include "app/UnbindDlg.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

using misc::LOG_INFO;

namespace {

constexpr char kTitle[] = "更换帐号";

} // namespace

CUnbindDlg::CUnbindDlg(QWidget* parent, UnbindAction unbind) : QDialog(parent), m_unbind(std::move(unbind))
{
    setObjectName(QStringLiteral("CUnbindDlg"));
    // The default reaches theApp only when OK is pressed, not when the dialog is constructed.
    if (!m_unbind)
        m_unbind = [](bool clearData) { return theApp.UnBind(clearData); };
}

bool CUnbindDlg::Create()
{
    XLOG_FUNC_TRACE("CUnbindDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("UnbindDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pDeleteRadioBox = DUIFindControl(form, QStringLiteral("DeleteRadioBox"));
    m_pNotDeleteRadioBox = DUIFindControl(form, QStringLiteral("NotDeleteRadioBox"));
    setWindowTitle(QString::fromUtf8(kTitle));
    // Keeping the bindings is the preset, so removing them takes a choice by the user.
    DUISetCheckState(m_pNotDeleteRadioBox, 1);
    return true;
}

// Builds the form itself before running. A form that cannot be built gives Rejected, which the
// caller cannot tell from a cancel.
int CUnbindDlg::DoModal()
{
    if (!Create())
        return QDialog::Rejected;
    setModal(true);
    return exec();
}

void CUnbindDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    // A control missing from the skin is a null member and matches nothing here, because a message
    // without a control has already been turned away.
    if (control == m_pCloseBtn || control == m_pCancelBtn) {
        reject();
    } else if (control == m_pOKBtn) {
        TANSY_LOG(LOG_INFO, "开始更换账户");
        // Runs to its end inside the click. Only check state 1 of the delete button removes
        // bindings; any other value keeps them.
        if (m_unbind(DUIGetCheckState(m_pDeleteRadioBox) == 1))
            accept();
    }
}
