// Track changes as short texts for test expectations: "FCHG_RNAME d/a -> d/c", with the paths relative
// to a test's folder, so a table of cases reads like what happened on disk.
#pragma once

#include "engine/TrackChange.h"

#include <string>
#include <vector>

namespace tracktest {

inline const char* TypeName(int type)
{
    static const char* const names[] = {"CHG_NON",   "FCHG_NEW",  "DCHG_NEW",   "FCHG_DEL",
                                        "DCHG_DEL",  "FCHG_MOD1", "FCHG_MOD2",  "FCHG_MOD3",
                                        "DCHG_MOD1", "DCHG_MOD2", "FCHG_RNAME", "DCHG_RNAME"};
    return type >= CHG_NON && type <= DCHG_RNAME ? names[type] : "?";
}

// folder + "/" + name with base + "/" taken off the front.
inline std::string Relative(const std::string& base, const std::string& folder, const std::string& name)
{
    std::string path = folder + "/" + name;
    if (path.compare(0, base.size() + 1, base + "/") == 0)
        path.erase(0, base.size() + 1);
    return path;
}

inline std::string Describe(const TrackChange& change, const std::string& base)
{
    std::string text = TypeName(change.type);
    switch (change.type) {
    case FCHG_NEW:
    case DCHG_NEW:
        return text + " " + Relative(base, change.NewParent, change.NewName);
    case FCHG_RNAME:
    case DCHG_RNAME:
        return text + " " + Relative(base, change.Parent, change.OldName) + " -> " +
               Relative(base, change.NewParent, change.NewName);
    default:
        return text + " " + Relative(base, change.Parent, change.OldName);
    }
}

template <typename Batch> std::vector<std::string> Describe(const Batch& batch, const std::string& base)
{
    std::vector<std::string> texts;
    for (const TrackChange& change : batch)
        texts.push_back(Describe(change, base));
    return texts;
}

} // namespace tracktest
