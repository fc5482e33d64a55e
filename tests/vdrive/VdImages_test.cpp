// The drive's drawing helpers: the thumbnail sizes, the thumbnails of a folder's downloaded thumbnail
// files, the views' image lists, and icons drawn into pictures.
#include "vdrive/PreDownloadTbimg.h"
#include "vdrive/ShellImageLists.h"
#include "vdrive/VDImages.h"
#include "vdrive/VDPidlMgr.h"

#include "platform/core/TextCodec.h"
#include "support/TempDir.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Checks the drawing helpers by building small one-colour pictures, passing them through a helper
// and reading single pixels of the result, mostly those on either side of an expected edge. The
// thumbnail tests work on real files: the fixture derives a folder path from an item list, Save
// puts pictures there, and the helpers find them again from the same list. The icon tests need a
// GUI application first, so they call GuiApp before they make a pixmap.
constexpr char kAccount[] = "13900000001";

// Icons need the GUI's pixmaps: an offscreen application for the whole test program.
void GuiApp()
{
    // Qt allows one application object per process, so one that exists already is reused.
    if (QGuiApplication::instance())
        return;
    // Qt reads the platform name while the application is constructed, so it has to be set before
    // that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // are static like the application itself.
    static int argc = 1;
    static char name[] = "vdrive_unit_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

QImage Filled(int width, int height, QColor color)
{
    // A new QImage has uninitialised pixels; the fill makes each of them known.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QIcon IconOf(int side, QColor color)
{
    return QIcon(QPixmap::fromImage(Filled(side, side, color)));
}

TEST(VdImages, ThumbnailSizes)
{
    const struct
    {
        // The source size, then the size expected inside the 76 x 70 box. 152 x 140 is halved, 60
        // x 60 is not enlarged, and 50 x 200 becomes 18 wide from 50 * 70 / 200 = 17.5. A very
        // thin picture such as 1 x 1000 ends with width 0.
        int w, h, fitW, fitH;
    } cases[] = {
        {152, 140, 76, 70}, {100, 40, 76, 30}, {50, 200, 18, 70}, {60, 60, 60, 60},
        {76, 70, 76, 70},   {77, 70, 76, 70}, {1, 1000, 0, 70},   {0, 10, 0, 0},
    };
    for (const auto& c : cases) {
        const QSize fit = ThumbnailFit(c.w, c.h);
        EXPECT_EQ(fit.width(), c.fitW) << c.w << "x" << c.h;
        EXPECT_EQ(fit.height(), c.fitH) << c.w << "x" << c.h;
    }
}

// Holds the item list of one cloud folder and the path where its thumbnails are kept. The list
// belongs to the fixture from SetUp until TearDown.
class ThumbnailFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_DOCUMENTS_DIR", m_docs.Path().c_str(), 1);
        PreDownloadTbimg::SetAccount(kAccount);
        const VDItemFields root{.kind = VDPIDL_SPECIAL, .name = u"Brindle云盘", .specialIndex = VDSPECIAL_CLOUD_ROOT};
        const VDItemFields docs{.kind = VDPIDL_CATALOG, .name = u"Docs", .id = u"00019700101000000042"};
        LPITEMIDLIST first = VDPidlMgr::Create(root);
        LPITEMIDLIST second = VDPidlMgr::Create(docs);
        // The joined list is separate from its two parts, which are therefore freed right after it
        // is made.
        m_folder = VDPidlMgr::Concatenate(first, second);
        VDPidlMgr::Delete(first);
        VDPidlMgr::Delete(second);
        char16_t full[1024];
        // Goes in as the buffer's capacity and comes back as the length of the name, which then
        // bounds the string built from the buffer.
        uint32_t length = 1024;
        ASSERT_EQ(VDPidlMgr::GetFullName(m_folder, full, &length), S_OK);
        m_path = PreDownloadTbimg::GetBreviaryPath(plat::TextCodec::Utf16ToUtf8(std::u16string(full, length)));
        ASSERT_FALSE(m_path.empty());
    }
    void TearDown() override
    {
        VDPidlMgr::Delete(m_folder);
        // The account and the environment variable outlive the fixture object, so both are cleared
        // for the tests that follow.
        PreDownloadTbimg::SetAccount("");
        unsetenv("XDG_DOCUMENTS_DIR");
    }

    // The format is passed explicitly because QImage would otherwise choose it from the file's
    // extension, and the tests use names with a wrong extension or none.
    void Save(const std::string& name, const QImage& image, const char* format)
    {
        std::filesystem::create_directories(m_path);
        ASSERT_TRUE(image.save(QString::fromStdString(m_path + "/" + name), format));
    }

    testsupport::TempDir m_docs;
    LPITEMIDLIST m_folder = nullptr;
    std::string m_path;
};

TEST_F(ThumbnailFolder, EveryPictureBecomesACentredThumbnailOnWhite)
{
    // The old entry shows that the map is emptied even when there is nothing to read.
    ThumbnailMap map{{u"stale", QImage()}};
    AppandThumbnail2(m_folder, map);
    EXPECT_TRUE(map.empty()) << "no thumbnail folder yet";

    Save("A1.jpg", Filled(60, 60, Qt::red), "PNG"); // the content is what counts, not the name
    Save("B2", Filled(152, 140, Qt::blue), "PNG");  // a file without extension
    Save("C3.png", Filled(100, 40, Qt::green), "PNG");
    {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the folder is read.
        std::ofstream(m_path + "/D4.jpg") << "not a picture";
    }
    AppandThumbnail2(m_folder, map);
    // Four files give three entries: the one that does not decode is left out.
    ASSERT_EQ(map.size(), 3u);
    for (const auto& [name, image] : map) {
        EXPECT_EQ(image.size(), QSize(76, 70)) << plat::TextCodec::Utf16ToUtf8(name);
    }
    // 60 x 60 keeps its size and sits at ((76 - 60) / 2, (70 - 60) / 2) = (8, 5), so red covers
    // columns 8 to 67 and rows 5 to 64.
    const QImage& red = map.at(u"A1");
    EXPECT_EQ(red.pixelColor(8, 5), QColor(Qt::red));
    EXPECT_EQ(red.pixelColor(67, 64), QColor(Qt::red));
    EXPECT_EQ(red.pixelColor(7, 5), QColor(Qt::white));
    EXPECT_EQ(red.pixelColor(8, 4), QColor(Qt::white));
    EXPECT_EQ(red.pixelColor(68, 64), QColor(Qt::white));
    EXPECT_EQ(map.at(u"B2").pixelColor(0, 0), QColor(Qt::blue));
    const QImage& green = map.at(u"C3"); // 76 x 30 at (0, 20)
    EXPECT_EQ(green.pixelColor(0, 19), QColor(Qt::white));
    EXPECT_EQ(green.pixelColor(0, 20), QColor(Qt::green));
    EXPECT_EQ(green.pixelColor(75, 49), QColor(Qt::green));
    EXPECT_EQ(green.pixelColor(75, 50), QColor(Qt::white));

    // The single form replaces the map's contents too: three entries go down to one, and a name
    // without a file leaves none.
    AppandOneThumbnail2(m_folder, u"C3", map);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.count(u"C3"), 1u);
    AppandOneThumbnail2(m_folder, u"nothing-holds-this", map);
    EXPECT_TRUE(map.empty());
    AppandOneThumbnail2(nullptr, u"C3", map);
    EXPECT_TRUE(map.empty());
}

TEST(VdImages, TheFrameListsAreMadeAfreshEachTime)
{
    ShellImageLists lists;
    // The second round reuses the filled structure; counts that added up instead of starting again
    // would fail here.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(CreateImageListsFrame(lists));
        EXPECT_EQ(lists.Lists(), 3);
        EXPECT_EQ(lists.smallCount + lists.largeCount + lists.thumbCount, 3);
        EXPECT_EQ(lists.thumbList->ImageSize(), QSize(76, 70));
        EXPECT_EQ(lists.smallList->Count(), 0);
        EXPECT_EQ(lists.IconIndex(257), -1);
    }
}

TEST(VdImages, TheModuleIconsSitAtTheEndOfBothIconListsInTheirOrder)
{
    GuiApp();
    // The red value carries the icon's number, so a pixel tells which icon lies at an index: 236
    // gives red 236. Number 224 gets an empty icon to act as one that fails to load.
    SetModuleIconSource([](int number) { return number == 224 ? QIcon() : IconOf(32, QColor(number % 256, 0, 0)); });
    ShellImageLists lists;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(CreateImageLists(lists));
        ASSERT_EQ(lists.Lists(), 2);
        EXPECT_EQ(lists.smallCount, 14);
        EXPECT_EQ(lists.largeCount, 14);
        EXPECT_EQ(lists.IconIndex(257), 0);
        // With fourteen icons the last index is 13, and a number outside the set gives -1.
        EXPECT_EQ(lists.IconIndex(232), 13);
        EXPECT_EQ(lists.IconIndex(219), 3);
        EXPECT_EQ(lists.IconIndex(1), -1);
        EXPECT_EQ(lists.largeList->Image(lists.IconIndex(236)).pixelColor(16, 16), QColor(236, 0, 0));
        EXPECT_EQ(lists.smallList->Image(lists.IconIndex(236)).size(), QSize(16, 16));
        // An icon that does not load keeps its place, empty.
        EXPECT_EQ(lists.largeList->Image(lists.IconIndex(224)).pixelColor(16, 16).alpha(), 0);
    }
    // The source is shared by the whole program, so the test's own is taken out again.
    SetModuleIconSource(nullptr);
}

TEST(VdImages, IconsDrawnIntoPictures)
{
    GuiApp();
    const QIcon icon = IconOf(16, Qt::blue);
    // The 16-pixel icon is centred without stretching: (32 - 16) / 2 = 8, so it covers 8 to 23 and
    // the pixels at 7 and 24 stay white.
    const QImage bitmap = ConvertIconToBitmap(icon, 32, 32);
    ASSERT_EQ(bitmap.size(), QSize(32, 32));
    EXPECT_EQ(bitmap.pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(bitmap.pixelColor(23, 23), QColor(Qt::blue));
    EXPECT_EQ(bitmap.pixelColor(7, 8), QColor(Qt::white));
    EXPECT_EQ(bitmap.pixelColor(24, 24), QColor(Qt::white));
    EXPECT_TRUE(ConvertIconToBitmap(QIcon(), 32, 32).isNull());

    const QImage thumb = GetThumbnailBitmapFromHICON(icon, 40, 30, 76, 70, true, 0xFFFFFFFF);
    ASSERT_EQ(thumb.size(), QSize(76, 70));
    EXPECT_EQ(thumb.pixel(0, 0), kThumbnailFrameColor);
    EXPECT_EQ(thumb.pixelColor(38, 35), QColor(Qt::blue));
    // An unstretched 16-pixel icon would start at column 30, so blue here shows that it was
    // stretched to the 40 asked for.
    EXPECT_EQ(thumb.pixelColor(18, 35), QColor(Qt::blue));  // (76 - 40) / 2
    EXPECT_EQ(thumb.pixelColor(10, 35), QColor(Qt::white)); // the ground
    // Without the frame the corner shows the ground colour, here opaque green.
    const QImage plain = GetThumbnailBitmapFromHICON(icon, 40, 30, 76, 70, false, 0xFF00FF00);
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(Qt::green));

    // The input has no alpha channel, yet the result is ARGB32; a null picture stays null.
    EXPECT_EQ(CreateBitmapFromHBITMAP(Filled(3, 2, Qt::red).convertToFormat(QImage::Format_RGB888)).format(),
              QImage::Format_ARGB32);
    EXPECT_TRUE(CreateBitmapFromHBITMAP(QImage()).isNull());
}

} // namespace
