// The coalescing of one tracked folder's events, without inotify: each case changes real files in a
// temporary folder and tells the coalescer the events the kernel reports for that change (Disk below),
// then flushes and compares the batch with what the command thread must receive. The tracker tests
// (FileSystemTracker_test.cpp) drive the same paths through real inotify.
#include "engine/ChangeCoalescer.h"
#include "engine/TrackFilter.h"

#include "TrackChangeText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace {

// Stands in for the real filter and lets each change through: a return of 0 keeps a change, while
// 1 drops it, as the x.tmp test further down shows. Passing PassAll is not the same as passing
// nullptr, because a null filter also leaves a deletion and a creation of one name as two entries.
int PassAll(TrackChange&)
{
    return 0;
}

// Makes changes below a root folder and feeds the coalescer the events inotify gives for them.
class Disk
{
public:
    // Keeps only a reference to the coalescer, which must therefore outlive the Disk. The root is
    // given without a trailing slash, since At adds one.
    Disk(CChangeCoalescer& changes, std::string root) : m_changes(changes), m_root(std::move(root)) {}

    // Turns a name relative to the root into the absolute path that the events, the mirror and the
    // write list all use. The cases must pass list entries through it too, or they would not match
    // the events.
    std::string At(const std::string& rel) const { return m_root + "/" + rel; }

    // What lies below the root now becomes the mirror, as when tracking starts.
    void Track()
    {
        // Walks what is below the root but not the root itself. It has to run after the starting
        // files are laid out and before the first reported change, so that the mirror holds the
        // state those changes start from.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            struct stat st;
            // lstat describes a symbolic link itself and not its target. A fatal assertion here
            // leaves only this helper; the calling test goes on, marked as failed.
            ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
            // Writes to the mirror directly and not through Added, so the starting items are known
            // without leaving a pending change behind.
            m_changes.Mirror().Set(entry.path().string(), CFolderMirror::FromStat(st));
        }
    }

    // Lays down a complete new file first and then tells creation, write and close in the order
    // the kernel gives them. The coalescer thus finds the final content on its first look. Without
    // the ClosedWrite the file would count as still open, which matters for large files.
    void File(const std::string& rel, const std::string& content = "x")
    {
        Quietly(rel, content);
        m_changes.Added(At(rel));
        m_changes.Modified(At(rel), true);
        m_changes.ClosedWrite(At(rel));
    }
    // A folder gets a creation event alone; there is no write or close to tell. The parent must
    // exist already, as mkdir makes one level only.
    void Dir(const std::string& rel)
    {
        ASSERT_EQ(mkdir(At(rel).c_str(), 0755), 0) << rel;
        m_changes.Added(At(rel));
    }
    void Write(const std::string& rel, const std::string& content)
    {
        // Appends, so the size always grows when content is not empty and the change can be seen
        // even within one clock tick. The unnamed stream is closed at the end of the statement, so
        // the bytes are on disk before the events are told.
        std::ofstream(At(rel), std::ios::app) << content;
        // The second argument is true for written content and false for changed attributes, as
        // Touch and Chmod pass it.
        m_changes.Modified(At(rel), true);
        m_changes.ClosedWrite(At(rel));
    }
    // Sets the file's modification time, as a download does to the cloud's.
    void Touch(const std::string& rel)
    {
        // The first entry is the access time, left alone by UTIME_OMIT; the second sets the
        // modification time to a fixed second, so the result does not depend on when the test
        // runs.
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, At(rel).c_str(), times, 0), 0);
        m_changes.Modified(At(rel), false);
    }
    // Changes the permission bits only. A case that does nothing else expects an empty batch.
    void Chmod(const std::string& rel)
    {
        ASSERT_EQ(chmod(At(rel).c_str(), 0600), 0);
        m_changes.Modified(At(rel), false);
    }
    void Remove(const std::string& rel)
    {
        // The kind must be read while the item still stands, since nothing can tell it afterwards.
        // It also picks the call: rmdir takes empty folders only, so cases must remove a folder's
        // contents before the folder.
        const bool isDir = std::filesystem::is_directory(At(rel));
        ASSERT_EQ(isDir ? rmdir(At(rel).c_str()) : unlink(At(rel).c_str()), 0) << rel;
        m_changes.Removed(At(rel), isDir);
    }
    void Rename(const std::string& from, const std::string& to)
    {
        // Asked before the rename, because nothing stands at the old path after it.
        const bool isDir = std::filesystem::is_directory(At(from));
        // rename silently replaces a file already at the new name. No removal is told for the
        // replaced file, so a case that wants one calls Remove first.
        ASSERT_EQ(rename(At(from).c_str(), At(to).c_str()), 0) << from << " -> " << to;
        m_changes.Renamed(At(from), At(to), isDir);
    }
    // Renamed, and written at its new name before the tracker reads the rename's event: the events of
    // both come when the file holds the new bytes already.
    void RenameAndWriteBeforeTold(const std::string& from, const std::string& to, const std::string& content)
    {
        // Both disk changes come before the first event. That is the difference from calling
        // Rename and then Write, where the coalescer could still look at the unedited file when
        // told of the rename.
        ASSERT_EQ(rename(At(from).c_str(), At(to).c_str()), 0) << from << " -> " << to;
        std::ofstream(At(to), std::ios::app) << content;
        m_changes.Renamed(At(from), At(to), false);
        m_changes.Modified(At(to), true);
        m_changes.ClosedWrite(At(to));
    }
    // A file made (or written, when it stands there) in a folder renamed before the tracker reads the
    // events: they name the file's place in the folder as it was, where nothing stands any more.
    void WriteAndRenameFolderBeforeTold(const std::string& rel, const std::string& folder,
                                        const std::string& to, const std::string& content)
    {
        // Has to be asked before the next line, which creates the file when it is absent and would
        // make the answer always true.
        const bool made = !std::filesystem::exists(At(rel));
        std::ofstream(At(rel), std::ios::app) << content;
        ASSERT_EQ(rename(At(folder).c_str(), At(to).c_str()), 0) << folder << " -> " << to;
        // A file that stood there already gets no creation event, only the write and the close.
        if (made)
            m_changes.Added(At(rel));
        // With pics/f.txt moved along to docs/f.txt, this still names pics/f.txt, where a look at
        // the disk finds nothing. The folder's rename is told last, in the order the changes
        // happened.
        m_changes.Modified(At(rel), true);
        m_changes.ClosedWrite(At(rel));
        m_changes.Renamed(At(folder), At(to), true);
    }
    // The same for a file made and deleted again before the folder's rename.
    void MakeDeleteAndRenameFolderBeforeTold(const std::string& rel, const std::string& folder,
                                             const std::string& to)
    {
        // All three disk changes are made first and the events follow in the same order, so the
        // file is gone from both its old and its new place by the time its creation is told.
        Quietly(rel);
        ASSERT_EQ(unlink(At(rel).c_str()), 0);
        ASSERT_EQ(rename(At(folder).c_str(), At(to).c_str()), 0) << folder << " -> " << to;
        m_changes.Added(At(rel));
        m_changes.Removed(At(rel), false);
        m_changes.Renamed(At(folder), At(to), true);
    }
    // A file the coalescer hears nothing about.
    void Quietly(const std::string& rel, const std::string& content = "x")
    {
        // Opens with truncation, so an existing file is replaced by the new content. The parent
        // folder must exist: a stream that fails to open reports nothing here.
        std::ofstream(At(rel)) << content;
    }

private:
    // Not owned. Several Disks may feed one coalescer in turn, as the test that moves the root
    // does.
    CChangeCoalescer& m_changes;
    const std::string m_root;
};

// Fixture for the tests that pass their own filter, flush more than once or look at the pending
// state. The table-driven tests build a fresh folder, coalescer and Disk for each case instead.
class ChangeCoalescerTest : public ::testing::Test
{
protected:
    // Takes out what is pending, filters it and gives it as text with paths relative to the
    // temporary folder. Tests compare the whole list, so the order of entries counts as much as
    // their content.
    std::vector<std::string> Flush(TrackFilterProc filter = PassAll)
    {
        TrackChangeBatch batch = m_changes.Flush();
        // Changes the batch in place: dropped entries disappear, and a deletion followed by a
        // creation of the same file name becomes one FCHG_MOD3.
        CChangeCoalescer::FilterAndMerge(batch, filter);
        return tracktest::Describe(batch, m_tmp.Path());
    }

    // The order of these three members matters. They are built in the order of declaration, and
    // m_disk is given m_changes and the folder's path, so both must stand above it.
    testsupport::TempDir m_tmp;
    CChangeCoalescer m_changes;
    Disk m_disk{m_changes, m_tmp.Path()};
};

// One burst of changes and the batch it must fold into. Paths in it are relative to the case's
// folder.
struct Case
{
    // Shown by SCOPED_TRACE when the case fails, so it states the situation and the expected
    // outcome in words.
    const char* name;
    // May be null for an empty folder. It should use only Quietly or plain file system calls,
    // since told events would become pending before the mirror is filled.
    std::function<void(Disk&)> before; // what lies in the folder when tracking starts
    // The burst itself. Calls to TrackFilter between the disk changes play the engine: a path put
    // on the write list marks what happens there next as the engine's doing, until it is taken
    // off.
    std::function<void(Disk&)> act;
    // Compared entry by entry, in order; an empty list means that nothing may be reported.
    std::vector<std::string> expected;
};

// The table runs with PassAll, so it shows what the coalescer itself folds away, and some expected
// entries are ones the real filter would drop. FCHG entries are about files and DCHG entries about
// folders. Names of the form .X.~$tansy_tmp are the temporary files of downloads, and renaming one
// to X puts the download in place.
const Case kCases[] = {
    // A window lasts while events keep coming; a scan in between may have put the item on the cloud.
    {"created and deleted again: the deletion stays",
     nullptr,
     [](Disk& d) {
         d.File("a");
         d.Remove("a");
     },
     {"FCHG_DEL a"}},
    {"renamed away, and a new item made under the name and deleted again: only the rename",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The rename already empties the name a for the receiver. The short-lived second file
         // therefore needs no deletion there, unlike in the case before, where no rename accounts
         // for the name.
         d.Rename("a", "b");
         d.File("a");
         d.Remove("a");
     },
     {"FCHG_RNAME a -> b"}},
    {"a folder made and deleted again, with a file made in it: the folder's deletion stays",
     nullptr,
     [](Disk& d) {
         // Creation and deletion of d/f vanish entirely, because the deletion of d covers what was
         // below it.
         d.Dir("d");
         d.File("d/f");
         d.Remove("d/f");
         d.Remove("d");
     },
     {"DCHG_DEL d"}},
    {"created, renamed, renamed back and deleted: the deletion only",
     nullptr,
     [](Disk& d) {
         // The two renames cancel out, so d.bin leaves no trace and the rest folds like a file
         // made and deleted at a.txt.
         d.File("a.txt");
         d.Rename("a.txt", "d.bin");
         d.Rename("d.bin", "a.txt");
         d.Remove("a.txt");
     },
     {"FCHG_DEL a.txt"}},
    {"deleted and created again",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The coalescer gives a deletion and a creation; the filter pass merges the two into one
         // modification, so the receiver sees new content at a known name and not a lost item.
         d.Remove("a");
         d.File("a", "new");
     },
     {"FCHG_MOD3 a"}},
    {"replaced by a new file renamed over it",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The usual way editors save. The new file lands on a name with a pending deletion, so
         // the result is a modification of a, and a.new is not told at all.
         d.File("a.new", "new");
         d.Remove("a");
         d.Rename("a.new", "a");
     },
     {"FCHG_MOD3 a"}},
    // The cloud's item left the name with its deletion; an edit left there would make the command thread
    // take the rename for one older than a file at the old name.
    {"deleted, made again, written and renamed: the deletion, and the new file made at its new name",
     [](Disk& d) { d.Quietly("b.txt", "cloud's"); },
     [](Disk& d) {
         // The creation moves along with the file, so the batch has FCHG_NEW e.txt and no rename
         // from b.txt. The write needs no entry of its own, as the creation already stands for the
         // whole content.
         d.Remove("b.txt");
         d.File("b.txt", "new");
         d.Write("b.txt", "more");
         d.Rename("b.txt", "e.txt");
     },
     {"FCHG_DEL b.txt", "FCHG_NEW e.txt"}},
    {"renamed away, a new file made and written at the name and renamed on: the first rename, and the new "
     "file made at its new name",
     [](Disk& d) { d.Quietly("a.txt", "cloud's"); },
     [](Disk& d) {
         // Two items leave the same name in one burst. Only the first was known there, so only it
         // may be told as a rename from a.txt; the second is told as made at e.txt.
         d.Rename("a.txt", "c.txt");
         d.File("a.txt", "new");
         d.Write("a.txt", "more");
         d.Rename("a.txt", "e.txt");
     },
     {"FCHG_RNAME a.txt -> c.txt", "FCHG_NEW e.txt"}},
    {"renamed A to B to C",
     [](Disk& d) { d.Quietly("A"); },
     [](Disk& d) {
         // The chain folds to its ends. B was a name nobody outside needs to hear of, and telling
         // it would cost the receiver a second rename.
         d.Rename("A", "B");
         d.Rename("B", "C");
     },
     {"FCHG_RNAME A -> C"}},
    {"edited, then renamed: the rename, then the edit under the new name",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The edit happened first but is told second and under b: when the batch is handled,
         // nothing stands at a any more, so an edit told there could not be read.
         d.Write("a", "more");
         d.Rename("a", "b");
     },
     {"FCHG_RNAME a -> b", "FCHG_MOD3 b"}},
    {"renamed, edited and renamed again: the edit comes after the rename",
     [](Disk& d) { d.Quietly("A"); },
     [](Disk& d) {
         // The edit was made at B, a name that appears in neither entry. It must follow the file
         // to C and stay behind the folded rename.
         d.Rename("A", "B");
         d.Write("B", "more");
         d.Rename("B", "C");
     },
     {"FCHG_RNAME A -> C", "FCHG_MOD3 C"}},
    {"renamed, then deleted: deleted under its first name, and under its new one, where a scan may have met "
     "it",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         d.Rename("a", "b");
         d.Remove("b");
     },
     {"FCHG_DEL a", "FCHG_DEL b"}},
    {"renamed, a new file under the first name, then the renamed one deleted",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The renamed file's end at b leaves a free for the new file. The receiver gets a as new
         // content for the item it knows by that name, and the deletion at b comes after it.
         d.Rename("a", "b");
         d.File("a", "new");
         d.Remove("b");
     },
     {"FCHG_MOD3 a", "FCHG_DEL b"}},
    // The deletion of the first item at g.log must reach the cloud before the file renamed onto g.log,
    // which it would take told after it.
    {"renamed away, another file renamed onto the name, the first renamed on and deleted: deleted under "
     "its first name as of leaving it",
     [](Disk& d) {
         d.Quietly("g.log", "first");
         d.Quietly("b.txt", "second");
     },
     [](Disk& d) {
         // Traced: the first file goes g.log, c.md, b.txt and is deleted; the second goes from
         // b.txt to g.log. The last entry is about the first file at b.txt. It must stay behind
         // the second file's rename away from b.txt, or it would hit the second file.
         d.Rename("g.log", "c.md");
         d.Rename("b.txt", "g.log");
         d.Rename("c.md", "b.txt");
         d.Remove("b.txt");
     },
     {"FCHG_DEL g.log", "FCHG_RNAME b.txt -> g.log", "FCHG_DEL b.txt"}},
    // The file renamed onto g.log needs the name free: told first, it would take the first item's
    // place on the cloud, and a task of the name queued for it would follow the first item's rename.
    {"renamed away, another file renamed onto the name, the first renamed on: its rename, as of leaving "
     "the name, comes first",
     [](Disk& d) {
         d.Quietly("g.log", "first");
         d.Quietly("b.txt", "second");
     },
     [](Disk& d) {
         // c.md folds away. The rename of the first file is told at the place in the order where
         // it left g.log, although its final name e.txt came only after the second file's rename.
         d.Rename("g.log", "c.md");
         d.Rename("b.txt", "g.log");
         d.Rename("c.md", "e.txt");
     },
     {"FCHG_RNAME g.log -> e.txt", "FCHG_RNAME b.txt -> g.log"}},
    {"renamed away, another file renamed onto the name, the first moved aside by a download: the "
     "rename to where the engine put it comes first",
     [](Disk& d) {
         d.Quietly("a.txt", "cloud's");
         d.Quietly("d.bin", "copy");
     },
     [](Disk& d) {
         d.Rename("a.txt", "e.txt");
         d.Rename("d.bin", "a.txt");
         TrackFilter::AddFileFilterPath(d.At("e.txt"));
         // Only e.txt is on the write list, yet this rename is the engine making room. It folds
         // into the user's rename: a.txt to e.txt to e(backup).txt becomes one entry, placed
         // before d.bin takes the name a.txt.
         d.Rename("e.txt", "e(backup).txt");
         d.File(".e.txt.~$tansy_tmp", "cloud");
         d.Rename(".e.txt.~$tansy_tmp", "e.txt");
         TrackFilter::RemoveFileFilterPath(d.At("e.txt"));
     },
     {"FCHG_RNAME a.txt -> e(backup).txt", "FCHG_RNAME d.bin -> a.txt", "FCHG_NEW .e.txt.~$tansy_tmp",
      "FCHG_RNAME .e.txt.~$tansy_tmp -> e.txt"}},
    // Its new name held another item, deleted after the first name was left: that deletion must come
    // before the rename onto the name, or it would take the renamed item.
    {"renamed away, another file renamed onto the name, the new name deleted and the first renamed onto "
     "it: the deletion stays before the rename",
     [](Disk& d) {
         d.Quietly("g.log", "first");
         d.Quietly("b.txt", "second");
         d.Quietly("e.txt", "third");
     },
     [](Disk& d) {
         // Differs from the case ending at e.txt above: here the rename cannot move up to the
         // moment g.log was left, because e.txt is freed only later. It is therefore the last of
         // the three entries.
         d.Rename("g.log", "c.md");
         d.Rename("b.txt", "g.log");
         d.Remove("e.txt");
         d.Rename("c.md", "e.txt");
     },
     {"FCHG_RNAME b.txt -> g.log", "FCHG_DEL e.txt", "FCHG_RNAME g.log -> e.txt"}},
    {"renamed and back",
     [](Disk& d) { d.Quietly("A"); },
     [](Disk& d) {
         // Ends where it began with unchanged content, so there is nothing to tell.
         d.Rename("A", "B");
         d.Rename("B", "A");
     },
     {}},
    // The cloud renamed and edited the item: its deletion here found nothing at the name and took the
    // item's rows; what came back is a file the tables no longer hold.
    {"renamed away and back while the engine deleted its first name: made there anew",
     [](Disk& d) { d.Quietly("a.txt", "mine"); },
     [](Disk& d) {
         d.Rename("a.txt", "f.txt");
         d.Rename("f.txt", "a.txt");
         d.Rename("a.txt", "g.log");
         // Plays an engine deletion that begins and ends while the file is at g.log, so it removes
         // nothing and no event is told. This pair of calls is the only thing that turns the round
         // trip, which would otherwise fold to nothing, into a creation.
         TrackFilter::AddRemovalFilterPath(d.At("a.txt"));
         TrackFilter::RemoveFileFilterPath(d.At("a.txt"));
         d.Rename("g.log", "a.txt");
     },
     {"FCHG_NEW a.txt"}},
    {"renamed away and back while the engine wrote another name: nothing",
     [](Disk& d) {
         d.Quietly("a.txt", "mine");
         d.Quietly("b.txt");
     },
     [](Disk& d) {
         // Counterpart of the case above: the engine's deletion concerns b.txt, so it must not
         // affect the round trip of a.txt. The deletion of b.txt is still in the batch because
         // PassAll drops nothing.
         d.Rename("a.txt", "g.log");
         TrackFilter::AddRemovalFilterPath(d.At("b.txt"));
         d.Remove("b.txt");
         TrackFilter::RemoveFileFilterPath(d.At("b.txt"));
         d.Rename("g.log", "a.txt");
     },
     {"FCHG_DEL b.txt"}},
    {"created then renamed (a scan may know the first name)",
     nullptr,
     [](Disk& d) {
         // Two entries instead of a bare creation of final: if a scan has already sent tmp, the
         // receiver needs the rename to find it again.
         d.File("tmp");
         d.Rename("tmp", "final");
     },
     {"FCHG_NEW tmp", "FCHG_RNAME tmp -> final"}},
    {"created, renamed and renamed back",
     nullptr,
     [](Disk& d) {
         // With the file back at its first name the renames drop out, and the creation alone
         // remains.
         d.File("a");
         d.Rename("a", "b");
         d.Rename("b", "a");
     },
     {"FCHG_NEW a"}},
    {"moved to another folder",
     [](Disk& d) {
         // Both folders stand before tracking starts, so the move is told as a rename. A move into
         // a folder made in the same burst is told differently, as later cases show.
         std::filesystem::create_directories(d.At("x"));
         std::filesystem::create_directories(d.At("y"));
         d.Quietly("x/a");
     },
     [](Disk& d) { d.Rename("x/a", "y/a"); },
     {"FCHG_RNAME x/a -> y/a"}},
    {"moved and written at its new place before the events were read: the move, then the edit",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("sub"));
         d.Quietly("b.txt");
         d.Quietly("e.txt");
     },
     [](Disk& d) { d.RenameAndWriteBeforeTold("b.txt", "sub/e.txt", "written after the move"); },
     {"FCHG_RNAME b.txt -> sub/e.txt", "FCHG_MOD3 sub/e.txt"}},
    {"renamed, then renamed again and written before the events were read: one rename, then the edit",
     [](Disk& d) { d.Quietly("A"); },
     [](Disk& d) {
         // The second rename extends the first to A -> C, and the edit is kept though the file
         // already held it when that rename was told.
         d.Rename("A", "B");
         d.RenameAndWriteBeforeTold("B", "C", "more");
     },
     {"FCHG_RNAME A -> C", "FCHG_MOD3 C"}},
    {"a new file renamed and written before the events were read: made, renamed, then the edit",
     nullptr,
     [](Disk& d) {
         // Unlike a write before the rename, which the creation would cover, this one is told on
         // its own after the rename.
         d.File("tmp");
         d.RenameAndWriteBeforeTold("tmp", "final", "more");
     },
     {"FCHG_NEW tmp", "FCHG_RNAME tmp -> final", "FCHG_MOD3 final"}},
    {"a new folder with 100 files",
     nullptr,
     [](Disk& d) {
         // One entry stands for 101 new items: the receiver walks a new folder itself, so
         // creations below it are left out.
         d.Dir("d");
         for (int i = 0; i < 100; ++i)
             d.File("d/f" + std::to_string(i));
     },
     {"DCHG_NEW d"}},
    {"a new folder renamed, then filled, and a file made and deleted in it: made and renamed, as a scan "
     "may have found it under its first name, and the file's deletion stays",
     nullptr,
     [](Disk& d) {
         // The rename ends the shortcut of the case above. The walk may already have happened
         // under the name d, so e/f is told on its own, and so is the deletion of e/g, which a
         // scan may have met.
         d.Dir("d");
         d.Rename("d", "e");
         d.File("e/f");
         d.File("e/g");
         d.Remove("e/g");
     },
     {"DCHG_NEW d", "DCHG_RNAME d -> e", "FCHG_NEW e/f", "FCHG_DEL e/g"}},
    {"a file and a folder moved into a new folder leave their old places",
     [](Disk& d) {
         d.Quietly("a");
         std::filesystem::create_directories(d.At("sub"));
         d.Quietly("sub/b");
     },
     [](Disk& d) {
         // The walk of d finds both items at their new places and brings them as new, so only the
         // old places must be told as empty. sub/b needs no entry, as it lies below sub.
         d.Dir("d");
         d.Rename("a", "d/e");
         d.Rename("sub", "d/sub");
     },
     {"DCHG_NEW d", "FCHG_DEL a", "DCHG_DEL sub"}},
    {"a file moved into a new folder that is renamed since leaves its old place",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The deletion of a is still told as in the case above, and it stands before the rename
         // of the folder the file went into.
         d.Dir("d");
         d.Rename("a", "d/e");
         d.Rename("d", "f");
     },
     {"DCHG_NEW d", "FCHG_DEL a", "DCHG_RNAME d -> f"}},
    {"a download put in place and renamed at once: the rename of the item the cloud knows",
     [](Disk& d) { d.Quietly(".a.~$tansy_tmp"); },
     [](Disk& d) {
         // The rename from the temporary name to the name it wraps is the end of a download. The
         // user's rename therefore starts from a, and the two are not folded into one from the
         // temporary name.
         d.Rename(".a.~$tansy_tmp", "a");
         d.Rename("a", "b");
     },
     {"FCHG_RNAME a -> b"}},
    // The temporary file is made in the same burst, and the deletion is older than the download: neither
    // is reported, and the rename takes the cloud's new item along.
    {"a download put in place of a deleted file and renamed by the user at once: the rename of the item "
     "the cloud knows",
     [](Disk& d) { d.Quietly("a.txt", "cloud's first"); },
     [](Disk& d) {
         // The same steps with an ordinary temporary name, as in the a.new case, end as a
         // modification. Here the content came from the cloud, so neither the deletion nor the
         // creation may be told; only the user's rename is left.
         d.Remove("a.txt");
         d.File(".a.txt.~$tansy_tmp", "cloud's second");
         d.Rename(".a.txt.~$tansy_tmp", "a.txt");
         d.Rename("a.txt", "e.txt");
     },
     {"FCHG_RNAME a.txt -> e.txt"}},
    {"a download put in place and its time set, renamed by the user: the engine's write stays behind",
     [](Disk& d) {
         d.Quietly("e.txt");
         d.Quietly(".f.txt.~$tansy_tmp", "cloud");
     },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("f.txt"));
         d.Rename(".f.txt.~$tansy_tmp", "f.txt");
         // Setting the time is reported as a change of f.txt while the path is on the write list.
         // No FCHG_MOD3 for e.txt may follow from it, or the download would be sent straight back
         // up.
         d.Touch("f.txt");
         TrackFilter::RemoveFileFilterPath(d.At("f.txt"));
         d.Remove("e.txt");
         d.Rename("f.txt", "e.txt");
     },
     {"FCHG_DEL e.txt", "FCHG_RNAME f.txt -> e.txt"}},
    {"a download put in place in a folder the user then renames: the engine's write stays behind (the "
     "filter drops the temporary file's rename)",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("pics"));
         d.Quietly("pics/b.txt", "user's");
         d.Quietly("pics/.b.txt.~$tansy_tmp", "cloud's");
     },
     [](Disk& d) {
         // The path leaves the write list before the folder is renamed, so what the engine did
         // must be remembered at the time of its events. The expected list has no FCHG_MOD3 for
         // old/b.txt.
         TrackFilter::AddFileFilterPath(d.At("pics/b.txt"));
         d.Rename("pics/.b.txt.~$tansy_tmp", "pics/b.txt");
         d.Touch("pics/b.txt");
         TrackFilter::RemoveFileFilterPath(d.At("pics/b.txt"));
         d.Rename("pics", "old");
     },
     {"FCHG_RNAME old/.b.txt.~$tansy_tmp -> old/b.txt", "DCHG_RNAME pics -> old"}},
    {"the cloud's file rename carried out in a folder the user then renames: the engine's rename stays "
     "behind",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("pics"));
         d.Quietly("pics/b.txt");
     },
     [](Disk& d) {
         // A rename by the engine has both ends on the write list while it happens. The outer
         // rename changes the paths of that record; it must not come out as a change at work, a
         // place the engine never wrote.
         TrackFilter::AddFileFilterPath(d.At("pics/b.txt"));
         TrackFilter::AddFileFilterPath(d.At("pics/e.txt"));
         d.Rename("pics/b.txt", "pics/e.txt");
         TrackFilter::RemoveFileFilterPath(d.At("pics/b.txt"));
         TrackFilter::RemoveFileFilterPath(d.At("pics/e.txt"));
         d.Rename("pics", "work");
     },
     {"DCHG_RNAME pics -> work"}},
    {"the cloud's folder rename carried out in a folder the user then renames: the engine's rename stays "
     "behind",
     [](Disk& d) { std::filesystem::create_directories(d.At("pics/docs/sub")); },
     [](Disk& d) {
         // The folder version of the case above. The user's rename reuses the name docs, so a
         // comparison by last name alone would mix up the engine's folder and the user's.
         TrackFilter::AddFileFilterPath(d.At("pics/docs"));
         TrackFilter::AddFileFilterPath(d.At("pics/old"));
         d.Rename("pics/docs", "pics/old");
         TrackFilter::RemoveFileFilterPath(d.At("pics/docs"));
         TrackFilter::RemoveFileFilterPath(d.At("pics/old"));
         d.Rename("pics", "docs");
     },
     {"DCHG_RNAME pics -> docs"}},
    {"the user's folder rename in a folder the user then renames: both renames",
     [](Disk& d) { std::filesystem::create_directories(d.At("pics/docs/sub")); },
     [](Disk& d) {
         // The same disk changes with nothing on the write list, so both renames are the user's.
         // The inner one is told first, but with paths below docs, the outer folder's new name.
         d.Rename("pics/docs", "pics/old");
         d.Rename("pics", "docs");
     },
     {"DCHG_RNAME docs/docs -> docs/old", "DCHG_RNAME pics -> docs"}},
    {"made, renamed away and another file renamed onto its name: the creation is not of what stands there",
     [](Disk& d) { d.Quietly("b.txt"); },
     [](Disk& d) {
         // Compare tmp -> final, where the creation is told before the rename. Here a.txt holds
         // the former b.txt by the time of the flush, so FCHG_NEW a.txt would point at the wrong
         // file and is left out.
         d.File("a.txt");
         d.Rename("a.txt", "c.txt");
         d.Rename("b.txt", "a.txt");
     },
     {"FCHG_RNAME a.txt -> c.txt", "FCHG_RNAME b.txt -> a.txt"}},
    {"a file renamed onto a deleted name, renamed on by the engine (the cloud renamed its item of that "
     "name) and deleted there: the user's rename and the deletion where the engine put it (the engine's "
     "rename, its item gone, is its echo)",
     [](Disk& d) {
         d.Quietly("a.txt", "cloud's");
         d.Quietly("b.txt", "mine");
     },
     [](Disk& d) {
         // The chain b.txt to a.txt to e.txt is not folded: its second half is the engine's. The
         // user's half is told as it was, and the deletion names e.txt, where the file stood at
         // the end.
         d.Remove("a.txt");
         d.Rename("b.txt", "a.txt");
         TrackFilter::AddFileFilterPath(d.At("a.txt"));
         TrackFilter::AddFileFilterPath(d.At("e.txt"));
         d.Rename("a.txt", "e.txt");
         TrackFilter::RemoveFileFilterPath(d.At("a.txt"));
         TrackFilter::RemoveFileFilterPath(d.At("e.txt"));
         d.Remove("e.txt");
     },
     {"FCHG_DEL a.txt", "FCHG_RNAME b.txt -> a.txt", "FCHG_DEL e.txt"}},
    {"renamed onto a name the engine just deleted and on at once onto another it deleted: one rename",
     [](Disk& d) {
         d.Quietly("f.txt");
         d.Quietly("f(42).txt");
     },
     [](Disk& d) {
         // No file is touched between these two calls. The engine's visit to d.bin is known from
         // the write list alone, and it must not stop the user's later rename onto that name from
         // folding into one.
         TrackFilter::AddFileFilterPath(d.At("d.bin"));
         TrackFilter::RemoveFileFilterPath(d.At("d.bin"));
         TrackFilter::AddFileFilterPath(d.At("f.txt"));
         d.Remove("f.txt");
         TrackFilter::RemoveFileFilterPath(d.At("f.txt"));
         d.Rename("f(42).txt", "f.txt");
         d.Rename("f.txt", "d.bin");
     },
     {"FCHG_DEL f.txt", "FCHG_RNAME f(42).txt -> d.bin"}},
    {"renamed, a download put in place at the first name and renamed in turn: the first file is made "
     "where it went, the download's rename is the cloud item's",
     [](Disk& d) {
         d.Quietly("a.txt", "old");
         d.Quietly(".a.txt.~$tansy_tmp", "cloud");
     },
     [](Disk& d) {
         // After the download a.txt is the name of the cloud's item, and the user's second rename
         // is of that one. The old file cannot be told as a rename from a.txt as well, so it is
         // reported as made at e.txt.
         d.Rename("a.txt", "e.txt");
         d.Rename(".a.txt.~$tansy_tmp", "a.txt");
         d.Rename("a.txt", "c.md");
     },
     {"FCHG_NEW e.txt", "FCHG_RNAME a.txt -> c.md"}},
    {"edited by the user, then renamed by the engine (the cloud renamed it): the edit goes along",
     [](Disk& d) { d.Quietly("a.txt"); },
     [](Disk& d) {
         // This write came before the path was put on the write list, so it is the user's. It must
         // survive the engine's rename and come out at c.txt, or the saved bytes would not be
         // sent.
         d.Write("a.txt", " and a save");
         TrackFilter::AddFileFilterPath(d.At("a.txt"));
         TrackFilter::AddFileFilterPath(d.At("c.txt"));
         d.Rename("a.txt", "c.txt");
     },
     {"FCHG_RNAME a.txt -> c.txt", "FCHG_MOD3 c.txt"}},
    {"a download put in place and moved at once into a new folder leaves its old place",
     [](Disk& d) { d.Quietly(".a.~$tansy_tmp"); },
     [](Disk& d) {
         // The walk of d brings the file as d/e, so the old place is told as deleted. That place
         // is a, the download's final name, and not the temporary one.
         d.Rename(".a.~$tansy_tmp", "a");
         d.Dir("d");
         d.Rename("a", "d/e");
     },
     {"DCHG_NEW d", "FCHG_DEL a"}},
    {"deleted, a download put in its place and then written: the write stays reported",
     [](Disk& d) {
         d.Quietly("a");
         d.Quietly(".a.~$tansy_tmp", "cloud");
     },
     [](Disk& d) {
         // The write comes after the download was put in place, so it is a change of its own and
         // must not be swallowed with the engine's write. This keeps all three steps in the batch,
         // unlike a download followed only by a rename.
         d.Remove("a");
         d.Rename(".a.~$tansy_tmp", "a");
         d.Write("a", " and a save");
     },
     {"FCHG_DEL a", "FCHG_RNAME .a.~$tansy_tmp -> a", "FCHG_MOD3 a"}},
    {"written, then deleted: only the deletion",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // The edit is dropped since there is no content left to read at a.
         d.Write("a", "more");
         d.Remove("a");
     },
     {"FCHG_DEL a"}},
    {"a temporary file made and removed, made again and put in place of a deleted file, deleted again",
     [](Disk& d) { d.Quietly("e.txt"); },
     [](Disk& d) {
         d.Remove("e.txt");
         // Lives 0 and 1 are made and removed; life 2 is kept and put in place. The removals give
         // one deletion of the temporary name, not two, and the final deletion of e.txt joins the
         // one from before the loop.
         for (int life = 0; life < 3; ++life) {
             d.File(".e.txt.~$tansy_tmp", "cloud");
             if (life < 2)
                 d.Remove(".e.txt.~$tansy_tmp");
         }
         d.Rename(".e.txt.~$tansy_tmp", "e.txt");
         d.Remove("e.txt");
     },
     {"FCHG_DEL .e.txt.~$tansy_tmp", "FCHG_DEL e.txt"}},
    {"deleted, a download put in its place, deleted again and a new file renamed over it and written: the "
     "name holds a file",
     [](Disk& d) { d.Quietly("e.txt"); },
     [](Disk& d) {
         // The name changes hands twice: the known file, the download, then the user's file from
         // b.txt. Since it ends up holding a file, the deletions must not win, and everything
         // folds into one modification.
         d.Remove("e.txt");
         d.File(".e.txt.~$tansy_tmp", "cloud");
         d.Rename(".e.txt.~$tansy_tmp", "e.txt");
         d.Remove("e.txt");
         d.File("b.txt", "mine");
         d.Rename("b.txt", "e.txt");
         d.Write("e.txt", " and a save");
     },
     {"FCHG_MOD3 e.txt"}},
    // The download's rename was told in an earlier flush's window, so its record stays pending after the
    // user deleted the file. Split at the middle name, the chain would break apart once the engine puts
    // the cloud's file there again: its first half would read as that download's echo.
    {"a download deleted by the user and a file renamed onto its name and on: one rename to the last name",
     [](Disk& d) {
         d.Quietly(".e.txt.~$tansy_tmp", "cloud");
         d.Quietly("f.txt", "mine");
     },
     [](Disk& d) {
         d.Rename(".e.txt.~$tansy_tmp", "e.txt");
         d.Remove("e.txt");
         // Three renames fold into f.txt -> c.md, although the middle name e.txt carries the
         // download's record and a deletion.
         d.Rename("f.txt", "a.txt");
         d.Rename("a.txt", "e.txt");
         d.Rename("e.txt", "c.md");
     },
     {"FCHG_RNAME .e.txt.~$tansy_tmp -> e.txt", "FCHG_DEL e.txt", "FCHG_RNAME f.txt -> c.md"}},
    {"a download replaced by a file renamed over it, which is deleted: the file is deleted under its name",
     [](Disk& d) {
         d.Quietly(".e.txt.~$tansy_tmp", "cloud");
         d.Quietly("f.txt", "mine");
     },
     [](Disk& d) {
         d.Rename(".e.txt.~$tansy_tmp", "e.txt");
         // Replaces the download without a removal being told. The deletion that follows is of the
         // user's file, which is deleted under f.txt, where it was known, and under e.txt, where
         // it last stood.
         d.Rename("f.txt", "e.txt");
         d.Remove("e.txt");
     },
     {"FCHG_RNAME .e.txt.~$tansy_tmp -> e.txt", "FCHG_DEL f.txt", "FCHG_DEL e.txt"}},
    {"a folder made and deleted, another renamed onto its name and a folder made in that one: it is made",
     [](Disk& d) { std::filesystem::create_directories(d.At("old")); },
     [](Disk& d) {
         d.Dir("work");
         d.Remove("work");
         d.Rename("old", "work");
         // A creation below a new folder is normally left out, but the folder made in this burst
         // is gone and the one now at work is the former old. The earlier creation must not hide
         // this one.
         d.Dir("work/pics");
     },
     {"DCHG_DEL work", "DCHG_RNAME old -> work", "DCHG_NEW work/pics"}},
    {"a folder made and renamed away, another renamed onto its name and a file made in that one: it is made",
     [](Disk& d) { std::filesystem::create_directories(d.At("old")); },
     [](Disk& d) {
         d.Dir("work");
         d.Rename("work", "docs");
         d.Rename("old", "work");
         // As above, but the first folder lives on as docs. Its creation under work must not cover
         // a.txt, which lies in the folder that came from old.
         d.File("work/a.txt");
     },
     {"DCHG_NEW work", "DCHG_RNAME work -> docs", "DCHG_RNAME old -> work", "FCHG_NEW work/a.txt"}},
    // The conflict copy's path is on the write list, as the item's place is; the cloud's version comes
    // down into the place and the cloud renames it before the user deletes the copy.
    {"a conflict copy deleted at once, after the engine moved the download on: the copy's deletion stays",
     [](Disk& d) { d.Quietly("d.bin", "mine"); },
     [](Disk& d) {
         // The engine's move of the user's file aside puts both ends on the list and takes both
         // off again before the download starts.
         for (const char* path : {"d.bin", "d(backup).bin"})
             TrackFilter::AddFileFilterPath(d.At(path));
         d.Rename("d.bin", "d(backup).bin");
         for (const char* path : {"d(backup).bin", "d.bin"})
             TrackFilter::RemoveFileFilterPath(d.At(path));
         TrackFilter::AddFileFilterPath(d.At("d.bin"));
         d.File(".d.bin.~$tansy_tmp", "cloud");
         d.Rename(".d.bin.~$tansy_tmp", "d.bin");
         TrackFilter::RemoveFileFilterPath(d.At("d.bin"));
         // The engine's second turn at d.bin: it carries out the cloud's rename to f.txt. The
         // deletion of the copy must neither be lost in that rename nor be taken for the engine's.
         TrackFilter::AddFileFilterPath(d.At("d.bin"));
         d.Rename("d.bin", "f.txt");
         d.Remove("d(backup).bin");
     },
     {"FCHG_NEW .d.bin.~$tansy_tmp", "FCHG_RNAME d.bin -> f.txt", "FCHG_DEL d(backup).bin"}},
    {"renamed, a new file made at the first name and moved aside by a download: the rename stays reported",
     [](Disk& d) { d.Quietly("a.txt", "old"); },
     [](Disk& d) {
         d.Rename("a.txt", "e.txt");
         d.File("a.txt", "new");
         TrackFilter::AddFileFilterPath(d.At("a.txt"));
         // The file moved aside is the new one, not the one the user renamed to e.txt. The
         // engine's rename must not extend or replace the user's entry; the new file is told as
         // made at its backup name.
         d.Rename("a.txt", "a(backup).txt");
         d.File(".a.txt.~$tansy_tmp", "cloud");
         d.Rename(".a.txt.~$tansy_tmp", "a.txt");
         TrackFilter::RemoveFileFilterPath(d.At("a.txt"));
     },
     {"FCHG_RNAME a.txt -> e.txt", "FCHG_NEW a(backup).txt", "FCHG_NEW .a.txt.~$tansy_tmp",
      "FCHG_RNAME .a.txt.~$tansy_tmp -> a.txt"}},
    // The engine sends the file it moved aside up under the name it gave it, and may have done so by the
    // time the flush comes: that name is deleted (a deletion of a name the cloud lacks makes no task).
    {"a file the engine moved aside, renamed by the user at once: the engine's name deleted, and a new "
     "file under the user's name",
     [](Disk& d) { d.Quietly("c.md"); },
     [](Disk& d) {
         // The path stays on the list for the whole burst, yet the second rename, to a.txt, is the
         // user's. It is told as a deletion and a creation and not as a rename from c.md, a name
         // the cloud's version is about to hold.
         TrackFilter::AddFileFilterPath(d.At("c.md"));
         d.Rename("c.md", "c(backup).md");
         d.Rename("c(backup).md", "a.txt");
     },
     {"FCHG_DEL c(backup).md", "FCHG_NEW a.txt"}},
    {"a file the engine moved aside, renamed by the user and deleted: the engine's name deleted",
     [](Disk& d) { d.Quietly("c.md"); },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("c.md"));
         d.Rename("c.md", "c(backup).md");
         d.Rename("c(backup).md", "d.bin");
         // Both names are told as deleted: d.bin, where the file last stood, and the engine's
         // name, under which it may have been sent.
         d.Remove("d.bin");
     },
     {"FCHG_DEL c(backup).md", "FCHG_DEL d.bin"}},
    // A download put in place ended its write just before; the user renamed the file at once.
    {"a download renamed by the user at once, then moved aside by the engine's conflict copy: the user's "
     "rename of the cloud's item, to where the engine put it",
     [](Disk& d) {
         d.Quietly("a.txt", "old");
         d.Quietly(".a.txt.~$tansy_tmp", "cloud");
     },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("a.txt"));
         d.Rename(".a.txt.~$tansy_tmp", "a.txt");
         TrackFilter::RemoveFileFilterPath(d.At("a.txt"));
         // The user's rename starts from the downloaded item. The engine's move of c.md aside then
         // extends it, so the batch has one entry from the cloud's name to where the file really
         // stands.
         d.Rename("a.txt", "c.md");
         TrackFilter::AddFileFilterPath(d.At("c.md"));
         d.Rename("c.md", "c(backup).md");
     },
     {"FCHG_RNAME a.txt -> c(backup).md"}},
    // The engine had sent the renamed file up under its new name (the cloud's item there by then) and
    // downloaded the cloud's next version of it: the user's rename after that is of the cloud's file.
    {"a file renamed onto a name, a download put in its place and renamed on by the user: the first file "
     "is gone from its first name, the user's rename is of the download",
     [](Disk& d) {
         d.Quietly("c.md", "old");
         d.Quietly("f.txt", "mine");
     },
     [](Disk& d) {
         d.Remove("c.md");
         // f.txt takes the place of the deleted c.md, and the download then replaces it. No file
         // of the user's is left to rename, so f.txt is told as deleted and only the last rename
         // stays one.
         d.Rename("f.txt", "c.md");
         d.File(".c.md.~$tansy_tmp", "cloud");
         TrackFilter::AddFileFilterPath(d.At("c.md"));
         d.Rename(".c.md.~$tansy_tmp", "c.md");
         TrackFilter::RemoveFileFilterPath(d.At("c.md"));
         d.Rename("c.md", "g.log");
     },
     {"FCHG_DEL f.txt", "FCHG_RNAME c.md -> g.log"}},
    {"a file renamed onto a name and moved aside from it by the engine before a download took the name: "
     "the user's rename stays",
     [](Disk& d) { d.Quietly("g.log", "mine"); },
     [](Disk& d) {
         d.Rename("g.log", "e.txt");
         TrackFilter::AddFileFilterPath(d.At("e.txt"));
         TrackFilter::AddFileFilterPath(d.At("e(backup).txt"));
         // The order makes the difference from the case before: the user's file is moved aside
         // before the download arrives, so it still exists and its rename from g.log must stay in
         // the batch.
         d.Rename("e.txt", "e(backup).txt");
         d.File(".e.txt.~$tansy_tmp", "cloud");
         d.Rename(".e.txt.~$tansy_tmp", "e.txt");
     },
     {"FCHG_RNAME g.log -> e.txt", "FCHG_RNAME e.txt -> e(backup).txt", "FCHG_NEW .e.txt.~$tansy_tmp",
      "FCHG_RNAME .e.txt.~$tansy_tmp -> e.txt"}},
    {"a download renamed by the user at once and deleted: the cloud's item is deleted by its name",
     [](Disk& d) {
         d.Quietly("a.txt", "old");
         d.Quietly(".a.txt.~$tansy_tmp", "cloud");
     },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("a.txt"));
         d.Rename(".a.txt.~$tansy_tmp", "a.txt");
         TrackFilter::RemoveFileFilterPath(d.At("a.txt"));
         d.Rename("a.txt", "c.md");
         // The download's arrival is not told. Its item is deleted under a.txt, the name the cloud
         // knows, and under c.md, where it last stood.
         d.Remove("c.md");
     },
     {"FCHG_DEL a.txt", "FCHG_DEL c.md"}},
    // The kernel names an event's item by the place its folder had when the event was made. A file made
    // or written in a folder just renamed is looked at again where the rename took it.
    {"a file made in a folder renamed before the creation was read: the rename, then the file made in the "
     "folder at its new place",
     [](Disk& d) { std::filesystem::create_directories(d.At("pics")); },
     [](Disk& d) { d.WriteAndRenameFolderBeforeTold("pics/f.txt", "pics", "docs", "new"); },
     {"DCHG_RNAME pics -> docs", "FCHG_NEW docs/f.txt"}},
    {"a file written in a folder renamed before the write was read: the rename, then the edit at the new "
     "place",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("pics"));
         d.Quietly("pics/c.md", "synced");
     },
     [](Disk& d) { d.WriteAndRenameFolderBeforeTold("pics/c.md", "pics", "docs", " and saved"); },
     {"DCHG_RNAME pics -> docs", "FCHG_MOD3 docs/c.md"}},
    {"a file made and deleted in a folder renamed before the events were read: the rename only",
     [](Disk& d) { std::filesystem::create_directories(d.At("pics")); },
     [](Disk& d) { d.MakeDeleteAndRenameFolderBeforeTold("pics/f.txt", "pics", "docs"); },
     {"DCHG_RNAME pics -> docs"}},
    {"a folder the engine renamed, renamed again by the user at once: the user's rename from the "
     "engine's name, which the cloud knows",
     [](Disk& d) { std::filesystem::create_directories(d.At("docs/sub")); },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("docs"));
         TrackFilter::AddFileFilterPath(d.At("work"));
         // On disk this is a round trip, but the two halves have different owners. The cloud
         // already calls the folder work, so the user's way back must be told and not cancelled.
         d.Rename("docs", "work");
         d.Rename("work", "docs");
     },
     {"DCHG_RNAME work -> docs"}},
    // The engine's rename of the folder leaves the write list naming the old parent: the user's rename
    // is still told from a file the engine moved aside by what the engine wrote when it renamed.
    {"a folder the engine renamed, its parent renamed by the engine and the folder renamed again by the "
     "user: the user's rename from the engine's name",
     [](Disk& d) { std::filesystem::create_directories(d.At("old/work/sub")); },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("old/work"));
         TrackFilter::AddFileFilterPath(d.At("old/old"));
         d.Rename("old/work", "old/old");
         // Both ends leave the list before the parent moves, so the list gives no hint when
         // docs/old is renamed. The expected last entry has paths below docs, although the engine
         // made its rename below old.
         TrackFilter::RemoveFileFilterPath(d.At("old/work"));
         TrackFilter::RemoveFileFilterPath(d.At("old/old"));
         TrackFilter::AddFileFilterPath(d.At("old"));
         TrackFilter::AddFileFilterPath(d.At("docs"));
         d.Rename("old", "docs");
         TrackFilter::RemoveFileFilterPath(d.At("old"));
         TrackFilter::RemoveFileFilterPath(d.At("docs"));
         d.Rename("docs/old", "docs/work");
     },
     {"DCHG_RNAME old -> docs", "DCHG_RNAME docs/old -> docs/work"}},
    {"a file moved into a folder and renamed there, and a file deleted in it, before the engine renamed "
     "the folder: both where the folder is now, as the engine's rename is its own",
     [](Disk& d) {
         d.Quietly("g.log");
         std::filesystem::create_directories(d.At("pics/docs"));
         d.Quietly("pics/docs/a.txt");
     },
     [](Disk& d) {
         // The two user renames fold to one from g.log, and its target is moved to work/docs. The
         // deletion of a.txt moves too, while a deletion before a user's folder rename keeps the
         // old path, as a later case shows.
         d.Rename("g.log", "pics/docs/c.md");
         d.Rename("pics/docs/c.md", "pics/docs/g.log");
         d.Remove("pics/docs/a.txt");
         TrackFilter::AddFileFilterPath(d.At("pics"));
         TrackFilter::AddFileFilterPath(d.At("work"));
         d.Rename("pics", "work");
         TrackFilter::RemoveFileFilterPath(d.At("pics"));
         TrackFilter::RemoveFileFilterPath(d.At("work"));
     },
     {"FCHG_RNAME g.log -> work/docs/g.log", "FCHG_DEL work/docs/a.txt", "DCHG_RNAME pics -> work"}},
    {"a file the engine moved, moved on by the user at once: the user's move from the engine's place",
     [](Disk& d) {
         d.Quietly("a.txt");
         std::filesystem::create_directories(d.At("d"));
     },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("a.txt"));
         TrackFilter::AddFileFilterPath(d.At("d/a.txt"));
         // The engine's half is left out and the user's half starts at d/a.txt. Folding both into
         // a.txt -> b.txt would name a place the cloud's item has already left.
         d.Rename("a.txt", "d/a.txt");
         d.Rename("d/a.txt", "b.txt");
     },
     {"FCHG_RNAME d/a.txt -> b.txt"}},
    {"two downloads in a row each move a differing file aside: both stay reported",
     [](Disk& d) {
         d.Quietly("f.txt");
         d.Quietly(".f.txt.~$tansy_tmp");
     },
     [](Disk& d) {
         // The name stays on the list throughout. The first file moved aside is the user's and is
         // told as new; the second is the download just put in place, so it is told as a rename
         // from f.txt.
         TrackFilter::AddFileFilterPath(d.At("f.txt"));
         d.Rename("f.txt", "f(1).txt");
         d.Rename(".f.txt.~$tansy_tmp", "f.txt");
         d.Rename("f.txt", "f(2).txt");
     },
     {"FCHG_NEW f(1).txt", "FCHG_RNAME f.txt -> f(2).txt"}},
    // The user's file left the name by the engine's rename, not by a deletion: its creation must not
    // outweigh the deletion of the cloud's file that came into its place.
    {"a new file moved aside by the engine, the cloud's copied into its place and deleted by the user: the "
     "deletion stays",
     nullptr,
     [](Disk& d) {
         d.File("d.bin", "mine");
         TrackFilter::AddFileFilterPath(d.At("d.bin"));
         // From here d(backup).bin has the user's file and d.bin is free for the cloud's. The
         // later rename to e.txt gives a deletion of the engine's name and a creation, as in the
         // c.md cases above.
         d.Rename("d.bin", "d(backup).bin");
         d.File("d.bin", "cloud's");
         TrackFilter::RemoveFileFilterPath(d.At("d.bin"));
         d.Rename("d(backup).bin", "e.txt");
         d.Remove("d.bin");
     },
     {"FCHG_DEL d(backup).bin", "FCHG_NEW e.txt", "FCHG_DEL d.bin"}},
    {"a file made in a new folder and moved into another new one leaves nothing behind",
     nullptr,
     [](Disk& d) {
         // The walks of d and e come after the move, so the file is met once, in e. A deletion of
         // d/a is not needed.
         d.Dir("d");
         d.File("d/a");
         d.Dir("e");
         d.Rename("d/a", "e/a");
     },
     {"DCHG_NEW d", "DCHG_NEW e"}},
    {"a folder the engine made, deleted at once: the cloud knows it",
     nullptr,
     [](Disk& d) {
         // The folder is made by the engine while its path is on the list, so the cloud has it
         // already. The user's deletion must therefore stay in the batch.
         TrackFilter::AddFileFilterPath(d.At("p"));
         d.Dir("p");
         d.Remove("p");
     },
     {"DCHG_DEL p"}},
    {"a folder the engine made inside the one it made, deleted at once",
     nullptr,
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("q"));
         TrackFilter::AddFileFilterPath(d.At("q/r"));
         d.Dir("q");
         d.Dir("q/r");
         // The creation of q does not cover this deletion: the engine made q/r as well, so the
         // cloud has it, and the walk of q could not show that it is gone.
         d.Remove("q/r");
     },
     {"DCHG_NEW q", "DCHG_DEL q/r"}},
    {"a folder made, renamed and deleted inside a folder the engine made: the cloud may have it under "
     "either name from a scan made meanwhile",
     nullptr,
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("old"));
         d.Dir("old");
         d.Dir("old/work");
         // The parent was made by the engine, so its creation does not stand for what the user
         // does inside. The inner folder's deletion is told under both of its names.
         d.Rename("old/work", "old/old");
         d.Remove("old/old");
     },
     {"DCHG_NEW old", "DCHG_DEL old/work", "DCHG_DEL old/old"}},
    // The engine's folder is its echo (or, renamed away, names nothing): its record brings nothing along,
    // and the cloud gets the folder's rename only.
    {"a folder made inside a folder the engine made, then the outer one renamed: the inner one is made "
     "at its new place",
     nullptr,
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("work"));
         d.Dir("work");
         TrackFilter::RemoveFileFilterPath(d.At("work"));
         // Made after the outer folder left the write list, so this folder is the user's. It is
         // told at docs/work, and its file a is left out because the walk of the new folder brings
         // it.
         d.Dir("work/work");
         d.File("work/work/a");
         d.Rename("work", "docs");
         d.Dir("docs/old");
     },
     {"DCHG_NEW work", "DCHG_NEW docs/work", "DCHG_RNAME work -> docs", "DCHG_NEW docs/old"}},
    {"a file written and a file moved into a folder the engine made: both reported",
     [](Disk& d) { d.Quietly("b"); },
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("p"));
         d.Dir("p");
         TrackFilter::RemoveFileFilterPath(d.At("p"));
         // Creation and write of p/a make one entry. The move of b stays a rename, whereas a move
         // into a folder the user made in the same burst is told as a deletion of the old place.
         d.File("p/a");
         d.Write("p/a", "more");
         d.Rename("b", "p/b");
     },
     {"DCHG_NEW p", "FCHG_NEW p/a", "FCHG_RNAME b -> p/b"}},
    {"a folder the engine made, kept by its deletion for the user's items in it: a folder made in it and "
     "renamed is made and renamed, as a scan may have put it on the cloud under its first name",
     nullptr,
     [](Disk& d) {
         TrackFilter::AddFileFilterPath(d.At("docs"));
         d.Dir("docs");
         TrackFilter::RemoveFileFilterPath(d.At("docs"));
         d.Dir("docs/pics");
         TrackFilter::AddFileFilterPath(d.At("docs"));
         // Takes the path off the list by Undo and not by Remove, as the deletion did not go
         // through. The folder stays the engine's creation, so docs/pics in it still needs entries
         // of its own.
         TrackFilter::UndoFileFilterPath(d.At("docs"));
         d.Rename("docs/pics", "docs/work");
     },
     {"DCHG_NEW docs", "DCHG_NEW docs/pics", "DCHG_RNAME docs/pics -> docs/work"}},
    {"a folder deleted with its contents",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("d/sub"));
         d.Quietly("d/a");
         d.Quietly("d/sub/b");
     },
     [](Disk& d) {
         // Contents go first, as rmdir needs an empty folder. By the time d itself is removed
         // three deletions are pending, and the one of d replaces them all.
         d.Remove("d/sub/b");
         d.Remove("d/sub");
         d.Remove("d/a");
         d.Remove("d");
     },
     {"DCHG_DEL d"}},
    {"a folder deleted with what was made in it and made again: only the folder's deletion and its new "
     "creation, whose walk brings what is in it now",
     [](Disk& d) { std::filesystem::create_directories(d.At("docs")); },
     [](Disk& d) {
         // What happened in the first docs vanishes with its deletion. Unlike a file, the folder's
         // deletion and creation are not merged into one modification but stay two entries.
         d.File("docs/b.txt");
         d.Dir("docs/old");
         d.Remove("docs/old");
         d.Remove("docs/b.txt");
         d.Remove("docs");
         d.Dir("docs");
         d.Dir("docs/old");
         d.File("docs/old/b.txt");
     },
     {"DCHG_DEL docs", "DCHG_NEW docs"}},
    {"a folder deleted, another renamed onto its name and deleted too: both folders' deletions",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("docs"));
         std::filesystem::create_directories(d.At("pics"));
         d.Quietly("docs/d.bin");
         d.Quietly("pics/c.md");
     },
     [](Disk& d) {
         // The deletion told for docs also covers d.bin from the first folder, and the one for
         // pics covers c.md, which was deleted under docs but was known below pics.
         d.Remove("docs/d.bin");
         d.Remove("docs");
         d.Rename("pics", "docs");
         d.Remove("docs/c.md");
         d.Remove("docs");
     },
     {"DCHG_DEL pics", "DCHG_DEL docs"}},
    {"a folder renamed and deleted: deleted under its first name, and under its new one, where a scan "
     "may have met it",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("pics"));
         d.Quietly("pics/c.md");
     },
     [](Disk& d) {
         // Folder version of the file renamed and then deleted. The deletion of c.md is covered by
         // that of its folder and is told under neither name.
         d.Rename("pics", "work");
         d.Remove("work/c.md");
         d.Remove("work");
     },
     {"DCHG_DEL pics", "DCHG_DEL work"}},
    {"written to repeatedly",
     [](Disk& d) { d.Quietly("a"); },
     [](Disk& d) {
         // Five writes with their closes leave one entry, since the receiver reads the file as it
         // stands at the end.
         for (int i = 0; i < 5; ++i)
             d.Write("a", "more");
     },
     {"FCHG_MOD3 a"}},
    {"only its attributes changed", [](Disk& d) { d.Quietly("a"); }, [](Disk& d) { d.Chmod("a"); }, {}},
    {"names that differ only by letter case are two items",
     [](Disk& d) { d.Quietly("a.txt"); },
     [](Disk& d) {
         // Needs a file system that tells letter case apart. The names must not be treated as one,
         // or the creation and the deletion would merge into a modification.
         d.File("A.txt");
         d.Remove("a.txt");
     },
     {"FCHG_NEW A.txt", "FCHG_DEL a.txt"}},
    {"a removed item unknown to the mirror keeps the kernel's type, dot or not",
     nullptr,
     [](Disk& d) {
         // Both items are made without an event after the mirror was filled, so only the kind
         // passed with the removal can tell them apart. A guess by the dot in the name would get
         // both wrong.
         ASSERT_EQ(mkdir(d.At("v1.2").c_str(), 0755), 0);
         d.Quietly("README");
         d.Remove("v1.2");
         d.Remove("README");
     },
     {"DCHG_DEL v1.2", "FCHG_DEL README"}},
    {"changes inside a folder follow the folder's rename",
     [](Disk& d) { std::filesystem::create_directories(d.At("x")); },
     [](Disk& d) {
         // The creation is told before the folder's rename but already names z/f, where the file
         // can be read at the time of the flush.
         d.File("x/f");
         d.Rename("x", "z");
     },
     {"FCHG_NEW z/f", "DCHG_RNAME x -> z"}},
    {"deletions inside a folder before its rename are of the old place, where the cloud knows the items",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("pics/old"));
         d.Quietly("pics/a");
     },
     [](Disk& d) {
         // Unlike creations and edits, these entries need no file to read, only the name the cloud
         // has. They keep the old path and must come before the rename, after which the cloud
         // would no longer find pics/a.
         d.Remove("pics/old");
         d.Remove("pics/a");
         d.Rename("pics", "old");
     },
     {"DCHG_DEL pics/old", "FCHG_DEL pics/a", "DCHG_RNAME pics -> old"}},
    {"a file saved anew inside a folder before its rename: one change under the new name",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("x"));
         d.Quietly("x/a");
     },
     [](Disk& d) {
         // The pair becomes one modification and moves to z. Had the deletion stayed at x/a while
         // the creation moved, the two could not be merged.
         d.Remove("x/a");
         d.File("x/a", "saved");
         d.Rename("x", "z");
     },
     {"FCHG_MOD3 z/a", "DCHG_RNAME x -> z"}},
    {"a name deleted, renamed onto, deleted again and made anew: the new file stays",
     [](Disk& d) {
         d.Quietly("copy.bin", "synced");
         d.Quietly("f.txt", "synced f");
     },
     [](Disk& d) {
         // copy.bin gave up its own name and was then deleted as f.txt, so it is told as deleted
         // under copy.bin. The name f.txt ends with a new file, which makes it a modification and
         // not a deletion.
         d.Remove("f.txt");
         d.Rename("copy.bin", "f.txt");
         d.Write("f.txt", "edited");
         d.Remove("f.txt");
         d.File("f.txt", "new");
     },
     {"FCHG_DEL copy.bin", "FCHG_MOD3 f.txt"}},
    {"deliveries keep the order of the changes",
     [](Disk& d) { d.Quietly("old"); },
     [](Disk& d) {
         // Three unrelated changes, so nothing folds and only the order is checked.
         d.Remove("old");
         d.File("b");
         d.Dir("c");
     },
     {"FCHG_DEL old", "FCHG_NEW b", "DCHG_NEW c"}},
};

// Runs the table with a fresh folder and coalescer for each case, so pending changes and mirror
// entries of one case cannot reach the next. The write list is reached through static calls, but
// holds absolute paths below the case's own folder.
TEST_F(ChangeCoalescerTest, FoldsEachKindOfBurstIntoWhatTheCommandThreadNeeds)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        CChangeCoalescer changes;
        Disk disk(changes, tmp.Path());
        if (c.before)
            c.before(disk);
        // Must stand between before and act: earlier it would miss the starting items, later it
        // would record the burst's result as the known state.
        disk.Track();
        c.act(disk);
        TrackChangeBatch batch = changes.Flush();
        CChangeCoalescer::FilterAndMerge(batch, PassAll);
        EXPECT_EQ(tracktest::Describe(batch, tmp.Path()), c.expected);
        // None of the cases leaves a large open file, so one flush must empty the coalescer.
        EXPECT_FALSE(changes.HasPending());
        EXPECT_TRUE(changes.Flush().empty()) << "a flush takes everything out";
    }
}

TEST_F(ChangeCoalescerTest, AnItemGoneBeforeItCouldBeLookedAtLeavesNothing)
{
    // No file is ever made at this path. By contrast, the table's first case has the file on disk
    // when its creation is told, and its deletion is kept.
    m_changes.Added(m_disk.At("gone"));
    m_changes.Removed(m_disk.At("gone"), false);
    EXPECT_EQ(Flush(), std::vector<std::string>{});
}

// Shows both effects of the filter argument: a callback that returns 1 drops x.tmp, and the pairs
// for a and b are merged only because there is a callback.
TEST_F(ChangeCoalescerTest, FilterDropsAndOnlyAFilteredBatchIsMerged)
{
    m_disk.Quietly("a");
    m_disk.Quietly("b");
    m_disk.Track();
    m_disk.Remove("a");
    m_disk.File("a", "new");
    m_disk.Remove("b");
    m_disk.File("b", "new");
    m_disk.File("x.tmp");
    EXPECT_EQ(Flush([](TrackChange& c) { return c.NewName.ends_with(".tmp") ? 1 : 0; }),
              (std::vector<std::string>{"FCHG_MOD3 a", "FCHG_MOD3 b"}));

    // The earlier flush has taken everything out, so this is a second burst on a file the mirror
    // now knows.
    m_disk.Remove("a");
    m_disk.File("a", "again");
    // With a null filter the same kind of pair as above stays a deletion and a creation.
    EXPECT_EQ(Flush(nullptr), (std::vector<std::string>{"FCHG_DEL a", "FCHG_NEW a"}));
}

// The user deleted a; before the flush the engine put the cloud's a in its place (the filter finds that
// new a the engine's own): the deletion is older than the item there now and is not reported.
TEST_F(ChangeCoalescerTest, ADeletionTheEnginesDownloadReplacedIsNotReported)
{
    m_disk.Quietly("a");
    m_disk.Quietly("b");
    m_disk.Track();
    m_disk.Remove("a");
    m_disk.Remove("b");
    m_disk.File("a", "from the cloud");
    // The filter drops only the creation of a. The deletion of a must then go too, although the
    // filter did not ask for it; b shows that a deletion with no such creation is kept.
    EXPECT_EQ(Flush([](TrackChange& c) { return c.type == FCHG_NEW && c.NewName == "a" ? 1 : 0; }),
              std::vector<std::string>{"FCHG_DEL b"});
}

// The engine carries out the cloud's rename g.log -> c.md (both ends on the write list); the user then
// deletes c.md, and what stands at the name by the flush is no longer what the rename left. Through the
// real filter, the rename must stay the engine's echo: reported as a file made at c.md, it would send up
// whatever the user put there as the next version of the cloud's item, which the deletion then takes.
TEST_F(ChangeCoalescerTest, TheEnginesRenameWhoseItemTheUserDeletedAtOnceStaysItsEcho)
{
    // What the user does after the engine's rename is finished; the steps before it are the same
    // for each entry.
    struct FollowUp
    {
        const char* what;
        std::function<void(Disk&)> act;
        std::vector<std::string> expected;
    };
    // In none of the expected lists does the rename g.log -> c.md appear. In the last one the
    // deletion and the new file at c.md merge into a modification.
    const FollowUp followUps[] = {
        {"deleted", [](Disk& d) { d.Remove("c.md"); }, {"FCHG_DEL c.md"}},
        {"deleted, and another file renamed onto the name",
         [](Disk& d) {
             d.Remove("c.md");
             d.Rename("a.txt", "c.md");
         },
         {"FCHG_DEL c.md", "FCHG_RNAME a.txt -> c.md"}},
        {"deleted, and a new file made at the name",
         [](Disk& d) {
             d.Remove("c.md");
             d.File("c.md", "the user's new file");
         },
         {"FCHG_MOD3 c.md"}},
    };
    for (const FollowUp& f : followUps) {
        SCOPED_TRACE(f.what);
        testsupport::TempDir tmp;
        CChangeCoalescer changes;
        Disk disk(changes, tmp.Path());
        disk.Quietly("g.log", "the cloud's");
        disk.Quietly("a.txt", "the user's other file");
        disk.Track();
        // Both ends are listed before the rename and taken off after it, so the user's step that
        // follows runs with neither path on the list.
        TrackFilter::AddFileFilterPath(disk.At("g.log"));
        TrackFilter::AddFileFilterPath(disk.At("c.md"));
        disk.Rename("g.log", "c.md");
        TrackFilter::RemoveFileFilterPath(disk.At("c.md"));
        TrackFilter::RemoveFileFilterPath(disk.At("g.log"));
        f.act(disk);
        TrackChangeBatch batch = changes.Flush();
        // Uses the real callback and not PassAll, because the point is that the filter still
        // recognizes the rename as the engine's after the item at its target has changed.
        CChangeCoalescer::FilterAndMerge(batch, &TrackFilter::UserFilterCallBack);
        EXPECT_EQ(tracktest::Describe(batch, tmp.Path()), f.expected);
    }
}

TEST_F(ChangeCoalescerTest, TheTrackedFolderMovedTakesItsPendingChangesAlong)
{
    // The tracked root is a folder inside the temporary one, so it can be renamed while the texts
    // stay relative to a fixed place; hence the moved/ in the expected paths.
    const std::string root = m_tmp.Path() + "/root";
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    Disk disk(m_changes, root);
    disk.Quietly("a");
    disk.Track();
    disk.Write("a", "more");
    ASSERT_EQ(rename(root.c_str(), (m_tmp.Path() + "/moved").c_str()), 0);
    // Told after the folder has really moved, with the old and the new root. Both the pending edit
    // and the mirror entries must change their paths, or the next flush would look for a file
    // below the old root.
    m_changes.MoveRoot(root, m_tmp.Path() + "/moved");
    EXPECT_EQ(Flush(), std::vector<std::string>{"FCHG_MOD3 moved/a"});

    // The first Disk has a fixed root that no longer exists, so later changes need a second one on
    // the same coalescer.
    Disk moved(m_changes, m_tmp.Path() + "/moved");
    moved.Write("a", "again"); // the mirror knows the file under its new path
    EXPECT_EQ(Flush(), std::vector<std::string>{"FCHG_MOD3 moved/a"});
}

// A file of at least 350 MiB that a writer still holds is held back (sparse: no disk is filled).
TEST_F(ChangeCoalescerTest, ALargeFileStillBeingWrittenIsHeldBackUntilItsWriterClosesIt)
{
    m_disk.Track();
    // Makes an empty file, stretches it to the given size with truncate and tells creation and
    // write, but no close.
    const auto sized = [&](const std::string& rel, off_t size) {
        m_disk.Quietly(rel, "");
        ASSERT_EQ(truncate(m_disk.At(rel).c_str(), size), 0);
        m_changes.Added(m_disk.At(rel));
        m_changes.Modified(m_disk.At(rel), true); // written, not closed yet
    };
    // The limit itself counts as large and one byte less does not, so the pair pins down the
    // comparison as "at least".
    sized("big", CChangeCoalescer::kLargeFileSize);
    sized("below", CChangeCoalescer::kLargeFileSize - 1);
    EXPECT_EQ(Flush(), std::vector<std::string>{"FCHG_NEW below"});
    // A file held back stays pending, so a caller that goes by HasPending knows to flush again.
    EXPECT_TRUE(m_changes.HasPending());
    EXPECT_EQ(Flush(), std::vector<std::string>{}) << "still open";

    // Once closed, the file comes out as a creation with its first event intact; the two flushes
    // in between must not have consumed it.
    m_changes.ClosedWrite(m_disk.At("big"));
    EXPECT_EQ(Flush(), std::vector<std::string>{"FCHG_NEW big"});
    EXPECT_FALSE(m_changes.HasPending());
}

// What the engine asks before it carries a cloud folder rename out here: whether the item the tables
// record at a place may have been replaced there by changes held back so far.
struct PlaceCase
{
    const char* name;
    std::function<void(Disk&)> before;
    std::function<void(Disk&)> act;
    // Asked while the changes are still pending. Places without an item on disk are allowed.
    std::vector<std::pair<std::string, bool>> held; // place, and whether a change of it is held
};

const PlaceCase kPlaceCases[] = {
    {"a folder deleted and another renamed onto its name: the place, and what lies below it",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("docs/docs"));
         std::filesystem::create_directories(d.At("old"));
         std::filesystem::create_directories(d.At("pics/docs"));
     },
     [](Disk& d) {
         // docs/docs is held because it lies below a place that changed, and old because its
         // folder left. pics/docs shares only the last name and doc is merely a prefix of the
         // text, so neither may match.
         d.Remove("docs/docs");
         d.Remove("docs");
         d.Rename("old", "docs");
     },
     {{"docs", true}, {"docs/docs", true}, {"old", true}, {"pics/docs", false}, {"doc", false}}},
    {"a folder made where another was renamed away",
     [](Disk& d) { std::filesystem::create_directories(d.At("a")); },
     [](Disk& d) {
         // Both ends of the rename count as changed. b/c is held because it lies below the new
         // name, though nothing was ever made there.
         d.Rename("a", "b");
         d.Dir("a");
     },
     {{"a", true}, {"b/c", true}}},
    {"edits, and items made or deleted inside a folder, leave the folder's place as it was",
     [](Disk& d) {
         std::filesystem::create_directories(d.At("x"));
         d.Quietly("x/a");
         d.Quietly("x/b");
     },
     [](Disk& d) {
         // A change inside a folder does not make the folder itself another item, so x is free
         // while the new x/d is held.
         d.Write("x/a", "more");
         d.Remove("x/b");
         d.File("x/c");
         d.Dir("x/d");
     },
     {{"x", false}, {"x/d", true}}},
    {"the engine's own folder creation and its rename of the cloud's folder: the tables hold both",
     [](Disk& d) { std::filesystem::create_directories(d.At("pics/docs")); },
     [](Disk& d) {
         // The list entries decide the outcome: x/d above, made with nothing listed, is held,
         // while this folder and both ends of the rename are not.
         TrackFilter::AddFileFilterPath(d.At("made"));
         d.Dir("made");
         TrackFilter::RemoveFileFilterPath(d.At("made"));
         TrackFilter::AddFileFilterPath(d.At("pics/docs"));
         TrackFilter::AddFileFilterPath(d.At("pics/work"));
         d.Rename("pics/docs", "pics/work");
         TrackFilter::RemoveFileFilterPath(d.At("pics/docs"));
         TrackFilter::RemoveFileFilterPath(d.At("pics/work"));
     },
     {{"made", false}, {"pics/work", false}, {"pics/docs", false}}},
};

TEST_F(ChangeCoalescerTest, HeldChangesTellWhichPlacesMayHoldAnotherItemThanTheTablesRecord)
{
    for (const PlaceCase& c : kPlaceCases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir tmp;
        CChangeCoalescer changes;
        Disk disk(changes, tmp.Path());
        c.before(disk);
        disk.Track();
        c.act(disk);
        // First asked before the flush, then again after it. The batch is thrown away, since only
        // its delivery matters: from then on no place may be held.
        for (const auto& [place, held] : c.held)
            EXPECT_EQ(changes.HoldsChangeOfPlace(disk.At(place)), held) << place;
        changes.Flush();
        for (const auto& [place, held] : c.held)
            EXPECT_FALSE(changes.HoldsChangeOfPlace(disk.At(place))) << place << " once delivered";
    }
}

TEST(PathLess, SortsEverythingBelowAFolderRightAfterIt)
{
    const std::vector<std::string> sorted = [] {
        // The set is given in mixed order, so the result comes from PathLess alone.
        std::set<std::string, PathLess> paths{"/r/a",     "/r/a-b", "/r/a/x", "/r/a.c",
                                              "/r/a/x/y", "/r/b",   "/r/A"};
        return std::vector<std::string>(paths.begin(), paths.end());
    }();
    // In plain byte order '-' and '.' come before '/', so /r/a-b and /r/a.c would stand between
    // /r/a and /r/a/x. PathLess puts them before /r/a, which leaves the folder and all below it in
    // one unbroken run. /r/A comes first, as letter case counts.
    EXPECT_EQ(sorted,
              (std::vector<std::string>{"/r/A", "/r/a-b", "/r/a.c", "/r/a", "/r/a/x", "/r/a/x/y", "/r/b"}));
    EXPECT_TRUE(IsStrictlyUnder("/r/a/x", "/r/a"));
    // A folder does not lie below itself, and in the next line a shared beginning is not enough:
    // /r/ab starts with /r/a but has no slash after it.
    EXPECT_FALSE(IsStrictlyUnder("/r/a", "/r/a"));
    EXPECT_FALSE(IsStrictlyUnder("/r/ab", "/r/a"));
}

} // namespace
