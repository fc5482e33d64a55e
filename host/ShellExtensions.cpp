/*
 * Collects handler class ids from the registry for a list of class keys, keeping the keys' order
 * and, within one key, the enumeration order. A key without handlers of the wanted kind adds
 * nothing, and an id met again keeps its first place.
 */
#include "ShellExtensions.h"

#include "platform/registry/RegKey.h"

#include <algorithm>
#include <optional>

std::vector<CLSID> CShellExtensions::Handlers(const std::vector<std::string>& classKeys, const char* kind)
{
    std::vector<CLSID> found;
    for (const std::string& classKey : classKeys) {
        plat::RegKey handlers;
        if (handlers.Open(plat::RegHive::ClassesRoot, classKey + "\\shellex\\" + kind) != plat::kErrorSuccess)
            continue;
        std::vector<std::string> names;
        std::string name;
        for (uint32_t i = 0; handlers.EnumKey(i, name) == plat::kErrorSuccess; ++i)
            names.push_back(name);
        for (const std::string& subKey : names) {
            std::optional<GUID> clsid = plat::GuidFromString(subKey);
            // The default value is read only when the subkey's name isn't a class id; an entry
            // that yields no id either way is dropped.
            if (!clsid) {
                plat::RegKey key;
                std::string value;
                if (key.Open(handlers, subKey) == plat::kErrorSuccess && key.QueryString("", value) == plat::kErrorSuccess)
                    clsid = plat::GuidFromString(value);
            }
            if (clsid && std::find(found.begin(), found.end(), *clsid) == found.end())
                found.push_back(*clsid);
        }
    }
    return found;
}
