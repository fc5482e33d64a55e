// The sync disk's image lists and state overlays (ShellImageLists2.h).
#include "ShellImageLists2.h"

#include "VDImages.h"

#include "Logger/FuncTrace.h"
#include "app/SyncDirStateFile.h"
#include "platform/core/Folders.h"
#include "platform/core/NamedMutex.h"

#include <QPainter>
#include <QPixmap>

namespace imagelists2 {
namespace {

constexpr int kSyncingIcon = 240; // overlay "1"
constexpr int kSyncedIcon = 239;  // overlay "2"

// A placeholder of the list's size: a pair whose icon is missing keeps its place, so both lists and
// the index map stay aligned.
QImage Placeholder(QSize size)
{
    // A new QImage has uninitialised pixels, so it must be filled before use.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The overlay picture of the installation, or a plain dot in the corner where it lacks one.
QImage OverlayImage(int icon, QSize size)
{
    // Falls back to the dot in two cases: the icon does not load, or it loads but renders to
    // nothing at this size.
    const QIcon loaded = LoadModuleIcon(icon);
    if (!loaded.isNull()) {
        const QImage image = loaded.pixmap(size).toImage();
        if (!image.isNull())
            return image;
    }
    QImage image = Placeholder(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(icon == kSyncedIcon ? QColor(0x2E, 0xA0, 0x43) : QColor(0x2B, 0x7C, 0xD3));
    // The dot fills the lower left quarter: at 48 x 48 side is 24 and the ellipse is 23 x 23 from
    // (0, 24); at 16 x 16 it is 7 x 7 from (0, 8). The one pixel less leaves room for the pen.
    const int side = size.width() / 2;
    painter.drawEllipse(0, size.height() - side, side - 1, side - 1);
    // Painting has to finish before the image is handed out, since the painter still refers to it.
    painter.end();
    return image;
}

QImage IconImage(const QIcon& icon, QSize size)
{
    return icon.isNull() ? QImage() : icon.pixmap(size).toImage();
}

} // namespace
} // namespace imagelists2

using namespace imagelists2;

ShellImageLists2& ShellImageLists2::Module()
{
    static ShellImageLists2 lists;
    return lists;
}

bool ShellImageLists2::InitImageList()
{
    XLOG_FUNC_TRACE("ShellImageLists2::InitImageList");
    return InitLocalImage();
}

// Builds both lists without the lock and then swaps them in under it, so other threads see either
// the old pair or the new one. Paths added earlier are forgotten and must be added again.
bool ShellImageLists2::InitLocalImage()
{
    XLOG_FUNC_TRACE("ShellImageLists2::InitLocalImage");
    auto large = std::make_unique<VDImageList>(QSize(kLargeSide, kLargeSide), 2, 1);
    auto small = std::make_unique<VDImageList>(QSize(kSmallSide, kSmallSide), 2, 1);
    for (VDImageList* list : {large.get(), small.get()}) {
        // The order of the two Add calls fixes the indices: syncing at 0 and synced at 1, as
        // m_index records them below.
        const int syncing = list->Add(OverlayImage(kSyncingIcon, list->ImageSize()));
        const int synced = list->Add(OverlayImage(kSyncedIcon, list->ImageSize()));
        list->SetOverlayImage(syncing, 1);
        list->SetOverlayImage(synced, 2);
    }
    std::lock_guard lock(m_lock);
    m_large = std::move(large);
    m_small = std::move(small);
    // The map must describe the new lists only. With the two overlays in it, the first path added
    // gets index 2.
    m_index.clear();
    m_index[u"1"] = 0;
    m_index[u"2"] = 1;
    return true;
}

QIcon ShellImageLists2::GetFileIcoInfo(const std::u16string& path, bool /*large*/) const
{
    FolderIconSource source;
    {
        // The source is copied under the lock and called after it is released, so a slow icon
        // lookup does not block the lists.
        std::lock_guard lock(m_lock);
        source = m_folderIcons;
    }
    return source ? source(path) : ShellTypeIcon(path, true);
}

// The caller holds m_lock, and the folder icon source runs under it here; a source that called
// back into this object would deadlock. Returns false when the lists are not built or the path
// already has a pair.
bool ShellImageLists2::AddLocked(const std::u16string& path)
{
    if (!m_large || !m_small || m_index.count(path))
        return false;
    // Both sizes from the one large icon, scaled by each list.
    const QIcon icon = m_folderIcons ? m_folderIcons(path) : ShellTypeIcon(path, true);
    QImage large = IconImage(icon, m_large->ImageSize());
    QImage small = IconImage(icon, m_small->ImageSize());
    // If either size is missing, both are replaced, so that each list still grows by one picture.
    if (large.isNull() || small.isNull()) {
        large = Placeholder(m_large->ImageSize());
        small = Placeholder(m_small->ImageSize());
    }
    m_large->Add(large);
    m_small->Add(small);
    // The map has one entry per picture pair, so its size before the insertion is the index of the
    // pair just added.
    const int index = static_cast<int>(m_index.size());
    m_index[path] = index;
    return true;
}

// The caller holds m_lock. Removes the pair from both lists and renumbers the map to match: with
// paths at 2, 3 and 4, removing the one at 3 moves the last from 4 to 3.
bool ShellImageLists2::RemoveLocked(const std::u16string& path)
{
    const auto found = m_index.find(path);
    if (found == m_index.end() || !m_large || !m_small)
        return false;
    const int index = found->second;
    m_large->Remove(index);
    m_small->Remove(index);
    // The iterator ends its life here, which is why the index was read out first.
    m_index.erase(found);
    for (auto& entry : m_index)
        if (entry.second > index)
            --entry.second;
    return true;
}

// The result is true even when nothing changed, as when adding a path already present or removing
// an unknown one.
bool ShellImageLists2::UpLocalImageList(const std::u16string& path, bool add)
{
    XLOG_FUNC_TRACE("ShellImageLists2::UpLocalImageList");
    std::lock_guard lock(m_lock);
    if (add)
        AddLocked(path);
    else
        RemoveLocked(path);
    return true;
}

// With previous {a, b} and current {b, c}, a is removed, b is struck from current and keeps its
// pair, and c is added. The whole step runs under one lock, so no other thread sees it half done.
bool ShellImageLists2::UpLocalImageList(PathSet& currentSet, PathSet& previousSet)
{
    XLOG_FUNC_TRACE("ShellImageLists2::UpLocalImageList");
    std::lock_guard lock(m_lock);
    while (!previousSet.empty()) {
        // A copy, because the set's own element is destroyed by the erase at the end of the round.
        const std::u16string path = *previousSet.begin();
        if (currentSet.erase(path) == 0)
            RemoveLocked(path);
        previousSet.erase(previousSet.begin());
    }
    while (!currentSet.empty()) {
        AddLocked(*currentSet.begin());
        currentSet.erase(currentSet.begin());
    }
    return true;
}

// AddLocked does nothing for a known path, so the lookup afterwards serves both cases. The index
// holds only until a pair before it is removed or the lists are rebuilt.
int ShellImageLists2::GetICOId(const std::u16string& path)
{
    XLOG_FUNC_TRACE("ShellImageLists2::GetICOId");
    std::lock_guard lock(m_lock);
    AddLocked(path);
    const auto found = m_index.find(path);
    return found == m_index.end() ? -1 : found->second;
}

int ShellImageLists2::IndexOf(const std::u16string& path) const
{
    std::lock_guard lock(m_lock);
    const auto found = m_index.find(path);
    return found == m_index.end() ? -1 : found->second;
}

const VDImageList* ShellImageLists2::GetImageHandle(int which) const
{
    XLOG_FUNC_TRACE("ShellImageLists2::GetImageHandle");
    std::lock_guard lock(m_lock);
    return which == kLargeList ? m_large.get() : which == kSmallList ? m_small.get() : nullptr;
}

QImage ShellImageLists2::GetIcon(const std::u16string& path, int which)
{
    XLOG_FUNC_TRACE("ShellImageLists2::GetIcon");
    // Checked before GetICOId, so a wrong selector does not add the path to the lists.
    if (which != kLargeList && which != kSmallList)
        return {};
    // GetICOId takes m_lock itself, and the mutex is not recursive, so the lock can be taken here
    // only after it returns.
    const int index = GetICOId(path);
    std::lock_guard lock(m_lock);
    const VDImageList* list = which == kLargeList ? m_large.get() : m_small.get();
    return list ? list->Image(index) : QImage();
}

// Takes m_lock, so it must not be called with the lock held.
std::string ShellImageLists2::StateFilePath() const
{
    std::lock_guard lock(m_lock);
    if (!m_stateFile.empty())
        return m_stateFile;
    return plat::Folders::Join(plat::Folders::Join(plat::Folders::DocumentsDir(), "Tansy"), "SyncDirStateFile.dat");
}

bool ShellImageLists2::GetNimbraSyncDirInfo(std::map<std::u16string, int>& states) const
{
    XLOG_FUNC_TRACE("ShellImageLists2::GetNimbraSyncDirInfo");
    if (!plat::NamedMutex::IsHeld(kConfigLockName))
        return false;
    // Entries are merged into the caller's map: a path already there gets the file's state, and
    // other paths stay as they were.
    for (const auto& [path, state] : CSyncDirStateFile(StateFilePath()).ReadWithin(kLockWaitMs))
        states[path] = state;
    return true;
}

// 2 gives overlay 2; -1, 0, 1 and 3 to 7 give 1; anything else, such as 8 or -2, gives 0.
int ShellImageLists2::OverlayOfState(int state)
{
    if (state == 2)
        return 2;
    if (state == -1 || state == 0 || state == 1 || (state >= 3 && state <= 7))
        return 1;
    return 0;
}

int ShellImageLists2::GetOverLayerId(const std::u16string& path) const
{
    XLOG_FUNC_TRACE("ShellImageLists2::GetOverLayerId");
    std::map<std::u16string, int> states;
    // The result can be ignored: when the program does not hold its lock the map stays empty and
    // the path gets overlay 0.
    GetNimbraSyncDirInfo(states);
    const auto found = states.find(path);
    return found == states.end() ? 0 : OverlayOfState(found->second);
}

void ShellImageLists2::SetStateFilePath(std::string path)
{
    std::lock_guard lock(m_lock);
    m_stateFile = std::move(path);
}

// Affects icons fetched from now on; pictures already in the lists are not redrawn.
void ShellImageLists2::SetFolderIconSource(FolderIconSource source)
{
    std::lock_guard lock(m_lock);
    m_folderIcons = std::move(source);
}
