// The overlay state of a path in a sync folder, as the pipe server answers the file manager's overlay
// handlers: 0 stopped, 1 syncing, 2 synced, 3 exception, 4 waiting, 5 none. Answered from the cache of
// the engine's local item rows (keyed by full local path, a folder's key ending with "/") and a few
// file-status calls; never from the database.
#pragma once

#include "Public/inc/Database/LocalRow.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using LocalRowCache = std::map<std::string, tagLocalRow>;

enum OverlayState
{
    OVERLAY_STOPPED = 0,
    OVERLAY_SYNCING = 1,
    OVERLAY_SYNCED = 2,
    OVERLAY_EXCEPTION = 3,
    OVERLAY_WAITING = 4,
    OVERLAY_NONE = 5,
};

struct OverlayContext
{
    const LocalRowCache& cache;
    // The bound sync folders (full paths without a trailing "/").
    const std::vector<std::string>& syncPaths;
    // The engine's file filter: true for names never synced.
    const std::function<bool(const std::string& path)>& isFiltered;
};

// The state of a full local path (UTF-8).
int CheckTaskState(const std::string& path, const OverlayContext& context);

// The state asked by one request: the path in UTF-16LE without a terminator. A request that is empty,
// of an odd length, or of maxBytes or more (a path too long for the request buffer) answers 5.
int CheckTaskStateRequest(std::string_view request, size_t maxBytes, const OverlayContext& context);

// True when the path lies 9 or more separators deep below its sync folder (a file ten levels below it,
// or a folder key nine levels below it, counting the key's trailing "/"); false outside every sync
// folder.
bool IsLevelOverFlow(const std::string& path, const std::vector<std::string>& syncPaths);
