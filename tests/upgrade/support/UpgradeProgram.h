// Where the upgrader's tests find the built programs: the upgrader beside Nimbra with its skin
// package, and the installer program the local cloud serves as the package.
#pragma once

#include <string>

namespace upgradetest {

// The folder of the program "Upgrade" (its Config.ini and UpgradeSkin/ are read from there).
std::string UpgradeDir();
std::string UpgradeBinary();
std::string InstallerBinary();
// The installer's progress control library; empty when it is not built.
std::string GaugewellLibrary();
// The version the installer program writes into Upgrade.ini.
inline constexpr char kInstallerVersion[] = "9.0.0.1";

} // namespace upgradetest
