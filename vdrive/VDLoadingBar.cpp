/*
 * Plays a waiting animation beside a line of text. The constructor fills the frame array once,
 * from the installation's bitmaps or from drawn substitutes, and painting then only reads it.
 * Start and Stop switch the timer and the visibility together. A timer event goes through Tick,
 * which advances the frame index and repaints, and paintEvent composes the current frame and the
 * text.
 */
#include "VDLoadingBar.h"

#include "VDModule.h"

#include <QPainter>
#include <QTimerEvent>

#include <string>

namespace {

constexpr int kFirstBitmap = 249;
constexpr int kImageSize = 32;
constexpr int kTextString = 407;

// A frame drawn here when the installation has no picture for it: a ring with one bright sixth that
// turns with the frame.
QImage DrawnFrame(int frame)
{
    QImage image(kImageSize, kImageSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring(5, 5, kImageSize - 10, kImageSize - 10);
    painter.setPen(QPen(QColor(0xd0, 0xd8, 0xe4), 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor(0x2d, 0x8c, 0xf0), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock. Frame 0
    // starts at 90 degrees and its negative span runs 60 degrees clockwise; frame 1 starts at 30,
    // where frame 0 ended.
    painter.drawArc(ring, (90 - frame * 60) * 16, -60 * 16);
    return image;
}

} // namespace

CVDLoadingBar::CVDLoadingBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LoadingBar"));
    setFixedSize(kWidth, kHeight);
    // Qt no longer erases the background, so paintEvent has to cover the whole widget; its white
    // canvas does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    std::string images;
    const QString folder = VDModule::GetInStallPath(images) ? QString::fromStdString(images) + QStringLiteral("/vdrive/")
                                                            : QString();
    for (int frame = 0; frame < kFrames; ++frame) {
        QImage image(folder + QString::number(kFirstBitmap + frame) + QStringLiteral(".bmp"));
        // The fallback is decided per frame, so one unreadable bitmap does not discard the others.
        m_images[frame] = image.isNull() ? DrawnFrame(frame) : image;
    }
}

void CVDLoadingBar::Start()
{
    m_timer.start(kPeriodMs, this);
    show();
}

void CVDLoadingBar::Stop()
{
    m_timer.stop();
    hide();
}

QImage CVDLoadingBar::FrameImage(int frame) const
{
    return frame >= 0 && frame < kFrames ? m_images[frame] : QImage();
}

void CVDLoadingBar::Tick(int timerId)
{
    if (timerId != kTimerId)
        return;
    // Wraps from 5 to 0, which keeps the index valid for m_images. Stop leaves it alone, so the
    // next Start resumes at the same frame.
    m_frame = (m_frame + 1) % kFrames;
    repaint();
}

void CVDLoadingBar::timerEvent(QTimerEvent* event)
{
    // QBasicTimer gets its id from Qt, so its event is translated to the fixed id that Tick
    // accepts.
    if (event->timerId() == m_timer.timerId())
        Tick(kTimerId);
    else
        QWidget::timerEvent(event);
}

void CVDLoadingBar::paintEvent(QPaintEvent*)
{
    QImage canvas(size(), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        const QImage& frame = m_images[m_frame];
        painter.drawImage(0, 0, frame);
        QFont font(QStringLiteral("微软雅黑"));
        font.setPixelSize(14);
        font.setWeight(QFont::Normal);
        painter.setFont(font);
        painter.setPen(QColor(54, 54, 54));
        const QRect text(frame.width() + 10, 0, width() - frame.width() - 10, height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdU16String(VDModule::LoadString(kTextString)));
    }
    // The canvas painter ended with the block above, so the canvas is finished before it is
    // copied.
    QPainter(this).drawImage(0, 0, canvas);
}
