// The installer program of the upgrader's tests, served by the local cloud as the package. Started
// with "/ISUPLOAD" it writes the version it installs as AppVersion into the installation's Upgrade.ini
// ($TANSY_TEST_INSTALL_DIR) and its argument vector, one argument a line, into the marker file
// ($TANSY_TEST_INSTALLER_MARKER, whole, by a rename), and ends with 0. Any other start changes nothing
// and ends with 2.
#include "platform/ini/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || std::strcmp(argv[1], "/ISUPLOAD") != 0)
        return 2;
    if (const char* dir = std::getenv("TANSY_TEST_INSTALL_DIR"))
        if (!plat::WriteProfileString("Upgrade", "AppVersion", TANSY_SETUP_VERSION, std::string(dir) + "/Upgrade.ini"))
            return 1;
    const char* marker = std::getenv("TANSY_TEST_INSTALLER_MARKER");
    if (!marker)
        return 0;
    const std::string next = std::string(marker) + ".new";
    FILE* file = std::fopen(next.c_str(), "w");
    if (!file)
        return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    if (std::fclose(file) != 0 || std::rename(next.c_str(), marker) != 0)
        return 1;
    return 0;
}
