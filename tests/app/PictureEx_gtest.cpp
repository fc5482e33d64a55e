// The animated picture control: GIFs written here frame by frame (delays, disposal, offsets, skipped
// extensions) play at the intervals of the delay rule and render each frame where it belongs; single
// pictures and data that is not a GIF show still; a new load stops the animation; bad data loads
// nothing. The frame timer is the control's own; the test waits for the frames to change, it never
// measures how long they took.
#include "support/NimbraProcess.h"
#include "support/QtApp.h"

#include "skin/PictureEx.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using apptest::QtApp;
using apptest::WaitUntil;

namespace {

// The palette of the written GIFs.
enum : int
{
    White = 0,
    Red = 1,
    Green = 2,
    Blue = 3,
};
const QRgb kPalette[] = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

struct tagGifFrame
{
    QRect area;
    int colour;
    int delay; // hundredths of a second; -1 without a graphic control extension
    int disposal;
};

void Word(QByteArray& out, int value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// LZW data of one colour without compression: a clear code before every two pixels keeps every code
// three bits wide.
QByteArray ImageData(int pixels, int colour)
{
    constexpr int kClear = 4;
    constexpr int kEnd = 5;
    std::vector<int> codes;
    for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0)
            codes.push_back(kClear);
        codes.push_back(colour);
    }
    codes.push_back(kEnd);
    QByteArray packed;
    unsigned bits = 0;
    int count = 0;
    for (int code : codes) {
        bits |= static_cast<unsigned>(code) << count;
        count += 3;
        while (count >= 8) {
            packed += static_cast<char>(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        packed += static_cast<char>(bits & 0xFF);
    QByteArray out;
    out += static_cast<char>(2); // the LZW code size
    for (int at = 0; at < packed.size(); at += 255) {
        const QByteArray chunk = packed.mid(at, 255);
        out += static_cast<char>(chunk.size());
        out += chunk;
    }
    out += static_cast<char>(0);
    return out;
}

QByteArray MakeGif(QSize screen, const std::vector<tagGifFrame>& frames)
{
    QByteArray gif("GIF89a");
    Word(gif, screen.width());
    Word(gif, screen.height());
    gif += static_cast<char>(0x81); // a global table of four colours
    gif += static_cast<char>(0);
    gif += static_cast<char>(0);
    for (QRgb colour : kPalette) {
        gif += static_cast<char>(qRed(colour));
        gif += static_cast<char>(qGreen(colour));
        gif += static_cast<char>(qBlue(colour));
    }
    // The loop extension and a comment, which carry no picture.
    gif += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    gif += QByteArray("\x21\xFE\x02hi\x00", 6);
    for (const tagGifFrame& frame : frames) {
        if (frame.delay >= 0) {
            gif += QByteArray("\x21\xF9\x04", 3);
            gif += static_cast<char>(frame.disposal << 2);
            Word(gif, frame.delay);
            gif += QByteArray("\x00\x00", 2);
        }
        gif += static_cast<char>(0x2C);
        Word(gif, frame.area.x());
        Word(gif, frame.area.y());
        Word(gif, frame.area.width());
        Word(gif, frame.area.height());
        gif += static_cast<char>(0);
        gif += ImageData(frame.area.width() * frame.area.height(), frame.colour);
    }
    gif += static_cast<char>(0x3B);
    return gif;
}

// What the control shows: one pixel.
QRgb Shown(const CPictureEx& picture, QPoint at)
{
    return picture.Screen().pixel(at) | 0xFF000000;
}

} // namespace

TEST(CPictureEx, FramesPlayAtTheDelayRulesIntervals)
{
    QtApp();
    const QSize screen(4, 4);
    const QRect all(QPoint(0, 0), screen);
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(
        MakeGif(screen, {{all, Red, 0, 1}, {all, Green, 4, 1}, {all, Blue, 10, 1}, {all, White, 50, 1}})));
    EXPECT_TRUE(picture.IsGIF());
    EXPECT_EQ(picture.LogicalSize(), screen);
    EXPECT_EQ(picture.size(), screen) << "the control takes the picture's size";
    ASSERT_EQ(picture.FrameCount(), 4);
    const int intervals[] = {100, 100, 100, 500};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(picture.FrameInterval(i), intervals[i]) << "frame " << i;

    picture.SetBkColor(QColor(0, 0, 0));
    EXPECT_FALSE(picture.Draw()) << "an animation is started, not drawn";
    EXPECT_TRUE(picture.IsPlaying());
    EXPECT_EQ(Shown(picture, {1, 1}), kPalette[Red]);
    // Every frame in turn, then the first again: what shows at each change.
    const int colours[] = {Green, Blue, White, Red, Green};
    int seen = 0;
    int last = picture.CurrentFrame();
    std::vector<QRgb> shown;
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        if (picture.CurrentFrame() != last) {
            last = picture.CurrentFrame();
            shown.push_back(Shown(picture, {1, 1}));
            EXPECT_EQ(last, (seen + 1) % 4);
            ++seen;
        }
        return seen == 5;
    }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(shown[i], kPalette[colours[i]]) << "change " << i;

    picture.Stop();
    EXPECT_FALSE(picture.IsPlaying());
    const int stoppedAt = picture.CurrentFrame();
    picture.Draw();
    EXPECT_EQ(picture.CurrentFrame(), stoppedAt) << "playing goes on where it stopped";
}

TEST(CPictureEx, FramesRenderAtTheirPlacesAndAreDisposedOf)
{
    QtApp();
    const QSize screen(6, 6);
    // A red ground; a green square that is cleared to the background after it showed; a blue pixel
    // whose area is restored afterwards; a frame without a control extension (100 ms).
    CPictureEx picture;
    ASSERT_TRUE(picture.Load(MakeGif(screen, {{QRect(0, 0, 6, 6), Red, 1, 1},
                                              {QRect(2, 2, 2, 2), Green, 1, 2},
                                              {QRect(5, 5, 1, 1), Blue, 1, 3},
                                              {QRect(0, 5, 1, 1), Green, -1, 0}})));
    ASSERT_EQ(picture.FrameCount(), 4);
    EXPECT_EQ(picture.FrameInterval(3), 100);
    picture.SetBkColor(QColor(0, 0, 0));
    picture.Draw();
    struct tagLook
    {
        QRgb centre, corner, left;
    };
    std::vector<tagLook> looks{{Shown(picture, {2, 2}), Shown(picture, {5, 5}), Shown(picture, {0, 5})}};
    int last = 0;
    ASSERT_TRUE(WaitUntil([&] {
        QApplication::processEvents();
        if (picture.CurrentFrame() != last) {
            last = picture.CurrentFrame();
            looks.push_back({Shown(picture, {2, 2}), Shown(picture, {5, 5}), Shown(picture, {0, 5})});
        }
        return looks.size() == 4;
    }));
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(looks[0].centre, kPalette[Red]);
    EXPECT_EQ(looks[1].centre, kPalette[Green]) << "the square at its offset";
    EXPECT_EQ(looks[1].corner, kPalette[Red]);
    EXPECT_EQ(looks[2].centre, black) << "the square cleared to the background";
    EXPECT_EQ(looks[2].corner, kPalette[Blue]);
    EXPECT_EQ(looks[3].corner, kPalette[Red]) << "the area under the pixel restored";
    EXPECT_EQ(looks[3].left, kPalette[Green]);
}

TEST(CPictureEx, StillPicturesAndBadData)
{
    QtApp();
    QImage png(5, 3, QImage::Format_RGB32);
    png.fill(qRgb(0, 0, 255));
    QByteArray pngData;
    QBuffer buffer(&pngData);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(png.save(&buffer, "PNG"));
    const QByteArray oneFrame = MakeGif(QSize(3, 3), {{QRect(0, 0, 3, 3), Green, 10, 1}});
    const QByteArray frames =
        MakeGif(QSize(2, 2), {{QRect(0, 0, 2, 2), Red, 10, 1}, {QRect(0, 0, 2, 2), Blue, 10, 1}});

    const struct
    {
        const char* name;
        QByteArray data;
        bool loads, gif;
        QSize size;
        QRgb shown;
    } cases[] = {
        {"not a GIF", pngData, true, false, QSize(5, 3), kPalette[Blue]},
        {"one image", oneFrame, true, true, QSize(3, 3), kPalette[Green]},
        {"header only", frames.left(13 + 12), false, false, QSize(), 0},
        {"cut in the first image", frames.left(72), false, false, QSize(), 0},
        {"no picture", QByteArray("not a picture"), false, false, QSize(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPictureEx picture;
        ASSERT_TRUE(picture.Load(frames));
        picture.Draw();
        ASSERT_TRUE(picture.IsPlaying());
        EXPECT_EQ(picture.Load(c.data), c.loads);
        EXPECT_FALSE(picture.IsPlaying()) << "a new load stops the animation";
        EXPECT_EQ(picture.FrameCount(), 0);
        if (!c.loads) {
            EXPECT_FALSE(picture.Draw());
            continue;
        }
        EXPECT_EQ(picture.IsGIF(), c.gif);
        EXPECT_EQ(picture.LogicalSize(), c.size);
        EXPECT_TRUE(picture.Draw()) << "a still picture is drawn";
        EXPECT_FALSE(picture.IsPlaying());
        EXPECT_EQ(Shown(picture, {1, 1}), c.shown);
    }

    QTemporaryDir dir;
    CPictureEx picture;
    EXPECT_FALSE(picture.Load(dir.filePath("missing.gif")));
    QFile file(dir.filePath("frames.gif"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(frames);
    file.close();
    EXPECT_TRUE(picture.Load(dir.filePath("frames.gif")));
    EXPECT_EQ(picture.FrameCount(), 2);
}
