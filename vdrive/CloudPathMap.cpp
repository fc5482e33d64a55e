/*
 * Keeps one map of paths by item id behind a single lock, made on first use. Set and Get touch one
 * entry, while Erase walks them all, since an item's descendants can be found only by their paths.
 */
#include "CloudPathMap.h"

#include <map>
#include <mutex>

namespace {

struct PathMap
{
    std::recursive_mutex lock;
    std::map<std::string, std::string> paths;
};

PathMap& Map()
{
    static PathMap* map = new PathMap; // outlives every thread that may still record a path at exit
    return *map;
}

// Whether path names the item id or lies below it ("a/id" or "a/id/b").
bool RunsThrough(const std::string& path, const std::string& id)
{
    // A match must fill a whole segment, so the search goes on after a partial one: for "12" in
    // "a/123/12" the hit at 2 is followed by "3" and rejected, the hit at 6 ends the path and
    // counts.
    for (size_t at = path.find(id); at != std::string::npos; at = path.find(id, at + 1)) {
        const bool startsSegment = at == 0 || path[at - 1] == '/';
        const size_t end = at + id.size();
        if (startsSegment && (end == path.size() || path[end] == '/'))
            return true;
    }
    return false;
}

} // namespace

void CloudPathMap::Set(const std::string& id, const std::string& path)
{
    std::lock_guard guard(Map().lock);
    Map().paths[id] = path;
}

std::string CloudPathMap::Get(const std::string& id)
{
    std::lock_guard guard(Map().lock);
    const auto it = Map().paths.find(id);
    return it == Map().paths.end() ? std::string() : it->second;
}

void CloudPathMap::Erase(const std::string& id)
{
    // An empty id would match an empty path or one that begins with "/".
    if (id.empty())
        return;
    std::lock_guard guard(Map().lock);
    auto& paths = Map().paths;
    for (auto it = paths.begin(); it != paths.end();) {
        if (it->first == id || RunsThrough(it->second, id))
            it = paths.erase(it);
        else
            ++it;
    }
}

size_t CloudPathMap::Size()
{
    std::lock_guard guard(Map().lock);
    return Map().paths.size();
}
