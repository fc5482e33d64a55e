// The shell host: one file-browser window opened on the place its command line names (the Computer
// root when none).
#include "HostWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CHostWindow window;
    if (argc > 1)
        window.OpenAddress(QString::fromLocal8Bit(argv[1]));
    window.show();
    return app.exec();
}
