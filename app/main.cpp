// Nimbra: the desktop program. The Qt application first, then the application object's life.
#include "app/Tansy.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The program lives beside the tray: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    return theApp.Run(argc, argv);
}
