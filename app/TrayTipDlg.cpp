// The tray tip (TrayTipDlg.h).
#include "app/TrayTipDlg.h"

#include "app/SyncInfoFormat.h"
#include "Public/inc/Untils/StringConvert.h"

#include "app/Tansy.h"

#include "Logger/XLog.h"
#include "platform/misc/TextLog.h"
#include "skin/DUIHelper.h"
#include "skin/UIMsgEvent.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <optional>

using misc::LOG_INFO;

namespace {

// Process-wide: when the user last closed a tip with its close button.
std::optional<std::chrono::steady_clock::time_point> g_closedAt;
// Empty until SetClock installs a clock, and shared by every tip in the process, as g_closedAt is.
CTrayTipDlg::Clock g_clock;

// Both the stamp of a close and the test of its age read the time here, so a replaced clock moves
// the two together.
std::chrono::steady_clock::time_point Now()
{
    return g_clock ? g_clock() : std::chrono::steady_clock::now();
}

// The strings are UTF-8 and are converted when a notice is set. An empty title or text makes
// LayOutLines leave that line out; link decides whether the details control shows.
struct TipTexts
{
    const char* title;
    const char* text;
    bool link;
};

// The notices by kind (1 to 18); kinds 1 and 7 take the stored file name besides.
constexpr TipTexts kTipTexts[] = {
    {"所有文件同步完成", "", true},
    {"", "外链地址已复制成功", false},
    {"登录异常", "网络状况不理想，正在重试...", false},
    {"登录成功", "已经成功登录Brindle。", false},
    {"登录失败", "网络不可用，请检查您的网络！", false},
    {"登录成功", "已经恢复与Brindle的连接。", false},
    {"云端文件更新", "", true},
    {"同步设置成功", "正在检查同步文件...", false},
    {"正在更新文件信息", "", false},
    {"", "文件分享准备中…", false},
    {"", "文件分享成功", false},
    {"", "文件分享失败，请重试", false},
    {"网络异常", "文件上传失败，请稍后重试", false},
    {"Outlook日历同步中", "正在同步，请稍等…", false},
    {"Outlook日历同步成功", "同步成功", false},
    {"Outlook日历同步失败", "同步失败，请稍后再试。", false},
    {"同步设置成功", "正在同步文件...", false},
    {"邮件分享", "成功发送邮件分享", false},
};

// isHidden tells whether the control itself was hidden, not whether its window is on screen, so
// the answer does not depend on the tip being visible.
bool ShowsText(IDUIStatic* line)
{
    return line && !line->isHidden() && !DUIGetText(line).isEmpty();
}

} // namespace

CTrayTipDlg::CTrayTipDlg(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CTrayTipDlg"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_autoHide.setSingleShot(true);
    m_autoHide.setInterval(kAutoHideMs);
    connect(&m_autoHide, &QTimer::timeout, this, [this] { hide(); });
}

bool CTrayTipDlg::Create()
{
    XLOG_FUNC_TRACE("CTrayTipDlg::Create");
    if (m_bCreated)
        return true;
    // m_bCreated stays false on this path, so a later call tries again once the skin is loaded.
    if (!theApp.m_pDUIRes) {
        TANSY_LOG(LOG_INFO, "The theApp.m_pDUIRes is NULL!");
        return false;
    }
    // Without its form the tip is made all the same; it then shows nothing.
    m_pForm = DUICreateForm(theApp.m_pDUIRes, QStringLiteral("TrayTipDUI"), this);
    m_pBackground = DUIFindControl(m_pForm, QStringLiteral("TrayTipForm"));
    m_pCloseBtn = DUIFindControl(m_pForm, QStringLiteral("TipCloseBtn"));
    m_pTitle = DUIFindControl(m_pForm, QStringLiteral("TipTitleStatic"));
    m_pDesc = DUIFindControl(m_pForm, QStringLiteral("TipDescStatic"));
    m_pCheckInfo = DUIFindControl(m_pForm, QStringLiteral("CheckInfoStatic"));
    m_pNormalBack = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("TrayTipBack"));
    m_pHotBack = DUIGetSkinImage(theApp.m_pDUIRes, QStringLiteral("TrayTipHotBack"));
    // Has to follow the lookups above, since it uses the close button and the normal background
    // they found.
    OnInitDialog();
    m_bCreated = true;
    return true;
}

void CTrayTipDlg::OnInitDialog()
{
    XLOG_FUNC_TRACE("CTrayTipDlg::OnInitDialog");
    XLOGGER::XLogStartup(u"TrayTipXlogger2");
    SetBackground(m_pNormalBack);
    DUISetVisible(m_pCloseBtn, false);
    XLOGGER::XLogShutdown();
}

// The other text setters end here. It clears the transfer flag, so any notice that replaces the
// progress texts also ends ShowsTransferTexts.
void CTrayTipDlg::SetTexts(const QString& title, const QString& text, bool link)
{
    m_bTransferTexts = false;
    DUISetText(m_pTitle, title);
    DUISetText(m_pDesc, text);
    DUISetVisible(m_pCheckInfo, link);
}

void CTrayTipDlg::SetTrayTipInfo(int kind)
{
    // The range check keeps kind - 1 inside the table: kind 18 reads index 17, the last entry.
    if (!m_pTitle || !m_pDesc || !m_pCheckInfo || kind < TRAYTIP_SYNC_ALL_DONE || kind > TRAYTIP_MAIL_SHARE)
        return;
    m_bTransferTexts = false;
    const TipTexts& texts = kTipTexts[kind - 1];
    QString text = QString::fromUtf8(texts.text);
    // Kind 1 shows the name left by the last SetSyncFileName. Kind 7 clears that name, so a kind 1
    // that follows it has an empty text and is laid out as a title alone.
    if (kind == TRAYTIP_SYNC_ALL_DONE)
        text = QString::fromStdWString(m_strFileName);
    else if (kind == TRAYTIP_CLOUD_UPDATED)
        m_strFileName.clear();
    SetTexts(QString::fromUtf8(texts.title), text, texts.link);
}

void CTrayTipDlg::SetSyncFileName(const std::wstring& name, int direction)
{
    m_bTransferTexts = false;
    m_strFileName = name;
    const QString shown = QString::fromStdWString(name);
    QString title;
    QString text;
    // A direction other than 0 or 1 leaves both lines empty, but the name is still stored for a
    // later kind 1.
    if (direction == 0) {
        title = QStringLiteral("同步完成");
        text = QStringLiteral("“%1”同步完成").arg(shown);
    } else if (direction == 1) {
        title = QStringLiteral("云端文件更新");
        text = QStringLiteral("“%1”下载完成").arg(shown);
    }
    SetTexts(title, text, true);
}

void CTrayTipDlg::SetTaskTipsInfo(const std::string& count, const std::string& speed,
                                  const std::wstring& timeLeft)
{
    SetTexts(QStringLiteral("正在同步") + QString::fromStdString(count) + QStringLiteral("个文件"),
             QStringLiteral("速度") +
                 (speed.empty() ? QStringLiteral("0B/S") : QString::fromStdString(speed)) +
                 QStringLiteral(" 剩余") + QString::fromStdWString(timeLeft),
             false);
    // Must come after SetTexts, which resets the flag.
    m_bTransferTexts = true;
}

void CTrayTipDlg::SetUserTipsInfo(const std::wstring& title, const std::wstring& text)
{
    SetTexts(QString::fromStdWString(title), QString::fromStdWString(text), false);
}

void CTrayTipDlg::SetFreeEnlargeSuccTip(const std::string& freeSpace)
{
    // At most 18 digits pass, which always fit in 64 bits, so std::stoull cannot throw. "2048" is
    // parsed and formatted; "2GB" or an empty string is shown as it came.
    const bool number = !freeSpace.empty() && freeSpace.size() < 19
                        && freeSpace.find_first_not_of("0123456789") == std::string::npos;
    const std::string amount = number ? CSyncInfoFormat::TrayFormatFileSize(std::stoull(freeSpace)) : freeSpace;
    SetUserTipsInfo(L"免费扩容成功", L"您已成功获取" + Utf8ToWide(amount) + L"免费扩容容量");
}

void CTrayTipDlg::SetScanAndCopmareTipsInfo(bool begin)
{
    if (begin)
        SetTexts(QStringLiteral("开始扫描和对比文件"), QStringLiteral("正在扫描和对比文件..."), false);
    else
        SetTexts(QStringLiteral("结束扫描和对比文件"), QStringLiteral("扫描和对比文件完毕..."), false);
}

bool CTrayTipDlg::IsForbidTimeout()
{
    // True means the tip may show. The comparison is strict: exactly 60000 ms after the close
    // still gives false.
    return !g_closedAt || Now() - *g_closedAt > kForbidAfterClose;
}

void CTrayTipDlg::SetClock(Clock clock)
{
    g_clock = std::move(clock);
}

void CTrayTipDlg::PlaceAboveTray()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect work = screen->availableGeometry();
    // With a work area of 1920 x 1040 at 0,0 the tip lands at 1624,953, which leaves 2 pixels free
    // on the right and 1 below.
    setGeometry(work.x() + work.width() - (kWidth + 2), work.y() + work.height() - (kHeight + 1), kWidth,
                kHeight);
}

void CTrayTipDlg::SetBackground(const QPixmap* image)
{
    if (auto* label = qobject_cast<QLabel*>(m_pBackground))
        label->setScaledContents(true);
    DUISetImage(m_pBackground, image);
}

// Only the tops move; left edges and sizes stay as the skin set them. A title 20 high with a text
// 18 high starts at (86 - 20 - 18) / 2 = 24 and the text follows at 44; that text alone would
// start at 34.
void CTrayTipDlg::LayOutLines()
{
    const bool title = ShowsText(m_pTitle);
    const bool text = ShowsText(m_pDesc);
    QRect titleAt = DUIGetPosition(m_pTitle);
    QRect textAt = DUIGetPosition(m_pDesc);
    if (title && text) {
        titleAt.moveTop((kHeight - titleAt.height() - textAt.height()) / 2);
        // QRect::bottom is top + height - 1, so the added 1 puts the text directly under the title
        // without overlap.
        textAt.moveTop(titleAt.bottom() + 1);
    } else if (text) {
        textAt.moveTop((kHeight - textAt.height()) / 2);
    } else if (title) {
        titleAt.moveTop(kTitleOnlyTop);
    } else {
        return;
    }
    DUISetPosition(m_pTitle, titleAt);
    DUISetPosition(m_pDesc, textAt);
}

// The lines are placed here, when their texts and visibility are known, so fill the tip before
// showing it. Starting the timer gives each show the full 5 seconds.
void CTrayTipDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LayOutLines();
    m_autoHide.start();
}

void CTrayTipDlg::hideEvent(QHideEvent* event)
{
    m_autoHide.stop();
    QDialog::hideEvent(event);
}

void CTrayTipDlg::customEvent(QEvent* event)
{
    // From gives null for an event that is not a skin message, and such events are ignored.
    const CUIMsgEvent* msg = CUIMsgEvent::From(event);
    if (!msg)
        return;
    switch (msg->Msg()) {
    case WM_DUI_LBUTTONUP:
        OnDUILButtonUp(msg->Control());
        break;
    case WM_DUI_MOUSEENTER:
        SetBackground(m_pHotBack);
        DUISetVisible(m_pCloseBtn, true);
        DUIRedraw(m_pForm);
        break;
    case WM_DUI_MOUSELEAVE:
        SetBackground(m_pNormalBack);
        DUISetVisible(m_pCloseBtn, false);
        DUIRedraw(m_pForm);
        break;
    default:
        break;
    }
}

void CTrayTipDlg::OnDUILButtonUp(QWidget* control)
{
    if (!control)
        return;
    if (control == m_pCloseBtn) {
        // Only this path records a close; hiding by the timer does not hold back the progress tip.
        // The time is taken before accept hides the dialog.
        g_closedAt = Now();
        accept();
    } else if (control == m_pCheckInfo) {
        theApp.ShowSyncInfoDlg();
    }
}
