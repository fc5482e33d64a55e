// The image button of the plain dialogs (UIButtonEx.h).
#include "skin/UIButtonEx.h"

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

void CUIButtonEx::Attach(QAbstractButton* button)
{
    m_pButton = button;
    // A text given through SetText before attaching wins. Otherwise the button's own label is
    // copied here, and later changes to that label are not followed.
    if (m_strText.isEmpty())
        m_strText = button->text();
    button->installEventFilter(this);
    button->setAttribute(Qt::WA_Hover);
    button->update();
}

void CUIButtonEx::SetImages(const QString& normal, const QString& hot, const QString& pressed,
                            const QString& disabled, int clickAction, bool latch)
{
    // The order must match the State values, since Paint uses the state as the index into this
    // array and into m_textColors.
    m_images = {QPixmap(normal), QPixmap(hot), QPixmap(pressed),
                QPixmap(disabled.isEmpty() ? normal : disabled)};
    m_bImageMode = true;
    m_nClickAction = clickAction;
    m_bLatch = latch;
    if (m_pButton)
        m_pButton->update();
}

void CUIButtonEx::SetText(const QString& text, int textTop)
{
    m_strText = text;
    m_nTextTop = textTop;
    if (m_pButton)
        m_pButton->update();
}

CUIButtonEx::State CUIButtonEx::DrawState() const
{
    if (!m_pButton)
        return StateNormal;
    // Pressed is tested before disabled, so a latched button keeps its pressed picture even after
    // the dialog disables it.
    if (m_pButton->isDown() || m_bLatched)
        return StatePressed;
    if (!m_pButton->isEnabled())
        return StateDisabled;
    return m_bHot ? StateHot : StateNormal;
}

void CUIButtonEx::Paint()
{
    QPainter painter(m_pButton);
    const State state = DrawState();
    painter.drawPixmap(m_pButton->rect(), m_images[state]);
    QFont font(m_strFontFace);
    font.setPixelSize(m_nFontHeight);
    painter.setFont(font);
    painter.setPen(m_textColors[state]);
    if (m_nTextTop == 0) {
        painter.drawText(m_pButton->rect(), Qt::AlignCenter | Qt::TextSingleLine, m_strText);
    } else {
        // The box is one line of text high: with m_nTextTop 30, a button 80 wide and a font height
        // of 24 it is (0, 30, 80, 24).
        const QRect line(0, m_nTextTop, m_pButton->width(), painter.fontMetrics().height());
        painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, m_strText);
    }
}

bool CUIButtonEx::eventFilter(QObject* watched, QEvent* event)
{
    // Until SetImages has run, events pass through untouched and the button keeps its ordinary
    // look.
    if (watched != m_pButton || !m_bImageMode)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        Paint();
        // Returning true keeps the event from the button, whose own painting would otherwise cover
        // the picture.
        return true;
    case QEvent::Enter:
        m_bHot = true;
        m_pButton->update();
        break;
    case QEvent::Leave:
        m_bHot = false;
        m_pButton->update();
        break;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            break;
        // The press itself latches, not the release, and nothing in this class clears m_bLatched
        // again.
        if (m_bLatch)
            m_bLatched = true;
        // The window goes after the press is handled, as a posted close does.
        if (m_nClickAction == ActionClose)
            QMetaObject::invokeMethod(m_pButton->window(), &QWidget::close, Qt::QueuedConnection);
        else if (m_nClickAction == ActionMinimize)
            m_pButton->window()->showMinimized();
        m_pButton->update();
        break;
    default:
        break;
    }
    return false;
}
