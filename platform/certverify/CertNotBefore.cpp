// The not-before time of the certificates, as the certificate download stored it in the registry
// store: the user hive holds it only where the machine hive could not be written, so it is read first.
#include "platform/certverify/CertVerify.h"

#include "platform/registry/RegKey.h"

#include <cstring>

namespace plat {

namespace {

// The buffer the callers give holds 64 bytes.
constexpr size_t kTimeChars = 63;

bool ReadTime(RegHive hive, const char* keyPath, const char* valueName, std::string& out)
{
    RegKey key;
    if (key.Open(hive, keyPath) != kErrorSuccess)
        return false;
    return key.QueryString(valueName, out, kTimeChars) == kErrorSuccess && !out.empty();
}

} // namespace

unsigned char GetNotBeforeTm(char* out, const char* keyPath, const char* valueName)
{
    if (!out || !keyPath || !valueName)
        return 0;
    std::string time;
    if (!ReadTime(RegHive::CurrentUser, keyPath, valueName, time) &&
        !ReadTime(RegHive::LocalMachine, keyPath, valueName, time))
        return 0;
    std::memcpy(out, time.c_str(), time.size() + 1);
    return 1;
}

} // namespace plat
