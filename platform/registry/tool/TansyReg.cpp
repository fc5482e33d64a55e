// tansy-reg: sets and reads a text value of the registry store from a script (scripts/run, the install
// step), so that what the programs read is written by the store's own code, never by hand:
//   tansy-reg set HKLM|HKCU KEY NAME VALUE     creates the key when missing; exit 0 when written
//   tansy-reg get HKLM|HKCU KEY NAME           prints the value; exit 2 when it is missing
// The hives are those of the environment (TANSY_MACHINE_HIVE_DIR, TANSY_USER_HIVE_DIR, the XDG folders).
// Any other failure prints the store's error code and exits 1.
#include "platform/registry/RegKey.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kUsage = 64;

bool ParseHive(const char* text, plat::RegHive& hive)
{
    if (std::strcmp(text, "HKLM") == 0)
        hive = plat::RegHive::LocalMachine;
    else if (std::strcmp(text, "HKCU") == 0)
        hive = plat::RegHive::CurrentUser;
    else
        return false;
    return true;
}

int Set(plat::RegHive hive, const char* key, const char* name, const char* value)
{
    plat::RegKey regKey;
    long rc = regKey.Create(hive, key);
    if (rc == plat::kErrorSuccess)
        rc = regKey.SetString(name, value);
    if (rc == plat::kErrorSuccess)
        return 0;
    std::fprintf(stderr, "tansy-reg: %s\\%s not written: %ld\n", key, name, rc);
    return 1;
}

int Get(plat::RegHive hive, const char* key, const char* name)
{
    plat::RegKey regKey;
    std::string value;
    long rc = regKey.Open(hive, key);
    if (rc == plat::kErrorSuccess)
        rc = regKey.QueryString(name, value);
    if (rc == plat::kErrorSuccess) {
        std::printf("%s\n", value.c_str());
        return 0;
    }
    if (rc == plat::kErrorFileNotFound)
        return 2;
    std::fprintf(stderr, "tansy-reg: %s\\%s not read: %ld\n", key, name, rc);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    plat::RegHive hive{};
    if (argc == 6 && std::strcmp(argv[1], "set") == 0 && ParseHive(argv[2], hive))
        return Set(hive, argv[3], argv[4], argv[5]);
    if (argc == 5 && std::strcmp(argv[1], "get") == 0 && ParseHive(argv[2], hive))
        return Get(hive, argv[3], argv[4]);
    std::fprintf(stderr, "usage: tansy-reg set HKLM|HKCU KEY NAME VALUE\n       tansy-reg get HKLM|HKCU KEY NAME\n");
    return kUsage;
}
