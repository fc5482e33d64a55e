// The exports of the progress bar and the picture window. The newest bar and the one picture window
// are guarded pointers: a widget the installer destroys with its parent is gone for the exports too.
#include "Gaugewell.h"

#include "GuiThread.h"
#include "MyStaticWnd.h"
#include "ProgressCtrlEx.h"
#include "WindowRegion.h"

#include "platform/core/TextCodec.h"

#include <QPointer>

namespace {

// These four are touched just inside the OnGuiThread calls, which run on the GUI thread, and so
// need no lock. Bars and the picture window draw their ids from the one counter g_lastId, so the
// two kinds do not share an id.
QPointer<CProgressCtrlEx> g_control;
QPointer<CMyStaticWnd> g_picture;
int g_pictureId = 0;
int g_lastId = 0;

// Null text gives an empty string, so callers may decode before they check the pointer.
QString FromAnsi(const char* text)
{
    return text ? QString::fromStdString(plat::TextCodec::AnsiToUtf8(text)) : QString();
}

QWidget* WidgetOf(GaugewellWnd window)
{
    return static_cast<QWidget*>(window);
}

} // namespace

extern "C" GAUGEWELL_API int CreateGaugewellEx(GaugewellWnd parent, int x, int y, int width, int height,
                                               const char* fillPath, const char* backgroundPath)
{
    const QString fill = FromAnsi(fillPath);
    const QString background = FromAnsi(backgroundPath);
    // The lambda may capture by reference because the call blocks until it has run.
    return OnGuiThread(
        [&]() -> int {
            // Cleared before the parent is checked, so a refused call leaves SetPos and
            // SetDrawType without a bar; an earlier bar is not destroyed but is no longer reached.
            g_control = nullptr;
            if (!parent)
                return 0;
            auto* control = new CProgressCtrlEx(fill, background, WidgetOf(parent));
            control->setGeometry(x, y, width, height);
            control->show();
            // Uses the size the widget really took, which its minimum and maximum size can make
            // differ from the one asked for.
            CWindowRegion::Apply(*control, control->width(), control->height(), 5, 5);
            g_control = control;
            return ++g_lastId;
        },
        0);
}

extern "C" GAUGEWELL_API int SetPos(int position, int range)
{
    return OnGuiThread(
        [&]() -> int {
            if (g_control)
                g_control->SetPos(position, range);
            return 0;
        },
        0);
}

extern "C" GAUGEWELL_API int SetDrawType(int type)
{
    return OnGuiThread(
        [&]() -> int {
            if (!g_control)
                return -1;
            g_control->SetDrawType(type);
            return 0;
        },
        -1);
}

extern "C" GAUGEWELL_API int SetWinodwsRange(GaugewellWnd window, int width, int height, int ellipseWidth,
                                             int ellipseHeight)
{
    if (!window)
        return 0;
    return OnGuiThread(
        [&]() -> int {
            CWindowRegion::Apply(*WidgetOf(window), width, height, ellipseWidth, ellipseHeight);
            return 1;
        },
        0);
}

extern "C" GAUGEWELL_API int CreatePicStaticWnd(int x, int y, int width, int height, GaugewellWnd parent,
                                                int displayMs, int fadeStepDelayMs)
{
    return OnGuiThread(
        [&]() -> int {
            // A repeat call with 100, 50, 500, 350 gives a window of 400 by 300 at (100, 50);
            // parent and the two times are not used and the id stays the same. Once the window is
            // destroyed with its parent the pointer is null, and the next call with a parent makes
            // a new window with a new id.
            if (g_picture) {
                // Installers call it again with the right and bottom edges in place of the size.
                g_picture->setGeometry(x, y, width - x, height - y);
                g_picture->show();
                g_picture->update();
                return g_pictureId;
            }
            if (!parent)
                return 0;
            auto* picture = new CMyStaticWnd(WidgetOf(parent));
            picture->SetTimes(displayMs, fadeStepDelayMs);
            picture->setGeometry(x, y, width, height);
            picture->show();
            g_picture = picture;
            g_pictureId = ++g_lastId;
            return g_pictureId;
        },
        0);
}

extern "C" GAUGEWELL_API int AddStaticWndPicPath(const char* path)
{
    const QString picture = FromAnsi(path);
    return OnGuiThread(
        [&]() -> int {
            if (!g_picture || !path)
                return 0;
            g_picture->AddPicPath(picture);
            return 1;
        },
        0);
}
