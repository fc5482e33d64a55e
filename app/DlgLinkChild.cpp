// One link panel of the share-link window (DlgLinkChild.h).
#include "app/DlgLinkChild.h"

#include "app/FreeEnlargelogic.h"
#include "app/LoginUserInfo.h"
#include "app/ShareLinkBuilders.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "app/UrlTemplate.h"
#include "sdk/KestrelSdk.h"

#include "Public/inc/Untils/StringConvert.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QClipboard>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Shows one shared item's link and lets the user copy it, open its page, add or remove its
// extraction code, or pass it to a share page or a mail. SetItem has to come before Create, which
// builds the form in a waiting state; SetOutLink later delivers the link and switches the form
// over. Clicks arrive as skin events in customEvent, which finds the handler by comparing control
// pointers. The handlers share the stored link and code, and a changed code goes back through
// SetOutLink so that fields and controls stay in step.
constexpr char kPanelTipTitle[] = "Brindle提示";
constexpr char kPanelCopyWithCode[] = "复制链接及密码";
constexpr char kPanelCopyOnly[] = "复制链接";
constexpr char kPanelRemoveCode[] = "取消提取密码";
constexpr char kPanelMakeCode[] = "生成提取密码";
constexpr char kPanelCodePrefix[] = "提取密码:";
constexpr char kPanelCopyBehaviour[] = "30300601";
constexpr char kPanelShareMission[] = "20006";
constexpr int kPanelCopiedLinkTip = 1;

// Parallel to kPanelIconImages: the same index picks the control, its picture and the "which"
// value OnShareIcon gets, so both arrays must keep one order.
const char* const kPanelIconNames[4] = {"OrvikBtn", "SinaBtn", "TencentBtn", "MailBtn"};
const char* const kPanelIconImages[4] = {"Orvikpellow.png", "sina.png", "QQ.png", "email.png"};

std::string PanelAccount()
{
    return WideToUtf8(g_CurUser.strLoginName);
}

} // namespace

// The count is that of the whole window, not of this panel; Create uses it to decide whether the
// panel shows its own share row.
CDlgLinkChild::CDlgLinkChild(int itemCount, QWidget* parent) : QWidget(parent), m_nItemCount(itemCount)
{
    setObjectName(QStringLiteral("CDlgLinkChild"));
}

// Only stores the values. Create reads the name and type for the label and icon, so a later call
// does not change what is already shown.
void CDlgLinkChild::SetItem(const QString& id, const QString& name, int type)
{
    m_strItemId = id;
    m_strItemName = name;
    m_nItemType = type;
}

// The limit counts UTF-16 units, and the two-character ellipsis comes on top: 21 units stay as
// they are, while a name of 22 becomes 21 + 2 = 23.
QString CDlgLinkChild::DisplayName(const QString& name)
{
    return name.size() > kShownNameChars ? name.left(kShownNameChars) + QStringLiteral("……") : name;
}

// Escapes rather than decodes: "A&B 50%" becomes "A%26B 50%25". The text is read once and the
// result built apart, so the "%" of an inserted "%26" is not escaped again.
QString CDlgLinkChild::DecodeString(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QStringLiteral("%26");
        else if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else
            out += c;
    }
    return out;
}

// Reads the hidden label, not m_strItemName, so the result is the shortened name and Create must
// have filled the label first.
QString CDlgLinkChild::GetFileName() const
{
    return DecodeString(DUIGetText(m_pName));
}

bool CDlgLinkChild::Create()
{
    m_pForm = theApp.m_pDUIRes ? DUICreateForm(theApp.m_pDUIRes, QStringLiteral("LinkChildDUI"), this) : nullptr;
    if (!m_pForm) {
        TANSY_LOG(LOG_ERROR, "CDlgLinkChild: the form LinkChildDUI is missing");
        return false;
    }
    m_pName = DUIFindControl(m_pForm, QStringLiteral("NameStatic"));
    m_pCopyBtn = DUIFindControl(m_pForm, QStringLiteral("CopyUrlBtn"));
    m_pCheckBtn = DUIFindControl(m_pForm, QStringLiteral("CheckLinkBtn"));
    m_pCodeBtn = DUIFindControl(m_pForm, QStringLiteral("CodeBtn"));
    m_pUrlEdit = m_pForm->findChild<QLineEdit*>(QStringLiteral("UrlEdit"));
    m_pCodeEdit = m_pForm->findChild<QLineEdit*>(QStringLiteral("CodeEdit"));
    // CheckLinkBtn and the share icons are left out of this test because a form may lack them:
    // their pointers are then null, and customEvent never matches a null pointer.
    if (!m_pName || !m_pCopyBtn || !m_pCodeBtn || !m_pUrlEdit || !m_pCodeEdit) {
        TANSY_LOG(LOG_ERROR, "CDlgLinkChild: the form lacks its controls");
        return false;
    }

    // The panel's share row, with two or more items only.
    const QString imageDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("images/common"));
    for (int i = 0; i < 4; ++i) {
        m_pIcons[i] = DUIFindControl(m_pForm, QString::fromLatin1(kPanelIconNames[i]));
        if (auto* button = qobject_cast<QAbstractButton*>(m_pIcons[i])) {
            button->setIcon(QIcon(QDir(imageDir).filePath(QString::fromLatin1(kPanelIconImages[i]))));
            button->setIconSize(QSize(24, 24));
            button->setCursor(Qt::PointingHandCursor);
            button->setVisible(m_nItemCount >= 2);
        }
    }
    DUISetVisible(DUIFindControl(m_pForm, QStringLiteral("ShareToStatic")), m_nItemCount >= 2);

    // The name as shown; it stays hidden, the share pages read it.
    DUISetText(m_pName, DisplayName(m_strItemName));
    DUISetText(m_pCopyBtn, QString::fromUtf8(kPanelCopyWithCode));
    if (auto* type = qobject_cast<QLabel*>(DUIFindControl(m_pForm, QStringLiteral("TypeIconStatic")))) {
        QFileIconProvider icons;
        // Type 1 is a folder; for other types the icon is looked up from the item's bare name.
        const QIcon icon = m_nItemType == 1 ? icons.icon(QFileIconProvider::Folder)
                                            : icons.icon(QFileInfo(m_strItemName));
        type->setPixmap(icon.pixmap(40, 40));
    }

    // Waiting for the link.
    for (const char* name : {"UrlEdit", "CopyUrlBtn", "CheckLinkBtn", "HeadStatic", "UrlLabelStatic",
                             "CodeLabelStatic", "CodeEdit", "CodeBtn", "NameStatic", "TypeIconStatic"})
        DUISetVisible(DUIFindControl(m_pForm, QString::fromLatin1(name)), false);
    if (auto* loading = qobject_cast<QLabel*>(DUIFindControl(m_pForm, QStringLiteral("LoadingPic")))) {
        // The movie is a child of the label and is deleted with it.
        auto* movie = new QMovie(QDir(imageDir).filePath(QStringLiteral("LoadingImg.gif")), QByteArray(), loading);
        movie->setScaledSize(QSize(30, 30));
        loading->setMovie(movie);
        movie->start();
    }
    return true;
}

// Also called again after the extraction code has changed, so it sets everything that depends on
// the code, in both directions. Without a form only the fields are stored.
void CDlgLinkChild::SetOutLink(const QString& url, const QString& code, const QString& linkId)
{
    m_strLinkUrl = url;
    m_strCode = code;
    m_strLinkId = linkId;
    // The flag is derived from the code here and nowhere else, so the two cannot disagree.
    m_bHasCode = !code.isEmpty();
    if (!m_pForm)
        return;
    if (auto* loading = qobject_cast<QLabel*>(DUIFindControl(m_pForm, QStringLiteral("LoadingPic")))) {
        if (loading->movie())
            loading->movie()->stop();
        loading->setVisible(false);
    }
    DUISetVisible(DUIFindControl(m_pForm, QStringLiteral("WaitStatic")), false);
    // CodeEdit is missing from this list because its visibility depends on the code; NameStatic
    // and TypeIconStatic are not in it either and stay hidden.
    for (const char* name :
         {"UrlEdit", "CopyUrlBtn", "CheckLinkBtn", "HeadStatic", "UrlLabelStatic", "CodeLabelStatic", "CodeBtn"})
        DUISetVisible(DUIFindControl(m_pForm, QString::fromLatin1(name)), true);
    m_pUrlEdit->setText(url);
    // Setting the text leaves the cursor at the end; moving it to 0 makes a long link show its
    // beginning.
    m_pUrlEdit->setCursorPosition(0);
    m_pCodeEdit->setText(code);
    m_pCodeEdit->setVisible(m_bHasCode);
    DUISetText(m_pCodeBtn, QString::fromUtf8(m_bHasCode ? kPanelRemoveCode : kPanelMakeCode));
    DUISetText(m_pCopyBtn, QString::fromUtf8(m_bHasCode ? kPanelCopyWithCode : kPanelCopyOnly));
    QRect place = m_pCodeBtn->geometry();
    // QRect::right() is x + width - 1, hence the + 1 before the gap of 10. With the edit at x 100
    // and 60 wide, the button starts at 159 + 1 + 10 = 170; without a code it takes the hidden
    // edit's place at 100.
    place.moveLeft(m_bHasCode ? m_pCodeEdit->geometry().right() + 1 + 10 : m_pCodeEdit->x());
    m_pCodeBtn->setGeometry(place);
    if (window())
        window()->update();
}

void CDlgLinkChild::OnBnClickedButtonCopyurl()
{
    CTansyApp::RecordUserBehavior(kPanelCopyBehaviour, PanelAccount());
    QString text = m_pUrlEdit->text();
    // isVisibleTo asks whether the edit itself is hidden inside the panel, regardless of whether
    // the window is on screen. Link "L" with code "ab12" is copied as "L提取密码:ab12".
    if (m_pCodeEdit->isVisibleTo(this))
        text += QString::fromUtf8(kPanelCodePrefix) + m_pCodeEdit->text();
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (theApp.m_pSyncInfoDlg)
        theApp.m_pSyncInfoDlg->ShowTips(kPanelCopiedLinkTip, std::wstring());
    update();
}

void CDlgLinkChild::OnStnClickedStaticChecklink()
{
    if (m_strLinkUrl.isEmpty())
        return;
    // The address is a template from Config.ini; an empty or absent entry turns the command off,
    // with only a log line.
    const std::string format =
        plat::GetProfileString("Tansy", "OutLink", "", CTansyApp::ConfigIniPath(), 1024);
    if (format.empty()) {
        TANSY_LOG(LOG_INFO, "OutLink in Config.ini is empty: nothing to open");
        return;
    }
    std::string token;
    getTokenByDomain("AAS", token);
    std::string address;
    // The values are given in a fixed order, token first and link second, and the template has to
    // match it. A failed fill opens nothing.
    if (!FillUrlTemplate(format, {token, m_strLinkUrl.toStdString()}, address)) {
        TANSY_LOG(LOG_INFO, "OutLink in Config.ini asks for more than the token and the link");
        return;
    }
    const std::string passId = WideToUtf8(g_CurUser.strPassID);
    // The ID is joined with "&", so the template must already have begun the query part.
    if (!passId.empty())
        address += "&passID=" + passId;
    // The address carries the token: OpenWebLink never logs it.
    CTansyApp::OpenWebLink(address);
}

// Toggles the code: a panel that has one asks for its removal, one without asks for a new one. The
// fields change only after the server call has succeeded, so a failure leaves the panel as it was.
void CDlgLinkChild::OnBnClickedButtonCancelpsw()
{
    tagModOutLinkReq request;
    request.account = WideToAnsi(g_CurUser.strLoginName);
    request.linkID = m_strLinkId.toStdString();
    // 1 removes the code, 2 makes a new one.
    request.passwdOpr = m_bHasCode ? 1 : 2;
    request.linkName = m_strItemName.toStdString();
    tagModOutLinkRes changed;
    const int result = ModOutLink(request, changed, nullptr);
    TANSY_LOG(result == 0 ? LOG_INFO : LOG_ERROR, "ModOutLink %d: %d", request.passwdOpr, result);
    if (result != 0) {
        // m_bHasCode still holds the state before the request, so it tells which of the two
        // operations failed.
        ShowUIMessageBox(QString::fromUtf8(m_bHasCode ? "取消提取密码失败！" : "生成提取密码失败！"),
                         QString::fromUtf8(kPanelTipTitle), UIMB_ONEBUTTON, UIMB_ICONERROR,
                         QString::fromUtf8(kNoMoreTipsText), window());
        raise();
        return;
    }
    // Link and link ID stay the same; only the code differs, empty after a removal or the server's
    // String after a creation. SetOutLink derives the flag, button texts and positions from it.
    SetOutLink(m_strLinkUrl, m_bHasCode ? QString() : QString::fromStdString(changed.String), m_strLinkId);
}

void CDlgLinkChild::OnShareIcon(int which)
{
    const tagShareSettings settings = tagShareSettings::Read(CTansyApp::ConfigIniPath());
    const std::string name = GetFileName().toStdString();
    const std::string link = m_strLinkUrl.toStdString();
    // Mail goes to the system's mail handler instead of a web page and returns before the mission
    // report below.
    if (which == 3) {
        CTansyApp::OpenMailto(ShareLink::Mailto(settings, name, link, CTansyApp::MailtoHandlerCommand()));
        return;
    }
    const std::string code = m_strCode.toStdString();
    const std::string address = which == 0   ? ShareLink::OperatorMicroblog(settings, code, name, link)
                                : which == 1 ? ShareLink::SinaMicroblog(settings, code, name, link)
                                             : ShareLink::TencentMicroblog(settings, code, name, link);
    // An empty address means there is no page to open.
    if (!address.empty())
        CTansyApp::OpenWebLink(address);
    CFreeEnlargelogic::ReportMissionInfoComplete(kPanelShareMission);
}

// Reacts to the release of the left button only. Messages without a control are dropped first,
// since a null control would match any member whose control was not found in the form.
void CDlgLinkChild::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    QWidget* control = msg->Control();
    if (control == m_pCopyBtn)
        OnBnClickedButtonCopyurl();
    else if (control == m_pCheckBtn)
        OnStnClickedStaticChecklink();
    else if (control == m_pCodeBtn)
        OnBnClickedButtonCancelpsw();
    for (int i = 0; i < 4; ++i)
        if (control == m_pIcons[i])
            OnShareIcon(i);
}
