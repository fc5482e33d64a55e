// Where Mossel's files lie: the folder "Nimbra" in the user's documents folder holds the log folder
// "log" and a folder per account; the host program's own folder holds its "Config.ini" and the SDK's
// "sdkconfig.ini".
#pragma once

#include <string>

namespace mossel {

// <documents>/Nimbra (not made here).
std::string NimbraDir();
// The folder of the host's Config.ini and sdkconfig.ini: the one TANSY_SDK_CONFIG_DIR names when it
// is set (a run against the local cloud, whose addresses change from run to run, as for the desktop
// program), else the folder of the host's executable.
std::string HostConfigDir();
// TANSY_SDK_CONFIG_DIR when set, else null: the SDK then reads the host's folder itself.
const char* SdkConfigDir();

// True when path is a folder, making it (one level, its parent must exist) when it does not exist.
// A file of that name is not replaced: false.
bool MakeFolder(const std::string& path);

} // namespace mossel
