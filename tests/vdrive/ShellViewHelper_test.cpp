// The views' picture cache and its lifecycle flags: type keys, entries per type, the start-time
// rendering and its stop, pinning, and expiry driven by a fake tick count (the timer's function is run
// by hand). Pictures handed out stay the caller's after the cache drops them.
#include "vdrive/ShellHelper.h"
#include "vdrive/ShellImageError.h"
#include "vdrive/ShellViewHelper.h"
#include "vdrive/VDImages.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace viewhelpertest {
namespace {

// The tests work the static ShellViewHelper through three replaceable inputs: the module's icons,
// the icons of file types and the tick count. A start renders the first pictures; reads and
// inserts then add entries by type key, with thumbnails under an id; SetTbClearFlag allows a
// thumbnail to expire and ClearTimesOutThumbnailImg drops those idle long enough. All this state
// is shared by the process, so the fixture stops the cache before and after each test. Pixmaps
// need a QGuiApplication, which is made here if there is none yet.
void EnsureGuiApp()
{
    if (QGuiApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to argc and uses argv for as long as the application lives, so these
    // must be static like the application itself.
    static int argc = 1;
    static char name[] = "vdrive_unit_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

QIcon Solid(QColor color)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Has the size thumbnails are handed out in, 76 by 70, so the colour can be compared exactly at
// any pixel.
QImage Picture(QColor color)
{
    QImage image(76, 70, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Compares the exact text: ".PDF" and ".pdf" are different keys.
bool Has(const std::vector<std::u16string>& keys, const std::u16string& key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A started cache with a fake clock and a counting icon source; icons of the module are plain squares.
class ShellViewHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureGuiApp();
        ShellViewHelper::UninitShellViewHelper(); // a folder test of this program may have started it
        ShellHelper::InitShellHelper();
        // The remainder keeps the red value within the 0 to 255 that QColor accepts.
        SetModuleIconSource([](int number) { return Solid(QColor(number % 256, 10, 10)); });
        ShellViewHelper::SetTickSource([this] { return m_now.load(); });
        ShellViewHelper::SetTypeIconSource([this](const std::u16string& path, bool) {
            // Counts the requests for a type's icon; an unchanged count is how the tests see that
            // an entry was reused.
            ++m_builds;
            return path == m_noIcon ? QIcon() : Solid(Qt::blue);
        });
    }
    void TearDown() override
    {
        // The cache stops before its sources are reset, because both lambdas use this fixture and
        // must not be called once it is gone.
        ShellViewHelper::UninitShellViewHelper();
        ShellHelper::ExitShellHelper();
        ShellHelper::InitShellHelper(); // the next test starts from a running helper
        ShellViewHelper::SetTypeIconSource(nullptr);
        ShellViewHelper::SetTickSource(nullptr);
        SetModuleIconSource(nullptr);
    }

    // Atomic because the cache may read the clock from a thread other than the test's, as the
    // counter below may be raised from one.
    std::atomic<uint32_t> m_now{1000};
    std::atomic<int> m_builds{0};
    std::u16string m_noIcon = u"no-icon.zzz";
};

// The key is the part from the last dot of the file name: "archive.tar.gz" gives ".gz", and the
// dot in the folder "v1.2" does not count. A name without a dot gets ".null". Folders give an
// empty key even when their name has a dot. No fixture is needed, as TypeKey works without a
// started cache.
TEST(ShellViewHelperKeys, FilesAreKeyedByTheirExtensionAsWrittenFoldersByNothing)
{
    const struct
    {
        const char16_t* path;
        bool folder;
        const char16_t* key;
    } cases[] = {
        {u"a.PDF", false, u".PDF"},
        {u"b.pdf", false, u".pdf"},
        {u"README", false, u".null"},
        {u"/home/u/v1.2/README", false, u".null"},
        {u"/home/u/archive.tar.gz", false, u".gz"},
        {u"\u540c\u6b65\\\u8bf4\u660e.txt", false, u".txt"},
        {u"photos", true, u""},
        {u"a.b", true, u""},
        {u"name.#$%INTERNAL_SYNCDIR#$%", false, u".#$%INTERNAL_SYNCDIR#$%"},
    };
    // The failure message shows the first three characters, so a path added to the table must have
    // at least three.
    for (const auto& c : cases)
        EXPECT_EQ(ShellViewHelper::TypeKey(c.path, c.folder), c.key) << std::string(c.path, c.path + 3);
    // The whole name is 801 characters long, and the key must keep 401 of them.
    const std::u16string longName(400, u'x');
    EXPECT_EQ(ShellViewHelper::TypeKey(longName + u"." + longName, false), u"." + longName)
        << "long names keep their whole extension";
}

TEST_F(ShellViewHelperTest, StartRendersTheInternalImagesAndSampleTypesOnce)
{
    ShellViewHelper::InitShellViewHelper();
    const std::vector<std::u16string> keys = ShellViewHelper::TypeKeys();
    // One request for each of the 25 sample types and one for the folder. The ten internal images
    // are entries too but do not ask this source, hence 36 keys from 26 builds.
    EXPECT_EQ(m_builds.load(), 26);
    EXPECT_EQ(keys.size(), 25u + 1u + 10u);
    EXPECT_TRUE(Has(keys, u""));
    EXPECT_TRUE(Has(keys, u".pptx"));
    EXPECT_TRUE(Has(keys, u".#$%INTERNAL_ORDINARYFOLDER#$%"));

    ShellViewHelper::InitShellViewHelper();
    EXPECT_EQ(m_builds.load(), 26) << "a second start renders nothing";

    const QImage small = ShellViewHelper::GetSmallImg(u"/x/a.PDF", false);
    EXPECT_EQ(small.size(), QSize(16, 16));
    // No thumbnail was inserted for this id, so the type's own tile is returned in thumbnail size.
    EXPECT_EQ(ShellViewHelper::GetThumbnailImg(u"/x/b.pdf", u"id-b", false).size(), QSize(76, 70));
    // 26 from the start and one for each spelling of the extension.
    EXPECT_EQ(m_builds.load(), 28);
    EXPECT_TRUE(Has(ShellViewHelper::TypeKeys(), u".PDF"));
    EXPECT_TRUE(Has(ShellViewHelper::TypeKeys(), u".pdf")) << "keys compare with their case";
    ShellViewHelper::GetSmallImg(u"README", false);
    ShellViewHelper::GetSmallImg(u"LICENSE", false);
    // Two names, one build: the first makes the .null entry and the second finds it.
    EXPECT_EQ(m_builds.load(), 29) << "names without extension share the .null entry";

    ShellViewHelper::GetSmallImg(u"x.#$%INTERNAL_SYNCDIR#$%", false);
    EXPECT_TRUE(Has(ShellViewHelper::TypeKeys(), u".#$%INTERNAL_SYNCDIR#$%")) << "built from the shell's icon";
}

TEST_F(ShellViewHelperTest, ATypeTheShellHasNoIconForRaisesAndChangesNothing)
{
    ShellViewHelper::InitShellViewHelper();
    const size_t before = ShellViewHelper::TypeKeys().size();
    try {
        ShellViewHelper::GetSmallImg(m_noIcon, false);
        // Reached only if nothing was thrown.
        FAIL() << "no error raised";
    } catch (const ShellImageError& error) {
        EXPECT_EQ(error.Code(), ShellImageError::kCannotMake);
    }
    // A thumbnail hangs on the entry of its type, so inserting one fails as well when that entry
    // cannot be made.
    EXPECT_THROW(ShellViewHelper::InsertThumbnail(m_noIcon, u"id", Picture(Qt::red), false), ShellImageError);
    // The failed attempts must not leave a half-made entry behind.
    EXPECT_EQ(ShellViewHelper::TypeKeys().size(), before);
}

TEST_F(ShellViewHelperTest, InsertingAgainReplacesThePictureAndKeepsItPinned)
{
    ShellViewHelper::InitShellViewHelper();
    ShellViewHelper::InsertThumbnail(u"/c/p.jpg", u"id1", Picture(Qt::red), false);
    // The name alone is enough, without the folder used in the insert: the entry is found by the
    // type key and the id.
    ShellViewHelper::SetTbClearFlag(u"p.jpg", u"id1");
    // The second insert also takes back the permission to expire. Otherwise the picture would be
    // dropped below, after 60000 ms against a limit of 5000.
    ShellViewHelper::InsertThumbnail(u"/c/p.jpg", u"id1", Picture(Qt::green), false);
    m_now += 60000;
    ShellViewHelper::ClearTimesOutThumbnailImg();
    EXPECT_EQ(ShellViewHelper::GetThumbnailImg(u"/c/p.jpg", u"id1", false).pixel(5, 5), QColor(Qt::green).rgb());
}

TEST_F(ShellViewHelperTest, AnUnpinnedThumbnailExpiresOnlyWhenIdleForFiveSeconds)
{
    ShellViewHelper::InitShellViewHelper();
    ShellViewHelper::InsertThumbnail(u"/c/p.png", u"id1", Picture(Qt::red), false);
    ShellViewHelper::SetTbClearFlag(u"p.png", u"id1");
    // Five rounds of 4000 ms make 20000 in all, well past the limit, yet the picture stays because
    // each read starts the idle time again.
    for (int round = 0; round < 5; ++round) {
        m_now += 4000;
        ShellViewHelper::ClearTimesOutThumbnailImg();
        ASSERT_EQ(ShellViewHelper::GetThumbnailImg(u"/c/p.png", u"id1", false).pixel(5, 5), QColor(Qt::red).rgb())
            << "read every 4 s, round " << round;
    }
    // This read is also the last use, from which the 5000 ms below are counted.
    const QImage drawing = ShellViewHelper::GetThumbnailImg(u"/c/p.png", u"id1", false);
    // One tick short of the limit. The picture is not read here, since a read would restart the
    // idle time and spoil the next step.
    m_now += 4999;
    ShellViewHelper::ClearTimesOutThumbnailImg();
    m_now += 1;
    ShellViewHelper::ClearTimesOutThumbnailImg(); // 5000 ms after the last use
    const QImage tile = ShellViewHelper::GetThumbnailImg(u"/c/p.png", u"id1", false);
    // The centre is compared because the type's icon is drawn there, blue from the fixture's
    // source, where the thumbnail was red.
    EXPECT_NE(tile.pixel(38, 35), QColor(Qt::red).rgb()) << "the type's tile after expiry";
    EXPECT_EQ(tile.size(), QSize(76, 70));
    EXPECT_EQ(drawing.pixel(5, 5), QColor(Qt::red).rgb()) << "a picture taken for drawing outlives expiry";
}

TEST_F(ShellViewHelperTest, PinFlagsReachNamesWithoutExtension)
{
    ShellViewHelper::InitShellViewHelper();
    ShellViewHelper::InsertThumbnail(u"/c/README", u"id2", Picture(Qt::red), false);
    // A flag for a name without a dot has to go to the same ".null" entry the insert used, or the
    // picture would never expire.
    ShellViewHelper::SetTbClearFlag(u"README", u"id2");
    m_now += 5000;
    ShellViewHelper::ClearTimesOutThumbnailImg();
    EXPECT_NE(ShellViewHelper::GetThumbnailImg(u"/c/README", u"id2", false).pixel(38, 35), QColor(Qt::red).rgb())
        << "the unpinned thumbnail of the .null entry expired";

    ShellViewHelper::InsertThumbnail(u"/c/README", u"id3", Picture(Qt::red), false);
    ShellViewHelper::SetTbClearFlag(u"README", u"id3");
    // Undoes the line above, so the same 5000 ms that removed "id2" leave "id3" in place.
    ShellViewHelper::ResetTbClearFlag(u"README", u"id3");
    m_now += 5000;
    ShellViewHelper::ClearTimesOutThumbnailImg();
    EXPECT_EQ(ShellViewHelper::GetThumbnailImg(u"/c/README", u"id3", false).pixel(38, 35), QColor(Qt::red).rgb())
        << "pinned again";
}

TEST_F(ShellViewHelperTest, StoppingBeforeAnyStartAndTwiceDoesNothing)
{
    // SetUp left the helper running, so this call is the real stop and the next one is the repeat.
    ShellHelper::ExitShellHelper();
    EXPECT_TRUE(ShellHelper::ExitShellHelper()) << "stopped already";
    EXPECT_FALSE(ShellHelper::IsStarted());
    // SetUp does not start the view cache, so this stop has nothing to end.
    ShellViewHelper::UninitShellViewHelper();
    EXPECT_FALSE(ShellViewHelper::IsStarted());
    EXPECT_TRUE(ShellViewHelper::TypeKeys().empty());
}

TEST_F(ShellViewHelperTest, AStopDuringStartTimeRenderingEndsItAndALaterStartRendersInternalImagesOnly)
{
    std::mutex lock;
    std::condition_variable changed;
    bool rendering = false;
    bool release = false;
    // A source that holds the renderer inside its first item until the test sets release. The
    // count goes up before the wait, so it includes the item under way.
    ShellViewHelper::SetTypeIconSource([&](const std::u16string&, bool) {
        ++m_builds;
        std::unique_lock guard(lock);
        rendering = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
        return Solid(Qt::blue);
    });
    // The start renders before it returns and would block the test here, so it gets its own
    // thread.
    std::thread folder([] { ShellViewHelper::InitShellViewHelper(); });
    {
        std::unique_lock guard(lock);
        // Goes on only when an icon is being built, so that the stop surely falls into the
        // rendering.
        changed.wait(guard, [&] { return rendering; });
    }
    // The stop export, on another thread while the first sample type renders.
    EXPECT_TRUE(ShellHelper::ExitShellHelper());
    // On its own thread because a stop that waits for the renderer would wait for release, which
    // only this thread sets. The helper was already stopped before release, so the renderer cannot
    // take a second item by chance.
    std::thread stop([] { ShellViewHelper::UninitShellViewHelper(); });
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    folder.join();
    stop.join();
    EXPECT_EQ(m_builds.load(), 1) << "the renderer stopped after the item under way";
    EXPECT_FALSE(ShellViewHelper::IsStarted());

    ShellViewHelper::InitShellViewHelper(); // a folder opened after the stop
    const std::vector<std::u16string> keys = ShellViewHelper::TypeKeys();
    // With the helper stopped the sample types are left out: ten entries instead of 36, and no new
    // request to the icon source.
    EXPECT_EQ(keys.size(), 10u) << "internal images only";
    EXPECT_EQ(m_builds.load(), 1);
    // The blocking source is still in place, but release stays true and it returns at once.
    EXPECT_EQ(ShellViewHelper::GetSmallImg(u"a.txt", false).size(), QSize(16, 16)) << "built on first use";
}

} // namespace
} // namespace viewhelpertest
