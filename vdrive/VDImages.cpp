// The drive's drawing helpers (VDImages.h).
#include "VDImages.h"

#include "PreDownloadTbimg.h"
#include "ShellImageLists.h"
#include "VDModule.h"
#include "VDPidlMgr.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <QDir>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <mutex>

namespace {

constexpr uint32_t kIconPathUnits = 1024;
constexpr int kDrawnSide = 48;

// While no source is set, ModuleIcon falls back to InstalledIcon.
struct tagIconSource
{
    std::mutex lock;
    ModuleIconSource source;
};

tagIconSource& IconSource()
{
    static tagIconSource source;
    return source;
}

QIcon InstalledIcon(int number)
{
    std::string images;
    if (!VDModule::GetInStallPath(images))
        return {};
    // A file that does not load is not noticed here, but later as a null image from IconImage.
    return QIcon(QString::fromStdString(images + "/vdrive/" + std::to_string(number) + ".ico"));
}

QIcon ModuleIcon(int number)
{
    ModuleIconSource source;
    {
        // The source is copied under the lock and called after it, so a source that itself calls
        // SetModuleIconSource cannot deadlock.
        tagIconSource& s = IconSource();
        std::lock_guard lock(s.lock);
        source = s.source;
    }
    return source ? source(number) : InstalledIcon(number);
}

// The icon's own size: the largest it offers that fits the box, else the box.
QSize OwnSize(const QIcon& icon, QSize box)
{
    // A default QSize is -1 by -1, whose product is 1, so a fitting size of more than one pixel
    // beats it.
    QSize best;
    // In a 48 x 48 box, an icon offering 16, 32 and 256 pixels gives 32, because 256 does not fit.
    for (const QSize& size : icon.availableSizes())
        if (size.width() <= box.width() && size.height() <= box.height() &&
            size.width() * size.height() > best.width() * best.height())
            best = size;
    return best.isEmpty() ? box : best;
}

QImage IconImage(const QIcon& icon, QSize box)
{
    return icon.pixmap(OwnSize(icon, box)).toImage();
}

// The white 76 x 70 thumbnail of a picture file; null when it does not load.
QImage FileThumbnail(const QString& path)
{
    QImageReader reader(path);
    // Applies the orientation stored in the picture during the read, so the width and height
    // measured below are those of the upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QSize fit = ThumbnailFit(image.width(), image.height());
    if (fit.isEmpty())
        return {}; // a side scaled to nothing: no thumbnail
    // ThumbnailFit has already settled the proportions, so the picture is brought to exactly that
    // size.
    const QImage scaled = image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage thumbnail(kThumbnailWidth, kThumbnailHeight, QImage::Format_ARGB32);
    thumbnail.fill(Qt::white);
    QPainter painter(&thumbnail);
    painter.drawImage((kThumbnailWidth - fit.width()) / 2, (kThumbnailHeight - fit.height()) / 2, scaled);
    painter.end();
    return thumbnail;
}

// The walk of both Appand functions: name empty takes every file.
void AppendThumbnails(LPCITEMIDLIST folder, const std::u16string* name, ThumbnailMap& thumbnails)
{
    // Emptied before the checks, so an early return leaves no thumbnails of another folder behind.
    thumbnails.clear();
    if (!folder)
        return;
    char16_t full[kIconPathUnits];
    // Passed in as the room in the buffer and read back as the length of the text.
    uint32_t length = kIconPathUnits;
    if (FAILED(VDPidlMgr::GetFullName(folder, full, &length)))
        return;
    const std::string path =
        PreDownloadTbimg::GetBreviaryPath(plat::TextCodec::Utf16ToUtf8(std::u16string(full, length)));
    if (path.empty())
        return;
    const QDir dir(QString::fromStdString(path));
    const QString wanted = name ? QString::fromStdU16String(*name) : QString();
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        // The name is looked for anywhere in the absolute path, not just in the file name. Files
        // come in name order, and one that matches but does not load is passed over, so the first
        // that loads wins.
        if (name && !entry.absoluteFilePath().contains(wanted))
            continue;
        const QImage thumbnail = FileThumbnail(entry.absoluteFilePath());
        if (thumbnail.isNull())
            continue;
        // The key is the file name without its last suffix: "a.b.png" is stored under "a.b".
        thumbnails.emplace(entry.completeBaseName().toStdU16String(), thumbnail);
        if (name)
            return;
    }
}

} // namespace

QImage CreateBitmapFromHBITMAP(const QImage& bitmap)
{
    return bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_ARGB32);
}

QImage ConvertIconToBitmap(const QIcon& icon, int width, int height)
{
    if (icon.isNull() || width <= 0 || height <= 0)
        return {};
    const QImage drawn = IconImage(icon, QSize(width, height));
    if (drawn.isNull())
        return {};
    QImage bitmap(width, height, QImage::Format_ARGB32);
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    // The icon is centred at the size it was drawn, not stretched: 32 x 32 in a 48 x 48 bitmap
    // lands at (8, 8). The white ground shows through its transparent parts.
    painter.drawImage((width - drawn.width()) / 2, (height - drawn.height()) / 2, drawn);
    painter.end();
    return bitmap;
}

QImage GetThumbnailBitmapFromHICON(const QIcon& icon, int thumbWidth, int thumbHeight, int bitmapWidth,
                                   int bitmapHeight, bool frame, QRgb background)
{
    if (icon.isNull() || thumbWidth <= 0 || thumbHeight <= 0 || bitmapWidth <= 0 || bitmapHeight <= 0)
        return {};
    const QImage source = CreateBitmapFromHBITMAP(IconImage(icon, QSize(thumbWidth, thumbHeight)));
    if (source.isNull())
        return {};
    // Unlike ConvertIconToBitmap, this stretches the icon to the full thumbnail size, even when
    // the largest size it offers is smaller.
    const QImage thumbnail =
        source.scaled(thumbWidth, thumbHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage bitmap(bitmapWidth, bitmapHeight, QImage::Format_ARGB32);
    bitmap.fill(QColor::fromRgba(background));
    QPainter painter(&bitmap);
    // The frame is drawn before the thumbnail, so a thumbnail as large as the bitmap covers it.
    if (frame) {
        painter.setPen(QPen(QColor::fromRgba(kThumbnailFrameColor), 2));
        // The pen is 2 wide and centred on the bitmap's edges, so its outer half is clipped and
        // one pixel stays visible on each side.
        painter.drawRect(0, 0, bitmapWidth, bitmapHeight);
    }
    // The offset may be a half pixel: a thumbnail 48 wide in a bitmap 77 wide starts at 14.5. If
    // the thumbnail is the larger one, the offset is negative and both sides are cropped alike.
    painter.drawImage(QPointF((bitmapWidth - thumbWidth) * 0.5, (bitmapHeight - thumbHeight) * 0.5), thumbnail);
    painter.end();
    return bitmap;
}

QSize ThumbnailFit(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {0, 0};
    // A picture that already fits keeps its size; it is neither enlarged nor made even.
    if (width <= kThumbnailWidth && height <= kThumbnailHeight)
        return {width, height};
    // The smaller factor makes both sides fit. For 800 x 605 in the 76 x 70 box it is 0.095, from
    // the width.
    const double scale = std::min(static_cast<double>(kThumbnailWidth) / width,
                                  static_cast<double>(kThumbnailHeight) / height);
    int w = static_cast<int>(scale * width);
    int h = static_cast<int>(scale * height);
    // Odd sides go up by one, so 76 x 57 becomes 76 x 58. Since 76 and 70 are even, this cannot
    // leave the box. A side cut down to 0 stays 0, and FileThumbnail then gives no thumbnail:
    // 10000 x 10 ends with a height of 0.
    w += w % 2;
    h += h % 2;
    return {w, h};
}

void SetModuleIconSource(ModuleIconSource source)
{
    tagIconSource& s = IconSource();
    std::lock_guard lock(s.lock);
    s.source = std::move(source);
}

// A plain page or folder picture for a desktop without an icon theme.
static QIcon DrawnTypeIcon(bool isFolder)
{
    QPixmap pixmap(kDrawnSide, kDrawnSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    if (isFolder) {
        painter.setBrush(QColor(0xF0, 0xC8, 0x50));
        painter.drawRect(4, 12, 40, 30);
        painter.drawRect(4, 8, 16, 4);
    } else {
        painter.setBrush(Qt::white);
        painter.drawRect(10, 4, 28, 40);
    }
    // The painter has to let go of the pixmap before the icon takes it over.
    painter.end();
    return QIcon(pixmap);
}

QIcon ShellTypeIcon(const std::u16string& path, bool isFolder)
{
    // The slot number serves only to get the icon name, which for a file type is the name the
    // desktop theme knows it by.
    const std::string name = ShellImageLists::Module().IconName(ShellImageLists::Module().GetSysFileIcon(path, isFolder));
    // Tries the type's own theme icon, then the theme's plain folder or text icon, and draws a
    // picture when the theme has neither.
    QIcon icon = QIcon::fromTheme(QString::fromStdString(name));
    if (icon.isNull())
        icon = QIcon::fromTheme(isFolder ? QStringLiteral("folder") : QStringLiteral("text-x-generic"));
    return icon.isNull() ? DrawnTypeIcon(isFolder) : icon;
}

QIcon LoadModuleIcon(int number)
{
    return ModuleIcon(number);
}

bool _CreateImageLists(ShellImageLists& lists)
{
    XLOG_FUNC_TRACE("_CreateImageLists");
    // Built aside and put in place whole, so the holder never keeps half a pair.
    auto small = std::make_unique<VDImageList>(kSmallIconSize, static_cast<int>(ShellImageLists::kModuleIcons.size()), 0);
    auto large = std::make_unique<VDImageList>(kLargeIconSize, static_cast<int>(ShellImageLists::kModuleIcons.size()), 0);
    for (const int number : ShellImageLists::kModuleIcons) {
        const QIcon icon = ModuleIcon(number);
        QImage smallImage = icon.isNull() ? QImage() : IconImage(icon, kSmallIconSize);
        QImage largeImage = icon.isNull() ? QImage() : IconImage(icon, kLargeIconSize);
        // If either size fails, both are replaced by transparent pictures. VDImageList::Add skips
        // a null picture, which would shift all later icons away from their place in kModuleIcons
        // and put the two lists out of step.
        if (smallImage.isNull() || largeImage.isNull()) {
            TANSY_LOG(misc::LOG_ERROR, "_CreateImageLists: icon %d not loaded", number);
            smallImage = QImage(kSmallIconSize, QImage::Format_ARGB32_Premultiplied);
            smallImage.fill(Qt::transparent);
            largeImage = QImage(kLargeIconSize, QImage::Format_ARGB32_Premultiplied);
            largeImage.fill(Qt::transparent);
        }
        small->Add(smallImage);
        large->Add(largeImage);
    }
    lists.smallList = std::move(small);
    lists.largeList = std::move(large);
    lists.smallCount = lists.smallList->Count();
    lists.largeCount = lists.largeList->Count();
    const int icons = static_cast<int>(ShellImageLists::kModuleIcons.size());
    // Counts back from the end of the large list. As the lists are new, largeCount equals icons
    // and entry i gets index i. The small list was filled in the same order, so the index fits it
    // too.
    for (int i = 0; i < icons; ++i)
        lists.iconIndex[static_cast<size_t>(i)] = lists.largeCount - icons + i;
    // An icon that did not load was logged and replaced above, so it does not make the result
    // false.
    return true;
}

bool CreateImageLists(ShellImageLists& lists)
{
    return _CreateImageLists(lists);
}

bool CreateImageListsFrame(ShellImageLists& lists)
{
    XLOG_FUNC_TRACE("CreateImageListsFrame");
    lists.smallList.reset();
    lists.largeList.reset();
    lists.thumbList.reset();
    lists.smallList = std::make_unique<VDImageList>(kSmallIconSize, 1, 0);
    lists.largeList = std::make_unique<VDImageList>(kLargeIconSize, 1, 0);
    lists.thumbList = std::make_unique<VDImageList>(QSize(kThumbnailWidth, kThumbnailHeight), 1, 0);
    // These counts are set by hand while the new lists are still empty, so they do not tell how
    // many pictures a list holds.
    lists.smallCount = 1;
    lists.largeCount = 1;
    lists.thumbCount = 1;
    // None of the module's icons is in these lists, so each entry gets -1, which VDImageList also
    // uses for no picture.
    lists.iconIndex.fill(-1);
    return true;
}

void AppandOneThumbnail2(LPCITEMIDLIST folder, const std::u16string& name, ThumbnailMap& thumbnails)
{
    // The map is replaced, not added to: afterwards it holds one thumbnail at most.
    AppendThumbnails(folder, &name, thumbnails);
}

void AppandThumbnail2(LPCITEMIDLIST folder, ThumbnailMap& thumbnails)
{
    AppendThumbnails(folder, nullptr, thumbnails);
}
