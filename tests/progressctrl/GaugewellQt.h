// What the Gaugewell window tests share: the program's QApplication (offscreen unless the run sets a
// platform), pictures made for a test and written as PNG files, and waiting for a window to show.
#pragma once

#include "support/TempDir.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <functional>

namespace gaugetest {

inline QApplication& QtApp()
{
    static int argc = 1;
    static char name[] = "progressctrl_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's own statics may be gone at exit before it.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A fixture base that makes the application before the fixture's own widgets.
class QtTest : public ::testing::Test
{
protected:
    QtTest() { QtApp(); }
};

// A picture whose pixel at (x, y) is colour(x, y), saved as a PNG in dir.
inline std::string Picture(const testsupport::TempDir& dir, const std::string& name, int width, int height,
                           const std::function<QRgb(int, int)>& colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colour(x, y));
    const std::string path = dir.File(name);
    image.save(QString::fromStdString(path), "PNG");
    return path;
}

inline bool WaitShown(QWidget& window)
{
    return testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
    });
}

} // namespace gaugetest
