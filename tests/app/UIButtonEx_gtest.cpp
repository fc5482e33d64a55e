// The image button of the plain dialogs: a latching button keeps its pressed look, an empty disabled
// picture means the normal one, and the text is centred or placed at its top.
#include "support/QtApp.h"

#include "skin/UIButtonEx.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using apptest::QtApp;

namespace {

// The picture is one flat colour, so a single pixel of the drawn button tells which file was used.
// It lies in the caller's temporary directory and goes with it, so the directory must outlive the
// button's use of the path.
QString WritePicture(const QTemporaryDir& dir, const char* name, QColor colour)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = dir.filePath(QString::fromLatin1(name));
    picture.save(path, "PNG");
    return path;
}

// A click is two calls, press then release. As in Qt's own events, the press lists the left button
// as held and the release lists none. sendEvent delivers at once, so the new state can be read
// straight after.
void Press(QWidget& widget, QEvent::Type type)
{
    const QPointF at(3, 3);
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The first and last rows that show the colour; {-1, -1} when none does.
std::pair<int, int> RowsOf(const QImage& image, QRgb colour)
{
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000) == colour) {
                // Forcing the alpha byte to opaque lets the pixel equal a qRgb value whatever the
                // image format. The match is exact, so softened glyph edges do not count.
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return {first, last};
}

} // namespace

TEST(CUIButtonEx, LatchAndDisabledPicture)
{
    QtApp();
    QTemporaryDir dir;
    const QString normal = WritePicture(dir, "n.png", Qt::white);
    const QString hot = WritePicture(dir, "o.png", Qt::green);
    const QString pressed = WritePicture(dir, "p.png", Qt::black);
    QPushButton button;
    button.resize(40, 20);
    CUIButtonEx look;
    look.Attach(&button);
    look.SetImages(normal, hot, pressed, "", CUIButtonEx::ActionNone, true);
    const auto colour = [&] { return button.grab().toImage().pixel(20, 2) | 0xFF000000; };

    EXPECT_EQ(look.DrawState(), CUIButtonEx::StateNormal);
    Press(button, QEvent::MouseButtonPress);
    Press(button, QEvent::MouseButtonRelease);
    EXPECT_EQ(look.DrawState(), CUIButtonEx::StatePressed) << "latched after the first click";
    EXPECT_EQ(colour(), qRgb(0, 0, 0));
    QEvent leave(QEvent::Leave);
    // Leaving normally ends a hover or pressed look; a latched button must not fall back to normal
    // here.
    QApplication::sendEvent(&button, &leave);
    EXPECT_EQ(look.DrawState(), CUIButtonEx::StatePressed);

    QPushButton other;
    other.resize(40, 20);
    CUIButtonEx plain;
    plain.Attach(&other);
    plain.SetImages(normal, hot, pressed, "");
    other.setEnabled(false);
    EXPECT_EQ(plain.DrawState(), CUIButtonEx::StateDisabled);
    EXPECT_EQ(other.grab().toImage().pixel(20, 2) | 0xFF000000, qRgb(255, 255, 255))
        << "an empty disabled picture shows the normal one";
}

TEST(CUIButtonEx, TextCentredOrAtItsTop)
{
    QtApp();
    QTemporaryDir dir;
    const QString white = WritePicture(dir, "w.png", Qt::white);
    QPushButton button;
    button.resize(80, 40);
    CUIButtonEx look;
    look.Attach(&button);
    look.SetImages(white, white, white, white);
    // All four pictures are white, so red pixels can only come from the text.
    look.m_textColors.fill(QColor(255, 0, 0));
    look.SetText("确定", 0);
    const QRgb red = qRgb(255, 0, 0);
    const auto [top, bottom] = RowsOf(button.grab().toImage(), red);
    ASSERT_GE(top, 0);
    // The button has rows 0 to 39, so top is the number of free rows above the text and 39 -
    // bottom those below: rows 12 to 27 would give 12 and 12.
    EXPECT_LE(std::abs(top - (39 - bottom)), 3) << "centred vertically";

    look.SetText("确定", 12);
    const auto [placedTop, placedBottom] = RowsOf(button.grab().toImage(), red);
    // Glyphs start a little below the top of their line, hence a range of 12 to 17 rather than
    // exactly 12.
    EXPECT_GE(placedTop, 12);
    EXPECT_LT(placedTop, 18);
    EXPECT_GT(placedBottom, placedTop);
}
