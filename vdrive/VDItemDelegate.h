// CVDItemDelegate: how the cloud view's list draws a row. In thumbnail mode a 76 x 70 picture with its
// name below (a blue frame around it while selected), in list mode a 16 x 16 icon in front of the
// name; over the picture the item's overlay (shared, shared by link, new, a bound sync folder in step
// or syncing), 24 pixels in list mode and 96 in thumbnail mode, each picture loaded once.
#pragma once

#include "platform/shell/ItemIdList.h"

#include <QImage>
#include <QStyledItemDelegate>

#include <string>

class CVDListView;

class CVDItemDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kThumbWidth = 76;
    static constexpr int kThumbHeight = 70;
    static constexpr int kSmallIcon = 16;
    static constexpr int kListOverlay = 24;
    static constexpr int kThumbOverlay = 96;
    static constexpr int kMaxOverlayState = 12;

    // thumbnails: the delegate of the icon view, else of the report.
    CVDItemDelegate(CVDListView* list, bool thumbnails);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The key the picture cache knows an item by: a file's display name, a folder's or a special
    // folder's internal type.
    static std::u16string ImageKey(LPCITEMIDLIST item, const std::u16string& name);
    // The overlay kind (1 to 12, the module's overlay pictures) drawn for a state: a bound sync folder
    // and the immediate overlay show the state's own picture; any other item shows only whether it is
    // shared or shared by link. 0 for nothing.
    static int OverlayKind(int state, bool boundSyncFolder);
    // The overlay picture of a kind at a square size, loaded from its file the first time; null when
    // the file cannot be read.
    static QImage OverlayPicture(int kind, int size);
    // Drops the loaded pictures (the module's pictures moved); gives one in place of its file.
    static void ForgetOverlayPictures();
    static void PutOverlayPicture(int kind, int size, const QImage& picture);
    // A row is drawn when its picture's rectangle meets the painted area.
    static bool RowNeedsPaint(const QRect& icon, const QRect& painted) { return icon.intersects(painted); }

private:
    CVDListView* m_list;
    bool m_thumbnails;
};
