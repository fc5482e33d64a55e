#include "engine/ChangeCoalescer.h"

#include "engine/TrackFilter.h"
#include "platform/misc/TextLog.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

void Split(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

// oldFolder replaced by newFolder at the front of a folder field that is it or lies below it.
void Reparent(std::string& folder, const std::string& oldFolder, const std::string& newFolder)
{
    if (folder == oldFolder || IsStrictlyUnder(folder, oldFolder))
        folder = newFolder + folder.substr(oldFolder.size());
}

TrackChange Change(CHANGE_TYPE type)
{
    TrackChange change;
    change.type = type;
    change.tick = TrackFilter::GetChgsTickCount();
    return change;
}

// Whether a pending edit of oldPath was the engine's own write, the file renamed to newPath since.
bool EngineEcho(const TrackChange& modified, const std::string& oldPath, const std::string& newPath)
{
    if (!TrackFilter::WasEngineEcho(oldPath, modified.tick, newPath))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The engine's write of %s stays behind as the file is renamed to %s",
                   oldPath.c_str(), newPath.c_str());
    return true;
}

// Whether a pending creation of a file at oldPath was the engine's own item put there (a download that
// copies a local file of the same content writes it under its own name, with no temporary name to
// rename), the user having renamed it to newPath since: that rename is of the item the cloud knows.
bool EnginePlacedFile(const TrackChange& created, const std::string& oldPath, const std::string& newPath)
{
    if (!TrackFilter::WasEngineEcho(oldPath, created.tick, newPath))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The engine's file %s, renamed to %s, is renamed where the cloud has it",
                   oldPath.c_str(), newPath.c_str());
    return true;
}

// Whether a pending rename of a file or folder was the engine's own (carrying the cloud's rename out
// here), its parent folder renamed from oldFolder to newFolder since: the engine was writing the old end,
// and the new end holds what its write left, below the folder's new place now.
bool EngineRenameEcho(const TrackChange& renamed, const std::string& oldFolder, const std::string& newFolder)
{
    const std::string from = Join(renamed.Parent, renamed.OldName);
    const std::string to = Join(renamed.NewParent, renamed.NewName);
    std::string toFolderNow = renamed.NewParent;
    Reparent(toFolderNow, oldFolder, newFolder);
    if (!TrackFilter::IsEngineWriting(from, renamed.tick) ||
        !TrackFilter::WasEngineEcho(to, renamed.tick, Join(toFolderNow, renamed.NewName)))
        return false;
    TANSY_SYNC_LOG(misc::LOG_INFO, "The engine's rename of %s to %s stays behind as its folder is renamed",
                   from.c_str(), to.c_str());
    return true;
}

} // namespace

void CChangeCoalescer::Update(PendingMap& map, const std::string& key, bool isDir, const TrackChange& change)
{
    Pending& entry = map[key];
    entry.isDir = isDir;
    entry.seq = ++m_seq;
    ++entry.count;
    entry.change = change;
}

bool CChangeCoalescer::NameTakenSince(const std::string& path, uint64_t seq, const Pending& self) const
{
    if (const auto made = m_new.find(path); made != m_new.end() && made->second.seq > seq)
        return true;
    return std::any_of(m_renamed.begin(), m_renamed.end(), [&](const auto& entry) {
        return &entry.second != &self && entry.second.seq > seq &&
               Join(entry.second.change.NewParent, entry.second.change.NewName) == path;
    });
}

CChangeCoalescer::PendingMap::iterator CChangeCoalescer::ArrivalAt(const std::string& path)
{
    auto last = m_renamed.end();
    for (auto it = m_renamed.begin(); it != m_renamed.end(); ++it) {
        if (Join(it->second.change.NewParent, it->second.change.NewName) == path &&
            (last == m_renamed.end() || it->second.arrivedSeq > last->second.arrivedSeq))
            last = it;
    }
    return last;
}

bool CChangeCoalescer::PlaceChangedSince(const std::string& path, uint64_t seq) const
{
    for (const PendingMap* map : {&m_new, &m_deleted, &m_renamed}) {
        if (const auto entry = map->find(path); entry != map->end() && entry->second.seq > seq)
            return true;
    }
    return false;
}

bool CChangeCoalescer::MadeItemStandsThere(const std::string& path, uint64_t madeSeq) const
{
    if (const auto deleted = m_deleted.find(path);
        deleted != m_deleted.end() && deleted->second.seq > madeSeq)
        return false;
    const auto left = m_renamed.find(path);
    return left == m_renamed.end() || left->second.seq < madeSeq ||
           Join(left->second.change.NewParent, left->second.change.NewName) == path;
}

bool CChangeCoalescer::HasPendingNewAncestor(const std::string& path, bool standingNow) const
{
    for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = path.rfind('/', slash - 1)) {
        const auto made = m_new.find(std::string_view(path).substr(0, slash));
        if (made != m_new.end() && !made->second.engineMade &&
            (!standingNow || MadeItemStandsThere(made->first, made->second.seq)))
            return true;
    }
    return false;
}

void CChangeCoalescer::Added(const std::string& path)
{
    tagMirrorAttr attr;
    if (!CFolderMirror::Read(path, attr)) {
        attr.valid = false; // gone already: its removal, when it comes, means nothing
        m_mirror.Set(path, attr);
        m_unread[path] = true;
        return;
    }
    m_mirror.Set(path, attr);
    if (HasPendingNewAncestor(path, true))
        return; // the new folder's record covers it
    TrackChange change = Change(attr.isDir ? DCHG_NEW : FCHG_NEW);
    Split(path, change.NewParent, change.NewName);
    Update(m_new, path, attr.isDir, change);
    m_new[path].engineMade = attr.isDir && TrackFilter::IsOnWriteList(path);
}

void CChangeCoalescer::Removed(const std::string& path, bool isDir)
{
    const tagMirrorAttr* known = m_mirror.Find(path);
    const bool unseen = known && !known->valid;
    m_mirror.EraseBelow(path);
    for (auto it = m_unread.lower_bound(path);
         it != m_unread.end() && (it->first == path || IsStrictlyUnder(it->first, path));)
        it = m_unread.erase(it);
    if (unseen)
        return;
    // An item renamed and deleted is reported deleted under both names: under its first as of the
    // rename, and under its new one, where a scan may have met it meanwhile (a deletion made at that name
    // before the rename, of another item the rename then replaced, is kept that way too). A deletion of
    // a name the cloud does not have makes no task.
    const bool arrived = RenamedAway(path, isDir);
    // The kernel says whether a removed item was a folder, so the type is never guessed.
    TrackChange change = Change(isDir ? DCHG_DEL : FCHG_DEL);
    Split(path, change.Parent, change.OldName);
    if (isDir) {
        // The folder's deletion covers what was deleted in it, and undoes what was made or written in
        // it meanwhile: reported later, such a change would meet a new folder of the same name.
        for (PendingMap* map : {&m_deleted, &m_new, &m_modified}) {
            for (auto it = map->upper_bound(path); it != map->end() && IsStrictlyUnder(it->first, path);)
                it = map->erase(it);
        }
    }
    Update(m_deleted, path, isDir, change);
    if (arrived)
        ++m_deleted[path].arrived;
}

bool CChangeCoalescer::RenamedAway(const std::string& path, bool isDir)
{
    const auto it = ArrivalAt(path);
    if (it == m_renamed.end())
        return false;
    // A download put in place, or a file the engine moved aside: the rename is the engine's, and the
    // deletion stays of the name the cloud knows.
    // The cloud's rename carried out here, its item deleted at the new name: the deletion is of that
    // name, where the cloud and the tables hold the item, and the rename was the engine's echo. Left for
    // the filter, it would be judged by what stands at the name when the batch goes out (nothing, or an
    // item the user renamed or made there since), taken for a file moved aside and reported made there:
    // the user's file would go up as the next version of the item the deletion then takes.
    if (it->second.engineBothEnds) {
        m_renamed.erase(it);
        return false;
    }
    const TrackChange& renamed = it->second.change;
    const std::string oldPath = Join(renamed.Parent, renamed.OldName);
    if (TrackFilter::IsTempDownloadName(renamed.OldName) || it->second.engineMoved)
        return false;
    // Renamed and deleted before a flush: the item is gone from its first name, as of the rename that
    // took it away from there (renamed on since, not of the last one), so that an item made or renamed
    // onto that name since stays younger than the deletion.
    Pending gone = std::move(it->second);
    m_renamed.erase(it);
    m_modified.erase(path);
    Pending& entry = m_deleted[oldPath];
    entry.isDir = isDir;
    entry.seq = gone.leftSeq;
    ++entry.count;
    entry.change = gone.change;
    entry.change.tick = gone.leftTick;
    entry.change.type = isDir ? DCHG_DEL : FCHG_DEL;
    entry.change.NewParent.clear();
    entry.change.NewName.clear();
    return true;
}

void CChangeCoalescer::ReplacedByDownload(const std::string& tempPath, const std::string& path)
{
    std::string folder, name;
    Split(tempPath, folder, name);
    if (!TrackFilter::IsTempDownloadName(name))
        return;
    const auto arrived = ArrivalAt(path);
    if (arrived == m_renamed.end())
        return;
    // Renamed on from there since (the engine moved it aside before the download): it was not replaced.
    const auto left = m_renamed.find(path);
    if (left != m_renamed.end() && left != arrived && left->second.leftSeq > arrived->second.seq)
        return;
    if (!RenamedAway(path, false))
        return;
    TANSY_SYNC_LOG(misc::LOG_INFO, "A download took the place of a file renamed to %s: the file is gone",
                   path.c_str());
}

void CChangeCoalescer::Modified(const std::string& path, bool written)
{
    tagMirrorAttr now;
    if (!CFolderMirror::Read(path, now)) {
        m_unread.emplace(path, false);
        return;
    }
    tagMirrorAttr* known = m_mirror.Find(path);
    if (!known || !known->valid) {
        now.writing = written;
        m_mirror.Set(path, now);
        return;
    }
    const bool changed = !now.SameContent(*known);
    now.writing = known->writing || written;
    *known = now;
    // A folder's last write changes with its content, which is reported item by item.
    if (now.isDir || !changed || HasPendingNewAncestor(path, true))
        return;
    TrackChange change = Change(FCHG_MOD3);
    Split(path, change.Parent, change.OldName);
    Update(m_modified, path, false, change);
}

void CChangeCoalescer::ClosedWrite(const std::string& path)
{
    if (tagMirrorAttr* known = m_mirror.Find(path))
        known->writing = false;
}

void CChangeCoalescer::RekeyBelow(const std::string& oldFolder, const std::string& newFolder,
                                  bool deletionsStay)
{
    // The deletions first: whether a creation goes along is asked at the old place.
    for (PendingMap* map : {&m_deleted, &m_new, &m_renamed, &m_modified}) {
        std::vector<PendingMap::node_type> moved;
        for (auto it = map->upper_bound(oldFolder);
             it != map->end() && IsStrictlyUnder(it->first, oldFolder);) {
            // A deletion made before its folder's rename is of the item the cloud knows at the old place,
            // and is delivered before the rename: it stays there, unless a creation of the same path goes
            // along with it (deleted and made again, or made and deleted), which is judged with it.
            if (map == &m_deleted && deletionsStay && m_new.count(it->first) == 0) {
                ++it;
                continue;
            }
            moved.push_back(map->extract(it++));
        }
        for (PendingMap::node_type& node : moved) {
            const std::string oldPath = node.key();
            node.key() = newFolder + node.key().substr(oldFolder.size());
            // An edit or a rename that was the engine's own write (a download put in place, the cloud's
            // rename of a file or folder carried out, before the folder's rename) stays behind: at the
            // new place no write of the engine's would tell it apart from the user's change.
            if (map == &m_modified && EngineEcho(node.mapped().change, oldPath, node.key()))
                continue;
            if (map == &m_renamed && EngineRenameEcho(node.mapped().change, oldFolder, newFolder))
                continue;
            Reparent(node.mapped().change.Parent, oldFolder, newFolder);
            Reparent(node.mapped().change.NewParent, oldFolder, newFolder);
            map->insert(std::move(node));
        }
    }
}

void CChangeCoalescer::Renamed(const std::string& oldPath, const std::string& newPath, bool isDir)
{
    // The mirror reads the file afresh at its new place; when it was written there before this event
    // was read, the write's own event finds nothing changed any more. Its content as last seen tells.
    const tagMirrorAttr* known = isDir ? nullptr : m_mirror.Find(oldPath);
    const tagMirrorAttr before = known ? *known : tagMirrorAttr();
    const bool knew = known && known->valid;
    RecordRename(oldPath, newPath, isDir);
    m_unread.erase(oldPath); // the item itself is read afresh at its new place
    if (isDir)
        ReadAgainBelow(oldPath, newPath);
    const tagMirrorAttr* now = knew ? m_mirror.Find(newPath) : nullptr;
    if (now && now->valid && !now->isDir && !now->SameContent(before) &&
        !HasPendingNewAncestor(newPath, true)) {
        TrackChange change = Change(FCHG_MOD3);
        Split(newPath, change.Parent, change.OldName);
        Update(m_modified, newPath, false, change);
    }
}

void CChangeCoalescer::RecordRename(const std::string& oldPath, const std::string& newPath, bool isDir)
{
    if (isDir) {
        // The engine's own rename of a folder (carrying the cloud's rename out here) is its echo and is
        // not reported: the cloud, and the tables, hold the folder at its new place already. What was
        // changed in it before, deletions too, and what was renamed or moved into it from outside, are
        // reported where their items are now; at the old place they would name nothing.
        const bool engines = TrackFilter::IsEngineMovingAway(oldPath, TrackFilter::GetChgsTickCount());
        RekeyBelow(oldPath, newPath, !engines);
        for (auto it = m_renamed.begin(); engines && it != m_renamed.end(); ++it) {
            if (!IsStrictlyUnder(it->first, newPath))
                Reparent(it->second.change.NewParent, oldPath, newPath);
        }
    }
    m_mirror.Move(oldPath, newPath);
    if (!isDir)
        ReplacedByDownload(oldPath, newPath);

    // Renamed again before a flush: the first rename now ends where this one does. Unless the first was
    // a download put in place: that one is the engine's own, and this rename is of an item the cloud
    // knows under its first name, reported as such. The rename that came on is of the item standing at
    // oldPath: another rename that ended there before is of an item deleted or replaced since.
    const auto arrival = ArrivalAt(oldPath);
    for (auto it = m_renamed.begin(); it != m_renamed.end(); ++it) {
        auto& entry = it->second;
        if (it != arrival)
            continue;
        if (TrackFilter::IsTempDownloadName(entry.change.OldName)) {
            m_renamed.erase(it);
            break;
        }
        // The first was the user's, and this one is the engine's own rename or move of what stands there
        // (both ends hold what its write left: the cloud renamed its item of that name). The user's
        // rename stays as made, and the engine's is recorded as its own: merged, a deletion of the file
        // where the engine put it would be reported as the user's file deleted under its first name. A
        // name the engine only deleted a moment ago holds the user's file now, and is no such end.
        const int64_t now = TrackFilter::GetChgsTickCount();
        if (!entry.engineMoved && TrackFilter::HoldsEngineWrite(oldPath, now) &&
            TrackFilter::HoldsEngineWrite(newPath, now))
            break;
        // The first was the engine's own rename or move (it was writing both ends): the cloud knows the
        // item where the engine put it, and this rename is the user's, from there.
        if (entry.engineMoved &&
            (entry.engineBothEnds || TrackFilter::IsEngineWriting(oldPath, entry.change.tick))) {
            m_renamed.erase(it);
            break;
        }
        // The first moved the engine's item aside (a differing file before a download takes its
        // place): what was moved is made where it now is. The engine sends such a file up under the
        // name it gave it, and may have done so by now: that name is reported deleted first (no task
        // where the cloud has no item of the name), or the cloud would keep it beside the user's file,
        // or keep it for good when the user deletes the file.
        if (entry.engineMoved) {
            m_renamed.erase(it);
            m_modified.erase(oldPath);
            if (!isDir) {
                TrackChange gone = Change(FCHG_DEL);
                Split(oldPath, gone.Parent, gone.OldName);
                Update(m_deleted, oldPath, false, gone);
            }
            TrackChange change = Change(isDir ? DCHG_NEW : FCHG_NEW);
            Split(newPath, change.NewParent, change.NewName);
            Update(m_new, newPath, isDir, change);
            return;
        }
        // Back at its first name, which the engine emptied while the file was away (a deletion of the
        // cloud's that found nothing there, the tables holding no item at the name since): the file
        // stands there as one the cloud does not know, and is made there.
        if (!isDir && it->first == newPath && TrackFilter::RemovalBeganSince(newPath, entry.leftTick)) {
            m_renamed.erase(it);
            m_modified.erase(oldPath);
            TrackChange change = Change(FCHG_NEW);
            Split(newPath, change.NewParent, change.NewName);
            Update(m_new, newPath, false, change);
            return;
        }
        entry.seq = ++m_seq;
        entry.arrivedSeq = entry.seq;
        if (it->first == oldPath) { // it had come back, and leaves its first name again
            entry.leftSeq = entry.seq;
            entry.leftTick = now;
        }
        // Another file took the first name since this one left it (renamed or made there): its change
        // needs the name free on the cloud, and this rename is told in the order it left the name. A
        // task queued for the newcomer would otherwise follow this rename to the new name. Unless the
        // new name changed since (its item deleted or renamed away): this rename needs that first.
        if (!isDir && NameTakenSince(it->first, entry.leftSeq, it->second) &&
            !PlaceChangedSince(newPath, entry.leftSeq))
            entry.seq = entry.leftSeq;
        entry.change.tick = TrackFilter::GetChgsTickCount();
        Split(newPath, entry.change.NewParent, entry.change.NewName);
        auto modified = m_modified.extract(oldPath);
        if (!modified.empty() && !EngineEcho(modified.mapped().change, oldPath, newPath)) {
            modified.key() = newPath;
            modified.mapped().seq = ++m_seq;
            Split(newPath, modified.mapped().change.Parent, modified.mapped().change.OldName);
            m_modified.insert(std::move(modified));
        }
        return;
    }
    // Created and renamed before a flush. A file put in the place of one deleted meanwhile (a save
    // through a temporary file) stays one creation under its new name; the rename is its last event, so
    // a deletion of the new name made meanwhile stays older than it. Any other item, a folder too, is
    // reported created and then renamed: a scan may have found it under its first name and the cloud
    // hold it already, and a creation under the new name would make a second item there. (The creation
    // of a name gone by then makes no task; the rename of an item nobody knows uploads or makes it.)
    // A file made under a name the user renamed an item away from before stays one creation under its
    // new name too: the record of that first rename is keyed by the name, and a second rename record
    // would replace it, so that the cloud never learnt of the first item's rename. So does one made
    // under a name whose item was deleted before: merged with that deletion, the creation would read as
    // an edit of the cloud's item left at the old name, of a file that came there after the rename.
    // A download put in place of a deleted file and renamed by the user at once: the user's rename of the
    // item the cloud knows, as without the deletion. The creation is the engine's own, and the deletion
    // older than the download is not reported either: it would take the cloud's item. So is a download
    // copied from a local file, made under its name at once, and renamed by the user (onto a name deleted
    // meanwhile, it would otherwise read as a file saved there).
    const auto placed = m_new.find(oldPath);
    if (!isDir && placed != m_new.end() &&
        (placed->second.downloadPlaced || EnginePlacedFile(placed->second.change, oldPath, newPath))) {
        m_new.erase(placed);
        m_deleted.erase(oldPath);
    }
    const auto renamedAway = m_renamed.find(oldPath);
    const bool replaces = !isDir && (m_deleted.count(newPath) != 0 || m_deleted.count(oldPath) != 0 ||
                                     (renamedAway != m_renamed.end() && !renamedAway->second.engineMoved));
    auto created = replaces ? m_new.extract(oldPath) : PendingMap::node_type();
    if (!created.empty()) {
        // Its writes at the first name are the new file's, which its creation covers.
        m_modified.erase(oldPath);
        Pending entry = std::move(created.mapped());
        entry.seq = ++m_seq;
        std::string folder, name;
        Split(oldPath, folder, name);
        entry.downloadPlaced = TrackFilter::IsTempDownloadName(name);
        // One more creation at the new name: the events of the first name's earlier lives (a temporary
        // file made and removed before) are no creations here, and must not outweigh deletions of this
        // name; creations of this name before (a download put in place, deleted since) are.
        const auto before = m_new.find(newPath);
        entry.count = 1 + (before == m_new.end() ? 0 : before->second.count);
        entry.left = before == m_new.end() ? 0 : before->second.left;
        entry.change.tick = TrackFilter::GetChgsTickCount();
        Split(newPath, entry.change.NewParent, entry.change.NewName);
        m_new.insert_or_assign(newPath, std::move(entry));
        return;
    }
    // A file renamed onto a name whose creation is pending: the item made there has left it since (renamed
    // away, by the user or the engine) or is replaced now. Its creation, reported, would upload what
    // stands there now, the renamed file, as a file of its own.
    if (!isDir && m_deleted.count(newPath) == 0) {
        const auto madeThere = m_new.find(newPath);
        if (madeThere != m_new.end() && !madeThere->second.isDir) {
            m_new.erase(madeThere);
            m_modified.erase(newPath);
        }
    }
    // An item was renamed away from this place before: moved aside by the engine (a download taking its
    // place, twice), or renamed by the user before the cloud's file came down here and was renamed in
    // turn. That item stays reported, as made where it went, and is not overwritten by this rename,
    // which is of the item the cloud knows here now.
    const auto earlier = m_renamed.find(oldPath);
    if (earlier != m_renamed.end()) {
        Pending made = std::move(earlier->second);
        m_renamed.erase(earlier);
        const std::string at = Join(made.change.NewParent, made.change.NewName);
        made.change.type = made.isDir ? DCHG_NEW : FCHG_NEW;
        made.change.Parent.clear();
        made.change.OldName.clear();
        m_new.insert_or_assign(at, std::move(made));
    }
    // The file made here has left the name, as a deletion would have ended it: a file made there next
    // and deleted again must not be outweighed by this creation's count.
    if (const auto madeHere = m_new.find(oldPath); !isDir && madeHere != m_new.end())
        ++madeHere->second.left;
    TrackChange change = Change(isDir ? DCHG_RNAME : FCHG_RNAME);
    Split(oldPath, change.Parent, change.OldName);
    Split(newPath, change.NewParent, change.NewName);
    Update(m_renamed, oldPath, isDir, change);
    m_renamed[oldPath].leftSeq = m_renamed[oldPath].seq;
    m_renamed[oldPath].arrivedSeq = m_renamed[oldPath].seq;
    m_renamed[oldPath].leftTick = change.tick;
    // Told now, while the engine's write of the old place is under way: its entry on the write list
    // outlives the write and would make a later rename of a file there look like the engine's. So would
    // the echo window after the write: a download just put in place and renamed by the user at once is
    // the user's rename of the cloud's item, and the name it leaves no longer holds what the engine wrote.
    m_renamed[oldPath].engineMoved = TrackFilter::IsEngineMovingAway(oldPath, change.tick);
    m_renamed[oldPath].engineBothEnds =
        m_renamed[oldPath].engineMoved && TrackFilter::IsEngineWriting(newPath, change.tick);
    // Edited and then renamed: the edit goes with the file and comes after the rename, or it would be
    // reported of a name where nothing is left to read and the cloud keep the content before it.
    // An edit that was the engine's own write (a download's) stays behind: under the new name the filter
    // would no longer know it, and the file's content would go up as the user's.
    auto modified = m_modified.extract(oldPath);
    if (!modified.empty() && !EngineEcho(modified.mapped().change, oldPath, newPath)) {
        modified.key() = newPath;
        modified.mapped().seq = ++m_seq;
        Split(newPath, modified.mapped().change.Parent, modified.mapped().change.OldName);
        m_modified.insert_or_assign(newPath, std::move(modified.mapped()));
    }
}

void CChangeCoalescer::ReadAgainBelow(const std::string& oldFolder, const std::string& newFolder)
{
    // A file made or written in a folder renamed before the events were read: they named the old
    // place, where nothing stood any more. At the new place the item is looked at as the events would
    // have had it, after the folder's rename (the cloud gets the folder first, then what came into it).
    std::vector<std::pair<std::string, bool>> again;
    for (auto it = m_unread.upper_bound(oldFolder);
         it != m_unread.end() && IsStrictlyUnder(it->first, oldFolder);) {
        again.emplace_back(newFolder + it->first.substr(oldFolder.size()), it->second);
        it = m_unread.erase(it);
    }
    for (const auto& [path, created] : again) {
        if (created)
            Added(path);
        else
            Modified(path, false);
    }
}

void CChangeCoalescer::MoveRoot(const std::string& oldRoot, const std::string& newRoot)
{
    RekeyBelow(oldRoot, newRoot, false);
    m_mirror.Move(oldRoot, newRoot);
}

bool CChangeCoalescer::HasPending() const
{
    return !m_new.empty() || !m_deleted.empty() || !m_renamed.empty() || !m_modified.empty();
}

bool CChangeCoalescer::HoldsChangeOfPlace(const std::string& path) const
{
    const auto covers = [&path](const std::string& changed) {
        return changed == path || IsStrictlyUnder(path, changed);
    };
    for (const auto& [made, entry] : m_new) {
        if (!entry.engineMade && covers(made))
            return true;
    }
    for (const auto& [deleted, entry] : m_deleted) {
        if (covers(deleted))
            return true;
    }
    for (const auto& [from, entry] : m_renamed) {
        if (entry.engineBothEnds)
            continue;
        if (covers(from) || covers(Join(entry.change.NewParent, entry.change.NewName)))
            return true;
    }
    return false;
}

bool CChangeCoalescer::StillBeingWritten(const std::string& path)
{
    tagMirrorAttr now;
    const tagMirrorAttr* known = m_mirror.Find(path);
    return known && known->writing && CFolderMirror::Read(path, now) && !now.isDir &&
           now.size >= kLargeFileSize;
}

void CChangeCoalescer::Resolve()
{
    // Creations against deletions: with as many events on both sides the later side tells whether the
    // item was deleted again (nothing to report) or deleted and re-created (both stay, to be merged into
    // one change); otherwise the side with more events wins. A created item renamed away counts as
    // ended on the deletions' side; a deletion of an item that came to the name by a rename has no
    // creation against it, and does not outweigh one made after it.
    for (auto it = m_new.begin(); it != m_new.end();) {
        m_modified.erase(it->first);
        const auto deleted = m_deleted.find(it->first);
        if (deleted == m_deleted.end()) {
            ++it;
            continue;
        }
        const Pending& created = it->second;
        const int ended = deleted->second.count + created.left;
        const bool balanced = created.count == ended ||
                              (created.count < ended && created.count >= ended - deleted->second.arrived &&
                               created.seq > deleted->second.seq);
        if (balanced) {
            if (deleted->second.seq > created.seq) {
                // Made and deleted again: the creation goes, the deletion stays. A scan may have met the
                // item in between and put it on the cloud (a window lasts as long as events keep coming),
                // or the engine made it (a download, a folder from the cloud); a deletion of an item the
                // cloud never had makes no task. Unless an item was renamed away from that name before:
                // the cloud knows that one by the name until its rename is done, and the deletion would
                // take it.
                if (m_renamed.count(it->first) != 0 && !TrackFilter::IsOnWriteList(it->first))
                    m_deleted.erase(deleted);
                it = m_new.erase(it);
                continue;
            }
        } else if (created.count > ended) {
            m_deleted.erase(deleted);
        } else {
            it = m_new.erase(it);
            continue;
        }
        ++it;
    }
    // A rename into a new folder is covered by that folder's record, which brings the item along; at
    // its old place the item is gone, and that is reported as its deletion (unless the old place lies in
    // a new folder too).
    for (auto it = m_renamed.begin(); it != m_renamed.end();) {
        const TrackChange& change = it->second.change;
        const bool back = change.Parent == change.NewParent && change.OldName == change.NewName;
        const bool covered = HasPendingNewAncestor(Join(change.NewParent, change.NewName), false);
        if (covered && !back) {
            const std::string oldPath = Join(change.Parent, change.OldName);
            const auto deleted = m_deleted.find(oldPath);
            if (deleted == m_deleted.end() || deleted->second.seq < it->second.seq) {
                Pending& entry = m_deleted[oldPath];
                entry.isDir = it->second.isDir;
                entry.seq = it->second.seq;
                entry.count = std::max(entry.count, 1);
                entry.change = change;
                entry.change.type = it->second.isDir ? DCHG_DEL : FCHG_DEL;
                entry.change.NewParent.clear();
                entry.change.NewName.clear();
            }
        }
        it = (back || covered) ? m_renamed.erase(it) : std::next(it);
    }
    // A deletion inside a new folder is covered by the folder's record, unless the engine made the item
    // (in a folder it made from the cloud's) or the folder (from the cloud's): the cloud knows it, or may
    // have it from a scan made meanwhile, and a deletion of an item it does not have makes no task. A
    // change of the deleted item's content goes with it; one made after the deletion is of an item put in
    // its place since (a download renamed into place, then saved by the user) and stays.
    const auto engineMadeAncestor = [this](const std::string& path) {
        for (size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0;
             slash = path.rfind('/', slash - 1)) {
            const std::string folder = path.substr(0, slash);
            if (m_new.count(folder) != 0 && TrackFilter::IsOnWriteList(folder))
                return true;
        }
        return false;
    };
    for (auto it = m_deleted.begin(); it != m_deleted.end();) {
        const auto modified = m_modified.find(it->first);
        if (modified != m_modified.end() && modified->second.seq < it->second.seq)
            m_modified.erase(modified);
        const bool covered = HasPendingNewAncestor(it->first, false) &&
                             !TrackFilter::IsOnWriteList(it->first) && !engineMadeAncestor(it->first);
        it = covered ? m_deleted.erase(it) : std::next(it);
    }
    for (auto it = m_modified.begin(); it != m_modified.end();) {
        const bool covered = m_new.count(it->first) != 0 || HasPendingNewAncestor(it->first, true);
        it = covered ? m_modified.erase(it) : std::next(it);
    }
}

TrackChangeBatch CChangeCoalescer::Flush()
{
    Resolve();
    std::vector<Pending> out;
    for (auto it = m_new.begin(); it != m_new.end();) {
        if (!it->second.isDir && StillBeingWritten(it->first)) {
            ++it;
            continue;
        }
        out.push_back(std::move(it->second));
        it = m_new.erase(it);
    }
    for (PendingMap* map : {&m_renamed, &m_modified, &m_deleted}) {
        for (auto& [key, entry] : *map)
            out.push_back(std::move(entry));
        map->clear();
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Pending& a, const Pending& b) { return a.seq < b.seq; });
    TrackChangeBatch batch;
    for (Pending& entry : out)
        batch.push_back(std::move(entry.change));
    // The events of a folder's rename are queued by the time those of what was made in it are read, and
    // come in the same window: what was not read by now is gone.
    m_unread.clear();
    return batch;
}

void CChangeCoalescer::FilterAndMerge(TrackChangeBatch& batch, TrackFilterProc filter)
{
    if (!filter)
        return;
    // A file deleted and then put back by the engine (a download the deletion was older than): the
    // engine's item now stands there, and the deletion must not take it from the cloud.
    std::vector<bool> drop(batch.size());
    std::map<std::string, size_t> placedAt;
    for (size_t i = 0; i < batch.size(); ++i) {
        drop[i] = filter(batch[i]) != 0;
        // Which change was taken for the engine's own, or a name never synced, is the first question
        // when a change seems lost.
        if (drop[i])
            TANSY_SYNC_LOG(misc::LOG_INFO, "Change dropped by the filter: %d %s/%s -> %s/%s",
                           static_cast<int>(batch[i].type), batch[i].Parent.c_str(), batch[i].OldName.c_str(),
                           batch[i].NewParent.c_str(), batch[i].NewName.c_str());
        if (drop[i] && batch[i].type == FCHG_NEW)
            placedAt[Join(batch[i].NewParent, batch[i].NewName)] = i;
    }
    for (size_t i = 0; i < batch.size(); ++i) {
        if (drop[i] || batch[i].type != FCHG_DEL)
            continue;
        const auto placed = placedAt.find(Join(batch[i].Parent, batch[i].OldName));
        drop[i] = placed != placedAt.end() && placed->second > i;
    }
    size_t kept = 0;
    for (size_t i = 0; i < batch.size(); ++i) {
        if (drop[i])
            continue;
        if (kept != i)
            batch[kept] = std::move(batch[i]);
        ++kept;
    }
    batch.resize(kept);
    for (auto it = batch.begin(); it != batch.end() && std::next(it) != batch.end();) {
        const auto next = std::next(it);
        if (it->type == FCHG_DEL && next->type == FCHG_NEW && next->NewParent == it->Parent &&
            next->NewName == it->OldName) {
            it->type = FCHG_MOD3;
            batch.erase(next);
            it = batch.begin(); // a merge can make a new pair further on: look again from the start
            continue;
        }
        ++it;
    }
}
