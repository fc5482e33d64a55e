// The rounded-rectangle outline a window is clipped to: the bar's own 5 x 5 corners, and any widget
// an installer rounds through SetWinodwsRange.
#pragma once

#include <QRegion>

class QWidget;

class CWindowRegion
{
public:
    // The area of the rectangle (0, 0, width, height) with corners cut by an ellipse of the given size;
    // an ellipse of 0 x 0 gives the plain rectangle.
    static QRegion RoundRect(int width, int height, int ellipseWidth, int ellipseHeight);
    static void Apply(QWidget& widget, int width, int height, int ellipseWidth, int ellipseHeight);
};
