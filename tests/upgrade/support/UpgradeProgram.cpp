// The built programs' places (UpgradeProgram.h); the paths come from the build.
#include "upgrade/support/UpgradeProgram.h"

namespace upgradetest {

std::string UpgradeBinary()
{
    return UPGRADE_BINARY;
}

std::string UpgradeDir()
{
    const std::string binary = UpgradeBinary();
    return binary.substr(0, binary.rfind('/'));
}

std::string InstallerBinary()
{
    return INSTALLER_BINARY;
}

std::string GaugewellLibrary()
{
    return GAUGEWELL_LIBRARY;
}

} // namespace upgradetest
