// The progress bar's pixels, grabbed offscreen: the determinate fill from the right-hand part of the
// fill picture, the marker's three blocks and its bounce, and the window's rounded outline. The fill
// picture gives every column its own colour, so a pixel tells which column of the picture it shows.
#include "progressctrl/ProgressCtrlEx.h"
#include "progressctrl/WindowRegion.h"

#include "GaugewellQt.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using gaugetest::Picture;

constexpr QRgb kBackground = 0xff3c3c3c;
QRgb FillColumn(int x)
{
    return qRgb(x % 256, 60 + x / 256 * 100, 200);
}

class BarTest : public gaugetest::QtTest
{
protected:
    void SetUp() override
    {
        m_fillPath = Picture(m_dir, "fill.png", 400, 30, [](int x, int) { return FillColumn(x); });
        m_backgroundPath = Picture(m_dir, "background.png", 300, 30, [](int, int) { return kBackground; });
        m_parent.resize(240, 60);
        m_bar = new CProgressCtrlEx(QString::fromStdString(m_fillPath),
                                    QString::fromStdString(m_backgroundPath), &m_parent);
        m_bar->setGeometry(20, 20, 200, 20);
    }
    // The bar's middle row: which columns show the fill picture (and which of its columns) and which
    // the background.
    int FilledColumns()
    {
        const QImage shot = m_bar->grab().toImage();
        int filled = 0;
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, 10);
            if (pixel != kBackground) {
                EXPECT_EQ(pixel, FillColumn(400 - FilledWidth() + x)) << "column " << x;
                ++filled;
            }
        }
        return filled;
    }
    int FilledWidth() const
    {
        return CProgressCtrlEx::FillWidth(200, m_bar->Pos(), m_bar->RangeMin(), m_bar->RangeMax());
    }

    testsupport::TempDir m_dir;
    std::string m_fillPath;
    std::string m_backgroundPath;
    QWidget m_parent;
    CProgressCtrlEx* m_bar = nullptr;
};

TEST(FillWidth, IsTheRatioOfTheRangeClampedToTheBar)
{
    const struct
    {
        qint64 position;
        int minimum, maximum;
        int width;
    } cases[] = {
        {50, 0, 100, 100},    {50, 0, 200, 50},   {0, 0, 100, 0},
        {100, 0, 100, 200},   {150, 0, 100, 200}, // past the maximum: clipped at the edge
        {-10, 0, 100, 0},                         // below the minimum: nothing, not a huge unsigned ratio
        {5, 0, 0, 0},                             // a range of 0 to 0: no division by zero
        {5, 10, -5, 0},                           // a reversed range
        {INT_MAX, 0, 1, 200}, {25, 20, 30, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CProgressCtrlEx::FillWidth(200, c.position, c.minimum, c.maximum), c.width)
            << c.position << " in " << c.minimum << ".." << c.maximum;
}

TEST_F(BarTest, DeterminateBarShowsTheRightHandPartOfTheFillUpToThePosition)
{
    const struct
    {
        int position, range;
        int filled, maximum;
    } cases[] = {{50, 0, 100, 100},  {50, 200, 50, 200},
                 {150, 0, 150, 200}, {250, 0, 200, 200}, // past the maximum: clipped at the bar's edge
                 {-10, 0, 0, 200},   {10, -5, 0, -5}};
    m_bar->SetDrawType(CProgressCtrlEx::kDeterminate);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetPos(" << c.position << ", " << c.range << ")");
        m_bar->SetPos(c.position, c.range);
        EXPECT_EQ(m_bar->RangeMax(), c.maximum);
        EXPECT_EQ(m_bar->RangeMin(), 0);
        EXPECT_EQ(FilledColumns(), c.filled);
    }
    EXPECT_FALSE(m_bar->MarkerRunning());
}

TEST_F(BarTest, SwitchingTheDrawTypeShowsAtTheNextPaint)
{
    m_bar->SetDrawType(CProgressCtrlEx::kDeterminate);
    m_bar->SetPos(50, 0);
    m_bar->SetDrawType(CProgressCtrlEx::kMarker);
    EXPECT_EQ(m_bar->Pos(), 50);
    EXPECT_FALSE(m_bar->MarkerRunning());
    m_bar->grab();
    EXPECT_TRUE(m_bar->MarkerRunning());
    EXPECT_EQ(m_bar->MarkerInterval(), CProgressCtrlEx::kMarkerStepMs);
    m_bar->SetDrawType(7); // the standard bar
    m_bar->grab();
    EXPECT_FALSE(m_bar->MarkerRunning());
}

TEST_F(BarTest, MarkerMovesOneUnitAStepAndTurnsOncePastEitherBound)
{
    m_bar->SetPos(70, 3); // in marker mode only the range changes
    EXPECT_EQ(m_bar->Pos(), 0);
    EXPECT_EQ(m_bar->RangeMax(), 3);
    std::vector<qint64> seen;
    for (int step = 0; step < 12; ++step) {
        m_bar->StepMarker();
        seen.push_back(m_bar->Pos());
    }
    EXPECT_EQ(seen, (std::vector<qint64>{1, 2, 3, 4, 3, 2, 1, 0, -1, 0, 1, 2}));
}

TEST_F(BarTest, MarkerIsThreeBlocksOfTheFillFromTenPixelsLeftOfItsPoint)
{
    m_bar->SetPos(0, 100);
    for (int step = 0; step < 50; ++step)
        m_bar->StepMarker();
    const QImage shot = m_bar->grab().toImage();
    // At 50 of 100 on 200 pixels the point is x = 100: blocks 90..99, 105..114, 120..129, each showing
    // the fill picture's columns 10..19.
    for (int x = 0; x < 200; ++x) {
        const int k = (x - 90) / 15;
        const int inBlock = (x - 90) % 15;
        const bool block = x >= 90 && k < 3 && inBlock < 10;
        EXPECT_EQ(shot.pixel(x, 10), block ? FillColumn(10 + inBlock) : kBackground) << "column " << x;
    }
}

TEST_F(BarTest, ARoundedOutlineCutsTheCornersAndAZeroEllipseGivesTheRectangle)
{
    CWindowRegion::Apply(*m_bar, 200, 20, 0, 0);
    EXPECT_EQ(m_bar->mask(), QRegion(0, 0, 200, 20));
    CWindowRegion::Apply(*m_bar, 200, 20, 5, 5);
    EXPECT_FALSE(m_bar->mask().contains(QPoint(0, 0)));
    EXPECT_FALSE(m_bar->mask().contains(QPoint(199, 19)));
    EXPECT_TRUE(m_bar->mask().contains(QPoint(2, 10)));
    EXPECT_TRUE(m_bar->mask().contains(QPoint(100, 0)));
    EXPECT_EQ(m_bar->mask().boundingRect(), QRect(0, 0, 200, 20));
}

TEST_F(BarTest, PicturesThatDoNotDecodeLeaveTheirLayerEmpty)
{
    CProgressCtrlEx bare(QString::fromStdString(m_dir.File("none.png")), QString::fromStdString(m_fillPath),
                         &m_parent);
    bare.setGeometry(0, 0, 100, 10);
    bare.SetDrawType(CProgressCtrlEx::kDeterminate);
    bare.SetPos(100, 0);
    const QImage shot = bare.grab().toImage();
    EXPECT_EQ(shot.pixel(50, 5), FillColumn(50)) << "the background layer, drawn unscaled from the top left";
}

} // namespace
