// The shell host: one file-browser window per user, opened on the place its command line names (the
// Computer root when none). A second start hands its place to the running host and ends.
#include "HostInstance.h"
#include "HostWindow.h"

#include <QApplication>

int main(int argc, char** argv)
{
    const std::string place = argc > 1 ? argv[1] : std::string();
    const std::string item = argc > 2 ? argv[2] : std::string();
    QApplication app(argc, argv);
    CHostInstance instance;
    CHostWindow window;
    if (!instance.Claim([&](const std::string& p, const std::string& i) {
            const int rc = i.empty() ? window.OpenAddress(QString::fromStdString(p))
                                     : window.OpenSelected(QString::fromStdString(p), QString::fromStdString(i));
            window.show();
            window.raise();
            window.activateWindow();
            return rc;
        }))
        return CHostInstance::HandOver(place.empty() ? std::string("计算机") : place, item) == 0 ? 0 : 1;
    if (!place.empty()) {
        if (!item.empty())
            window.OpenSelected(QString::fromStdString(place), QString::fromStdString(item));
        else
            window.OpenAddress(QString::fromStdString(place));
    }
    window.show();
    return app.exec();
}
