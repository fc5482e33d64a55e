/*
 * Routes download requests through one swappable function pointer kept in an atomic.
 */
#include "VDDownloadHandOver.h"

#include <atomic>

namespace vddownload {
namespace {

std::atomic<VDDownloadStarter> g_starter{nullptr};

} // namespace

VDDownloadStarter SetStarter(VDDownloadStarter starter)
{
    return g_starter.exchange(starter);
}

std::string Start(const VDDownloadStart& start)
{
    // Loaded once, so the pointer tested is the one called even if SetStarter swaps it in between.
    const VDDownloadStarter starter = g_starter.load();
    return starter ? starter(start) : std::string();
}

} // namespace vddownload
