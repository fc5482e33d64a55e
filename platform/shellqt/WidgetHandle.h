// The shell layer's HWND is the host's widget: the host hands its view area to a module's view as an
// HWND, and the module's view hands back the widget it made there. Both sides link the same Qt.
#pragma once

#include "platform/shell/ShellTypes.h"

class QWidget;

inline QWidget* WidgetOf(HWND hwnd)
{
    return reinterpret_cast<QWidget*>(hwnd);
}

inline HWND HwndOf(QWidget* widget)
{
    return reinterpret_cast<HWND>(widget);
}
