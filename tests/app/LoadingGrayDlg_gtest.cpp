// The loading overlay: its text, its animation playing, Enter, Escape and a close request leaving it
// open, no skin, and the overlay as a person sees it (app_loading_screenshot keeps the picture).
#include "skin/DUIHelper.h"
#include "skin/LoadingGrayDlg.h"
#include "skin/PictureEx.h"
#include "support/QtApp.h"
#include "support/SkinTest.h"
#include "support/WindowShot.h"

#include "app/Tansy.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <gtest/gtest.h>

using apptest::OpenTestSkin;
using apptest::PlacedIn;
using apptest::QtApp;

// Checks that the overlay stays up whatever the user does, and that its parts are laid out as
// intended. Create fails without a skin and succeeds once the test skin is open, so both cases use
// their own overlay object. Each overlay sits in an inner block and is destroyed before FreeSkin.
TEST(CLoadingGrayDlg, OnlyItsOwnerClosesIt)
{
    QApplication& app = QtApp();
    theApp.m_pDUIRes = nullptr;
    {
        CLoadingGrayDlg overlay;
        EXPECT_FALSE(overlay.Create());
    }
    ASSERT_TRUE(OpenTestSkin());
    {
        CLoadingGrayDlg overlay;
        ASSERT_TRUE(overlay.Create());
        overlay.SetLoadingText("正在加载联系人...");
        EXPECT_EQ(overlay.findChild<QLabel*>("LoadingStatic")->text(), "正在加载联系人...");
        const auto* animation = overlay.findChild<CPictureEx*>("LoadingAnimate");
        ASSERT_NE(animation, nullptr);
        // A single frame could count as playing and still show no movement.
        EXPECT_GT(animation->FrameCount(), 1);
        EXPECT_TRUE(animation->IsPlaying());

        overlay.show();
        ASSERT_TRUE(apptest::WaitShown(overlay));
        // In a plain QDialog, Escape rejects and Return or Enter can press a default button, so
        // these keys would normally close a dialog.
        for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            app.sendEvent(&overlay, &press);
        }
        overlay.close();
        // Lets pending events run first, so that a delayed hide would be noticed by the check
        // below.
        QApplication::processEvents();
        EXPECT_TRUE(overlay.isVisible());
    }
    FreeSkin();
}

TEST(CLoadingGrayDlg, ShowsTheAnimationAboveTheText)
{
    QtApp();
    ASSERT_TRUE(OpenTestSkin());
    {
        CLoadingGrayDlg overlay;
        ASSERT_TRUE(overlay.Create());
        overlay.move(CenterRectInWorkArea(overlay.width(), overlay.height()).topLeft());
        overlay.show();
        ASSERT_TRUE(apptest::WaitShown(overlay));
        EXPECT_GT(apptest::Colours(apptest::ShotOf(overlay)), 4u) << "the overlay is blank";

        const QRect panel = PlacedIn(overlay, "LoadingPanel");
        const QRect animation = PlacedIn(overlay, "LoadingAnimate");
        const QRect text = PlacedIn(overlay, "LoadingStatic");
        EXPECT_TRUE(panel.contains(animation));
        EXPECT_TRUE(panel.contains(text));
        EXPECT_GT(text.top(), animation.bottom()) << "the text below the animation";
        EXPECT_LE(std::abs(animation.center().x() - text.center().x()), 1) << "both centred";
        // The one-pixel allowance covers integer rounding: a panel filling an overlay 100 wide has
        // its QRect centre at (0 + 99) / 2 = 49, while 100 / 2 is 50.
        EXPECT_LE(std::abs(panel.center().x() - overlay.width() / 2), 1) << "the panel centred";
    }
    FreeSkin();
}
