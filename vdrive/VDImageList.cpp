#include "VDImageList.h"

#include <QPainter>

VDImageList::VDImageList(QSize size, int room, int grow) : m_size(size), m_grow(grow > 0 ? grow : 1)
{
    m_images.reserve(room > 0 ? static_cast<size_t>(room) : 1);
}

int VDImageList::Add(const QImage& image)
{
    if (image.isNull())
        return -1;
    if (m_images.size() == m_images.capacity())
        m_images.reserve(m_images.size() + static_cast<size_t>(m_grow));
    QImage fitted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (fitted.size() != m_size) {
        QImage ground(m_size, QImage::Format_ARGB32_Premultiplied);
        ground.fill(Qt::transparent);
        const QImage scaled = fitted.scaled(m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&ground);
        painter.drawImage((m_size.width() - scaled.width()) / 2, (m_size.height() - scaled.height()) / 2, scaled);
        painter.end();
        fitted = ground;
    }
    m_images.push_back(fitted);
    return static_cast<int>(m_images.size()) - 1;
}

QImage VDImageList::Image(int index) const
{
    return index >= 0 && index < Count() ? m_images[static_cast<size_t>(index)] : QImage();
}
