/*
 * Reads the module path from the class registration and keeps it, with its folder, in one
 * process-wide record. The record's mutex guards both strings, and the getters return copies made
 * under it, so a caller never holds a reference into the record. Both are empty until a read has
 * succeeded.
 */
#include "GlobalSettings.h"

#include "LumenfoldClasses.h"

#include "platform/com/Guid.h"
#include "platform/registry/RegKey.h"

#include <mutex>

namespace {

// Paths are shorter than this in bytes (the registration writes a module path).
constexpr size_t kPathMax = 4096;

struct tagRegistered
{
    std::mutex lock;
    std::string path;
    std::string folder;
};

tagRegistered& Registered()
{
    static tagRegistered registered;
    return registered;
}

} // namespace

HRESULT GetGlobalSettings()
{
    const std::string key = "CLSID\\" + plat::GuidToString(CLSID_IVDShellFolder) + "\\InprocServer32";
    plat::RegKey server;
    std::string path;
    if (server.Open(plat::RegHive::ClassesRoot, key) != plat::kErrorSuccess ||
        server.QueryString("", path, kPathMax) != plat::kErrorSuccess)
        return E_FAIL;
    const size_t slash = path.rfind('/');
    tagRegistered& r = Registered();
    std::lock_guard lock(r.lock);
    // Must come before the move below, which leaves path without a dependable value.
    // "/opt/x/lib.so" gives "/opt/x".
    r.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    r.path = std::move(path);
    return 0;
}

std::string RegisteredModulePath()
{
    tagRegistered& r = Registered();
    std::lock_guard lock(r.lock);
    return r.path;
}

std::string RegisteredModuleFolder()
{
    tagRegistered& r = Registered();
    std::lock_guard lock(r.lock);
    return r.folder;
}

int FindOfficeInstallPath(char16_t*, uint32_t*)
{
    return 0;
}
