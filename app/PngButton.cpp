// The picture button (PngButton.h).
#include "app/PngButton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPainter>

// Draws a button as one of three pictures by filtering its events instead of subclassing it. Enter
// and Leave keep the hover flag and ask for a repaint; Paint then picks the picture, a held-down
// button winning over hover. SetImages works before or after Attach.
void CPngButton::Attach(QAbstractButton* button)
{
    m_pButton = button;
    button->installEventFilter(this);
    button->setAttribute(Qt::WA_Hover);
    button->update();
}

void CPngButton::SetImages(const QPixmap& normal, const QPixmap& hot, const QPixmap& pressed)
{
    m_images[LookNormal] = normal;
    m_images[LookHot] = hot;
    m_images[LookPressed] = pressed;
    if (m_pButton)
        m_pButton->update();
}

CPngButton::Look CPngButton::CurrentLook() const
{
    if (m_pButton && m_pButton->isDown())
        return LookPressed;
    return m_bHot ? LookHot : LookNormal;
}

bool CPngButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_pButton)
        return false;
    switch (event->type()) {
    case QEvent::Paint: {
        QPainter painter(m_pButton);
        painter.drawPixmap(m_pButton->rect(), m_images[CurrentLook()]);
        // Stops the event here, or the button would paint itself over the picture. Enter and Leave
        // return false and still reach it.
        return true;
    }
    case QEvent::Enter:
        m_bHot = true;
        m_pButton->update();
        break;
    case QEvent::Leave:
        m_bHot = false;
        m_pButton->update();
        break;
    default:
        break;
    }
    return false;
}
