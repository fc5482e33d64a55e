// The skinned message box (UIMessageBox.h).
#include "skin/UIMessageBox.h"

#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

constexpr int kOneButtonShift = 92;
constexpr int kOneButtonWidth = 80;

} // namespace

CUIMessageBox::CUIMessageBox(QWidget* parent, QString text, QString caption, unsigned buttons, unsigned icons,
                             QString checkText, ISkinObjResBase* skin)
    : QDialog(parent, Qt::Tool), m_strText(std::move(text)), m_strCaption(std::move(caption)),
      m_strCheckText(std::move(checkText)), m_pSkin(skin), m_nButtons(buttons), m_nIcons(icons)
{
    setObjectName(QStringLiteral("CUIMessageBox"));
}

int CUIMessageBox::DoModal()
{
    XLOG_FUNC_TRACE("CUIMessageBox::DoModal");
    if (!OnCreate())
        return -1;
    OnInitDialog();
    // Must come before show(): Qt does not apply a change of modality to a window that is already
    // visible.
    setModal(true);
    show();
    // A box of its own (no owner) comes in front of every other window, without staying on top.
    if (!parentWidget())
        raise();
    return exec();
}

int CUIMessageBox::GetCheckState() const
{
    // m_bCheckShown is set only after the control was found, so a null control is never asked for
    // its state.
    return m_bCheckShown ? DUIGetCheckState(m_pCheckMsg) : 0;
}

bool CUIMessageBox::OnCreate()
{
    ISkinObjResBase* skin = m_pSkin ? m_pSkin : CurrentSkin();
    if (!skin) {
        TANSY_LOG(LOG_INFO, "The skin is NULL!");
        return false;
    }
    // Without its form the box still opens, empty, as the skin engine's box does.
    IUIFormObj* form = DUICreateForm(skin, QStringLiteral("UIMessageBoxDUI"), this);
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOKBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pCaption = DUIFindControl(form, QStringLiteral("CaptionStatic"));
    m_pBtnContentAndIcon = DUIFindControl(form, QStringLiteral("TipIconAndContentBtn"));
    m_pCheckMsg = DUIFindControl(form, QStringLiteral("MsgBoxCalCheckBox"));
    m_pWarnImage = DUIGetSkinImage(skin, QStringLiteral("MessageBoxCal.tip_warn"));
    m_pErrImage = DUIGetSkinImage(skin, QStringLiteral("MessageBoxCal.tip_err"));
    m_pAskImage = DUIGetSkinImage(skin, QStringLiteral("MessageBoxCal.tip_ask"));
    m_pSuccessImage = DUIGetSkinImage(skin, QStringLiteral("MessageBoxCal.tip_success"));
    return true;
}

// The order of the tests decides when several flags are set: 0x60 (warning and error) gives the
// warning picture.
const QPixmap* CUIMessageBox::IconImage() const
{
    if (m_nIcons & UIMB_ICONWARN)
        return m_pWarnImage;
    if (m_nIcons & UIMB_ICONDONE)
        return m_pSuccessImage;
    if (m_nIcons & UIMB_ICONASK)
        return m_pAskImage;
    if (m_nIcons & UIMB_ICONERROR)
        return m_pErrImage;
    return nullptr;
}

void CUIMessageBox::OnInitDialog()
{
    XLOG_FUNC_TRACE("CUIMessageBox::OnInitDialog");
    setWindowTitle(m_strCaption);
    // Title and position come before the check below, so a box without its form still has both. An
    // owned box is not positioned here.
    if (!parentWidget())
        move(CenterRectInWorkArea(width(), height()).topLeft());
    // Leaving here keeps m_bCheckShown false, so GetCheckState gives 0 and ShowUIMessageBox leaves
    // the caller's checked value alone.
    if (!m_pBtnContentAndIcon) {
        TANSY_LOG(LOG_ERROR, "m_pBtnContentAndIcon is NULL!");
        return;
    }
    DUISetText(m_pCaption, m_strCaption);
    DUISetImage(m_pBtnContentAndIcon, IconImage());
    if (!m_pCheckMsg)
        TANSY_LOG(LOG_INFO, "m_pCheckMsg is NULL!");
    DUISetVisible(m_pCheckMsg, false);
    // UIMB_INSTALL is not in this mask: 0x800 alone keeps Cancel, while 0x801 hides it and still
    // relabels OK below.
    if (m_nButtons & (UIMB_ONEBUTTON | UIMB_CHECKED | UIMB_UNCHECKED)) {
        DUISetVisible(m_pCancelBtn, false);
        if (m_pOKBtn) {
            QRect at = DUIGetPosition(m_pOKBtn);
            // moveLeft keeps the width and setWidth keeps the left edge: a button at left 100 and
            // 70 wide ends at left 192 and 80 wide.
            at.moveLeft(at.left() + kOneButtonShift);
            at.setWidth(kOneButtonWidth);
            DUISetPosition(m_pOKBtn, at);
        }
    }
    // Install wins over the check flags: 0x1800 hides Cancel above, then takes this branch, and
    // the check box stays hidden.
    if (m_nButtons & UIMB_INSTALL) {
        DUISetText(m_pOKBtn, QStringLiteral("安装"));
    } else if (m_pCheckMsg && (m_nButtons & (UIMB_CHECKED | UIMB_UNCHECKED))) {
        DUISetText(m_pCheckMsg, m_strCheckText);
        // With both flags set (0x3000) the check box starts checked.
        DUISetCheckState(m_pCheckMsg, (m_nButtons & UIMB_CHECKED) ? 1 : 0);
        DUISetVisible(m_pCheckMsg, true);
        m_bCheckShown = true;
    }
    DUISetText(m_pBtnContentAndIcon, m_strText);
}

void CUIMessageBox::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // A button missing from the form is a null member, so a message without a control must stop
    // here or it would match that member and close the box.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn)
        done(2);
    else if (msg->Control() == m_pOKBtn)
        done(1);
}

// Escape and the window manager's close answer as the close button does.
void CUIMessageBox::reject()
{
    // QDialog's own reject would end exec with 0, which is not one of the box's results.
    done(2);
}

int ShowUIMessageBox(const QString& text, const QString& caption, unsigned buttons, unsigned icons,
                     const QString& checkText, QWidget* parent, bool* checked, ISkinObjResBase* skin)
{
    XLOG_FUNC_TRACE("ShowUIMessageBox");
    CUIMessageBox box(parent, text, caption, buttons, icons, checkText, skin);
    const int result = box.DoModal();
    // The box object outlives its modal loop, so the control can still be read here. When no check
    // box was shown, also after a result of -1, *checked keeps the caller's value.
    if (checked && box.IsCheckShown())
        *checked = box.GetCheckState() != 0;
    return result;
}
