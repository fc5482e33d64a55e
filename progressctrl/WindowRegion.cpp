// Window regions as widget masks. A display server that ignores shapes (a Wayland compositor for
// top-level windows) shows the plain rectangle; child widgets are clipped by Qt itself everywhere.
#include "WindowRegion.h"

#include <QBitmap>
#include <QPainter>
#include <QWidget>

QRegion CWindowRegion::RoundRect(int width, int height, int ellipseWidth, int ellipseHeight)
{
    if (width <= 0 || height <= 0)
        return {};
    if (ellipseWidth <= 0 || ellipseHeight <= 0)
        return QRegion(0, 0, width, height);
    QBitmap bits(width, height);
    bits.fill(Qt::color0);
    QPainter painter(&bits);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(0, 0, width, height), ellipseWidth / 2.0, ellipseHeight / 2.0);
    painter.end();
    return QRegion(bits);
}

void CWindowRegion::Apply(QWidget& widget, int width, int height, int ellipseWidth, int ellipseHeight)
{
    widget.setMask(RoundRect(width, height, ellipseWidth, ellipseHeight));
    widget.update();
}
