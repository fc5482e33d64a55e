// An image list of the drive's views: pictures of one size kept in order and named by their index, as
// the views' icon and thumbnail modes draw them. Pictures of another size are scaled to it on the way in
// (keeping their aspect, centred on a transparent ground). A list may name some of its pictures as
// overlays (1 to 15) that are drawn over an item's picture.
#pragma once

#include <QImage>
#include <QSize>

#include <map>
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
    // Removes the picture at the index; later pictures move down by one (overlays follow them). false
    // outside the list.
    bool Remove(int index);
    // Names the picture at the index as overlay number overlay (1 to 15); false for either out of range.
    bool SetOverlayImage(int index, int overlay);
    // The picture index of an overlay number; -1 for none.
    int OverlayImage(int overlay) const;

private:
    QSize m_size;
    int m_grow;
    std::vector<QImage> m_images;
    std::map<int, int> m_overlays; // overlay number -> picture index
};
