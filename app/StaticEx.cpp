// The label of the plain dialogs (StaticEx.h).
#include "app/StaticEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// Paints a label in one of three ways, tried in order: a background picture, a bitmap file, then
// text with an optional check picture. TextLeft gives paintEvent the room to leave for the check
// picture, and the state that picks the picture changes through SetChecked, which asks for a
// repaint.
constexpr int kCheckTextGap = 2;

} // namespace

void CStaticEx::SetCheckImages(const QString& checked, const QString& unchecked, bool use)
{
    m_strChecked = checked;
    m_strUnchecked = unchecked;
    m_bUseCheckImages = use;
    update();
}

void CStaticEx::SetChecked(bool checked)
{
    m_bChecked = checked;
    update();
}

// The width is that of the picture for the present state: one 16 pixels wide puts the text at 18.
// Pictures of unequal width would shift the text on each toggle.
int CStaticEx::TextLeft() const
{
    if (!m_bUseCheckImages)
        return 0;
    return QPixmap(m_bChecked ? m_strChecked : m_strUnchecked).width() + kCheckTextGap;
}

void CStaticEx::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString background = m_strBkImage.trimmed();
    // The path is trimmed first, so one made of blanks only counts as unset.
    if (!background.isEmpty()) {
        painter.drawPixmap(0, 0, QPixmap(background));
        return;
    }
    if (m_bBitmapMode) {
        const QPixmap bitmap(m_strBitmapFile);
        // A bitmap that cannot be loaded falls through to the text drawing below.
        if (!bitmap.isNull()) {
            // Compared first, so once the control has the bitmap's size, further paints ask for no
            // resize.
            if (size() != bitmap.size())
                resize(bitmap.size());
            painter.drawPixmap(0, 0, bitmap);
            return;
        }
    }
    if (!m_bTransparent)
        painter.fillRect(rect(), m_bkColor);
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(m_nFontHeight);
    font.setUnderline(m_bUnderline);
    painter.setFont(font);
    if (m_bUseCheckImages)
        painter.drawPixmap(0, 0, QPixmap(m_bChecked ? m_strChecked : m_strUnchecked));
    const int textHeight = painter.fontMetrics().height();
    // Centres the line with whole numbers: height 40 and text height 27 give 20 - 13 = 7.
    const int top = height() / 2 - textHeight / 2;
    painter.setPen(m_textColor);
    painter.drawText(QRect(TextLeft(), top, width() - TextLeft(), textHeight), Qt::AlignLeft | Qt::AlignTop,
                     text());
}

void CStaticEx::mouseReleaseEvent(QMouseEvent* event)
{
    // The state flips on a left release even when no check pictures are in use; only the drawing
    // then stays the same.
    if (event->button() == Qt::LeftButton)
        SetChecked(!m_bChecked);
    QLabel::mouseReleaseEvent(event);
}
