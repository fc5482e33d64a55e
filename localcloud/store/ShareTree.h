// Read-only walks over an owner's disk for shared items (shares and share links): whether a folder or
// file lies inside a shared folder, what a shared subtree holds, and its files with their paths.
//
// A shared item is named by (objType, objId) as the client numbers it (EShareObject). Walks go up by
// parent ids and down level by level, never by recursion, and stop at kMaxDepth levels.
#pragma once

#include "localcloud/store/Disk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace localcloud {

// A file of a subtree with its path below the subtree's parent ("folder/sub/name").
struct CTreeFile
{
    std::string path;
    CContentRow row;
};

class CShareTree
{
public:
    static constexpr int kMaxDepth = 256;

    explicit CShareTree(CDisk& disk) : m_disk(disk) {}

    // True when catalogId is the live folder rootId or lies below it on the owner's disk.
    bool FolderInside(int64_t ownerId, const std::string& rootId, const std::string& catalogId);
    // True when the live item (objType, objId) is the shared item itself or lies inside it.
    bool ItemInside(int64_t ownerId, int rootType, const std::string& rootId, int objType,
                    const std::string& objId);

    // Live files below a folder, at any depth, and their bytes. 0 or kResultCatalogMissing.
    int Totals(int64_t ownerId, const std::string& folderId, int64_t& files, int64_t& bytes);
    // Live files of the item (one for a file; the subtree's for a folder, paths beginning with the
    // folder's name). 0, kResultCatalogMissing or kResultContentMissing.
    int Files(int64_t ownerId, int objType, const std::string& objId, std::vector<CTreeFile>& out);

private:
    CDisk& m_disk;
};

} // namespace localcloud
