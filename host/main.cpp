// The shell host: one file-browser window per user, opened on the place its command line names (the
// Computer root when none). A second start hands its place to the running host and ends.
//   TansyHost [PLACE [ITEM]]          open PLACE (with ITEM selected)
//   TansyHost --register MODULE       register a shell module (its DllRegisterServer), as regsvr does
//   TansyHost --unregister MODULE     remove it (its DllUnregisterServer)
#include "HostInstance.h"
#include "HostWindow.h"

#include "platform/com/ComModules.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc == 3 && (std::strcmp(argv[1], "--register") == 0 || std::strcmp(argv[1], "--unregister") == 0)) {
        const bool add = std::strcmp(argv[1], "--register") == 0;
        const HRESULT hr = add ? CComModules::RegisterServer(argv[2]) : CComModules::UnregisterServer(argv[2]);
        if (FAILED(hr))
            std::fprintf(stderr, "TansyHost: %s %s failed (0x%08X)\n", argv[1] + 2, argv[2], static_cast<unsigned>(hr));
        return FAILED(hr) ? 1 : 0;
    }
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
