// The picture window offscreen: one picture fills it, the cross-fade blends byte by byte, a change of
// picture is 20 fade steps and then the display time, the rotation runs over the pictures that
// decoded, and a resize between fades rebuilds the frame at the new size (the ASan build runs these).
#include "progressctrl/MyStaticWnd.h"

#include "GaugewellQt.h"

#include <gtest/gtest.h>

namespace {

using gaugetest::Picture;
using Request = CMyStaticWnd::Request;

// The base class makes the application before m_parent, a QWidget, is built. m_parent is declared
// after m_dir, so it is destroyed first and takes the picture window with it while the picture
// files still exist.
class PictureWindowTest : public gaugetest::QtTest
{
protected:
    void SetUp() override
    {
        // Each picture is one solid colour and none has the window's 120 x 80 size, so scaling
        // cannot add colours and one sampled colour is enough to tell which picture is shown.
        m_red = Picture(m_dir, "red.png", 30, 20, [](int, int) { return qRgb(220, 0, 0); });
        m_blue = Picture(m_dir, "blue.png", 60, 40, [](int, int) { return qRgb(0, 0, 240); });
        m_green = Picture(m_dir, "green.png", 10, 10, [](int, int) { return qRgb(0, 200, 0); });
        m_parent.resize(300, 200);
        m_window = new CMyStaticWnd(&m_parent);
        m_window->setGeometry(10, 10, 120, 80);
    }
    void Add(const std::string& path) { m_window->AddPicPath(QString::fromStdString(path)); }
    // The colours the window shows, sampled.
    std::set<QRgb> Shown()
    {
        // grab() paints the widget without showing it, so sampling also goes through the paint
        // code, not just the stored frame.
        const QImage shot = m_window->grab().toImage();
        std::set<QRgb> colours;
        // Every seventh pixel is enough for solid pictures: at 120 x 80 that is columns 0 to 119
        // and rows 0 to 77, 18 x 12 samples, with the right-hand edge included.
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        return colours;
    }
    // Steps through one change of picture: the fade steps until the hold, with the waits asked for.
    std::vector<int> OneChange()
    {
        std::vector<int> waits;
        Request next = Request::Advance;
        // Advance both starts a change and is what Step returns once the hold is reached, so the
        // test has to come after the step. With fewer than two usable pictures the loop ends after
        // one step, with the idle wait.
        do {
            // No expected wait is -1, so a Step that leaves the wait unset shows up in the list.
            int wait = -1;
            next = m_window->Step(next, wait);
            waits.push_back(wait);
        } while (next != Request::Advance);
        return waits;
    }

    testsupport::TempDir m_dir;
    std::string m_red, m_blue, m_green;
    QWidget m_parent;
    // Owned by m_parent through Qt's parent link, so the fixture does not delete it.
    CMyStaticWnd* m_window = nullptr;
};

// The blend is cumulative: each result is the frame for the next level, rounded down. From 200
// towards 0, level 95 gives 200 * 95 / 100 = 190, then level 90 gives 190 * 90 / 100 = 171, then
// level 85 gives 145.
TEST(Blend, StepsFromTheFrameToThePictureOverTheTwentyLevels)
{
    QImage frame(2, 2, QImage::Format_RGB888);
    QImage picture(2, 2, QImage::Format_RGB888);
    frame.fill(qRgb(200, 0, 200));
    picture.fill(qRgb(0, 255, 0));
    const int levels[] = {95, 90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10, 5, 0};
    const int towardZero[] = {190, 171, 145, 116, 87, 60, 39, 23, 12, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // From 0 towards 255 the first step is 255 * 5 / 100 = 12, then (12 * 90 + 255 * 10) / 100 =
    // 36. Rounding down holds the value at 254 until level 0 takes the picture's own byte, so a
    // fade that stopped at level 5 would end one short.
    const int towardFull[] = {12,  36,  68,  105, 142, 175, 203, 223, 237, 246,
                              250, 253, 254, 254, 254, 254, 254, 254, 254, 255};
    for (size_t i = 0; i < std::size(levels); ++i) {
        CMyStaticWnd::Blend(frame, picture, levels[i]);
        // A row of two RGB888 pixels is 6 bytes padded to 8. The pixel at (1, 1) lies behind that
        // padding, so it comes out wrong if rows are treated as contiguous.
        for (const QPoint at : {QPoint(0, 0), QPoint(1, 1)}) {
            const QRgb pixel = frame.pixel(at);
            EXPECT_EQ(qRed(pixel), towardZero[i]) << "level " << levels[i];
            EXPECT_EQ(qGreen(pixel), towardFull[i]) << "level " << levels[i];
            EXPECT_EQ(qBlue(pixel), towardZero[i]) << "level " << levels[i];
        }
    }
}

TEST(Blend, LeavesAFrameOfAnotherSizeAlone)
{
    QImage frame(2, 2, QImage::Format_RGB888);
    frame.fill(qRgb(1, 2, 3));
    QImage larger(3, 3, QImage::Format_RGB888);
    larger.fill(qRgb(9, 9, 9));
    // Level 0 would replace the frame's bytes outright, so any blending at all would be visible in
    // the pixel checked.
    CMyStaticWnd::Blend(frame, larger, 0);
    EXPECT_EQ(frame.pixel(1, 1), qRgb(1, 2, 3));
}

TEST_F(PictureWindowTest, WithoutPicturesItDrawsNothingAndIdles)
{
    m_window->EnsureLayout();
    EXPECT_TRUE(m_window->Frame().isNull());
    int wait = -1;
    EXPECT_EQ(m_window->Step(Request::Advance, wait), Request::Advance);
    EXPECT_EQ(wait, CMyStaticWnd::kIdleMs);
}

TEST_F(PictureWindowTest, OnePictureFillsTheWindowAndNeverChanges)
{
    Add(m_red);
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(220, 0, 0)}));
    // With nothing to change to, Step asks for Advance again after the idle wait and does not
    // enter a fade.
    for (int step = 0; step < 3; ++step) {
        int wait = -1;
        EXPECT_EQ(m_window->Step(Request::Advance, wait), Request::Advance);
        EXPECT_EQ(wait, CMyStaticWnd::kIdleMs);
    }
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(220, 0, 0)}));
}

TEST_F(PictureWindowTest, AChangeIsTwentyQuickFadeStepsThenTheDisplayTime)
{
    m_window->SetTimes(3000, 0);
    Add(m_red);
    Add(m_blue);
    // Afterwards both pictures are decoded, so the first Step already has a second one to change
    // to.
    m_window->EnsureLayout();
    ASSERT_EQ(m_window->DecodedCount(), 2);

    std::vector<int> expected(21, 0); // the advance, then 20 blends
    expected.push_back(3000);         // the hold at level 0
    EXPECT_EQ(OneChange(), expected);
    EXPECT_EQ(m_window->CurrentIndex(), 1);
    EXPECT_EQ(m_window->FadeLevel(), 0);
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(0, 0, 240)}));
    // The second change starts from index 1 and wraps to 0, with the same 22 waits as the first.
    EXPECT_EQ(OneChange(), expected);
    EXPECT_EQ(m_window->CurrentIndex(), 0);
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(220, 0, 0)}));
}

TEST_F(PictureWindowTest, HalfwayThroughAFadeBothPicturesMix)
{
    m_window->SetTimes(3000, 40);
    Add(m_red);
    Add(m_blue);
    m_window->EnsureLayout();
    Request next = Request::Advance;
    for (int step = 0; step < 11; ++step) { // the advance and ten blends: level 50
        int wait = -1;
        next = m_window->Step(next, wait);
        EXPECT_EQ(wait, 40);
    }
    ASSERT_EQ(m_window->FadeLevel(), 50);
    const std::set<QRgb> shown = Shown();
    // Two solid pictures blend to the same value everywhere. By the arithmetic of the Blend test,
    // ten blends take red from 220 down to 6, so halfway in level is far from half in colour, and
    // the checks ask just for more than 0.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(qRed(*shown.begin()), 0);
    EXPECT_GT(qBlue(*shown.begin()), 0);
}

TEST_F(PictureWindowTest, TheRotationSkipsAPictureThatDoesNotDecode)
{
    m_window->SetTimes(3000, 0);
    Add(m_red);
    Add(m_dir.File("missing.png"));
    // This file exists but holds no image, while the one before does not exist: two ways to fail
    // decoding, and neither may take a turn in the rotation.
    testsupport::WriteFile(m_dir.File("broken.png"), "not a picture");
    Add(m_dir.File("broken.png"));
    Add(m_blue);
    m_window->EnsureLayout();
    ASSERT_EQ(m_window->DecodedCount(), 2);
    for (const QRgb colour : {qRgb(0, 0, 240), qRgb(220, 0, 0), qRgb(0, 0, 240)}) {
        OneChange();
        EXPECT_EQ(Shown(), (std::set<QRgb>{colour}));
    }
}

TEST_F(PictureWindowTest, AResizeBetweenFadesRebuildsTheFrameAtTheNewSize)
{
    m_window->SetTimes(3000, 0);
    Add(m_red);
    Add(m_blue);
    m_window->EnsureLayout();
    Request next = Request::Advance;
    // The advance and five blends, so the resize falls in the middle of a fade.
    for (int step = 0; step < 6; ++step) {
        int wait = -1;
        next = m_window->Step(next, wait);
    }
    m_window->resize(250, 170);
    m_window->EnsureLayout();
    EXPECT_EQ(m_window->Frame().size(), QSize(250, 170));
    // The same fade goes on after the resize. Blend leaves a frame of another size alone, so frame
    // and picture must both have the new size for the window to end on blue.
    while (next != Request::Advance) {
        int wait = -1;
        next = m_window->Step(next, wait);
    }
    EXPECT_EQ(m_window->Frame().size(), QSize(250, 170));
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(0, 0, 240)}));
    // Smaller again, mid-fade of the next change.
    next = Request::Advance;
    for (int step = 0; step < 4; ++step) {
        int wait = -1;
        next = m_window->Step(next, wait);
    }
    m_window->resize(40, 30);
    // Here the paint itself has to rebuild the frame, as EnsureLayout is not called by the test.
    EXPECT_EQ(m_window->grab().size(), QSize(40, 30));
    EXPECT_EQ(m_window->Frame().size(), QSize(40, 30));
}

TEST_F(PictureWindowTest, AThirdPictureJoinsTheRotationAtTheNextPaint)
{
    m_window->SetTimes(3000, 0);
    Add(m_red);
    Add(m_blue);
    m_window->EnsureLayout();
    OneChange();
    Add(m_green);
    // Painting is what decodes the added picture. The rotation then carries on from blue to green
    // and wraps to red, rather than starting over.
    m_window->grab();
    EXPECT_EQ(m_window->DecodedCount(), 3);
    OneChange();
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(0, 200, 0)}));
    OneChange();
    EXPECT_EQ(Shown(), (std::set<QRgb>{qRgb(220, 0, 0)}));
}

} // namespace
