// What the screenshot tests of the small windows share: waiting for a window to show on the display,
// whether a picture is blank, where a named control lies in its window, and keeping the screen's
// picture of the window (TANSY_SCREENSHOT names the file; the runs under Xvfb set it).
#pragma once

#include "NimbraProcess.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <set>

namespace apptest {

// How many colours a picture shows (every other pixel): a blank one shows one or two.
inline size_t Colours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

// The named control's rectangle in its window; an empty one when there is no such control.
inline QRect PlacedIn(const QWidget& window, const char* name)
{
    const QWidget* control = window.findChild<QWidget*>(QString::fromLatin1(name));
    if (!control)
        return {};
    return QRect(control->mapTo(&window, QPoint(0, 0)), control->size());
}

inline bool WaitShown(QWidget& window)
{
    return WaitUntil([&] {
        QApplication::processEvents();
        return window.isVisible() && window.windowHandle() && window.windowHandle()->isExposed();
    });
}

// The window as the display shows it when TANSY_SCREENSHOT is set (and then kept in that file), else
// as the window renders itself.
inline QImage ShotOf(QWidget& window)
{
    const char* file = std::getenv("TANSY_SCREENSHOT");
    if (!file)
        return window.grab().toImage();
    QApplication::processEvents();
    const QImage screen = window.screen()->grabWindow(0).toImage();
    QDir().mkpath(QFileInfo(QString::fromLocal8Bit(file)).absolutePath());
    screen.save(QString::fromLocal8Bit(file));
    return screen.copy(window.frameGeometry());
}

} // namespace apptest
