/*
 * Keeps pictures of one size in a vector whose positions are the indices callers hold. Add brings
 * a picture to the list's size and pixel format before appending it. Remove shifts the later
 * indices down and adjusts the overlay table in step, so an overlay number goes on naming the same
 * picture.
 */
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
    // Asks for m_grow more places at a time instead of leaving the growth to the vector.
    if (m_images.size() == m_images.capacity())
        m_images.reserve(m_images.size() + static_cast<size_t>(m_grow));
    QImage fitted = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (fitted.size() != m_size) {
        QImage ground(m_size, QImage::Format_ARGB32_Premultiplied);
        ground.fill(Qt::transparent);
        const QImage scaled = fitted.scaled(m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&ground);
        // Centres the picture: 100 x 50 in a 48 x 48 list is scaled to 48 x 24 and drawn at (0,
        // 12).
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

bool VDImageList::Remove(int index)
{
    if (index < 0 || index >= Count())
        return false;
    m_images.erase(m_images.begin() + index);
    for (auto it = m_overlays.begin(); it != m_overlays.end();) {
        // An overlay of the removed picture is dropped. After picture 2 is removed, an overlay on
        // 5 names 4.
        if (it->second == index) {
            it = m_overlays.erase(it);
            continue;
        }
        if (it->second > index)
            --it->second;
        ++it;
    }
    return true;
}

bool VDImageList::SetOverlayImage(int index, int overlay)
{
    if (index < 0 || index >= Count() || overlay < 1 || overlay > 15)
        return false;
    m_overlays[overlay] = index;
    return true;
}

int VDImageList::OverlayImage(int overlay) const
{
    const auto found = m_overlays.find(overlay);
    return found == m_overlays.end() ? -1 : found->second;
}
