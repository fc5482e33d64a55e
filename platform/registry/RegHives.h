// Where the hive files live. HKCU is per user under the config folder; HKLM lies in a folder that a
// setting names, by default the installation's data folder so that a per-user installation can write
// the values the system keeps there.
//
//   HKCU: $TANSY_USER_HIVE_DIR, else $XDG_CONFIG_HOME/Tansy/registry       file "hkcu.db"
//   HKLM: $TANSY_MACHINE_HIVE_DIR, else $XDG_DATA_HOME/Tansy/registry      file "hklm.db"
//
// SetFolder overrides both the variable and the default for this process (tests point the hives at a
// temporary folder with it); an empty folder restores them.
#pragma once

#include "platform/registry/RegTypes.h"

#include <string>

namespace plat {

class RegHives
{
public:
    static constexpr const char* kUserEnv = "TANSY_USER_HIVE_DIR";
    static constexpr const char* kMachineEnv = "TANSY_MACHINE_HIVE_DIR";

    static void SetFolder(RegHive hive, const std::string& folder);
    static std::string Folder(RegHive hive);
    static std::string FilePath(RegHive hive);
};

} // namespace plat
