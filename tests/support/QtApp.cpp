// The test program's QApplication (QtApp.h).
#include "QtApp.h"

#include <QApplication>

#include <cstdlib>

namespace apptest {

QApplication& QtApp()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: at exit Qt's own statics (the input-device registry that enter and mouse events
    // fill) may already be gone, and an application object destroyed after them crashes the process.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace apptest
