// The slideshow and its pictures. Pictures are decoded once per layout, stretched smoothly to the
// window and kept as 24-bit pixels; a fade step is one integer pass over the frame's bytes followed by
// a repaint. The rotation runs over the pictures that decoded, so a file that fails is skipped.
#include "MyStaticWnd.h"

#include <QPainter>

CMyStaticWnd::CMyStaticWnd(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CMyStaticWnd"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_slideshow.setSingleShot(true);
    connect(&m_slideshow, &QTimer::timeout, this, &CMyStaticWnd::RunSlideshow);
    m_slideshow.start(0);
}

void CMyStaticWnd::SetTimes(int displayMs, int fadeStepDelayMs)
{
    m_displayMs = std::max(0, displayMs);
    m_fadeStepDelayMs = std::max(0, fadeStepDelayMs);
}

void CMyStaticWnd::AddPicPath(const QString& path)
{
    m_paths.append(path);
    update();
}

void CMyStaticWnd::Blend(QImage& frame, const QImage& picture, int level)
{
    if (frame.size() != picture.size() || frame.format() != picture.format() ||
        frame.sizeInBytes() != picture.sizeInBytes())
        return;
    uchar* out = frame.bits();
    const uchar* in = picture.constBits();
    const qsizetype bytes = frame.sizeInBytes();
    for (qsizetype i = 0; i < bytes; ++i)
        out[i] = static_cast<uchar>((level * out[i] + (100 - level) * in[i]) / 100);
}

CMyStaticWnd::Request CMyStaticWnd::Step(Request request, int& waitMs)
{
    const int pictures = DecodedCount();
    Request result = Request::Idle;
    if (request == Request::Advance) {
        m_index = pictures > 0 ? (m_index + 1) % pictures : 0;
        m_level = 100;
        result = pictures >= 2 ? Request::Fade : Request::Idle;
    } else if (request == Request::Fade) {
        if (m_level <= 0) {
            result = Request::Hold;
        } else {
            m_level -= kFadeStep;
            if (pictures > 0)
                Blend(m_frame, m_decoded[static_cast<size_t>(m_index % pictures)], m_level);
            update(); // the frame covers the window: nothing to erase
            result = Request::Fade;
        }
    }
    switch (result) {
    case Request::Fade:
        waitMs = m_fadeStepDelayMs;
        return Request::Fade;
    case Request::Hold:
        waitMs = m_displayMs;
        return Request::Advance;
    default:
        waitMs = kIdleMs;
        return Request::Advance;
    }
}

void CMyStaticWnd::RunSlideshow()
{
    int waitMs = 0;
    m_next = Step(m_next, waitMs);
    m_slideshow.start(waitMs);
}

void CMyStaticWnd::EnsureLayout()
{
    const QSize size = this->size();
    const bool listChanged = DecodedCount() + m_failed != m_paths.size();
    const bool resized = size != m_layoutSize && !m_paths.isEmpty();
    if (!listChanged && !resized)
        return;
    m_layoutSize = size;
    m_decoded.clear();
    m_failed = 0;
    if (size.isEmpty())
        return;
    for (const QString& path : m_paths) {
        const QImage source(path);
        if (source.isNull()) {
            ++m_failed;
            continue;
        }
        m_decoded.push_back(source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB888));
    }
    // The frame always has the pictures' size, so a blend never runs past either buffer: at a new size
    // the old frame is stretched along, and the first picture starts an empty one.
    if (!m_frame.isNull() && m_frame.size() != size)
        m_frame = m_frame.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_RGB888);
    else if (m_frame.isNull() && !m_decoded.empty())
        m_frame = m_decoded.front();
    if (!m_decoded.empty())
        m_index %= DecodedCount();
    update();
}

void CMyStaticWnd::paintEvent(QPaintEvent*)
{
    EnsureLayout();
    if (m_frame.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_frame);
}
