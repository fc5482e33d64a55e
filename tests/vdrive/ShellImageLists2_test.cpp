// The sync disk's image lists: one picture pair per path at one index in both lists, indices moving
// down on removal with the overlays in place, listing updates, and the overlay of a path read from the
// program's state file while the program holds its lock.
#include "vdrive/ShellImageLists2.h"

#include "app/SyncDirStateFile.h"
#include "platform/core/NamedMutex.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QPixmap>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace imagelists2test {
namespace {

// The tests give ShellImageLists2 an icon source that colours each picture by the path's last
// character, so a pixel tells whose picture sits at an index. Two overlay pictures hold indices 0
// and 1, and paths follow from 2; adding, removing and listing updates must keep the large and the
// small list in step. The overlay test needs both a state file and a held lock, and takes them
// away in turn. Qt allows pixmaps only once a QGuiApplication exists, so SetUp begins here.
void EnsureGuiApp()
{
    // A process can have only one application object, and another test in the same program may
    // have made it already.
    if (QGuiApplication::instance())
        return;
    // Qt reads the platform's name while the application is constructed, so this has to come
    // first; "offscreen" needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vdrive_unit_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// Each path's icon is a solid colour made from its last character; "/none" has no icon.
QIcon IconOfPath(const std::u16string& path)
{
    // A null icon stands for a path the icon source knows nothing about.
    if (path == u"/none")
        return {};
    QPixmap pixmap(48, 48);
    // Needs a path that is not empty. "/p4" ends in '4', code 52, and gets the colour (52, 0, 0).
    pixmap.fill(QColor(static_cast<int>(path.back()) % 256, 0, 0));
    return QIcon(pixmap);
}

// Repeats the formula of IconOfPath; change both together or the pixel checks fail.
QRgb ColourOf(char16_t last)
{
    return QColor(static_cast<int>(last) % 256, 0, 0).rgb();
}

class ShellImageLists2Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApp();
        m_lists.SetFolderIconSource(IconOfPath);
        m_lists.SetStateFilePath(m_dir.File("SyncDirStateFile.dat"));
        ASSERT_TRUE(m_lists.InitImageList());
    }
    // Only for the two list numbers: GetImageHandle answers null for others, as the test with 3
    // shows.
    int Count(int which) const { return m_lists.GetImageHandle(which)->Count(); }

    testsupport::TempDir m_dir;
    ShellImageLists2 m_lists;
};

TEST_F(ShellImageLists2Test, RemovingAPathMovesTheLaterOnesDownAndKeepsTheOverlays)
{
    // The digits are chosen to equal the indices the paths get, 2 to 5.
    for (const char16_t* path : {u"/p2", u"/p3", u"/p4", u"/p5"})
        m_lists.GetICOId(path);
    ASSERT_EQ(m_lists.GetICOId(u"/p5"), 5);
    EXPECT_TRUE(m_lists.UpLocalImageList(u"/p3", false));
    EXPECT_EQ(m_lists.IndexOf(u"/p3"), -1);
    // Removing index 3 closes the gap: /p4 goes from 4 to 3 and /p5 from 5 to 4.
    EXPECT_EQ(m_lists.IndexOf(u"/p4"), 3);
    EXPECT_EQ(m_lists.IndexOf(u"/p5"), 4);
    // The overlays are entries named "1" and "2"; overlay n shows picture n - 1, so neither may
    // move.
    EXPECT_EQ(m_lists.IndexOf(u"1"), 0);
    EXPECT_EQ(m_lists.IndexOf(u"2"), 1);
    for (int which : {ShellImageLists2::kLargeList, ShellImageLists2::kSmallList}) {
        const VDImageList* list = m_lists.GetImageHandle(which);
        EXPECT_EQ(list->Count(), 5);
        EXPECT_EQ(list->OverlayImage(1), 0);
        EXPECT_EQ(list->OverlayImage(2), 1);
        // Index 3 now belongs to /p4. The centre pixel is read because the two lists hold pictures
        // of different sizes.
        const QImage moved = list->Image(3);
        EXPECT_EQ(moved.pixel(moved.width() / 2, moved.height() / 2), ColourOf(u'4')) << "pictures moved too";
    }
    EXPECT_TRUE(m_lists.UpLocalImageList(u"/p3", false)) << "removing an absent path does nothing";
    EXPECT_EQ(Count(ShellImageLists2::kLargeList), 5);
}

TEST_F(ShellImageLists2Test, APathAskedTwiceGetsOnePairAndOneIndex)
{
    const int first = m_lists.GetICOId(u"/home/u/Sync");
    EXPECT_EQ(m_lists.GetICOId(u"/home/u/Sync"), first);
    EXPECT_EQ(first, 2);
    // Two overlays and one path; the second request added nothing to either list.
    EXPECT_EQ(Count(ShellImageLists2::kLargeList), 3);
    EXPECT_EQ(Count(ShellImageLists2::kSmallList), 3);
    EXPECT_EQ(m_lists.GetIcon(u"/home/u/Sync", ShellImageLists2::kSmallList).size(), QSize(16, 16));
    EXPECT_EQ(m_lists.GetIcon(u"/home/u/Sync", ShellImageLists2::kLargeList).size(), QSize(48, 48));
    EXPECT_EQ(m_lists.GetImageHandle(3), nullptr);
    EXPECT_TRUE(m_lists.GetIcon(u"/home/u/Sync", 3).isNull());
}

TEST_F(ShellImageLists2Test, APathWithoutIconKeepsThePairsAligned)
{
    // This path still takes index 2 in both lists. If it were skipped in a list, the picture of
    // /pz would sit one place before its index.
    m_lists.GetICOId(u"/none");
    EXPECT_EQ(m_lists.GetICOId(u"/pz"), 3);
    const QImage after = m_lists.GetIcon(u"/pz", ShellImageLists2::kLargeList);
    EXPECT_EQ(after.pixel(24, 24), ColourOf(u'z')) << "the index names the path's own picture";
    EXPECT_EQ(Count(ShellImageLists2::kSmallList), 4);
}

TEST_F(ShellImageLists2Test, ListingUpdatesAddNewPathsAndDropVanishedOnes)
{
    ShellImageLists2::PathSet current{u"/a", u"/b"};
    ShellImageLists2::PathSet previous;
    m_lists.UpLocalImageList(current, previous);
    EXPECT_TRUE(current.empty());
    EXPECT_EQ(m_lists.IndexOf(u"/a"), 2);
    EXPECT_EQ(m_lists.IndexOf(u"/b"), 3);

    // /a is only in the previous set and is dropped, which moves /b from 3 to 2; /c is only in the
    // current set and ends at 3. With the overlays that makes four pictures.
    current = {u"/b", u"/c"};
    previous = {u"/a", u"/b"};
    m_lists.UpLocalImageList(current, previous);
    EXPECT_TRUE(current.empty() && previous.empty());
    EXPECT_EQ(m_lists.IndexOf(u"/a"), -1);
    EXPECT_EQ(m_lists.IndexOf(u"/b"), 2);
    EXPECT_EQ(m_lists.IndexOf(u"/c"), 3);
    EXPECT_EQ(Count(ShellImageLists2::kLargeList), 4);
}

TEST_F(ShellImageLists2Test, OverlaysComeFromTheStateFileWhileTheProgramHoldsItsLock)
{
    const CSyncDirStateFile file(m_dir.File("SyncDirStateFile.dat"));
    ASSERT_TRUE(file.Write({{u"/s/two", 2}, {u"/s/five", 5}, {u"/s/nine", 9}, {u"/s/minus", -1}}));
    // The file already lists this path with state 2, but without the lock held its contents do not
    // count.
    EXPECT_EQ(m_lists.GetOverLayerId(u"/s/two"), 0) << "the program does not run";

    // Holding this lock is what makes the lists take the program as running.
    plat::NamedMutex program(ShellImageLists2::kConfigLockName);
    ASSERT_TRUE(program.TryLock());
    const struct
    {
        const char16_t* path;
        // State 2 gives overlay 2, states 5 and -1 give overlay 1, and 9 gives none. Paths are
        // compared with their case, so /S/TWO is not found.
        int overlay;
    } cases[] = {{u"/s/two", 2}, {u"/s/five", 1}, {u"/s/nine", 0}, {u"/s/minus", 1}, {u"/S/TWO", 0}, {u"/s/none", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(m_lists.GetOverLayerId2(c.path), c.overlay) << c.overlay;

    // A writer holding the lock longer than the wait does not stop the read.
    const int writer = open(file.Path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    EXPECT_EQ(m_lists.GetOverLayerId(u"/s/two"), 2);
    close(writer);

    // From here the lock is still held, so the zeros come from the file's own state: first without
    // entries, then gone.
    ASSERT_TRUE(file.Write({}));
    EXPECT_EQ(m_lists.GetOverLayerId(u"/s/two"), 0) << "FileCount 0";
    unlink(file.Path().c_str());
    EXPECT_EQ(m_lists.GetOverLayerId(u"/s/two"), 0) << "no file";
    program.Unlock();
}

} // namespace
} // namespace imagelists2test
