/*
 * Paints the first cell of a cloud list row by hand and leaves the other cells to Qt's standard
 * drawing. For such a cell, paint derives a cache key from the item, asks ShellViewHelper for the
 * picture, lets the style draw the text beside or below it, then lays the picture and last the
 * overlay on top. Overlay pictures are shared by every delegate in one map under g_overlayLock,
 * filled on first use and kept until ForgetOverlayPictures clears them.
 */
#include "VDItemDelegate.h"

#include "ShellImageError.h"
#include "ShellViewHelper.h"
#include "VDListView.h"
#include "VDModule.h"
#include "VDPidlMgr.h"

#include "Logger/FuncTrace.h"

#include <QApplication>
#include <QPainter>

#include <map>
#include <mutex>

namespace {

// The blue of a selected thumbnail's frame and its width.
const QColor kFrameColour(0x33, 0x99, 0xFF);
constexpr int kFrameWidth = 4;

// Guards the map that Overlays() returns; Overlays() does not lock by itself, so a caller must
// hold this for as long as it uses the reference.
std::mutex g_overlayLock;
std::map<std::pair<int, int>, QImage>& Overlays()
{
    static std::map<std::pair<int, int>, QImage> pictures;
    return pictures;
}

const char16_t* SpecialKey(int index)
{
    static const char16_t* const kKeys[] = {u".#$%INTERNAL_CALENDER#$%",       u".#$%INTERNAL_MESSAGE#$%",
                                            u".#$%INTERNAL_CONTACTS#$%",       u".#$%INTERNAL_MYFILE#$%",
                                            u".#$%INTERNAL_CELLPHONEFILE#$%",  u".#$%INTERNAL_CELLPHONEPHOTO#$%",
                                            u".#$%INTERNAL_CELLPHONEBACKUP#$%", u".#$%INTERNAL_NIMBRANOTE#$%",
                                            u".#$%INTERNAL_SYNCDIR#$%",        u".#$%INTERNAL_CELLPHONEVIDEO#$%",
                                            u".#$%INTERNAL_SHAREFILE#$%"};
    // Special indexes count from 1, the array from 0: index 9 gives kKeys[8], the SYNCDIR key.
    // Anything outside 1 to 11 gives null, which ImageKey turns into the ordinary folder's key.
    return index >= 1 && index <= 11 ? kKeys[index - 1] : nullptr;
}

} // namespace

CVDItemDelegate::CVDItemDelegate(CVDListView* list, bool thumbnails)
    : QStyledItemDelegate(list), m_list(list), m_thumbnails(thumbnails)
{
}

std::u16string CVDItemDelegate::ImageKey(LPCITEMIDLIST item, const std::u16string& name)
{
    // Folders are looked up by type, so ordinary folders share one cached picture whatever their
    // names; only the default case uses the name.
    switch (VDPidlMgr::GetItemType(item)) {
    case VDPIDL_CATALOG:
        return u"1.#$%INTERNAL_ORDINARYFOLDER#$%";
    case VDPIDL_SPECIAL: {
        const char16_t* key = SpecialKey(VDPidlMgr::GetSpecialIndex(item));
        // An index no special folder has is drawn as an ordinary folder.
        return std::u16string(u"1") + (key ? key : u".#$%INTERNAL_ORDINARYFOLDER#$%");
    }
    default:
        return name;
    }
}

int CVDItemDelegate::OverlayKind(int state, bool boundSyncFolder)
{
    if (state < 1 || state > kMaxOverlayState)
        return 0;
    if (boundSyncFolder)
        return state;
    // Past the range check only states 5 and 6 reach the default. State 7, for example, draws
    // overlay 7 on a bound sync folder but VDOVERLAY_SHARED on any other item.
    switch (state) {
    case 1: case 3: case 7: case 9: case 10: case 12:
        return VDOVERLAY_SHARED;
    case 2: case 8: case 11:
        return VDOVERLAY_SHARED_LINK;
    case 4:
        return VDOVERLAY_NEW_FUNCTION;
    default:
        return 0; // in step or syncing, shown only on a bound sync folder
    }
}

QImage CVDItemDelegate::OverlayPicture(int kind, int size)
{
    if (kind < 1 || kind > kMaxOverlayState)
        return QImage();
    // Held during the file load as well, so two callers asking for the same kind and size cannot
    // both load it.
    std::lock_guard lock(g_overlayLock);
    auto& pictures = Overlays();
    const auto key = std::make_pair(kind, size);
    auto found = pictures.find(key);
    if (found == pictures.end()) {
        std::string images;
        QImage picture;
        if (VDModule::GetInStallPath(images))
            picture.load(QString::fromStdString(images + VDModule::OverlayIconFile(kind)));
        if (!picture.isNull())
            picture = picture.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A picture that cannot be read is remembered as none, not read again on every paint.
        found = pictures.emplace(key, picture).first;
    }
    // Returned by value while the lock is held: the caller's QImage keeps its pixels even if the
    // map is cleared afterwards.
    return found->second;
}

void CVDItemDelegate::ForgetOverlayPictures()
{
    std::lock_guard lock(g_overlayLock);
    Overlays().clear();
}

void CVDItemDelegate::PutOverlayPicture(int kind, int size, const QImage& picture)
{
    std::lock_guard lock(g_overlayLock);
    Overlays()[std::make_pair(kind, size)] = picture;
}

QSize CVDItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The picture, 4 pixels and two lines of name: with a font 13 pixels high, 70 + 4 + 26 = 100.
    if (m_thumbnails)
        return QSize(std::max(size.width(), kThumbWidth + 8), kThumbHeight + 4 + option.fontMetrics.height() * 2);
    if (index.column() == 0)
        size.rwidth() += kSmallIcon + 4;
    size.setHeight(std::max(size.height(), kSmallIcon + 4));
    return size;
}

void CVDItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.column() != 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    // The cast is needed because an impossible overlay state is cleared in the item itself further
    // down.
    LPITEMIDLIST item = const_cast<LPITEMIDLIST>(CVDListView::ItemDataOf(index));
    const std::u16string name = text.text.toStdU16String();
    const bool thumbnails = m_thumbnails;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const std::u16string key = ImageKey(item, name);

    QRect icon;
    if (thumbnails)
        icon = QRect(option.rect.left() + (option.rect.width() - kThumbWidth) / 2, option.rect.top() + 1, kThumbWidth,
                     kThumbHeight);
    else
        icon = QRect(option.rect.left() + 2, option.rect.top() + (option.rect.height() - kSmallIcon) / 2, kSmallIcon,
                     kSmallIcon);
    // A picture the cache cannot give leaves the row without one; painting goes on.
    QImage picture;
    if (ShellViewHelper::IsStarted()) {
        try {
            picture = thumbnails ? ShellViewHelper::GetThumbnailImg(key, VDPidlMgr::IdOf(item), false)
                                 : ShellViewHelper::GetSmallImg(key, false);
        } catch (const ShellImageError& error) {
            TANSY_LOG(misc::LOG_ERROR, "no picture for a row: %s", error.what());
        }
    }
    // The row's background and text as the style draws them, the picture's place left free.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    if (thumbnails) {
        // The picture ends 70 pixels below the cell's top, so in a cell 100 high the name gets 26
        // pixels from 73 on; the two rows skipped hold the white line.
        text.rect = QRect(option.rect.left(), icon.bottom() + 3, option.rect.width(),
                          option.rect.bottom() - icon.bottom() - 3);
        text.displayAlignment = Qt::AlignHCenter | Qt::AlignTop;
        text.features |= QStyleOptionViewItem::WrapText;
    } else {
        text.rect = option.rect.adjusted(kSmallIcon + 4, 0, 0, 0);
        // Drawn over the whole cell because text.rect starts 20 pixels in; the strip behind the
        // icon would otherwise miss the row's background.
        style->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, painter, option.widget);
    }
    text.icon = QIcon();
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, option.widget);

    if (!picture.isNull())
        painter->drawImage(QRect(icon.topLeft(), icon.size()), picture);
    if (thumbnails) {
        // A white line under the picture, and the blue frame of a selected one.
        painter->setPen(QPen(Qt::white, 2));
        painter->drawLine(icon.left(), icon.bottom() + 2, icon.right(), icon.bottom() + 2);
        if (selected) {
            painter->setPen(QPen(kFrameColour, kFrameWidth));
            painter->setBrush(Qt::NoBrush);
            // The pen is centred on the rectangle's edge, so moving each side in by half its 4
            // pixels keeps the frame inside the picture.
            painter->drawRect(icon.adjusted(kFrameWidth / 2, kFrameWidth / 2, -kFrameWidth / 2, -kFrameWidth / 2));
        }
    }

    // The overlay: the row's immediate overlay, else the state its flags carry.
    int kind = CVDListView::ItemOverlayOf(index);
    // A row's immediate overlay is used as it is, without OverlayKind, and 0 there hides the
    // overlay; -1 means the row has none.
    if (kind < 0 && item) {
        const int state = VDPidlMgr::GetFlag(item) & ~VDFLAG_SYNC_FOLDER;
        if (state > kMaxOverlayState) {
            TANSY_LOG(misc::LOG_ERROR, "overlay state %d of a row is none: it is reset", state);
            // Only the sync folder bit is kept, so the state becomes 0 and the next paint has
            // nothing to log for this row.
            VDPidlMgr::SetFlag(item, VDPidlMgr::GetFlag(item) & VDFLAG_SYNC_FOLDER);
            kind = 0;
        } else {
            kind = OverlayKind(state, m_list->isBoundSyncFolder && m_list->isBoundSyncFolder(item));
        }
    }
    const int size = thumbnails ? kThumbOverlay : kListOverlay;
    const QImage overlay = OverlayPicture(kind, size);
    if (overlay.isNull())
        return;
    // The overlay is larger than the picture: in thumbnail mode it starts 10 pixels left of it,
    // (76 - 96) / 2, and 13 above; in list mode it starts 4 left and level with its top.
    const int x = icon.left() + (icon.width() - size) / 2;
    const int y = thumbnails ? icon.top() + (icon.height() - size) / 2 : icon.top();
    painter->drawImage(QPoint(x, y), overlay);
}
