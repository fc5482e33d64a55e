// The push-message window (NimbraMsgDlg.h).
#include "app/NimbraMsgDlg.h"

#include "app/LoginUserInfo.h"
#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "Public/inc/Untils/StringConvert.h"
#include "platform/core/Folders.h"
#include "platform/ini/Profile.h"
#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>

#include <algorithm>
#include <sstream>

using misc::LOG_INFO;

namespace {

// Shows push messages in a window that slides up from the bottom right of the work area and down
// again. Create comes first, as it stores the form sizes every later layout starts from.
// OnShowPushMsg drops the messages already opened, fills the list and starts the slide. Clicks
// inside a message come through customEvent to OnDUILVNotify, which opens links, remembers the
// opened ids in a per-user file and removes the item. Two timers drive the slide and share m_nY,
// so only one may run at a time.
constexpr int kSlideStepMs = 20;
constexpr int kSlideStepPx = 10;
constexpr char kClickRecord[] = "30300131";

// The answer to a click report is not used.
void ClickReported(int result, const tagRptClickMsgRet&)
{
    TANSY_LOG(LOG_INFO, "RptClickMsg answered %d", result);
}

QRect WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the empty rectangle makes the position sums work with zeros.
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

CNimbraMsgDlg::CNimbraMsgDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CNimbraMsgDlg"));
    m_slideIn.setInterval(kSlideStepMs);
    m_slideOut.setInterval(kSlideStepMs);
    connect(&m_slideIn, &QTimer::timeout, this, [this] { SlideInStep(); });
    connect(&m_slideOut, &QTimer::timeout, this, [this] { SlideOutStep(); });
}

bool CNimbraMsgDlg::Create()
{
    XLOG_FUNC_TRACE("CNimbraMsgDlg::Create");
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    m_pForm = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("NimbraMsgDUI"), this);
    if (!m_pForm)
        return false;
    m_pCloseBtn = DUIFindControl(m_pForm, QStringLiteral("CloseBtn"));
    m_pCaption = DUIFindControl(m_pForm, QStringLiteral("CaptionStatic"));
    m_pTipForm = DUIFindControl(m_pForm, QStringLiteral("MsgTipForm"));
    m_pTipNum = DUIFindControl(m_pForm, QStringLiteral("MsgTipNumStatic"));
    m_pListView = DUIFindControl(m_pForm, QStringLiteral("MsglistView"));
    m_pListForm = DUIFindControl(m_pForm, QStringLiteral("MsgListForm"), true);
    // Taken once at full size, before the first ApplyLayout. That method computes from these two
    // rectangles and not from the current ones, so repeated calls do not shrink the form further.
    m_formRect = m_pForm->geometry();
    m_listFormRect = DUIGetPosition(m_pListForm);
    OnInitDialog();
    return true;
}

void CNimbraMsgDlg::OnInitDialog()
{
    XLOGGER::XLogStartup(u"NimbraMsgXlogger2");
    // A tool window: no task-bar button, and it never takes the focus from what the user is doing.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Brindle消息"));
    DUISetText(m_pCaption, QStringLiteral("Brindle消息"));
    XLOGGER::XLogShutdown();
}

QString CNimbraMsgDlg::Shorten(const QString& text, int chars)
{
    // The dots come on top of the limit: with a limit of 5, "abcdefg" becomes "abcde...", eight
    // characters long.
    return text.size() > chars ? text.left(chars) + QStringLiteral("...") : text;
}

void CNimbraMsgDlg::OnShowPushMsg(const std::vector<tagPushMsgInfo>& messages)
{
    XLOG_FUNC_TRACE("CNimbraMsgDlg::OnShowPushMsg");
    // The server answers every message it has; one the user has opened is not shown again.
    const std::vector<std::string> opened = OpenedMessageIds();
    std::vector<tagPushMsgInfo> unopened;
    for (const tagPushMsgInfo& message : messages)
        if (std::find(opened.begin(), opened.end(), message.pushMsgId) == opened.end())
            unopened.push_back(message);
    // Returns before the list is touched, so a window still showing earlier messages keeps them.
    if (unopened.empty()) {
        TANSY_LOG(LOG_INFO, "PushMsg: every message has been opened already");
        return;
    }
    SetPushMsgList(unopened);
    ShowNimbraMsgTipDlg();
}

std::string CNimbraMsgDlg::OpenedMessagesFile()
{
    const std::string mobile = WideToUtf8(g_CurUser.strMobileNum);
    // The number becomes a folder name, so one that SafeName would alter is refused. The empty
    // path then means that nothing counts as opened and nothing is stored.
    if (mobile.empty() || theApp.m_szAppDataDir.empty() || plat::Folders::SafeName(mobile) != mobile)
        return {};
    return plat::Folders::Join(plat::Folders::Join(theApp.m_szAppDataDir, mobile), "NimbraSet.ini");
}

std::vector<std::string> CNimbraMsgDlg::OpenedMessageIds()
{
    const std::string file = OpenedMessagesFile();
    std::vector<std::string> ids;
    if (file.empty())
        return ids;
    std::stringstream list(plat::GetProfileString(kOpenedSection, kOpenedKey, "", file, 8192));
    // Empty parts are skipped: "a,,b" gives the two ids a and b.
    for (std::string id; std::getline(list, id, ',');)
        if (!id.empty())
            ids.push_back(id);
    return ids;
}

void CNimbraMsgDlg::RememberOpened(const std::string& pushMsgId)
{
    const std::string file = OpenedMessagesFile();
    // The comma separates the stored ids, so an id containing one would be read back as two.
    if (file.empty() || pushMsgId.empty() || pushMsgId.find(',') != std::string::npos)
        return;
    std::vector<std::string> ids = OpenedMessageIds();
    if (std::find(ids.begin(), ids.end(), pushMsgId) != ids.end())
        return;
    // Appending keeps the oldest id in front, which the trimming below depends on when it erases
    // from the beginning.
    ids.push_back(pushMsgId);
    // The newest ones are kept: old messages have long ended on the server.
    if (ids.size() > kOpenedKept)
        ids.erase(ids.begin(), ids.end() - static_cast<std::ptrdiff_t>(kOpenedKept));
    std::string joined;
    for (const std::string& id : ids)
        joined += (joined.empty() ? "" : ",") + id;
    // The part before the last slash is the user's folder; it has to exist before the profile is
    // written, and mode 0700 limits it to its owner.
    plat::Folders::MakeDirs(file.substr(0, file.rfind('/')), 0700);
    if (!plat::WriteProfileString(kOpenedSection, kOpenedKey, joined, file))
        TANSY_LOG(LOG_INFO, "PushMsg: the opened message could not be remembered");
}

void CNimbraMsgDlg::SetPushMsgList(const std::vector<tagPushMsgInfo>& messages)
{
    // A click finds its message here by url, not by row: rows are deleted from the view while this
    // copy stays complete.
    m_vecMessages = messages;
    DUIListDeleteAll(m_pListView);
    DUISetText(m_pTipNum, QString::number(messages.size()));
    ApplyLayout(messages.size() == 1);
    for (size_t i = 0; i < messages.size(); ++i) {
        const tagPushMsgInfo& message = messages[i];
        // The url is stored as the item's text, where OnDUILVNotify reads it back.
        const int index =
            DUIListInsertItem(m_pListView, static_cast<int>(i), QString::fromStdString(message.url), 0);
        QWidget* itemForm = DUIItemGetForm(DUIListGetItem(m_pListView, index));
        if (index < 0 || !itemForm)
            break;
        // The title is cut only where its line ends, the whole title as the tip then.
        if (QWidget* title = DUIFindControl(itemForm, QStringLiteral("MsgTipTitle"))) {
            const QString full = QString::fromStdString(message.title);
            const QString shown =
                title->fontMetrics().elidedText(full, Qt::ElideRight, title->width() - kTitlePadding);
            DUISetText(title, shown);
            title->setToolTip(shown == full ? QString() : full);
        }
        DUISetText(DUIFindControl(itemForm, QStringLiteral("MsgTipContentEdit")),
                   Shorten(QString::fromStdString(message.content), kContentChars));
    }
    ShowLogoOnFirstItemOnly();
}

void CNimbraMsgDlg::ApplyLayout(bool oneMessage)
{
    m_bOneMessage = oneMessage;
    // With one message the count row is hidden, so the list moves up over it and the form loses
    // height at the bottom.
    const int shrink = oneMessage ? kOneMessageShrink : 0;
    QRect form = m_formRect;
    form.setBottom(form.bottom() - shrink);
    QRect listForm = m_listFormRect;
    listForm.setTop(listForm.top() - (oneMessage ? kCountRowHeight : 0));
    DUISetVisible(m_pTipForm, !oneMessage);
    DUISetPosition(m_pListForm, listForm);
    if (m_pForm)
        m_pForm->setGeometry(form);
    // The window keeps its bottom edge where it was.
    const int bottom = geometry().bottom();
    // The bottom edge is read before this call, because resizing keeps the top edge and moves the
    // bottom one.
    setFixedSize(form.size());
    // QRect::bottom() is y + height - 1, hence the + 1: bottom 999 and height 200 give y 800.
    // During a slide the timer steps set the position themselves.
    if (isVisible() && !IsSliding())
        move(x(), bottom - form.height() + 1);
}

void CNimbraMsgDlg::ShowLogoOnFirstItemOnly()
{
    // Goes over all rows because deleting the first one makes another row the first.
    for (int i = 0; i < DUIListGetCount(m_pListView); ++i)
        DUISetVisible(
            DUIFindControl(DUIItemGetForm(DUIListGetItem(m_pListView, i)), QStringLiteral("NimbraMsgLogo")),
            i == 0);
}

QRect CNimbraMsgDlg::RestingGeometry() const
{
    const QRect work = WorkArea();
    // Adds the width to x because QRect::right() is one pixel less. A 1920 x 1040 area at 0,0 and
    // a 300 x 200 window give 1620,840.
    return QRect(work.x() + work.width() - width(), work.y() + work.height() - height(), width(), height());
}

void CNimbraMsgDlg::ShowNimbraMsgTipDlg()
{
    const QRect work = WorkArea();
    m_nWorkBottom = work.y() + work.height();
    // Starts with the top edge at the end of the work area, just out of sight. Both step methods
    // measure against m_nWorkBottom.
    m_nY = m_nWorkBottom;
    // A slide-out may still be running; left on, it would push m_nY down while the other timer
    // pulls it up.
    m_slideIn.stop();
    m_slideOut.stop();
    move(RestingGeometry().x(), m_nY);
    show();
    raise();
    m_slideIn.start();
}

void CNimbraMsgDlg::HideNimbraMsgTipDlg()
{
    m_slideIn.stop();
    m_slideOut.stop();
    // Starts from the real position, so a window that is only half way in leaves from there.
    m_nY = y();
    m_slideOut.start();
}

void CNimbraMsgDlg::SlideInStep()
{
    m_nY -= kSlideStepPx;
    // Clamps the last step: with the bottom at 1040 and height 205, m_nY goes 1030, 1020 and so on
    // to 840, then 830 is raised to 835. The height is read at each step, so a layout change
    // during the slide is followed.
    if (m_nY <= m_nWorkBottom - height()) {
        m_nY = m_nWorkBottom - height();
        m_slideIn.stop();
    }
    move(x(), m_nY);
    show();
}

void CNimbraMsgDlg::SlideOutStep()
{
    m_nY += kSlideStepPx;
    move(x(), m_nY);
    // The window is closed only when its top edge has left the work area, so the whole movement is
    // seen.
    if (m_nY >= m_nWorkBottom) {
        m_slideOut.stop();
        reject();
    }
}

void CNimbraMsgDlg::customEvent(QEvent* event)
{
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    if (msg->Msg() == WM_DUI_LBUTTONUP && msg->Control() && msg->Control() == m_pCloseBtn)
        HideNimbraMsgTipDlg();
    else if (msg->Msg() == WM_DUI_LVNOTIFY && msg->WParam())
        OnDUILVNotify(*reinterpret_cast<const tagDUILVNotify*>(msg->WParam()));
}

void CNimbraMsgDlg::OnDUILVNotify(const tagDUILVNotify& notify)
{
    // Only a click on a control inside a message counts; hovering records nothing.
    if (notify.code != DUI_LVN_ITEMCTRLCLICK)
        return;
    // The item may have gone with a newer list while the notice waited: compare, never dereference.
    IDUITVItem* item = DUIListGetItem(m_pListView, notify.index);
    // The index alone is not enough, since after a refill it can belong to another message; the
    // pointer must match too.
    if (!item || item != notify.item || !DUIItemGetForm(item))
        return;
    XLOG_FUNC_TRACE("CNimbraMsgDlg::OnDUILVNotify");
    CTansyApp::RecordUserBehavior(kClickRecord, WideToUtf8(g_CurUser.strMobileNum));
    // Copied now, because the item may be deleted below while the url is still needed.
    const QString url = DUIItemGetText(item);
    const QWidget* clicked = reinterpret_cast<QWidget*>(notify.value);
    const bool isLink = clicked && clicked->objectName() == QLatin1String("CheckInfoStatic");
    if (isLink) {
        // No break here: every message sharing this url is remembered as opened, whereas
        // ReportClick takes the first match only.
        for (const tagPushMsgInfo& message : m_vecMessages)
            if (message.url == url.toStdString())
                RememberOpened(message.pushMsgId);
        // With a single message the click opens the link and closes the window at once; the item
        // stays in the list and the steps below are skipped.
        if (DUIListGetCount(m_pListView) == 1) {
            CTansyApp::OpenWebLink(url.toStdString());
            reject();
            return;
        }
        DUIListDeleteItem(m_pListView, notify.index);
        // Going from two messages to one switches to the compact layout; from three to two the
        // layout stays.
        if (DUIListGetCount(m_pListView) == 1)
            ApplyLayout(true);
    }
    DUISetText(m_pTipNum, QString::number(DUIListGetCount(m_pListView)));
    ShowLogoOnFirstItemOnly();
    if (isLink && !url.isEmpty())
        CTansyApp::OpenWebLink(url.toStdString());
    ReportClick(url);
}

void CNimbraMsgDlg::ReportClick(const QString& url)
{
    // The id stays empty when no message has this url, and the report is sent all the same.
    tagRptClickMsgReq req{WideToAnsi(g_CurUser.strMobileNum), {}};
    const std::string wanted = url.toStdString();
    for (const tagPushMsgInfo& message : m_vecMessages) {
        if (message.url == wanted) {
            req.msgInfoId = message.pushMsgId;
            break;
        }
    }
    tagRptClickMsgRet ret;
    // The cast hides the callback's type from the compiler, so the signature of ClickReported must
    // be kept in step with the SDK by hand.
    RptClickMsg(req, ret, reinterpret_cast<void*>(&ClickReported), nullptr);
}
