// Drawing the bar. Qt paints every widget into its backing store first, so the bar is double-buffered
// without a memory DC of its own, and WA_OpaquePaintEvent stands for the erase that is skipped.
#include "ProgressCtrlEx.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// (position - minimum) / (maximum - minimum); 0 when the range is empty or reversed.
double Ratio(qint64 position, int minimum, int maximum)
{
    if (maximum <= minimum)
        return 0.0;
    return static_cast<double>(position - minimum) / (static_cast<double>(maximum) - minimum);
}

} // namespace

CProgressCtrlEx::CProgressCtrlEx(const QString& fillPath, const QString& backgroundPath, QWidget* parent)
    : QProgressBar(parent), m_fill(fillPath), m_background(backgroundPath)
{
    setObjectName(QStringLiteral("CProgressCtrlEx"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
    m_marker.setInterval(kMarkerStepMs);
    connect(&m_marker, &QTimer::timeout, this, &CProgressCtrlEx::StepMarker);
}

int CProgressCtrlEx::FillWidth(int width, qint64 position, int minimum, int maximum)
{
    const double ratio = std::clamp(Ratio(position, minimum, maximum), 0.0, 1.0);
    return static_cast<int>(std::trunc(width * ratio));
}

void CProgressCtrlEx::SetPos(int position, int range)
{
    if (range != 0) {
        m_maximum = range;
        m_minimum = 0;
        setRange(std::min(0, range), std::max(0, range));
    }
    if (m_drawType != kDeterminate)
        return;
    m_position = position;
    update();
}

void CProgressCtrlEx::StepMarker()
{
    if (m_position > m_maximum || m_position < m_minimum)
        m_step = -m_step;
    m_position += m_step;
    update();
}

void CProgressCtrlEx::paintEvent(QPaintEvent* event)
{
    if (m_drawType == kDeterminate) {
        m_marker.stop();
        QPainter painter(this);
        PaintDeterminate(painter);
    } else if (m_drawType == kMarker) {
        if (!m_marker.isActive())
            m_marker.start();
        QPainter painter(this);
        PaintMarker(painter);
    } else {
        m_marker.stop();
        QProgressBar::paintEvent(event);
    }
}

void CProgressCtrlEx::PaintDeterminate(QPainter& painter)
{
    const int w = width();
    const int h = height();
    painter.drawImage(QPoint(0, 0), m_background, QRect(0, 0, w, h));
    const int filled = FillWidth(w, m_position, m_minimum, m_maximum);
    if (filled <= 0 || m_fill.isNull())
        return;
    // The fill picture's right edge sits at the fill front, one pixel above the background.
    painter.drawImage(QPoint(0, -1), m_fill, QRect(m_fill.width() - filled, m_fill.height() - h, filled, h));
}

void CProgressCtrlEx::PaintMarker(QPainter& painter)
{
    const int w = width();
    const int h = height();
    painter.drawImage(QPoint(0, 0), m_background, QRect(0, 0, w, h));
    if (m_fill.isNull())
        return;
    const double at = w * Ratio(m_position, m_minimum, m_maximum);
    const int left = static_cast<int>(std::trunc(at - 10));
    const int right = static_cast<int>(std::trunc(at));
    // Three blocks about 10 pixels wide with 5-pixel gaps, from 10 pixels left of the point on.
    for (int k = 0; k < 3; ++k)
        painter.drawImage(QPoint(left + 15 * k, 0), m_fill, QRect(10, 0, right - left, h));
}
