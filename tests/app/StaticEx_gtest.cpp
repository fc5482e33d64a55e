// The label and the picture button of the plain dialogs: the check mark toggling on every click with
// its text two pixels after the picture, the picture modes, and the picture button's three looks.
#include "support/QtApp.h"

#include "app/PngButton.h"
#include "app/StaticEx.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using apptest::QtApp;

namespace {

// Saves a one-colour picture and returns its full path. The file lives only as long as dir,
// because QTemporaryDir removes its contents when it is destroyed.
QString WritePicture(const QTemporaryDir& dir, const char* name, QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    picture.save(path, "PNG");
    return path;
}

// Both events go through sendEvent, which delivers them synchronously, so the widget has handled
// the whole click on return and no event loop is needed. The release passes NoButton as its held
// buttons because the left one is up by then.
void Click(QWidget& widget)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

// The first column, from the left, that shows anything but the given colours.
int FirstOtherColumn(const QImage& image, std::initializer_list<QRgb> colours)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            // qRgb() gives opaque colours, so the alpha byte is forced to 0xFF here; otherwise a
            // pixel of the same colour could fail the comparison over alpha alone.
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            if (std::find(colours.begin(), colours.end(), pixel) == colours.end())
                return x;
        }
    // -1 means that every pixel has one of the given colours, which PictureModes uses as its
    // passing result.
    return -1;
}

} // namespace

TEST(CStaticEx, CheckMarkTogglesAndTheTextFollowsThePicture)
{
    QtApp();
    QTemporaryDir dir;
    const QString checked = WritePicture(dir, "checked.png", QSize(14, 14), Qt::red);
    const QString unchecked = WritePicture(dir, "unchecked.png", QSize(14, 14), Qt::blue);
    CStaticEx label;
    label.setText("下次不再提示");
    label.resize(160, 24);
    label.SetCheckImages(checked, unchecked, true);
    // The 14 pixel wide picture plus the gap of 2 gives 16.
    EXPECT_EQ(label.TextLeft(), 16);

    const QRgb background = qRgb(0xF3, 0xF3, 0xF3);
    // The first click has to give true, so the label starts unchecked; the third shows that it
    // toggles and does not stop after one round.
    for (bool expected : {true, false, true}) {
        Click(label);
        EXPECT_EQ(label.IsChecked(), expected);
        const QImage shown = label.grab().toImage();
        EXPECT_EQ(shown.pixel(3, 3) | 0xFF000000, expected ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        // With the background and both picture colours left out, the first remaining column
        // belongs to the text. A glyph may begin with a few blank columns, hence a range of 16 to
        // 21 below and not one exact value.
        const int text = FirstOtherColumn(shown, {background, qRgb(255, 0, 0), qRgb(0, 0, 255)});
        EXPECT_GE(text, 16) << "the text begins two pixels after the picture";
        EXPECT_LT(text, 22);
    }
}

TEST(CStaticEx, PictureModes)
{
    QtApp();
    QTemporaryDir dir;
    const QString bitmap = WritePicture(dir, "bitmap.png", QSize(30, 10), Qt::green);
    CStaticEx label;
    label.resize(100, 40);
    label.m_bBitmapMode = true;
    label.m_strBitmapFile = bitmap;
    // The grab renders the label without showing it, and the new size is checked only after that:
    // 100 by 40 must have become 30 by 10.
    label.grab();
    EXPECT_EQ(label.size(), QSize(30, 10)) << "the control takes the bitmap's size";

    CStaticEx back;
    back.resize(20, 20);
    back.setText("x");
    // The blanks around the path must not keep the picture from loading, and the text "x" set
    // above must not show over it.
    back.m_strBkImage = "  " + WritePicture(dir, "back.png", QSize(20, 20), Qt::yellow) + " ";
    const QImage shown = back.grab().toImage();
    EXPECT_EQ(FirstOtherColumn(shown, {qRgb(255, 255, 0)}), -1) << "the background picture is all there is";
}

TEST(CPngButton, ThreeLooks)
{
    QtApp();
    QPushButton button;
    button.resize(20, 20);
    CPngButton looks;
    looks.Attach(&button);
    QPixmap normal(4, 4), hot(4, 4), pressed(4, 4);
    normal.fill(Qt::white);
    hot.fill(Qt::green);
    pressed.fill(Qt::black);
    looks.SetImages(normal, hot, pressed);
    // Each call renders the button afresh. The point (10, 10) is the middle of the 20 by 20
    // button, which a 4 by 4 picture drawn in the top left corner would not reach.
    const auto colourAt = [&] { return button.grab().toImage().pixel(10, 10) | 0xFF000000; };

    EXPECT_EQ(looks.CurrentLook(), CPngButton::LookNormal);
    EXPECT_EQ(colourAt(), qRgb(255, 255, 255));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(looks.CurrentLook(), CPngButton::LookHot);
    EXPECT_EQ(colourAt(), qRgb(0, 255, 0));
    // No Leave event has been sent yet, so the button is hovered and down at once, and the pressed
    // look must win.
    button.setDown(true);
    EXPECT_EQ(looks.CurrentLook(), CPngButton::LookPressed);
    EXPECT_EQ(colourAt(), qRgb(0, 0, 0));
    button.setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(looks.CurrentLook(), CPngButton::LookNormal);

    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    button.click();
    EXPECT_EQ(clicks, 1) << "clicks still reach the window";
}
