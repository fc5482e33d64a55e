// The file filter (TrackFilter.h).
#include "engine/TrackFilter.h"

#include "Public/inc/Database/ConfigKeys.h"
#include "Public/inc/Database/IDatabase.h"
#include "engine/CommaList.h"
#include "platform/core/TextCodec.h"
#include "platform/misc/TextLog.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// The values written at every sign-in. The back list ends with the engine's own temporary download
// ending, so a download in progress never looks like a user's new file.
const char kFrontDefault[] = ".,~$";
const char kWholeDefault[] = "desktop.ini,Thumbs.db";
const char kBackDefault[] = "~mp,_mp,$$$,bak,.%%%,.@@@,.$$$,.___,.tmp,.~tmp,.lnk,.url,.~$tansy_tmp";
const char kDisplaceDefault[] = ".jpg,rar,zip";
const char kTempDownloadEnding[] = ".~$tansy_tmp";

// What stood at a path when the engine's write of it ended: an item changed since is not the engine's.
struct tagWrittenItem
{
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;      // a file's; 0 for a folder
    int64_t timeNs = 0;  // a file's modification time, a folder's birth time (0 where not kept)
    bool operator==(const tagWrittenItem&) const = default;
};

int64_t Nanoseconds(int64_t seconds, int64_t nanoseconds)
{
    return seconds * 1000000000 + nanoseconds;
}

// A folder is the same folder while it is the same inode made at the same time (a folder deleted and
// made again may get the freed inode back): what is made in it or taken out of it since (a download
// into the folder the engine just made) changes its size and modification time, and is told by
// changes of its own.
tagWrittenItem ItemAt(const std::string& path)
{
    struct statx st {};
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
        return {};
    const dev_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
    if (S_ISDIR(st.stx_mode)) {
        const int64_t born =
            (st.stx_mask & STATX_BTIME) ? Nanoseconds(st.stx_btime.tv_sec, st.stx_btime.tv_nsec) : 0;
        return {true, device, st.stx_ino, 0, born};
    }
    return {true, device, st.stx_ino, static_cast<off_t>(st.stx_size),
            Nanoseconds(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec)};
}

struct tagWriteEntry
{
    bool bRemoved = false;
    int64_t nRemovedTick = 0;
    bool placed = false; // written holds the item the engine placed, before its task ended
    tagWrittenItem written;
    int64_t started = 0;    // when this write began
    bool takesAway = false; // a deletion: while it runs, only a removal of the item is its own
    bool answered = false;  // an earlier write whose echo after its end has been told
    // The path's entry when this write began, with the writes before it (a few): what the list goes back
    // to when this write turns out to have written nothing, and what a change stamped before this write
    // began is judged by.
    std::shared_ptr<tagWriteEntry> before;
};

// How many earlier writes of a path stay known for changes the tracker tells late.
constexpr int kEarlierWrites = 8;

// While a path is being written its changes are the engine's, except those made after the engine placed
// its item there: the user's save or deletion of a download the task is still committing.
bool StillAsPlaced(const tagWriteEntry& entry, const tagWrittenItem& now)
{
    return !entry.placed || now == entry.written;
}

struct tagFilterState
{
    std::mutex lock;
    std::vector<std::string> front;
    std::vector<std::string> whole;
    std::vector<std::string> back;
    std::vector<std::string> displace;
    std::map<std::string, tagWriteEntry> writeList;
};

// Never destroyed: the tracker's threads may still filter while the process exits.
tagFilterState& State()
{
    static tagFilterState* const state = new tagFilterState();
    return *state;
}

// The path's write-list entry, null when it has none; the caller holds the state's lock.
tagWriteEntry* EntryOf(tagFilterState& state, const std::string& path)
{
    const auto found = state.writeList.find(path);
    return found == state.writeList.end() ? nullptr : &found->second;
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    return ending.size() <= text.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool IsFolder(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The code points of a text (invalid bytes stand for themselves).
std::u32string CodePoints(const std::string& text)
{
    std::u32string out;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = plat::TextCodec::DecodeUtf8(text, i, cp);
        out.push_back(length ? cp : static_cast<unsigned char>(text[i]));
        i += length ? length : 1;
    }
    return out;
}

std::vector<std::string> ReadList(IDatabase& db, const char* key)
{
    std::string value;
    db.GetConfigValue(key, value);
    CommaList list;
    list.Parse(value);
    std::vector<std::string> entries;
    for (const std::string& entry : list.Entries()) {
        if (!entry.empty())
            entries.push_back(entry);
    }
    return entries;
}

bool IsRename(int type)
{
    return type == FCHG_RNAME || type == DCHG_RNAME;
}

// What a path's write-list entry says of the path at `at` when the item now standing at standingAt is
// the one the engine's write left (or its absence): during the write, as the caller asks; after it, only
// within the echo window.
enum class WhileWriting { Unchanged, PlacedAndUnchanged };

bool LeftAsWritten(const std::string& path, int64_t at, const std::string& standingAt, WhileWriting during)
{
    const tagWrittenItem now = ItemAt(standingAt);
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const tagWriteEntry* found = EntryOf(state, path);
    if (!found)
        return false;
    const tagWriteEntry& entry = *found;
    if (!entry.bRemoved)
        return during == WhileWriting::Unchanged ? StillAsPlaced(entry, now)
                                                 : entry.placed && now == entry.written;
    return at - entry.nRemovedTick < TrackFilter::kEchoWindowMs && now == entry.written;
}

// Whether a change of path is the echo of the write the entry records, the item at the path being `now`.
// While the write runs, every change is its own (a deletion's: only the item's removal), unless the
// engine placed its item and it changed since. After it, a change in the echo window is its own while
// the item is as the write left it: a user's save right after the engine's write is no echo. A
// deletion's echo stays the removal alone: a rename away from the emptied place, told in the window, is
// of an item that came there (or of one told there because its folder was renamed there since). The
// deletion of an item the engine took away stays its echo when the user has made one of that name
// since: that item is reported by its own creation, after the deletion. An item put at a place the
// engine left empty (renamed or made there) is not its echo either, also when it is gone again by now
// (renamed and then deleted by the user before the flush).
bool EchoOf(const tagWriteEntry& entry, const std::string& path, const TrackChange& change,
            const tagWrittenItem& now)
{
    const bool removal = change.type == FCHG_DEL || change.type == DCHG_DEL;
    if (!entry.bRemoved)
        return (removal || !entry.takesAway) && StillAsPlaced(entry, now);
    if (entry.takesAway && !removal)
        return false;
    const tagWrittenItem& written = entry.written;
    const std::string& arrivalFolder = change.NewParent.empty() ? change.Parent : change.NewParent;
    const bool arrival = !change.NewName.empty() && path == arrivalFolder + "/" + change.NewName;
    return change.tick - entry.nRemovedTick < TrackFilter::kEchoWindowMs &&
           ((now == written && !(arrival && !written.present)) || (removal && !written.present));
}

// Whether a change stamped before the current write of a path began is the echo of an earlier write that
// had begun by then: while that write ran, every change of the path was its own (a deletion's: only the
// item's removal); after it, only the removal of an item it took away, within the echo window. An item's
// removal is its echo once. What stands at the path now tells nothing of a change that old.
bool EarlierEcho(tagWriteEntry& earlier, const TrackChange& change)
{
    const bool removal = change.type == FCHG_DEL || change.type == DCHG_DEL;
    const bool during = !earlier.bRemoved || change.tick <= earlier.nRemovedTick;
    if (!removal)
        return during && !earlier.takesAway;
    const bool afterWindow = change.tick - earlier.nRemovedTick >= TrackFilter::kEchoWindowMs;
    if (earlier.answered || (!during && (earlier.written.present || afterWindow)))
        return false;
    earlier.answered = true;
    return true;
}

void AddWrite(const std::string& path, bool takesAway)
{
    tagWriteEntry entry;
    entry.started = TrackFilter::GetChgsTickCount();
    entry.takesAway = takesAway;
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // The writes made here before stay known for their echo, which the tracker may tell only after this
    // write began (a busy folder's changes wait for quiet).
    const auto found = state.writeList.find(path);
    if (found != state.writeList.end()) {
        entry.before = std::make_shared<tagWriteEntry>(std::move(found->second));
        tagWriteEntry* kept = entry.before.get();
        for (int depth = 1; kept && depth < kEarlierWrites; ++depth)
            kept = kept->before.get();
        if (kept)
            kept->before.reset();
    }
    state.writeList[path] = std::move(entry);
}

} // namespace

void TrackFilter::InitFileFilter(IDatabase* uiDatabase)
{
    if (!uiDatabase)
        return;
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    uiDatabase->SetConfigValue(FILE_FILTER, kWholeDefault);
    uiDatabase->SetConfigValue(FILE_FILTER_FRONT, kFrontDefault);
    uiDatabase->SetConfigValue(FILE_FILTER_LAST, kBackDefault);
    uiDatabase->SetConfigValue(SYNC_UPLOAD_FILTER, kDisplaceDefault);
    state.front = ReadList(*uiDatabase, FILE_FILTER_FRONT);
    state.whole = ReadList(*uiDatabase, FILE_FILTER);
    for (std::string& entry : state.whole)
        entry = LowerAscii(entry);
    state.back = ReadList(*uiDatabase, FILE_FILTER_LAST);
    state.displace = ReadList(*uiDatabase, SYNC_UPLOAD_FILTER);
}

bool TrackFilter::IsFilterFile(const std::string& path)
{
    const std::string name = LowerAscii(NameOf(path));
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.writeList.count(NameOf(path)))
        return true;
    if (EndsWith(name, "desktop.ini") && !IsFolder(path))
        return true;
    for (const std::string& entry : state.whole) {
        if (name == entry) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "整个过滤: %s", path.c_str());
            return true;
        }
    }
    const std::u32string first = CodePoints(name).substr(0, 1);
    for (const std::string& entry : state.front) {
        if (!first.empty() && CodePoints(entry).find(first[0]) != std::u32string::npos) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "前面过滤: %s", entry.c_str());
            return true;
        }
    }
    for (const std::string& entry : state.back) {
        if (EndsWith(name, entry)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "后面过滤: %s", entry.c_str());
            return true;
        }
    }
    return false;
}

bool TrackFilter::IsDisplaceFile(const std::string& path)
{
    const std::string name = LowerAscii(NameOf(path));
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (const std::string& entry : state.displace) {
        if (EndsWith(name, entry)) {
            TANSY_SYNC_LOG(misc::LOG_INFO, "替换上传文件: %s", entry.c_str());
            return true;
        }
    }
    return false;
}

bool TrackFilter::IsTempDownloadName(const std::string& name)
{
    return EndsWith(LowerAscii(name), kTempDownloadEnding);
}

bool TrackFilter::IsSyncToLocal(const std::string& folder, const std::string& name, const TrackChange& change)
{
    const std::string key = folder + "/" + name;
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.writeList.find(key);
    if (found == state.writeList.end())
        return false;
    tagWriteEntry& entry = found->second;
    // A change stamped before this write began is none of its doing (a change is stamped when the
    // tracker reads it, never before it happened): it is an earlier write's echo or the user's, and
    // leaves this write's entry for the write's own echo (the echo of a deletion told only after the
    // engine wrote the path again, a download put in place after the user deleted the file, or after an
    // earlier download moved a file aside).
    // Writes that began in the same clock tick are told apart by which one claims the change.
    if (change.tick < entry.started) {
        for (tagWriteEntry* earlier = entry.before.get(); earlier; earlier = earlier->before.get()) {
            if (change.tick >= earlier->started && EarlierEcho(*earlier, change))
                return true;
        }
        return false;
    }
    // A removed path answers once: the change that echoes the end of the write, or a later one.
    const bool own = EchoOf(entry, key, change, ItemAt(key));
    if (entry.bRemoved)
        state.writeList.erase(found);
    return own;
}

int TrackFilter::UserFilterCallBack(TrackChange& change)
{
    const bool ownOld = IsSyncToLocal(change.Parent, change.OldName, change);
    if (!ownOld && !IsTempDownloadName(change.OldName) && IsRename(change.type)) {
        const bool oldFiltered = IsFilterFile(change.OldName);
        const bool newFiltered = IsFilterFile(change.NewName);
        const bool folder = change.type == DCHG_RNAME;
        if (oldFiltered && !newFiltered) {
            // A temporary file given its real name: the item appears.
            change.type = folder ? DCHG_NEW : FCHG_NEW;
            change.OldName.clear();
            change.Parent.clear();
            return 0;
        }
        if (newFiltered && !oldFiltered) {
            // The item moved aside under a name that is not synced: it is gone from where it was. That
            // is its old folder also when the rename moved it into another one, where an item of the
            // old name may well exist and must not be deleted.
            change.type = folder ? DCHG_DEL : FCHG_DEL;
            change.NewName.clear();
            change.NewParent.clear();
            return 0;
        }
    }
    if (!ownOld && IsRename(change.type) && !change.NewName.empty() &&
        PlacedSince(change.Parent + "/" + change.OldName, change.tick)) {
        // Told late: the engine put an item at the old place after this one had left it (a folder made
        // or a file downloaded there for the cloud). The item the tables hold there now is the engine's, not the
        // one renamed, which is reported as made at its new place.
        const std::string folder = change.NewParent.empty() ? change.Parent : change.NewParent;
        change.type = change.type == DCHG_RNAME ? DCHG_NEW : FCHG_NEW;
        change.NewParent = folder;
        change.OldName.clear();
        change.Parent.clear();
        return IsSyncToLocal(folder, change.NewName, change) || IsFilterFile(change.NewName);
    }
    if (ownOld) {
        // The engine moved its item aside (a differing file before a download takes its place): what
        // stands under the new name is no longer the engine's and is reported as made there, so that it
        // reaches the cloud.
        if (IsRename(change.type) && !change.NewName.empty()) {
            const std::string& folder = change.NewParent.empty() ? change.Parent : change.NewParent;
            if (!IsSyncToLocal(folder, change.NewName, change) && !IsFilterFile(change.NewName)) {
                change.type = change.type == DCHG_RNAME ? DCHG_NEW : FCHG_NEW;
                change.NewParent = folder;
                change.OldName.clear();
                change.Parent.clear();
                return 0;
            }
        }
        return 1;
    }
    if (!change.OldName.empty() && IsFilterFile(change.OldName))
        return 1;
    if (change.NewName.empty())
        return 0;
    const std::string& newFolder = change.NewParent.empty() ? change.Parent : change.NewParent;
    return IsSyncToLocal(newFolder, change.NewName, change) || IsFilterFile(change.NewName);
}

bool TrackFilter::IsOnWriteList(const std::string& path)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.writeList.count(path) != 0;
}

bool TrackFilter::IsEngineWriting(const std::string& path, int64_t at)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const tagWriteEntry* entry = EntryOf(state, path);
    return entry && (!entry->bRemoved || at - entry->nRemovedTick < kEchoWindowMs);
}

bool TrackFilter::IsEngineMovingAway(const std::string& path, int64_t at)
{
    return HoldsEngineWrite(path, at);
}

bool TrackFilter::PlacedSince(const std::string& path, int64_t at)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const tagWriteEntry* entry = EntryOf(state, path);
    return entry && entry->started > at && (entry->placed || (entry->bRemoved && entry->written.present));
}

bool TrackFilter::HoldsEngineWrite(const std::string& path, int64_t at)
{
    return LeftAsWritten(path, at, path, WhileWriting::Unchanged);
}

bool TrackFilter::WasEngineEcho(const std::string& path, int64_t at, const std::string& movedTo)
{
    // A path the engine is writing (again) tells nothing of a change before that write began: only an
    // item it placed there, unchanged since, is its own.
    return LeftAsWritten(path, at, movedTo, WhileWriting::PlacedAndUnchanged);
}

bool TrackFilter::RemovalBeganSince(const std::string& path, int64_t at)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    for (const tagWriteEntry* entry = EntryOf(state, path); entry; entry = entry->before.get()) {
        if (entry->started < at)
            return false;
        if (entry->takesAway)
            return true;
    }
    return false;
}

void TrackFilter::AddFileFilterPath(const std::string& path)
{
    AddWrite(path, false);
}

void TrackFilter::AddRemovalFilterPath(const std::string& path)
{
    AddWrite(path, true);
}

void TrackFilter::RemoveFileFilterPath(const std::string& path)
{
    const int64_t now = GetChgsTickCount();
    const tagWrittenItem written = ItemAt(path);
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.writeList.find(path);
    if (found == state.writeList.end())
        return;
    found->second.bRemoved = true;
    found->second.nRemovedTick = now;
    if (!found->second.placed)
        found->second.written = written;
}

void TrackFilter::ItemPlaced(const std::string& path)
{
    const tagWrittenItem placed = ItemAt(path);
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const auto found = state.writeList.find(path);
    if (found == state.writeList.end() || found->second.bRemoved)
        return;
    found->second.placed = true;
    found->second.written = placed;
}

bool TrackFilter::ItemWasPlaced(const std::string& path)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    const tagWriteEntry* entry = EntryOf(state, path);
    return entry && entry->placed;
}

void TrackFilter::DropFileFilterPath(const std::string& path)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.writeList.erase(path);
}

void TrackFilter::UndoFileFilterPath(const std::string& path)
{
    tagFilterState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // What an earlier write of the path left stays the engine's: a folder it made, kept by a deletion
    // that found the user's items in it, is still the folder the cloud gave.
    const auto found = state.writeList.find(path);
    if (found == state.writeList.end())
        return;
    if (found->second.before)
        found->second = *found->second.before;
    else
        state.writeList.erase(found);
}

int64_t TrackFilter::GetChgsTickCount()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
