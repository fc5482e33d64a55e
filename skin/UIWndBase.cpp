// The look of the plain dialogs (UIWndBase.h).
#include "skin/UIWndBase.h"

#include "platform/core/Folders.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace {

const QColor kInnerFill(0xF5, 0xF5, 0xF5);
const QColor kLightText(0xFF, 0xFF, 0xFF);
const QColor kLightTextDisabled(0xAC, 0xAC, 0xAC);
const QColor kDarkText(0x36, 0x36, 0x36);
constexpr int kInnerInset = 8;
constexpr int kCaptionLeft = 44;
constexpr int kCaptionTop = 6;
constexpr int kCaptionBottom = 36;
constexpr int kCaptionCharWidth = 18;
constexpr int kFontHeight = 20;
constexpr int kCaptionButtonTop = 7;
constexpr int kCaptionButtonSize = 19;

} // namespace

CUIWndBase::CUIWndBase()
    : m_strImageDir(QString::fromStdString(plat::Folders::Join(plat::Folders::InstallDir(), "images/")))
{
    m_captionFont.setFamily(QStringLiteral("微软雅黑"));
    m_captionFont.setPixelSize(kFontHeight);
}

CUIWndBase::~CUIWndBase() = default;

QString CUIWndBase::Image(const char* name) const
{
    // The name is appended as it is, so m_strImageDir has to end with a separator.
    return m_strImageDir + QString::fromUtf8(name);
}

void CUIWndBase::SetBkImage(QWidget* wnd, const QString& file)
{
    m_pWnd = wnd;
    m_strBkImage = m_strImageDir + file;
    // Tested once here and remembered, so DrawBkImage does not look for the file at each paint. A
    // picture that appears later needs another SetBkImage.
    m_bBkImageExists = QFileInfo(m_strBkImage).isFile();
    if (!wnd)
        return;
    // Only a top-level window has a system frame to lose. Qt hides a visible window when its flags
    // change, so this belongs before the dialog is shown.
    if (wnd->isWindow())
        wnd->setWindowFlag(Qt::FramelessWindowHint);
    // The shape is computed from the size at this moment and is not recomputed on a resize, so the
    // window needs its final size before the call.
    const int r = wnd->width();
    const int b = wnd->height();
    // For a window of 400 by 300 the outline runs (0,293), (0,4), (4,0), (396,0), (400,4),
    // (400,293), (393,300), (7,300) and back to the start.
    const QPolygon shape(
        {{0, b - 7}, {0, 4}, {4, 0}, {r - 4, 0}, {r, 4}, {r, b - 7}, {r - 7, b}, {7, b}, {0, b - 7}});
    wnd->setMask(QRegion(shape, Qt::WindingFill));
    wnd->update();
}

void CUIWndBase::DrawBkImage(QPainter& painter)
{
    if (!m_pWnd)
        return;
    const QRect client = m_pWnd->rect();
    // Filled first, so the picture goes over it: the fill shows through transparent parts, or
    // alone when there is no picture. A 400 by 300 window gets a fill of 384 by 284 at (8, 8).
    painter.fillRect(client.adjusted(kInnerInset, kInnerInset, -kInnerInset, -kInnerInset), kInnerFill);
    // Without the picture the caption is left out too.
    if (!m_bBkImageExists)
        return;
    painter.drawPixmap(client, QPixmap(m_strBkImage));
    painter.setFont(m_captionFont);
    painter.setPen(kLightText);
    const QRect caption(kCaptionLeft, kCaptionTop, kCaptionCharWidth * int(m_strCaption.size()),
                        kCaptionBottom - kCaptionTop);
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strCaption);
}

CUIButtonEx* CUIWndBase::Attach(QAbstractButton* button)
{
    // m_nButtonCount is the index of the last entry used, not a count: it starts at -1, the first
    // button gets 0, and at 10 the table is full with eleven entries.
    if (m_nButtonCount >= kMaxButtons - 1)
        return nullptr;
    CUIButtonEx* image = &m_buttons[++m_nButtonCount];
    image->Attach(button);
    m_attached.push_back(button);
    return image;
}

int CUIWndBase::AddButtonA(QAbstractButton* button)
{
    // Has to come before Attach, which does not look for duplicates: a second attachment would use
    // up another entry and put a second event filter on the button.
    if (std::find(m_attached.begin(), m_attached.end(), button) != m_attached.end())
        return 1;
    CUIButtonEx* image = Attach(button);
    if (!image)
        return -1;
    // The click action and latch keep their defaults, so the button only changes its look and the
    // dialog handles its clicks.
    image->SetImages(Image("common/buttona-n.png"), Image("common/buttona-o.png"),
                     Image("common/buttona-p.png"), Image("common/buttona-d.png"));
    image->m_textColors = {kLightText, kLightText, kLightText, kLightTextDisabled};
    image->m_nFontHeight = kFontHeight;
    return m_nButtonCount;
}

int CUIWndBase::AddButtonB(QAbstractButton* button)
{
    if (std::find(m_attached.begin(), m_attached.end(), button) != m_attached.end())
        return 1;
    CUIButtonEx* image = Attach(button);
    if (!image)
        return -1;
    image->SetImages(Image("common/buttonb-n.png"), Image("common/buttonb-o.png"),
                     Image("common/buttonb-p.png"), Image("common/buttonb-d.png"));
    // Unlike the A buttons, a disabled B button keeps the same text colour and differs by its
    // picture alone.
    image->m_textColors = {kDarkText, kDarkText, kDarkText, kDarkText};
    image->m_nFontHeight = kFontHeight;
    return m_nButtonCount;
}

void CUIWndBase::AddNewDirButton(QAbstractButton* button)
{
    if (std::find(m_attached.begin(), m_attached.end(), button) != m_attached.end())
        return;
    CUIButtonEx* image = Attach(button);
    if (!image)
        return;
    // The empty last name makes the normal picture serve for the disabled state. The font height
    // is not set here, so it stays at the class default of 18.
    image->SetImages(Image("common/Tree_newdir.png"), Image("common/Tree_newdiro.png"),
                     Image("common/Tree_newdirp.png"), QString());
    image->m_textColors = {kLightTextDisabled, kLightTextDisabled, kLightTextDisabled, kLightTextDisabled};
}

void CUIWndBase::CreateCaptionButtons(const QString& caption, bool minimize, bool showClose)
{
    // The window comes from SetBkImage, so a call before it does nothing and does not even store
    // the caption.
    if (!m_pWnd)
        return;
    const int right = m_pWnd->width();
    if (showClose && !m_pCloseBtn) {
        m_pCloseBtn = new QPushButton(m_pWnd);
        m_pCloseBtn->setObjectName(QStringLiteral("CaptionCloseBtn"));
        // In a window 400 wide the close button covers x 373 to 391, 8 pixels short of the edge.
        // The minimise button starts at 353, one pixel clear of it.
        m_pCloseBtn->setGeometry(right - 27, kCaptionButtonTop, kCaptionButtonSize, kCaptionButtonSize);
        // The caption images live outside the button table, so they take none of its entries. The
        // window owns the button, this object owns the image.
        m_pCloseImage = std::make_unique<CUIButtonEx>();
        m_pCloseImage->Attach(m_pCloseBtn);
        // "clsoe" is the picture's name as it ships.
        m_pCloseImage->SetImages(Image("common/close_btn_n.png"), Image("common/close_btn_o.png"),
                                 Image("common/clsoe_btn_p.png"), QString(), CUIButtonEx::ActionClose);
        // A child added to a window that is already visible stays hidden until it is shown.
        m_pCloseBtn->show();
    }
    if (minimize && !m_pMinBtn) {
        m_pMinBtn = new QPushButton(m_pWnd);
        m_pMinBtn->setObjectName(QStringLiteral("CaptionMinBtn"));
        m_pMinBtn->setGeometry(right - 47, kCaptionButtonTop, kCaptionButtonSize, kCaptionButtonSize);
        m_pMinImage = std::make_unique<CUIButtonEx>();
        m_pMinImage->Attach(m_pMinBtn);
        m_pMinImage->SetImages(Image("common/min_btn_n.png"), Image("common/min_btn_o.png"),
                               Image("common/min_btn_p.png"), QString(), CUIButtonEx::ActionMinimize);
        m_pMinBtn->show();
    }
    m_strCaption = caption;
    m_pWnd->setWindowTitle(caption);
}
