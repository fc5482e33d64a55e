// The changes handed to the command thread and not handled yet (ChangesInHand.h): posted from the
// tracker's threads and the scan thread, removed on the command thread, read by the runner's threads,
// under one lock.
#include "engine/ChangesInHand.h"

#include "engine/FolderMirror.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
std::map<const void*, std::vector<std::string>> g_places;

std::vector<std::string> PlacesOf(const TrackChangeBatch& batch)
{
    std::vector<std::string> places;
    for (const TrackChange& change : batch) {
        switch (change.type) {
        case FCHG_NEW:
        case DCHG_NEW:
            places.push_back(change.NewParent + "/" + change.NewName);
            break;
        case FCHG_DEL:
        case DCHG_DEL:
            places.push_back(change.Parent + "/" + change.OldName);
            break;
        case FCHG_RNAME:
        case DCHG_RNAME:
            places.push_back(change.Parent + "/" + change.OldName);
            places.push_back(change.NewParent + "/" + change.NewName);
            break;
        default:
            break;
        }
    }
    return places;
}

// Without doubled or trailing "/", as the tracker gives its paths.
std::string Tidy(const std::string& path)
{
    std::string out;
    for (const char c : path) {
        if (c != '/' || out.empty() || out.back() != '/')
            out += c;
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

} // namespace

void ChangesInHand::Add(const void* key, const TrackChangeBatch& batch)
{
    std::vector<std::string> places = PlacesOf(batch);
    std::lock_guard<std::mutex> guard(g_lock);
    g_places[key] = std::move(places);
}

void ChangesInHand::Remove(const void* key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_places.erase(key);
}

bool ChangesInHand::CoverPlace(const std::string& rawPath)
{
    const std::string path = Tidy(rawPath);
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto& [key, places] : g_places) {
        if (std::any_of(places.begin(), places.end(), [&path](const std::string& changed) {
                return changed == path || IsStrictlyUnder(path, changed);
            }))
            return true;
    }
    return false;
}
