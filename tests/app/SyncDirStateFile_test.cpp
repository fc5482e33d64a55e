// "SyncDirStateFile.dat": the sync folders' states in path order, read back as written; a missing, zero
// or negative count reads as empty; the lock is the file's own flock, so a reader that dies holding it
// does not keep the writer waiting; the program writes it once for unchanged states and tells the
// views each time it wrote; it leaves it alone while the virtual drive's sync disk view is closed.
#include "app/ShellViews.h"
#include "app/SyncDirStateFile.h"
#include "app/Tansy.h"

#include "support/OverlayTree.h"
#include "support/Recorders.h"
#include "support/TempDir.h"
#include "support/Waiting.h"

#include "platform/core/NamedMutex.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using apptest::FakeUIDatabase;
using apptest::RecordingEndpoint;
using testsupport::ReadFile;
using testsupport::WriteFile;

TEST(CSyncDirStateFile, WritesTheStatesInPathOrderAndReadsThemBack)
{
    testsupport::TempDir dir;
    const CSyncDirStateFile file(dir.File("SyncDirStateFile.dat"));
    EXPECT_TRUE(file.Read().empty()) << "missing file";
    // Listed out of order: the file must have A (0x41) first, then b (0x62), then the non-ASCII
    // name, numbered from 0 to 2 under a count of 3.
    const SyncDirStates states{{u"/home/u/b", 2}, {u"/home/u/A", 1}, {u"/home/u/同步", 2}};
    ASSERT_TRUE(file.Write(states));
    EXPECT_EQ(ReadFile(file.Path()), "[SyncDir]\nFileCount=3\n0_FileName=/home/u/A\n0_FileState=1\n"
                                     "1_FileName=/home/u/b\n1_FileState=2\n"
                                     "2_FileName=/home/u/同步\n2_FileState=2\n");
    EXPECT_EQ(file.Read(), states);
    ASSERT_TRUE(file.Write({{u"/home/u/A", 2}}));
    EXPECT_EQ(file.Read(), (SyncDirStates{{u"/home/u/A", 2}})) << "rewritten, not appended";

    // A valid entry 0 follows in each case, so an empty result shows that the count decides and
    // not the entries found. The empty string stands for a file without a count line.
    for (const char* count : {"", "FileCount=0\n", "FileCount=-1\n", "FileCount=x\n"}) {
        WriteFile(file.Path(), std::string("[SyncDir]\n") + count + "0_FileName=/a\n0_FileState=1\n");
        EXPECT_TRUE(file.Read().empty()) << count;
    }
}

TEST(CSyncDirStateFile, AReaderThatDiesHoldingTheLockDoesNotBlockTheWriter)
{
    testsupport::TempDir dir;
    const CSyncDirStateFile file(dir.File("SyncDirStateFile.dat"));
    ASSERT_TRUE(file.Write({{u"/a", 1}}));
    // The child writes one byte once it has the lock, and the parent's read() blocks until then,
    // so the probe cannot run too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // The child opens the file itself because a flock belongs to the open file description;
        // the parent's own open() then gets a separate one that conflicts with it.
        const int fd = open(file.Path().c_str(), O_RDONLY);
        flock(fd, LOCK_SH);
        [[maybe_unused]] const ssize_t n = write(ready[1], "r", 1);
        // Keeps the lock until the kill. SIGKILL cannot be handled, so no code of the child
        // releases the lock; the kernel does so when it closes the descriptors.
        pause();
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    // LOCK_NB makes the probe fail at once instead of waiting for a reader that never lets go by
    // itself.
    const int probe = open(file.Path().c_str(), O_RDONLY);
    EXPECT_NE(flock(probe, LOCK_EX | LOCK_NB), 0) << "the reader holds the lock";
    close(probe);
    kill(reader, SIGKILL);
    // Waits until the child is really gone, and its lock with it, before the write is tried; it
    // also reaps the process.
    waitpid(reader, nullptr, 0);
    EXPECT_TRUE(file.Write({{u"/a", 2}}));
    EXPECT_EQ(file.Read(), (SyncDirStates{{u"/a", 2}}));
    close(ready[0]);
    close(ready[1]);
}

TEST(CSyncDirStateFile, TheBoundedReadReadsAlsoWhenTheWriterKeepsTheLock)
{
    testsupport::TempDir dir;
    const CSyncDirStateFile file(dir.File("SyncDirStateFile.dat"));
    bool locked = false;
    EXPECT_TRUE(file.ReadWithin(100, &locked).empty()) << "no file";
    ASSERT_TRUE(file.Write({{u"/a", 2}}));
    EXPECT_EQ(file.ReadWithin(100, &locked), (SyncDirStates{{u"/a", 2}}));
    EXPECT_TRUE(locked);
    // Two descriptions of one file conflict under flock even within a single process, so this
    // stands in for another program's writer.
    const int writer = open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    // The states come back although the lock was not obtained; the flag turning false is the only
    // sign of it.
    EXPECT_EQ(file.ReadWithin(100, &locked), (SyncDirStates{{u"/a", 2}}));
    EXPECT_FALSE(locked);
    close(writer);
}

TEST(CTansyApp, TheStateFileIsWrittenOnceForUnchangedStatesAndOnlyWhileTheSyncDiskViewIsOpen)
{
    // Opened before the first write, so that it receives every notice sent to the views and the
    // counts below start from zero.
    RecordingEndpoint view(SHELL_VIEW_CLASS);
    ASSERT_EQ(view.OpenResult(), 0);
    const std::string path = theApp.SyncDirStateFilePath();
    const SyncDirStates states{{u"/home/u/Sync", 1}};

    // A null pointer is accepted: the call returns 0 and neither writes nor takes the named mutex.
    EXPECT_EQ(theApp.UpSyncDirStateForSyncThread(nullptr), 0);
    EXPECT_FALSE(plat::NamedMutex::IsHeld("EVENT_OF_SYNCDIR_CONFIG_NAME")) << "nothing written yet";
    theApp.UpSyncDirStateForSyncThread(&states);
    EXPECT_TRUE(plat::NamedMutex::IsHeld("EVENT_OF_SYNCDIR_CONFIG_NAME")) << "held from the first write on";
    struct stat first;
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    theApp.UpSyncDirStateForSyncThread(&states);
    // Two calls with equal states have been made by now, and only the first may have written and
    // sent a notice.
    EXPECT_EQ(view.ReceivedWith(CShellViews::kSettingChange).size(), 1u)
        << "unchanged: written and told once";
    EXPECT_EQ(CSyncDirStateFile(path).Read(), states);
    const SyncDirStates changed{{u"/home/u/Sync", 2}};
    theApp.UpSyncDirStateForSyncThread(&changed);
    EXPECT_EQ(view.ReceivedWith(CShellViews::kSettingChange).size(), 2u);
    EXPECT_EQ(CSyncDirStateFile(path).Read(), changed);

    // The sync folders' states as the engine has them, only while the sync disk view is open.
    FakeUIDatabase db;
    tagSyncDirRow busy{1, "busy01", "/home/u/Busy", "0"};
    tagSyncDirRow idle{2, "idle01", "/home/u/Idle", "0"};
    db.Set({busy, idle}, {});
    // Three unfinished items make Busy read as state 1 at the end, while Idle, with none, reads as
    // 2.
    db.SetUnfinished("busy01", 3);
    // The source captures db by reference, so it has to be reset below before db goes out of
    // scope.
    theApp.SetUIDatabaseSource([&db]() -> IDatabase* { return &db; });
    theApp.LookOverSyncState();
    EXPECT_EQ(CSyncDirStateFile(path).Read(), changed) << "no sync disk view: not touched";
    {
        // The look-over must run inside this block, since the mutex is held only until its end.
        plat::NamedMutex viewOpen("EVENT_SYNVD_OPEN"); // as the drive holds it while a view is open
        ASSERT_TRUE(viewOpen.TryLock());
        theApp.LookOverSyncState();
    }
    theApp.SetUIDatabaseSource(nullptr);
    EXPECT_EQ(CSyncDirStateFile(path).Read(), (SyncDirStates{{u"/home/u/Busy", 1}, {u"/home/u/Idle", 2}}));
}
