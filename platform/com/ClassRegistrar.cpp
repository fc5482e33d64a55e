// Writing and removing class registrations.
#include "platform/com/ClassRegistrar.h"

#include "platform/registry/RegKey.h"

namespace {

// Writes and removes the registry keys that describe a COM class. Register and Unregister build
// paths relative to the classes root, and the helpers place them in the scope's hive: "CLSID\{id}"
// stays as it is for Classes but becomes "Software\Classes\CLSID\{id}" for User and Machine. The
// helpers pass registry error codes back, zero meaning success, and only the two public methods
// turn them into an HRESULT.
std::string Under(RegScope scope, const std::string& path)
{
    const std::string root = CClassRegistrar::RootOf(scope);
    return root.empty() ? path : root + "\\" + path;
}

long WriteKey(RegScope scope, const std::string& path, const std::string& defaultValue)
{
    plat::RegKey key;
    if (const long err = key.Create(CClassRegistrar::HiveOf(scope), Under(scope, path)))
        return err;
    return key.SetString("", defaultValue);
}

long WriteValue(RegScope scope, const std::string& path, const std::string& name, const std::string& value)
{
    plat::RegKey key;
    if (const long err = key.Create(CClassRegistrar::HiveOf(scope), Under(scope, path)))
        return err;
    return key.SetString(name, value);
}

// A missing root and a missing tree both count as success, so unregistering twice, or a class that
// was never registered, gives no error.
long RemoveTree(RegScope scope, const std::string& path)
{
    plat::RegKey root;
    if (const long err = root.Open(CClassRegistrar::HiveOf(scope), CClassRegistrar::RootOf(scope)))
        return err == plat::kErrorFileNotFound ? plat::kErrorSuccess : err;
    const long err = root.DeleteTree(path);
    return err == plat::kErrorFileNotFound ? plat::kErrorSuccess : err;
}

} // namespace

plat::RegHive CClassRegistrar::HiveOf(RegScope scope)
{
    switch (scope) {
    case RegScope::User:
        return plat::RegHive::CurrentUser;
    case RegScope::Machine:
        return plat::RegHive::LocalMachine;
    case RegScope::Classes:
        break;
    }
    return plat::RegHive::ClassesRoot;
}

std::string CClassRegistrar::RootOf(RegScope scope)
{
    return scope == RegScope::Classes ? std::string() : std::string("Software\\Classes");
}

HRESULT CClassRegistrar::Register(REFCLSID clsid, const CClassRegistration& reg, const std::string& modulePath,
                                  RegScope scope)
{
    if (!reg.name || modulePath.empty())
        return E_INVALIDARG;
    const std::string id = plat::GuidToString(clsid);
    const std::string classKey = "CLSID\\" + id;
    // From here on err carries the first failure: each later write is skipped once it is set, and
    // keys already written stay in place.
    long err = WriteKey(scope, classKey, reg.name);
    if (!err)
        err = WriteKey(scope, classKey + "\\InprocServer32", modulePath);
    if (!err && reg.threadingModel)
        err = WriteValue(scope, classKey + "\\InprocServer32", "ThreadingModel", reg.threadingModel);
    if (!err && reg.progId) {
        const std::string progId = reg.progId;
        // A progId of "Lib.Thing" gives "Lib.Thing.1" here; both names get the class name and a
        // CLSID subkey, and CurVer leads from the plain name to the versioned one.
        const std::string versioned = progId + ".1";
        err = WriteKey(scope, classKey + "\\ProgID", versioned);
        if (!err)
            err = WriteKey(scope, classKey + "\\VersionIndependentProgID", progId);
        for (const std::string& key : {versioned, progId}) {
            if (!err)
                err = WriteKey(scope, key, reg.name);
            if (!err)
                err = WriteKey(scope, key + "\\CLSID", id);
        }
        if (!err)
            err = WriteKey(scope, progId + "\\CurVer", versioned);
    }
    // Denied access gets the self-registration code; other errors keep their Win32 number inside
    // the HRESULT.
    return err ? (err == plat::kErrorAccessDenied ? SELFREG_E_CLASS : HResultFromWin32(err)) : S_OK;
}

HRESULT CClassRegistrar::Unregister(REFCLSID clsid, const CClassRegistration& reg, RegScope scope)
{
    long err = RemoveTree(scope, "CLSID\\" + plat::GuidToString(clsid));
    // The ProgID trees are touched only after the class key is gone or was already absent.
    if (!err && reg.progId) {
        const std::string progId = reg.progId;
        err = RemoveTree(scope, progId + ".1");
        if (!err)
            err = RemoveTree(scope, progId);
    }
    return err ? HResultFromWin32(err) : S_OK;
}
