// The process-wide map from a cloud item's id to its cloud path (the server's chain of catalog ids
// from the cloud-disk root, joined with "/"). Item-ID lists hold only an item's own id, so the listings
// of received shares and the uploads record here the paths the server gave them, and the requests that
// need a path (listing inside a share, create, rename, delete, download) read them back through
// CIVDPidlEnumEx::GetPidlPath.
//
// One lock for the map, re-entrant on one thread: the paged share listing records a file's path while
// it asks GetPidlPath for its folder's. Every access holds it for one operation only.
#pragma once

#include <string>

class CloudPathMap
{
public:
    // Adds or overwrites the entry of id.
    static void Set(const std::string& id, const std::string& path);
    // The entry of id, or "" when there is none (nothing is added).
    static std::string Get(const std::string& id);
    // Forgets the entry of id and of every item whose path runs through it: the commands that move,
    // rename or delete an item call it, so that no later request goes to an old place.
    static void Erase(const std::string& id);
    static size_t Size();
};
