// ShellViewHelper: the process-wide picture cache the cloud drive's view draws its items from. Per type
// key (a file's extension as written, ".null" for a name without one, "" for a folder, or one of the
// view's internal keys) the type's icon as a 16 x 16 picture and as a 76 x 70 tile; per item id under
// its type the item's own thumbnail, with a pin flag and the tick of its last use. Unpinned thumbnails
// idle for 5000 ms are dropped by a timer every 5000 ms.
//
// Pictures are shared QImages: a lookup hands out the cache's picture by value, so a caller keeps
// drawing from it after the cache has dropped or replaced it. Lookups that still find nothing after
// building the type, and a failed start, raise ShellImageError.
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QIcon;

struct ThumbRequest
{
    std::u16string path;
    int isFolder = 0;
};

class ShellViewHelper
{
public:
    // The type's icon as the system's image lists would give it (null: the shell has none).
    using TypeIconSource = std::function<QIcon(const std::u16string& path, bool isFolder)>;
    // Milliseconds of a 32-bit tick count.
    using TickSource = std::function<uint32_t()>;

    static constexpr int kExpiryMs = 5000;

    // Starts once per process: the internal images and, unless a stop has begun, the sample types are
    // rendered on the calling thread, then the expiry timer starts. A second start does nothing.
    static void InitShellViewHelper();
    // Stops: waits for an expiry under way, drops every picture. Nothing when not started.
    static void UninitShellViewHelper();
    static bool IsStarted();

    static void InsertThumbnail(const std::u16string& path, const std::u16string& id, const QImage& bitmap,
                                bool isFolder);
    static QImage GetSmallImg(const std::u16string& path, bool isFolder);
    static QImage GetThumbnailImg(const std::u16string& path, const std::u16string& id, bool isFolder);
    // Unpin and pin one item's thumbnail (name: the item's display name; a file's key rule).
    static void SetTbClearFlag(const std::u16string& name, const std::u16string& id);
    static void ResetTbClearFlag(const std::u16string& name, const std::u16string& id);

    // The timer's function; drops the unpinned thumbnails idle for kExpiryMs or more.
    static void ClearThumbnailCallBack(void* parameter, bool timerFired);
    static void ClearTimesOutThumbnailImg();
    // Builds (or builds again) the type entries of the requests.
    static void UpdataImageList(const std::vector<ThumbRequest>& requests);

    // A file's key: its extension from the last "." of the final component, ".null" without one; "" for
    // a folder.
    static std::u16string TypeKey(const std::u16string& path, bool isFolder);
    // The type keys held now, in order.
    static std::vector<std::u16string> TypeKeys();
    // The 26 names rendered at start (the last one a folder) and the ten internal keys with their icons.
    static const std::vector<std::u16string>& SampleNames();

    // Where type icons and ticks come from; null restores the defaults (the desktop's icon theme by the
    // name's type, the steady clock).
    static void SetTypeIconSource(TypeIconSource source);
    static void SetTickSource(TickSource source);

    ShellViewHelper() = delete;
};
