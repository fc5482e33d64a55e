// An image list of the drive's views: pictures of one size kept in order and named by their index, as
// the views' icon and thumbnail modes draw them. Pictures of another size are scaled to it on the way in
// (keeping their aspect, centred on a transparent ground).
#pragma once

#include <QImage>
#include <QSize>

#include <vector>

class VDImageList
{
public:
    // room: the pictures reserved for at first; grow: how many more each time it is full (0: one).
    VDImageList(QSize size, int room, int grow);

    // The new picture's index; -1 for a null picture.
    int Add(const QImage& image);
    int Count() const { return static_cast<int>(m_images.size()); }
    QSize ImageSize() const { return m_size; }
    // The picture at the index; a null picture outside the list.
    QImage Image(int index) const;

private:
    QSize m_size;
    int m_grow;
    std::vector<QImage> m_images;
};
