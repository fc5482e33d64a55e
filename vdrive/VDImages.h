// The drive's drawing helpers: icons and picture files turned into pictures of the sizes the views
// show (small and large icons, 76 x 70 thumbnails), the views' image lists, and the thumbnails of a
// folder's downloaded thumbnail files (PreDownloadTbimg.h fetches them). Local files only; the caller's
// thread. Pictures handed out are the caller's.
#pragma once

#include "platform/shell/ItemIdList.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <map>
#include <string>

class QIcon;
struct ShellImageLists;

inline constexpr int kThumbnailWidth = 76;
inline constexpr int kThumbnailHeight = 70;
inline constexpr QSize kSmallIconSize{16, 16};
inline constexpr QSize kLargeIconSize{32, 32};
inline constexpr QRgb kThumbnailFrameColor = 0xFFDCDCDC;

// File name without folder and extension -> its thumbnail.
using ThumbnailMap = std::map<std::u16string, QImage>;

// The picture as 32 bits per pixel with alpha; a null picture for a null one.
QImage CreateBitmapFromHBITMAP(const QImage& bitmap);
// A width x height picture on white with the icon drawn at its own size in the middle (an icon larger
// than the picture is drawn at the picture's size). Null for a null icon or size.
QImage ConvertIconToBitmap(const QIcon& icon, int width, int height);
// A bitmapWidth x bitmapHeight picture filled with the colour, framed (2 pixels, kThumbnailFrameColor)
// when asked, with the icon as a thumbWidth x thumbHeight picture in the middle. Null for a null icon.
QImage GetThumbnailBitmapFromHICON(const QIcon& icon, int thumbWidth, int thumbHeight, int bitmapWidth,
                                   int bitmapHeight, bool frame, QRgb background);

// The size a w x h picture is drawn at in a thumbnail: scaled down to fit 76 x 70 (each side cut to a
// whole number and raised to even), or kept when it fits. A side cut to 0 stays 0 (such a picture gets
// no thumbnail); 0 x 0 for an empty size.
QSize ThumbnailFit(int width, int height);

// Where the module's icons come from (by number); the default reads "<images>/vdrive/<number>.ico" of
// the installation. Null restores the default.
using ModuleIconSource = std::function<QIcon(int number)>;
void SetModuleIconSource(ModuleIconSource source);
// The type icon of a name as the system's image list gives it (the module's slot of the name, drawn
// from the desktop's icon theme; a plain drawn page or folder where the theme has none).
QIcon ShellTypeIcon(const std::u16string& path, bool isFolder);
// The module's icon by number from that source; null when it does not load.
QIcon LoadModuleIcon(int number);

// The icon lists, new: empty lists of the small and large icon sizes (there is no system list to copy
// here) with the module's icons appended, their counts and the icons' indexes. An icon that does not
// load keeps its place as an empty picture, so every index stays where the view expects it. true.
bool _CreateImageLists(ShellImageLists& lists);
bool CreateImageLists(ShellImageLists& lists);
// The three lists, new and empty (room for one picture), counts 1, no icon indexes. true.
bool CreateImageListsFrame(ShellImageLists& lists);

// The thumbnails of the downloaded thumbnail files of a cloud folder (PreDownloadTbimg::GetBreviaryPath
// of its full name), 76 x 70 on white, keyed by file name without extension; the map is cleared first
// and a key already there keeps its picture. The first file whose path contains the name only / all.
// Files that do not load as pictures are passed over.
void AppandOneThumbnail2(LPCITEMIDLIST folder, const std::u16string& name, ThumbnailMap& thumbnails);
void AppandThumbnail2(LPCITEMIDLIST folder, ThumbnailMap& thumbnails);
