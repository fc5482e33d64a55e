// Overlay states from the local-row cache (OverlayState.h).
#include "app/OverlayState.h"

#include "platform/core/TextCodec.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

// Works out a path's overlay state from one cached row, or from the rows below a folder, and falls
// back on rules about the path itself when it has no row. CheckTaskStateRequest decodes the bytes
// and hands the text to CheckTaskState, which looks a folder up with a trailing "/" and a file
// without. Whatever it reads besides the disk comes through OverlayContext, and it changes none of
// it.
constexpr int kMaxDepth = 9;

// The sync folder holding the path, or null.
const std::string* SyncRootOf(const std::string& path, const std::vector<std::string>& syncPaths)
{
    // The "/" test keeps "/a/Sync" from claiming "/a/Sync2/x". The sync folder itself matches only
    // as a key, "/a/Sync/".
    for (const std::string& root : syncPaths) {
        if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
            return &root;
    }
    return nullptr;
}

// A dot-name is hidden here, as the hidden attribute hides an item on the original system.
bool IsHidden(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return start < end && path[start] == '.';
}

int Counted(int state)
{
    // Folds 5 and above into exception, so an item that has a row does not answer "none".
    return state >= OVERLAY_NONE ? OVERLAY_EXCEPTION : state;
}

int UnrecordedState(const std::string& key, const OverlayContext& context)
{
    return IsLevelOverFlow(key, context.syncPaths) ? OVERLAY_EXCEPTION : OVERLAY_WAITING;
}

// A folder shows syncing when anything below it syncs, then waiting, then stopped, then an exception,
// and its own state only when everything below it is synced.
int FolderState(const std::string& key, LocalRowCache::const_iterator it, const LocalRowCache& cache)
{
    const int own = it->second.SYNCSTATE;
    int r = own;
    // The map is sorted, so the rows below a folder directly follow its own; the key's final "/"
    // keeps "/s/ab" out of "/s/a/".
    for (++it; it != cache.end() && it->first.compare(0, key.size(), key) == 0; ++it) {
        struct stat st;
        if (stat(it->first.c_str(), &st) != 0 || IsHidden(it->first))
            continue;
        const int c = it->second.SYNCSTATE;
        if (c == OVERLAY_SYNCING)
            return OVERLAY_SYNCING;
        // Rows below of 2, 0 and 4 under a synced folder take r from 2 to 0 to 4.
        if (c == OVERLAY_WAITING || r == OVERLAY_WAITING)
            r = OVERLAY_WAITING;
        else if (c == OVERLAY_STOPPED || r == OVERLAY_STOPPED)
            r = OVERLAY_STOPPED;
        else if (Counted(r) != OVERLAY_EXCEPTION)
            r = Counted(c);
    }
    if (r >= OVERLAY_NONE)
        return OVERLAY_EXCEPTION;
    // A folder whose own row says 1 over synced items has r at 2 here and answers 1.
    return r == OVERLAY_SYNCED ? Counted(own) : r;
}

} // namespace

bool IsLevelOverFlow(const std::string& path, const std::vector<std::string>& syncPaths)
{
    const std::string* root = SyncRootOf(path, syncPaths);
    if (!root)
        return false;
    // Counting starts past the root and its "/": with root "/s", "/s/a/b.txt" has one separator
    // and so is at level 2.
    const size_t separators = std::count(path.begin() + static_cast<long>(root->size()) + 1, path.end(), '/');
    return separators + 1 > kMaxDepth;
}

int CheckTaskState(const std::string& requested, const OverlayContext& context)
{
    std::string path = requested;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return OVERLAY_NONE;

    if (S_ISDIR(st.st_mode)) {
        const std::string key = path + "/";
        const auto it = context.cache.find(key);
        if (it != context.cache.end())
            return FolderState(key, it, context.cache);
        // The key is tested, not the path, so that the sync folder itself counts as inside.
        if (!SyncRootOf(key, context.syncPaths) || context.isFiltered(path) || IsHidden(path))
            return OVERLAY_NONE;
        return UnrecordedState(key, context);
    }

    const auto it = context.cache.find(path);
    if (it != context.cache.end())
        return Counted(it->second.SYNCSTATE);
    // These exclusions apply only without a row; a cached empty or .tmp file has already answered
    // with its row's state.
    if (!SyncRootOf(path, context.syncPaths) || context.isFiltered(path) || IsHidden(path) ||
        st.st_size == 0 || path.find(".tmp") != std::string::npos)
        return OVERLAY_NONE;
    return UnrecordedState(path, context);
}

int CheckTaskStateRequest(std::string_view request, size_t maxBytes, const OverlayContext& context)
{
    if (request.empty() || request.size() % 2 != 0 || request.size() >= maxBytes)
        return OVERLAY_NONE;
    std::u16string text(request.size() / 2, u'\0');
    // Low byte first: 0x41 0x00 becomes "A". The unsigned casts stop bytes from 0x80 up from
    // sign-extending into the other half.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<uint8_t>(request[2 * i]) |
                                        static_cast<uint8_t>(request[2 * i + 1]) << 8);
    // The client's text ends at a zero, as a zero-terminated path would.
    if (const size_t zero = text.find(u'\0'); zero != std::u16string::npos)
        text.resize(zero);
    return CheckTaskState(plat::TextCodec::Utf16ToUtf8(text), context);
}
