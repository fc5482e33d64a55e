// The refilled places of the batch being handled (RefilledPlaces.h): one list, read by the runner's
// threads while the command thread fills and empties it, under one lock.
#include "engine/RefilledPlaces.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;
std::vector<std::string> g_places;

} // namespace

void RefilledPlaces::Hold(std::vector<std::string> places)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_places = std::move(places);
}

void RefilledPlaces::Release()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_places.clear();
}

bool RefilledPlaces::Holds(const std::string& relDir)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return std::find(g_places.begin(), g_places.end(), relDir) != g_places.end();
}
