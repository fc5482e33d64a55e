// The look of the plain dialogs: the button table (indexes, a button attached twice, the twelfth
// refused), the caption buttons made once, the painted background with and without its picture, the
// window's shape, and the close button closing its window.
#include "support/QtApp.h"

#include "skin/UIWndBase.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using apptest::QtApp;

namespace {

// A plain dialog with this look, painted by the base as a dialog's paintEvent does.
class CPlainDlg : public QDialog, public CUIWndBase
{
public:
    CPlainDlg() { resize(400, 300); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        DrawBkImage(painter);
    }
};

QImage Render(QWidget& window)
{
    QImage image(window.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return image;
}

bool AnyPixel(const QImage& image, const QRect& area, QRgb colour)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

} // namespace

TEST(CUIWndBase, ButtonTable)
{
    QtApp();
    CPlainDlg dlg;
    std::vector<QPushButton*> buttons;
    for (int i = 0; i < 12; ++i)
        buttons.push_back(new QPushButton(QString::number(i), &dlg));
    const struct
    {
        int button;
        bool dark;
        int result;
    } steps[] = {
        {0, false, 0}, {0, false, 1},   {0, true, 1}, // the same button again: 1, still one attachment
        {1, true, 1},  {2, false, 2},   {3, true, 3},    {4, false, 4},
        {5, false, 5}, {6, true, 6},    {7, false, 7},   {8, false, 8},
        {9, true, 9},  {10, false, 10}, {11, false, -1}, {11, true, -1}, // the twelfth: the table is full
        {10, true, 1},                                                   // an attached one still answers 1
    };
    for (const auto& s : steps) {
        QPushButton* button = buttons[size_t(s.button)];
        EXPECT_EQ(s.dark ? dlg.AddButtonB(button) : dlg.AddButtonA(button), s.result)
            << "button " << s.button << (s.dark ? " B" : " A");
    }
    dlg.AddNewDirButton(buttons[11]); // full: nothing happens
    EXPECT_EQ(dlg.AddButtonA(buttons[11]), -1);
}

TEST(CUIWndBase, ImageButtonsPaintTheirPictures)
{
    QtApp();
    CPlainDlg dlg;
    auto* light = new QPushButton("确定", &dlg);
    auto* plain = new QPushButton("取消", &dlg);
    light->setGeometry(20, 200, 80, 30);
    plain->setGeometry(120, 200, 80, 30);
    ASSERT_EQ(dlg.AddButtonA(light), 0);
    const QImage picture(dlg.ImageDir() + "common/buttona-n.png");
    ASSERT_FALSE(picture.isNull()) << "the pictures lie beside the program";
    const QImage shown = Render(dlg);
    // The attached button shows its picture's colour in its middle row; the other one does not.
    const QRgb blue = picture.scaled(80, 30).pixel(4, 15);
    EXPECT_TRUE(AnyPixel(shown, QRect(22, 215, 6, 1), blue));
    EXPECT_FALSE(AnyPixel(shown, QRect(122, 215, 6, 1), blue));
}

TEST(CUIWndBase, CaptionButtonsAreMadeOnce)
{
    QtApp();
    CPlainDlg dlg;
    dlg.CreateCaptionButtons("无窗口", true); // before SetBkImage there is no window: nothing
    EXPECT_TRUE(dlg.findChildren<QPushButton*>().isEmpty());
    dlg.SetBkImage(&dlg, "common/bg.png");
    dlg.CreateCaptionButtons("新建文件夹", false);
    dlg.CreateCaptionButtons("同步设置", true);
    dlg.CreateCaptionButtons("同步设置", true);
    EXPECT_EQ(dlg.findChildren<QPushButton*>().size(), 2) << "one close and one minimise button";
    EXPECT_EQ(dlg.windowTitle(), "同步设置");
    ASSERT_TRUE(dlg.CloseButton() && dlg.MinimizeButton());
    EXPECT_EQ(dlg.CloseButton()->geometry(), QRect(400 - 27, 7, 19, 19));
    EXPECT_EQ(dlg.MinimizeButton()->geometry(), QRect(400 - 47, 7, 19, 19));
}

TEST(CUIWndBase, BackgroundCaptionAndShape)
{
    QtApp();
    const QRgb innerFill = qRgb(0xF5, 0xF5, 0xF5);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    const QRect captionArea(44, 6, 18 * 4, 30);
    {
        CPlainDlg dlg;
        dlg.SetBkImage(&dlg, "common/no_such_picture.png");
        dlg.CreateCaptionButtons("同步设置", false);
        dlg.CloseButton()->hide(); // only the base's own painting is looked at
        const QImage shown = Render(dlg);
        EXPECT_EQ(shown.pixel(8, 8), innerFill);
        EXPECT_EQ(shown.pixel(391, 291), innerFill);
        EXPECT_EQ(shown.pixel(50, 20), innerFill);
        EXPECT_FALSE(AnyPixel(shown, captionArea, white)) << "no caption without the picture";
        EXPECT_NE(shown.pixel(4, 150), innerFill) << "the fill is inset by 8 pixels";
    }
    CPlainDlg dlg;
    dlg.SetBkImage(&dlg, "common/bg.png");
    dlg.CreateCaptionButtons("同步设置", false);
    dlg.CloseButton()->hide();
    const QImage shown = Render(dlg);
    const QImage picture(dlg.ImageDir() + "common/bg.png");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(shown.pixel(300, 20), picture.scaled(400, 300).pixel(300, 20))
        << "the picture covers the window";
    EXPECT_TRUE(AnyPixel(shown, captionArea, white)) << "the caption is drawn in white";

    // The top corners are cut by 4 pixels, the bottom ones by 7.
    const QRegion shape = dlg.mask();
    EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(399, 1)));
    EXPECT_FALSE(shape.contains(QPoint(2, 297)));
    EXPECT_FALSE(shape.contains(QPoint(396, 297)));
    EXPECT_TRUE(shape.contains(QPoint(5, 5)));
    EXPECT_TRUE(shape.contains(QPoint(200, 150)));
    EXPECT_TRUE(shape.contains(QPoint(392, 291)));
}

TEST(CUIWndBase, CloseButtonClosesItsWindow)
{
    QtApp();
    CPlainDlg dlg;
    dlg.SetBkImage(&dlg, "common/bg.png");
    dlg.CreateCaptionButtons("同步设置", false);
    dlg.show();
    ASSERT_TRUE(dlg.isVisible());
    QPushButton* close = dlg.CloseButton();
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, close->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(close, &press);
    QApplication::sendPostedEvents(&dlg);
    EXPECT_FALSE(dlg.isVisible());
}
