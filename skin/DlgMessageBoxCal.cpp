// The calendar and upgrade message box (DlgMessageBoxCal.h).
//
// Where the check box's state goes: an upgrade notice's box (0x1000 or 0x4000) keeps it in
// UPDATE_VERSION_TIPS, which the upgrade check reads before prompting again; any other box in the
// calendar database's CAL_SYN_TIPS. OK stores it, Cancel and Close only for the upgrade notices; a box
// whose check box is hidden (0x0800) stores nothing, so it never overwrites what the user chose in a
// box that showed one.
#include "skin/DlgMessageBoxCal.h"

#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/IniFile.h"
#include "Public/inc/Untils/UntilsConst.h"
#include "platform/core/Folders.h"
#include "platform/misc/TextLog.h"

#include <QApplication>

#include <algorithm>

using misc::LOG_INFO;

namespace MsgBoxCal {

namespace {

// Pixel positions of the layout inside the form.
constexpr int kFormWidth = 388;
constexpr int kButtonShift = 92;
// The Min values are the highest places the text may take; the Base values are the top of the
// band, ending at the buttons, in which text and picture are centred.
constexpr int kNoIconMinTop = 58;
constexpr int kNoIconTopBase = 48;
constexpr int kIconLeft = 34;
constexpr int kIconTopBase = 30;
constexpr int kIconMinTextTop = 48;
constexpr int kTextGap = 8;

// Set once by the program before its first window; read on the GUI thread only.
CalSynTipsWriter g_calSynTipsWriter = nullptr;

void StoreCalSynTips(const std::string& value)
{
    if (g_calSynTipsWriter)
        g_calSynTipsWriter(value);
}

void StoreUpdateVersionTips(const std::string& value)
{
    const std::string ini = UpdateIniPath();
    plat::Folders::MakeDirs(ini.substr(0, ini.rfind('/')));
    CIniFile file;
    file.SetFileName(ini);
    file.WriteString(VERSION, UPDATE_VERSION_TIPS, value);
    TANSY_LOG(LOG_INFO, "in Update.ini the key UPDATE_VERSION_TIPS is %s", value.c_str());
}

} // namespace

std::string UpdateIniPath()
{
    return plat::Folders::Join(plat::Folders::ConfigDir(), "Upgrade/temp/Update.ini");
}

CDlgMessageBoxCal::CDlgMessageBoxCal(QWidget* parent, QString text, QString caption, unsigned flags,
                                     ISkinObjResBase* skin)
    : QDialog(parent), m_strText(std::move(text)), m_strCaption(std::move(caption)), m_nFlags(flags),
      m_pSkin(skin)
{
    setObjectName(QStringLiteral("CDlgMessageBoxCal"));
}

int CDlgMessageBoxCal::DoModal()
{
    XLOG_FUNC_TRACE("CDlgMessageBoxCal::DoModal");
    if (!OnCreate())
        return -1;
    // The order matters: OnCreate builds the controls that OnInitDialog measures and moves, and
    // both come before exec shows the box.
    OnInitDialog();
    const int result = exec();
    // A flag's answer replaces the one from done(): a Retry box ends exec with 1 and returns 4, a
    // plain OK leaves m_nResult at 0 and returns 1.
    return m_nResult ? m_nResult : result;
}

bool CDlgMessageBoxCal::HasTwoButtons() const
{
    // MBC_UPGRADE counts by itself, so an upgrade box shows Cancel even without MBC_CANCEL.
    return m_nFlags & (MBC_CANCEL | MBC_NO | MBC_UPGRADE);
}

bool CDlgMessageBoxCal::OnCreate()
{
    if (!m_pSkin)
        m_pSkin = CurrentSkin();
    if (!m_pSkin) {
        TANSY_LOG(LOG_INFO, "The skin is NULL!");
        return false;
    }
    m_pForm = DUICreateForm(m_pSkin, QStringLiteral("MessageboxCalDUI"), this);
    m_pCloseBtn = DUIFindControl(m_pForm, QStringLiteral("CloseBtn"));
    m_pOKBtn = DUIFindControl(m_pForm, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(m_pForm, QStringLiteral("CancelBtn"));
    m_pCheckBox = DUIFindControl(m_pForm, QStringLiteral("MsgBoxCalCheckBox"));
    m_pStateLogo = DUIFindControl(m_pForm, QStringLiteral("MsgBoxCalStateLogo"));
    m_pTipsStatic = DUIFindControl(m_pForm, QStringLiteral("MsgBoxCalTipsStatic"));
    m_pCaption = DUIFindControl(m_pForm, QStringLiteral("CaptionStatic"));
    DUISetText(m_pTipsStatic, m_strText);
    DUISetText(m_pCaption, m_strCaption);
    ApplyLabels();
    return true;
}

void CDlgMessageBoxCal::ApplyLabels()
{
    DUISetText(m_pCheckBox,
               (m_nFlags & MBC_UPDATETIPS) ? QStringLiteral("不再提示我") : QStringLiteral("下次不再提示"));
    if (m_nFlags & MBC_NOCHECK)
        DUISetVisible(m_pCheckBox, false);

    // One picture is chosen, the first match in the order error, question, warning, update: 0x2020
    // shows the warning. Without a picture flag the success picture is used.
    const char* picture = "MessageBoxCal.tip_success";
    if (m_nFlags & MBC_ICONERROR)
        picture = "MessageBoxCal.tip_err";
    else if (m_nFlags & MBC_ICONASK)
        picture = "MessageBoxCal.tip_ask";
    else if (m_nFlags & MBC_ICONWARN)
        picture = "MessageBoxCal.tip_warn";
    else if (m_nFlags & MBC_ICONUPDATE)
        picture = "MessageBoxCal.tip_update";
    if (m_nFlags & MBC_NOICON)
        DUISetVisible(m_pStateLogo, false);
    else
        DUISetImage(m_pStateLogo, DUIGetSkinImage(m_pSkin, QString::fromLatin1(picture)));

    // In this order, a later label replacing an earlier one.
    if (m_nFlags & MBC_CANCEL)
        DUISetText(m_pCancelBtn, QStringLiteral("取消"));
    if (m_nFlags & MBC_NO)
        DUISetText(m_pCancelBtn, QStringLiteral("否"));
    if (m_nFlags & MBC_CONTINUE)
        DUISetText(m_pOKBtn, QStringLiteral("继续"));
    else if (m_nFlags & MBC_RETRY)
        DUISetText(m_pOKBtn, QStringLiteral("重试"));
    if (m_nFlags & MBC_YES)
        DUISetText(m_pOKBtn, QStringLiteral("是"));
    else if (m_nFlags & MBC_OK)
        DUISetText(m_pOKBtn, QStringLiteral("确定"));
    // Comes last so that it wins over the labels above: 0x7003 also holds MBC_OK and
    // MBC_UPDATETIPS, whose texts for OK and the check box are replaced here.
    if (m_nFlags & MBC_UPGRADE) {
        DUISetText(m_pOKBtn, QStringLiteral("升级"));
        DUISetText(m_pCancelBtn, QStringLiteral("取消"));
        DUISetText(m_pCheckBox, QStringLiteral("不再提醒"));
    }
    DUISetVisible(m_pCancelBtn, HasTwoButtons());
}

void CDlgMessageBoxCal::OnInitDialog()
{
    XLOG_FUNC_TRACE("CDlgMessageBoxCal::OnInitDialog");
    XLOGGER::XLogStartup(u"DlgMessageBoxCal");
    XLOGGER::XLogShutdown();
    setWindowTitle(m_strCaption);
    LayoutWindow();
}

void CDlgMessageBoxCal::LayoutWindow()
{
    if (!m_pTipsStatic || !m_pOKBtn)
        return;
    // The text keeps its width and takes the height its lines need.
    QRect text = DUIGetPosition(m_pTipsStatic);
    // heightForWidth gives -1 for a control whose height does not depend on its width; the size
    // hint then decides.
    text.setHeight(std::max(m_pTipsStatic->heightForWidth(text.width()), m_pTipsStatic->sizeHint().height()));
    const int buttonTop = DUIGetPosition(m_pOKBtn).top();
    if (m_nFlags & MBC_NOICON) {
        // Centres the text between kNoIconTopBase and the buttons. With buttons at 150, a text 40
        // high goes to 48 + (150 - 40 - 48) / 2 = 79; one 100 high would go to 49 and is held at
        // 58.
        text.moveTop(
            std::max(kNoIconMinTop, kNoIconTopBase + (buttonTop - text.height() - kNoIconTopBase) / 2));
        text.moveLeft((kFormWidth - text.width()) / 2);
    } else if (m_pStateLogo) {
        QRect logo = DUIGetPosition(m_pStateLogo);
        // Picture and text are each centred by their own height: with buttons at 150, a picture 32
        // high goes to 30 + (150 - 32 - 30) / 2 = 74 and a text 40 high to 70. A picture 32 wide
        // puts the text's left edge at 34 + 32 + 8 = 74.
        logo.moveTo(kIconLeft, kIconTopBase + (buttonTop - logo.height() - kIconTopBase) / 2);
        DUISetPosition(m_pStateLogo, logo);
        text.moveLeft(logo.left() + logo.width() + kTextGap);
        text.moveTop(
            std::max(kIconMinTextTop, kIconTopBase + (buttonTop - text.height() - kIconTopBase) / 2));
    }
    DUISetPosition(m_pTipsStatic, text);
    // The shift is relative to the current places, so this must run once per form; a second run
    // would move the buttons further apart.
    if (HasTwoButtons()) {
        DUISetPosition(m_pCancelBtn, DUIGetPosition(m_pCancelBtn).translated(kButtonShift, 0));
        DUISetPosition(m_pOKBtn, DUIGetPosition(m_pOKBtn).translated(-kButtonShift, 0));
    }
}

void CDlgMessageBoxCal::StoreCheckState()
{
    if (m_nFlags & MBC_NOCHECK)
        return;
    const std::string value = DUIGetCheckState(m_pCheckBox) ? "1" : "0";
    if (m_nFlags & (MBC_UPDATETIPS | MBC_UPGRADE))
        StoreUpdateVersionTips(value);
    else
        StoreCalSynTips(value);
}

void CDlgMessageBoxCal::OnCancel()
{
    if (m_nFlags & MBC_NO)
        m_nResult = 7;
    // Only MBC_UPDATETIPS makes Cancel store: 0x7003 keeps the state of its check box, 0x0021
    // closes without storing.
    if (m_nFlags & MBC_UPDATETIPS)
        StoreCheckState();
    // 2, not QDialog's own 0 for a rejected dialog, is what callers get for Cancel and Close
    // unless MBC_NO has set 7.
    done(2);
}

void CDlgMessageBoxCal::OnOK()
{
    // Yes goes before Continue and Continue before Retry: 0x0280 answers 6. With none of them
    // m_nResult stays 0 and done(1) gives the answer.
    if (m_nFlags & MBC_YES)
        m_nResult = 6;
    else if (m_nFlags & MBC_CONTINUE)
        m_nResult = 11;
    else if (m_nFlags & MBC_RETRY)
        m_nResult = 4;
    StoreCheckState();
    done(1);
}

void CDlgMessageBoxCal::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // Events without a control are dropped because a button the form lacks is null too and would
    // compare equal.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn)
        OnCancel();
    else if (msg->Control() == m_pOKBtn)
        OnOK();
}

// Escape and the window manager's close are the close button.
void CDlgMessageBoxCal::reject()
{
    // QDialog's own reject would end with 0 and skip both the stored state and the answer 7.
    OnCancel();
}

int DoMessageBoxCal(const QString& text, const QString& caption, unsigned flags, ISkinObjResBase* skin)
{
    XLOG_FUNC_TRACE("MsgBoxCal::DoMessageBoxCal");
    // The active window becomes the parent; with none active the box has no parent.
    CDlgMessageBoxCal box(QApplication::activeWindow(), text, caption, flags, skin);
    return box.DoModal();
}

void SetCalSynTipsWriter(CalSynTipsWriter writer)
{
    g_calSynTipsWriter = writer;
}

} // namespace MsgBoxCal
