// The views' picture cache (ShellViewHelper.h).
//
// Locks: g_life serialises start and stop (a stop waits for a start, and so for its rendering, under
// way); g_cache guards the state pointer and every map, and is held only for map work and picture
// swaps: icons are rendered outside it. The renderer and the expiry hold the state they work on by a
// shared pointer, so a stop only drops the cache's own reference.
#include "ShellViewHelper.h"

#include "ShellHelper.h"
#include "ShellImageError.h"
#include "ShellImageLists.h"
#include "VDImages.h"

#include "Logger/FuncTrace.h"
#include "platform/core/TextCodec.h"
#include "platform/core/TimerQueue.h"
#include "platform/misc/TextLog.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace viewhelper {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr int kSmallSide = 16;
constexpr int kInternalLargeSide = 48;

// One item's own thumbnail. It expires only when clearFlag is set and lastUse is not 0; the expiry
// then empties the bitmap but leaves the entry, which the next GetThumbnailImg for the item
// erases.
struct ItemThumb
{
    int clearFlag = 0; // 0 pinned, 1 may expire
    uint32_t lastUse = 0; // 0: not timed
    QImage bitmap;
};

// What the cache holds for one TypeKey: the two pictures shared by all items of the type, and the
// items' own thumbnails by id.
struct TypeBitmaps
{
    QImage small;
    QImage thumb;
    std::map<std::u16string, ItemThumb> items;
};

using TypeMap = std::map<std::u16string, TypeBitmaps>;

// The state of one run of the cache, from start to stop. It is handed round by shared_ptr, so work
// begun before a stop can finish on it.
struct CacheState
{
    TypeMap types;
};

// Ties a special item name to the module icon that stands for it.
struct InternalImage
{
    const char16_t* key;
    int icon;
};

// Each key begins with its only dot, so TypeKey returns such a name whole and a lookup lands on
// the entry made from this table.
constexpr InternalImage kInternalImages[] = {
    {u".#$%INTERNAL_CONTACTS#$%", 223},       {u".#$%INTERNAL_CALENDER#$%", 220},
    {u".#$%INTERNAL_CELLPHONEFILE#$%", 221},  {u".#$%INTERNAL_CELLPHONEPHOTO#$%", 222},
    {u".#$%INTERNAL_MESSAGE#$%", 219},        {u".#$%INTERNAL_MYFILE#$%", 224},
    {u".#$%INTERNAL_NIMBRANOTE#$%", 230},     {u".#$%INTERNAL_CELLPHONEVIDEO#$%", 233},
    {u".#$%INTERNAL_SHAREFILE#$%", 236},      {u".#$%INTERNAL_ORDINARYFOLDER#$%", 257},
};

std::atomic<int> g_cacheStarted{0};
std::mutex g_life;
std::mutex g_cache;
// Read and written only under g_life.
plat::TimerQueue::Id g_timer = 0;
// Now() takes this lock while g_cache may already be held, so code holding this one must not go on
// to take g_cache.
std::mutex g_sourceLock;

// What the helper keeps for the process. Never destroyed: the module's end at the process's exit
// stops the cache, and by then the objects of this file may have been destroyed before the module's.
struct tagHelperGlobals
{
    std::shared_ptr<CacheState> state;         // under g_cache
    std::unique_ptr<plat::TimerQueue> timers;  // under g_life
    ShellViewHelper::TypeIconSource typeIcons; // under g_sourceLock
    ShellViewHelper::TickSource ticks;         // under g_sourceLock
};

tagHelperGlobals& Globals()
{
    static tagHelperGlobals* const globals = new tagHelperGlobals;
    return *globals;
}

// Returns null while the cache is not started. The copy keeps the state alive for the caller even
// if a stop drops the cache's reference meanwhile.
std::shared_ptr<CacheState> CurrentCache()
{
    std::lock_guard lock(g_cache);
    return Globals().state;
}

// Milliseconds cut to 32 bits, so the value wraps after about 49.7 days. InsertThumbnail and
// GetThumbnailImg call this with g_cache held, so a tick source must not call back into the cache.
uint32_t Now()
{
    ShellViewHelper::TickSource ticks;
    {
        std::lock_guard lock(g_sourceLock);
        ticks = Globals().ticks;
    }
    uint32_t now = ticks ? ticks()
                         : static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now().time_since_epoch())
                                                     .count());
    return now ? now : 1; // 0 means "not timed"
}

// QPixmap needs a QGuiApplication. With a plain QCoreApplication, or no application at all, the
// cast gives null and nothing is rendered.
bool CanDraw()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The source is called after g_sourceLock is released, so it may take its time without blocking
// the setters.
QIcon TypeIcon(const std::u16string& path, bool isFolder)
{
    ShellViewHelper::TypeIconSource source;
    {
        std::lock_guard lock(g_sourceLock);
        source = Globals().typeIcons;
    }
    return source ? source(path, isFolder) : ShellTypeIcon(path, isFolder);
}

// Builds one type entry into the state; false when the shell has no icon for it (state unchanged).
bool BuildType(CacheState& state, const std::u16string& path, bool isFolder)
{
    if (!CanDraw())
        return false;
    const QIcon icon = TypeIcon(path, isFolder);
    if (icon.isNull())
        return false;
    // Both pictures are finished before the lock is taken, and the entry is touched only if both
    // succeeded. Two threads may render the same type at once; the later one simply replaces the
    // pictures.
    const QImage small = ConvertIconToBitmap(icon, kSmallSide, kSmallSide);
    const QImage thumb = ConvertIconToBitmap(icon, kThumbnailWidth, kThumbnailHeight);
    if (small.isNull() || thumb.isNull())
        return false;
    const std::u16string key = ShellViewHelper::TypeKey(path, isFolder);
    std::lock_guard lock(g_cache);
    TypeBitmaps& entry = state.types[key]; // an existing entry keeps its items
    entry.small = small;
    entry.thumb = thumb;
    return true;
}

// The ten internal images; an icon the installation lacks leaves its key to be built like any type.
TypeMap CollectInternalImages()
{
    TypeMap collected;
    for (const InternalImage& image : kInternalImages) {
        const QIcon icon = LoadModuleIcon(image.icon);
        const QImage small = icon.isNull() ? QImage()
                                           : GetThumbnailBitmapFromHICON(icon, kSmallSide, kSmallSide, kSmallSide,
                                                                         kSmallSide, false, kWhite);
        const QImage thumb =
            icon.isNull() ? QImage()
                          : GetThumbnailBitmapFromHICON(icon, kInternalLargeSide, kInternalLargeSide, kThumbnailWidth,
                                                        kThumbnailHeight, false, kWhite);
        // A key gets both pictures or no entry at all, so a lookup cannot find a half-filled one.
        if (small.isNull() || thumb.isNull()) {
            TANSY_LOG(misc::LOG_ERROR, "internal image %d not rendered", image.icon);
            continue;
        }
        TypeBitmaps& entry = collected[image.key];
        entry.small = small;
        entry.thumb = thumb;
    }
    return collected;
}

// The state is already published when this runs, so a view may have built one of these keys in the
// meantime; that entry, with its items, is kept.
void UpdataInternalImageList(CacheState& state)
{
    XLOG_FUNC_TRACE("ShellViewHelper::_UpdataInternalImageList");
    TypeMap collected = CollectInternalImages();
    std::lock_guard lock(g_cache);
    for (auto& [key, entry] : collected)
        state.types.emplace(key, std::move(entry)); // an existing entry is not replaced
}

// The start-time rendering: internal images, then the sample types until a stop begins.
void UpdataImageListThread(CacheState& state)
{
    XLOG_FUNC_TRACE("ShellViewHelper::UpdataImageListThread");
    // Not a failure: the cache still starts, and the lookups call BuildType again when a type is
    // missing.
    if (!CanDraw()) {
        TANSY_LOG(misc::LOG_INFO, "no GUI application: types are rendered on first use");
        return;
    }
    UpdataInternalImageList(state);
    for (const std::u16string& name : ShellViewHelper::SampleNames()) {
        // Asked before each sample, so a stop waiting on g_life waits for one more rendering at
        // most, not for the whole list.
        if (ShellHelper::IsCanceling())
            break;
        // Tells the samples apart by their second character: "1.txt" is a file, while the bare "1"
        // stands for a folder.
        const bool isFolder = name.size() < 2 || name[1] != u'.';
        BuildType(state, name, isFolder);
    }
}

// Runs look() under the lock; on a miss builds the type once outside it and looks again; a second miss
// raises 5006.
template <typename Look>
QImage LookOrBuild(const std::u16string& path, bool isFolder, Look look)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Fetched afresh in each round: if the cache was stopped during the build, the second
        // round finds no state and the call ends in the error.
        const std::shared_ptr<CacheState> state = CurrentCache();
        if (!state)
            break;
        {
            // look() runs under g_cache and must not call anything that takes that lock. It
            // reports a miss by returning a null image.
            std::lock_guard lock(g_cache);
            QImage found = look(*state);
            if (!found.isNull())
                return found;
        }
        if (attempt == 0)
            BuildType(*state, path, isFolder);
    }
    throw ShellImageError(ShellImageError::kCannotMake);
}

// The caller holds g_cache, and goes on holding it while it uses the pointer.
TypeBitmaps* FindType(CacheState& state, const std::u16string& key)
{
    const auto found = state.types.find(key);
    return found == state.types.end() ? nullptr : &found->second;
}

// Changes only an item that is already cached; an unknown type or id is ignored and nothing is
// built for it.
void SetClearFlag(const std::u16string& name, const std::u16string& id, int flag)
{
    const std::shared_ptr<CacheState> state = CurrentCache();
    if (!state)
        return;
    std::lock_guard lock(g_cache);
    TypeBitmaps* type = FindType(*state, ShellViewHelper::TypeKey(name, false));
    if (!type)
        return;
    const auto item = type->items.find(id);
    if (item != type->items.end())
        item->second.clearFlag = flag;
}

} // namespace
} // namespace viewhelper

using namespace viewhelper;

// The key is the text from the last dot of the last path component, with its case kept:
// "a.b/c.tar.gz" gives ".gz", and "a.b/c" gives ".null" because the folder's dot does not count.
// Folders all share the empty key.
std::u16string ShellViewHelper::TypeKey(const std::u16string& path, bool isFolder)
{
    if (isFolder)
        return {};
    const size_t slash = path.find_last_of(u"/\\");
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos)
        return u".null";
    return name.substr(dot);
}

const std::vector<std::u16string>& ShellViewHelper::SampleNames()
{
    static const std::vector<std::u16string> names = {
        u"1.txt", u"1.exe", u"1.bat",  u"1.jpg", u"1.jpeg", u"1.bmp", u"1.png",  u"1.ico", u"1.gif",
        u"1.xml", u"1.html", u"1.doc", u"1.xls", u"1.ppt",  u"1.docx", u"1.pptx", u"1.mp3", u"1.mp4",
        u"1.wmv", u"1.dll", u"1.lib",  u"1.ini", u"1.rar",  u"1.zip", u"1.iso",  u"1"};
    return names;
}

// Starts the cache and renders the first pictures on the calling thread, so it returns only when
// they are done. Further starts do nothing and are not counted: a single stop ends the cache.
void ShellViewHelper::InitShellViewHelper()
{
    XLOG_FUNC_TRACE("ShellViewHelper::InitShellViewHelper");
    std::lock_guard life(g_life);
    if (g_cacheStarted.exchange(1) == 1)
        return;
    auto state = std::make_shared<CacheState>();
    {
        // Published before the rendering, so views can already look up and build types while the
        // start goes on.
        std::lock_guard lock(g_cache);
        Globals().state = state;
    }
    try {
        UpdataImageListThread(*state);
        // The timer comes last, once the state it works on exists and has been filled.
        Globals().timers = std::make_unique<plat::TimerQueue>();
        g_timer = Globals().timers->Add([] { ClearThumbnailCallBack(nullptr, true); });
        Globals().timers->Set(g_timer, kExpiryMs, kExpiryMs);
    } catch (const std::exception& error) {
        TANSY_LOG(misc::LOG_ERROR, "the thumbnail cache did not start: %s", error.what());
        // Undoes the start in full: the timers go, the state is dropped and the flag returns to 0,
        // so a later call can try again. The caller sees only a ShellImageError with 5006.
        Globals().timers.reset();
        {
            std::lock_guard lock(g_cache);
            Globals().state.reset();
        }
        g_cacheStarted.store(0);
        throw ShellImageError(ShellImageError::kCannotMake);
    }
}

void ShellViewHelper::UninitShellViewHelper()
{
    XLOG_FUNC_TRACE("ShellViewHelper::UninitShellViewHelper");
    // Waits for a start under way. The expiry callback does not take g_life, so waiting for it
    // below while holding this lock cannot deadlock.
    std::lock_guard life(g_life);
    if (g_cacheStarted.load() == 0)
        return;
    // The timer is stopped before the state is dropped and without g_cache held, because a running
    // expiry needs that lock to finish.
    if (Globals().timers) {
        Globals().timers->Remove(g_timer); // waits for an expiry under way
        Globals().timers.reset();
        g_timer = 0;
    }
    std::shared_ptr<CacheState> state;
    {
        std::lock_guard lock(g_cache);
        // Swapped out under the lock and released after it, so freeing the pictures does not keep
        // g_cache busy.
        state.swap(Globals().state);
    }
    state.reset(); // pictures still drawn by a view are that view's copies
    g_cacheStarted.store(0);
}

bool ShellViewHelper::IsStarted()
{
    return g_cacheStarted.load() != 0;
}

// Stores an item's own thumbnail under its type, building the type first if it is missing. Raises
// 5006 when the cache is not started or the type cannot be built.
void ShellViewHelper::InsertThumbnail(const std::u16string& path, const std::u16string& id, const QImage& bitmap,
                                      bool isFolder)
{
    XLOG_FUNC_TRACE("ShellViewHelper::InsertThumbnail");
    const std::u16string key = TypeKey(path, isFolder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::shared_ptr<CacheState> state = CurrentCache();
        if (!state)
            break;
        {
            std::lock_guard lock(g_cache);
            if (TypeBitmaps* type = FindType(*state, key)) {
                ItemThumb& item = type->items[id];
                // A new or replaced thumbnail starts pinned; it can expire only after
                // SetTbClearFlag.
                item.clearFlag = 0;
                item.bitmap = bitmap;
                item.lastUse = Now();
                return;
            }
        }
        // Only the first miss builds; the second round then either finds the entry or gives up.
        if (attempt == 0)
            BuildType(*state, path, isFolder);
    }
    throw ShellImageError(ShellImageError::kCannotMake);
}

QImage ShellViewHelper::GetSmallImg(const std::u16string& path, bool isFolder)
{
    XLOG_FUNC_TRACE("ShellViewHelper::GetSmallImg");
    const std::u16string key = TypeKey(path, isFolder);
    // Yields a null image when the type is missing, which makes LookOrBuild render it and look
    // again.
    return LookOrBuild(path, isFolder, [&key](CacheState& state) {
        const TypeBitmaps* type = FindType(state, key);
        return type ? type->small : QImage();
    });
}

// Returns the item's own thumbnail if it has one, otherwise the picture of its type. The type's
// picture is also what an expired item falls back to.
QImage ShellViewHelper::GetThumbnailImg(const std::u16string& path, const std::u16string& id, bool isFolder)
{
    const std::u16string key = TypeKey(path, isFolder);
    return LookOrBuild(path, isFolder, [&key, &id](CacheState& state) {
        TypeBitmaps* type = FindType(state, key);
        if (!type)
            return QImage();
        const auto item = type->items.find(id);
        if (item != type->items.end()) {
            if (!item->second.bitmap.isNull()) {
                // Each read renews the item's time, so a thumbnail still being shown does not run
                // out.
                item->second.lastUse = Now();
                return item->second.bitmap;
            }
            // The entry was emptied by the expiry, or stored with a null picture; it is dropped
            // here and the type's picture is used.
            type->items.erase(item);
        }
        return type->thumb;
    });
}

// Lets the item's thumbnail expire once it has gone unused for kExpiryMs.
void ShellViewHelper::SetTbClearFlag(const std::u16string& name, const std::u16string& id)
{
    SetClearFlag(name, id, 1);
}

// Pins the thumbnail again. It does not bring back a picture that has already expired.
void ShellViewHelper::ResetTbClearFlag(const std::u16string& name, const std::u16string& id)
{
    SetClearFlag(name, id, 0);
}

// What the timer runs every kExpiryMs; neither argument is used.
void ShellViewHelper::ClearThumbnailCallBack(void* /*parameter*/, bool /*timerFired*/)
{
    ClearTimesOutThumbnailImg();
}

// Empties the thumbnails that are unpinned and have been unused for kExpiryMs or longer. Since it
// also runs only every kExpiryMs, a picture can outlive its last use by nearly twice that time.
void ShellViewHelper::ClearTimesOutThumbnailImg()
{
    XLOG_FUNC_TRACE("ShellViewHelper::ClearTimesOutThumbnailImg");
    const std::shared_ptr<CacheState> state = CurrentCache();
    if (!state)
        return;
    const uint32_t now = Now();
    std::lock_guard lock(g_cache);
    // The subtraction is unsigned, so it stays right across a wrap of the counter: with lastUse
    // 0xFFFFFF00 and now 0x100 the age is 0x200, or 512 ms.
    for (auto& [key, type] : state->types)
        for (auto& [id, item] : type.items)
            if (item.lastUse != 0 && now - item.lastUse >= static_cast<uint32_t>(kExpiryMs) && item.clearFlag != 0) {
                item.clearFlag = 0;
                item.lastUse = 0;
                item.bitmap = QImage();
            }
}

// Renders the type of each request again even if it is already cached. Item thumbnails are kept,
// and a type that fails to render keeps its old pictures.
void ShellViewHelper::UpdataImageList(const std::vector<ThumbRequest>& requests)
{
    XLOG_FUNC_TRACE("ShellViewHelper::UpdataImageList");
    const std::shared_ptr<CacheState> state = CurrentCache();
    if (!state)
        return;
    for (const ThumbRequest& request : requests)
        BuildType(*state, request.path, request.isFolder != 0);
}

// A snapshot of the keys in the map's sorted order; empty when the cache is not started.
std::vector<std::u16string> ShellViewHelper::TypeKeys()
{
    std::vector<std::u16string> keys;
    const std::shared_ptr<CacheState> state = CurrentCache();
    if (!state)
        return keys;
    std::lock_guard lock(g_cache);
    for (const auto& entry : state->types)
        keys.push_back(entry.first);
    return keys;
}

// Used for types rendered from now on; pictures already cached stay. An empty source brings back
// ShellTypeIcon.
void ShellViewHelper::SetTypeIconSource(TypeIconSource source)
{
    std::lock_guard lock(g_sourceLock);
    Globals().typeIcons = std::move(source);
}

// Replaces the clock behind lastUse and the expiry; an empty source brings back the steady clock.
void ShellViewHelper::SetTickSource(TickSource source)
{
    std::lock_guard lock(g_sourceLock);
    Globals().ticks = std::move(source);
}
