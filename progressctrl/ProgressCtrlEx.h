// CProgressCtrlEx: the installer's progress bar, drawn from a background picture and a fill picture.
// As a determinate bar it shows the right-hand part of the fill picture up to the position; as a
// moving marker, three blocks of the fill picture run back and forth, one unit every 50 ms, on a
// timer of the GUI thread. Made by CreateGaugewellEx; each bar owns its pictures.
#pragma once

#include <QImage>
#include <QProgressBar>
#include <QTimer>

class CProgressCtrlEx : public QProgressBar
{
    Q_OBJECT

public:
    enum DrawType
    {
        kDeterminate = 0,
        kMarker = 1,
    };
    static constexpr int kMarkerStepMs = 50;

    // Pictures that are missing or do not decode stay empty: their layer draws nothing.
    CProgressCtrlEx(const QString& fillPath, const QString& backgroundPath, QWidget* parent);

    // range != 0 sets the range to 0..range. The position is taken in the determinate mode only.
    void SetPos(int position, int range);
    // Takes effect at the next paint, which starts or stops the marker.
    void SetDrawType(int type) { m_drawType = type; }

    qint64 Pos() const { return m_position; }
    int RangeMin() const { return m_minimum; }
    int RangeMax() const { return m_maximum; }
    int DrawTypeNow() const { return m_drawType; }
    bool MarkerRunning() const { return m_marker.isActive(); }
    int MarkerInterval() const { return m_marker.interval(); }

    // One step of the marker (its timer's work): turns once the position has passed a bound by one.
    void StepMarker();

    // The filled part of a bar width wide: 0 for an empty or reversed range, the whole width from the
    // maximum on.
    static int FillWidth(int width, qint64 position, int minimum, int maximum);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintDeterminate(QPainter& painter);
    void PaintMarker(QPainter& painter);

    QImage m_fill;
    QImage m_background;
    qint64 m_position = 0; // wide enough that a step past INT_MAX cannot overflow
    int m_maximum = 100;
    int m_minimum = 0;
    int m_drawType = kMarker;
    int m_step = 1;
    QTimer m_marker;
};
