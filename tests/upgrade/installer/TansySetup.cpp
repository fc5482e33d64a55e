// The installer program of the upgrader's tests, served by the local cloud as the package. Started
// with "/ISUPLOAD" it writes the version it installs as AppVersion into the installation's Upgrade.ini
// ($TANSY_TEST_INSTALL_DIR) and its argument vector, one argument a line, into the marker file
// ($TANSY_TEST_INSTALLER_MARKER, whole, by a rename), and ends with 0. Any other start changes nothing
// and ends with 2.
//
// When the installer's progress control is present ($TANSY_GAUGEWELL names libGaugewell.so), it shows
// its window with the control's bar (pictures fill.png and back.png of the installation folder) and
// runs it to the end first, as the real installer does while it copies; "<marker>.bar" then holds the
// positions it set.
#include "progressctrl/Gaugewell.h"

#include "platform/ini/Profile.h"

#include <QApplication>
#include <QWidget>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bar's positions set, as text ("" when there is no control or it could not be made).
std::string ShowBar(int argc, char** argv, const char* library, const std::string& installDir)
{
    void* gaugewell = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!gaugewell)
        return {};
    const auto create = reinterpret_cast<decltype(&CreateGaugewellEx)>(dlsym(gaugewell, "CreateGaugewellEx"));
    const auto setPos = reinterpret_cast<decltype(&SetPos)>(dlsym(gaugewell, "SetPos"));
    const auto setDrawType = reinterpret_cast<decltype(&SetDrawType)>(dlsym(gaugewell, "SetDrawType"));
    if (!create || !setPos || !setDrawType)
        return {};
    QApplication app(argc, argv);
    QWidget window;
    window.resize(420, 80);
    window.setWindowTitle(QStringLiteral("Brindle安装"));
    const std::string fill = installDir + "/fill.png";
    const std::string back = installDir + "/back.png";
    if (create(&window, 20, 32, 380, 16, fill.c_str(), back.c_str()) == 0)
        return {};
    window.show();
    setDrawType(0);
    std::string positions;
    for (int position = 0; position <= 100; position += 25) {
        setPos(position, 100);
        QApplication::processEvents();
        positions += std::to_string(position) + "\n";
    }
    return positions;
}

bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string next = path + ".new";
    FILE* file = std::fopen(next.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written && std::rename(next.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "/ISUPLOAD") != 0)
        return 2;
    const char* marker = std::getenv("TANSY_TEST_INSTALLER_MARKER");
    const char* library = std::getenv("TANSY_GAUGEWELL");
    const char* installDir = std::getenv("TANSY_TEST_INSTALL_DIR");
    if (library && *library && marker) {
        const std::string positions = ShowBar(argc, argv, library, installDir ? installDir : ".");
        if (!WriteWhole(std::string(marker) + ".bar", positions))
            return 1;
    }
    if (installDir &&
        !plat::WriteProfileString("Upgrade", "AppVersion", TANSY_SETUP_VERSION, std::string(installDir) + "/Upgrade.ini"))
        return 1;
    if (!marker)
        return 0;
    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += std::string(argv[i]) + "\n";
    return WriteWhole(marker, arguments) ? 0 : 1;
}
