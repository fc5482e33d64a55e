// The upgrader program: its application object does everything in InitInstance; the exit code is 0.
#include "upgrade/UpgradeApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The switches as given, before Qt takes its own.
    const std::vector<std::string> args(argv, argv + argc);
    QApplication app(argc, argv);
    CUpgradeApp upgrader;
    return upgrader.Run(args);
}
