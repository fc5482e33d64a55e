/*
 * Lists the namespace entries registered in two registry hives and settles a display name for
 * each. List walks the user's hive first, so the user's name wins for a class id present in both,
 * and ClassName supplies the fallback from the class's own registration. Nothing is cached: each
 * call reads the registry again.
 */
#include "Junctions.h"

#include "platform/registry/RegKey.h"

#include <algorithm>

namespace {

std::string ClassName(const std::string& clsidText)
{
    plat::RegKey key;
    std::string name;
    if (key.Open(plat::RegHive::ClassesRoot, "CLSID\\" + clsidText) == plat::kErrorSuccess)
        key.QueryString("", name);
    return name;
}

} // namespace

std::vector<SJunction> CJunctions::List()
{
    std::vector<SJunction> junctions;
    for (plat::RegHive hive : {plat::RegHive::CurrentUser, plat::RegHive::LocalMachine}) {
        plat::RegKey nameSpace;
        if (nameSpace.Open(hive, kNameSpaceKey) != plat::kErrorSuccess)
            continue;
        std::string subKey;
        for (uint32_t i = 0; nameSpace.EnumKey(i, subKey) == plat::kErrorSuccess; ++i) {
            const std::optional<GUID> clsid = plat::GuidFromString(subKey);
            if (!clsid)
                continue;
            if (std::any_of(junctions.begin(), junctions.end(),
                            [&](const SJunction& j) { return j.clsid == *clsid; }))
                continue;
            SJunction junction{*clsid, {}};
            plat::RegKey key;
            if (key.Open(nameSpace, subKey) == plat::kErrorSuccess)
                key.QueryString("", junction.name);
            if (junction.name.empty())
                junction.name = ClassName(plat::GuidToString(*clsid));
            // With neither key naming the class, the id's own text stands in, so the entry still
            // has something to show.
            if (junction.name.empty())
                junction.name = plat::GuidToString(*clsid);
            junctions.push_back(std::move(junction));
        }
    }
    return junctions;
}
