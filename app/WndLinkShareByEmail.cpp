// The e-mail share of a link (WndLinkShareByEmail.h).
#include "app/WndLinkShareByEmail.h"

#include "app/CloudFolderName.h"
#include "app/SyncInfoDlg.h"
#include "app/Tansy.h"
#include "sdk/KestrelSdk.h"

#include "Logger/XLog.h"
#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "Public/inc/Untils/ErrorCodeText.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMessageBox.h"
#include "skin/UIMsgEvent.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QWindow>

#include <cstring>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Runs a modal window that collects e-mail addresses for one share link and has the server mail
// the notice to them. SetOutLink stores the link data first, and DoModal then calls Create, which
// writes that data into the preview and wires up the address box. Each text change goes through
// SplitAddresses into m_addresses, which drives the counter, the limit notice and the OK button.
// OK reads that same list, passes each entry through EmailAddrCheck and makes one blocking
// request. Success ends the dialog, while a refused address or a server error leaves it open.
constexpr char kMailCaption[] = "邮件分享";
constexpr char kMailTipTitle[] = "Brindle提示";
constexpr char kMailCountText[] = "请输入联系人的邮箱（%1/50）";
constexpr char kMailLimitText[] = "邮箱地址数量限制为50个";
constexpr char kMailPreviewText[] = "QuorlaneBrindle：您的好友 %1 通过Brindle给您分享文件下载地址为\r\n";
constexpr char kMailCodeText[] = "提取码：";
constexpr char kMailBadAddressText[] = "邮件格式错误！";
constexpr char kMailSentText[] = "成功发送邮件分享";
constexpr char kMailDailyLimitText[] = "您今天的免费分享邮件已经发送完，部分邮件发送不成功。";
constexpr char kMailSameUserLimitText[] = "对同一用户发送超出限制，暂时不能使用该功能，请隔天再试!";
constexpr char kMailBusyText[] = "系统繁忙，邮件分享不成功，请稍候再尝试分享…";

constexpr int kMailDailyLimitResult = 208000402;
constexpr int kMailSameUserLimitResult = 208000500;
constexpr int kMailShareTipKind = 16;
constexpr size_t kMailMaxAddressBytes = 250;
constexpr size_t kMailShownAddressBytes = 32;

bool IsMailWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// The address as the error box shows it: at most its first 32 bytes (never half a character) and "……".
QString ShownMailAddress(const std::string& address)
{
    if (address.size() <= kMailShownAddressBytes)
        return QString::fromStdString(address);
    // Byte 32 is the first one dropped. If it is a UTF-8 continuation byte, the cut moves back to
    // that character's lead byte, which is dropped too. With 31 ASCII bytes followed by a
    // three-byte character, the cut goes from 32 to 31 and the whole character is left out.
    size_t cut = kMailShownAddressBytes;
    while (cut > 0 && (static_cast<unsigned char>(address[cut]) & 0xC0) == 0x80)
        --cut;
    return QString::fromStdString(address.substr(0, cut)) + QStringLiteral("……");
}

} // namespace

CWndLinkShareByEmail::CWndLinkShareByEmail(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CWndLinkShareByEmail"));
}

// Shuts the trace down only if Create managed to start it, so a window whose form failed to load
// makes no unmatched shutdown call.
CWndLinkShareByEmail::~CWndLinkShareByEmail()
{
    if (m_bTraceStarted)
        XLOGGER::XLogShutdown();
}

// Only stores the values. Create composes the preview from them once, so a later call would change
// the account and link ID that are sent but not the text on display.
void CWndLinkShareByEmail::SetOutLink(const QString& account, const QString& linkId, const QString& linkUrl,
                                      const QString& code)
{
    m_strAccount = account;
    m_strLinkId = linkId;
    m_strLinkUrl = linkUrl;
    m_strCode = code;
}

bool CWndLinkShareByEmail::Create()
{
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_ERROR, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    IUIFormObj* form = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("LinkShareByEmailDUI"), this);
    if (!form) {
        TANSY_LOG(LOG_ERROR, "CWndLinkShareByEmail: the form LinkShareByEmailDUI is missing");
        return false;
    }
    // The flag keeps a repeated Create from starting the trace again and tells the destructor
    // whether there is one to shut down.
    if (!m_bTraceStarted)
        m_bTraceStarted = XLOGGER::XLogStartup(u"LinkShareByEmailXlogger2") != 0;
    m_pCloseBtn = DUIFindControl(form, QStringLiteral("CloseBtn"));
    m_pOkBtn = DUIFindControl(form, QStringLiteral("OKBtn"));
    m_pCancelBtn = DUIFindControl(form, QStringLiteral("CancelBtn"));
    m_pCount = DUIFindControl(form, QStringLiteral("CountStatic"));
    m_pLimit = DUIFindControl(form, QStringLiteral("LimitStatic"));
    m_pHint = DUIFindControl(form, QStringLiteral("HintStatic"));
    m_pPreview = DUIFindControl(form, QStringLiteral("PreviewStatic"));
    m_pAddrEdit = form->findChild<QPlainTextEdit*>(QStringLiteral("EmailAddrsEdit"));
    // Only these three are required, because later code uses them without a null check. The close
    // button and the hint may be missing from the form.
    if (!m_pAddrEdit || !m_pOkBtn || !m_pCancelBtn) {
        TANSY_LOG(LOG_ERROR, "CWndLinkShareByEmail: the form lacks its address box or buttons");
        return false;
    }
    setWindowTitle(QString::fromUtf8(kMailCaption));
    setWindowIcon(QApplication::windowIcon());

    DUISetText(m_pCount, QString::fromUtf8(kMailCountText).arg(0));
    DUISetText(m_pLimit, QString());
    // The link is appended after arg() has run, so percent sequences inside the URL are not taken
    // for placeholders.
    QString preview = QString::fromUtf8(kMailPreviewText).arg(m_strAccount) + m_strLinkUrl;
    if (!m_strCode.isEmpty())
        preview += QString::fromUtf8(kMailCodeText) + m_strCode;
    DUISetText(m_pPreview, preview);
    DUIEnable(m_pOkBtn, false);
    if (m_pHint) {
        // The hint lies over the empty box: clicks go through it to the box.
        m_pHint->setAttribute(Qt::WA_TransparentForMouseEvents);
        DUISetVisible(m_pHint, true);
    }
    // The box starts without the focus, so the hint shows until the user goes there.
    m_pCancelBtn->setFocus(Qt::OtherFocusReason);
    // The filter and the signal are connected last, so the setup above triggers neither the hint
    // logic nor the address count.
    m_pAddrEdit->installEventFilter(this);
    connect(m_pAddrEdit, &QPlainTextEdit::textChanged, this, [this] { OnEnChangeEditEmailaddrs(); });
    return true;
}

// Returns -1 if the form could not be built, otherwise the result of exec(). Every close in this
// class goes through reject(), a successful send included, so the return value does not tell sent
// from cancelled.
int CWndLinkShareByEmail::DoModal()
{
    XLOG_FUNC_TRACE("CWndLinkShareByEmail::DoModal");
    if (!Create())
        return -1;
    // Placed after Create, so that the size is read with the form already built.
    move(CenterRectInWorkArea(width(), height()).topLeft());
    setModal(true);
    show();
    raise();
    activateWindow();
    return exec();
}

// Cuts one address off the front per pass. Every pass removes at least the separator, so the loop
// ends. "a;;b；c" gives "a", then an empty part that is skipped, then "b" at the full-width
// separator because no ";" is left, and finally "c" as the remainder.
QStringList CWndLinkShareByEmail::SplitAddresses(const QString& text)
{
    QStringList addresses;
    QString rest = text.trimmed();
    while (!rest.isEmpty()) {
        qsizetype separator = rest.indexOf(QLatin1Char(';'));
        if (separator < 0)
            separator = rest.indexOf(QChar(0xFF1B)); // "；"
        if (separator < 0) {
            addresses.append(rest);
            break;
        }
        const QString address = rest.left(separator).trimmed();
        if (!address.isEmpty())
            addresses.append(address);
        rest = rest.mid(separator + 1).trimmed();
    }
    return addresses;
}

// Works in two stages: quick checks on length, "@" and the last part, then a small state machine
// over the bytes. Null is refused, and so is an empty string, since it has no dot.
bool CWndLinkShareByEmail::EmailAddrCheck(const char* address)
{
    if (!address)
        return false;
    const size_t length = std::strlen(address);
    if (length > kMailMaxAddressBytes)
        return false;
    const char* lastDot = std::strrchr(address, '.');
    const char* firstAt = std::strchr(address, '@');
    // Differing first and last "@" positions mean there is more than one. An address with no "@"
    // passes here and fails below, because the states cannot get past 1 without it.
    if (!lastDot || (firstAt && firstAt != std::strrchr(address, '@')))
        return false;
    const char* last = lastDot + 1;
    if (std::strlen(last) < 2)
        return false;
    // The last part is checked separately because the scan below can stop before reaching it.
    for (const char* c = last; *c; ++c)
        if (std::strchr("_-.@", *c) || (*c >= '0' && *c <= '9'))
            return false;

    // word "@" word "." word: state 5 where the reading stops or at the end.
    int state = 0;
    for (const char* p = address; *p; ++p) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and slip
        // past the comparison below.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x80)
            return false;
        if (IsMailWordByte(c)) {
            if (state == 0 || state == 2 || state == 4)
                ++state;
        } else if (c == '@') {
            if (state != 1)
                break;
            state = 2;
        } else if (c == '.') {
            if (state != 3)
                break;
            state = 4;
        } else {
            return false;
        }
    }
    return state == 5;
}

void CWndLinkShareByEmail::OnEnChangeEditEmailaddrs()
{
    const QString text = m_pAddrEdit->toPlainText();
    if (text.size() > m_nTextLimit) {
        // No more typing: the box keeps what it held (as an edit control's text limit does).
        const QSignalBlocker block(m_pAddrEdit);
        m_pAddrEdit->setPlainText(m_strAccepted);
        m_pAddrEdit->moveCursor(QTextCursor::End);
        return;
    }
    m_strAccepted = text;
    // Never over typed text, also when the box got it without the focus.
    if (m_pHint && !text.isEmpty())
        DUISetVisible(m_pHint, false);
    m_addresses = SplitAddresses(text);
    const int count = static_cast<int>(m_addresses.size());
    DUISetText(m_pCount, QString::fromUtf8(kMailCountText).arg(count));
    DUISetText(m_pLimit, count >= kMaxAddresses ? QString::fromUtf8(kMailLimitText) : QString());
    // With more than 50 addresses the limit shrinks to the current length, so the text can be
    // shortened but not extended. If 55 addresses take 900 characters, the limit is 900, and
    // deleting down to 850 with 51 left lowers it to 850. At 50 or fewer it returns to 2000.
    m_nTextLimit = count > kMaxAddresses ? static_cast<int>(text.size()) : kTextLimit;
    DUIEnable(m_pOkBtn, count >= 1 && count <= kMaxAddresses);
}

void CWndLinkShareByEmail::OnBnClickedOk()
{
    XLOG_FUNC_TRACE("CWndLinkShareByEmail::OnBnClickedOk");
    // The method is public and can be called without the button, so the range that enables OK is
    // checked again here.
    if (m_addresses.isEmpty() || m_addresses.size() > kMaxAddresses)
        return;
    tagSendNotifyEmailReq request;
    request.account = QStringToAnsi(m_strAccount);
    request.linkID = QStringToAnsi(m_strLinkId);
    request.type = 1;
    for (const QString& address : m_addresses) {
        const std::string ansi = QStringToAnsi(address);
        // The check sees the converted bytes, the same ones that go into the request. The first
        // bad address ends the method before anything is sent, so a list is never mailed in part
        // because of a malformed entry.
        if (!EmailAddrCheck(ansi.c_str())) {
            ShowUIMessageBox(ShownMailAddress(ansi) + QString::fromUtf8(kMailBadAddressText), QString::fromUtf8(kMailTipTitle),
                             UIMB_ONEBUTTON, UIMB_ICONERROR, QString::fromUtf8(kNoMoreTipsText), this);
            return;
        }
        request.recvEmail.push_back(ansi);
    }
    tagSendNotifyEmailRet sent;
    const int result = sendNotifyEmail(request, sent, nullptr, nullptr);
    TANSY_LOG(result == 0 ? LOG_INFO : LOG_ERROR, "sendNotifyEmail to %zu addresses: %d, %s",
              request.recvEmail.size(), result, GetErrorCodeText(result).c_str());
    if (result == 0) {
        // The notice may be a box with this window as its parent, so it comes before the window
        // closes.
        ShowTips();
        reject();
        return;
    }
    // Two result codes have their own text. Any other failure, network errors included, gets the
    // general busy message. The address list is untouched, so OK can be pressed again.
    const char* text = result == kMailDailyLimitResult      ? kMailDailyLimitText
                       : result == kMailSameUserLimitResult ? kMailSameUserLimitText
                                                        : kMailBusyText;
    ShowUIMessageBox(QString::fromUtf8(text), QString::fromUtf8(kMailTipTitle), UIMB_ONEBUTTON, UIMB_ICONWARN,
                     QString::fromUtf8(kNoMoreTipsText), this);
    raise();
    activateWindow();
}

void CWndLinkShareByEmail::ShowTips()
{
    std::string tips;
    IDatabase* db = theApp.UIDatabase();
    // The box needs a database, a stored value and that value reading as 0. If any of these fails,
    // the notice goes to the sync window, and if that does not exist either, nothing is shown.
    if (db && db->GetConfigValue(TIPS_END, tips) && StringToInt(tips) == 0) {
        ShowUIMessageBox(QString::fromUtf8(kMailSentText), QString::fromUtf8(kMailTipTitle), UIMB_ONEBUTTON, UIMB_ICONDONE,
                         QString::fromUtf8(kNoMoreTipsText), this);
        return;
    }
    if (theApp.m_pSyncInfoDlg)
        theApp.m_pSyncInfoDlg->ShowTips(kMailShareTipKind, std::wstring());
}

void CWndLinkShareByEmail::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    // The null check on the control matters because m_pCloseBtn may itself be null, and a message
    // without a control would then match it and close the window.
    if (!msg || msg->Msg() != WM_DUI_LBUTTONUP || !msg->Control())
        return;
    if (msg->Control() == m_pCloseBtn || msg->Control() == m_pCancelBtn)
        reject();
    else if (msg->Control() == m_pOkBtn && DUIIsEnabled(m_pOkBtn))
        OnBnClickedOk();
}

bool CWndLinkShareByEmail::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pAddrEdit && m_pHint) {
        if (event->type() == QEvent::FocusIn)
            DUISetVisible(m_pHint, false);
        else if (event->type() == QEvent::FocusOut)
            DUISetVisible(m_pHint, m_pAddrEdit->toPlainText().isEmpty());
    }
    // The filter only watches focus changes. The event still goes on to the box, which needs it
    // for its own focus handling.
    return QDialog::eventFilter(watched, event);
}

void CWndLinkShareByEmail::mousePressEvent(QMouseEvent* event)
{
    // A click on the window's own surface takes the focus from the box; its top strip drags the window.
    if (m_pCancelBtn)
        m_pCancelBtn->setFocus(Qt::MouseFocusReason);
    // Rows 1 to 39 drag the window, row 0 and rows from 40 down do not. The window handle is
    // tested because it is null until a native window exists.
    const int y = event->position().toPoint().y();
    if (event->button() == Qt::LeftButton && y >= 1 && y <= 39 && windowHandle())
        windowHandle()->startSystemMove();
    QDialog::mousePressEvent(event);
}
