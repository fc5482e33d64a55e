// Walks over shared folders and files.
#include "localcloud/store/ShareTree.h"

#include "localcloud/ResultCodes.h"
#include "localcloud/store/ShareStore.h"

#include <deque>
#include <tuple>
#include <utility>

namespace localcloud {

// Answers whether an item lies within a shared folder or file, and lists or sums what such a share
// contains. Membership is tested upwards, following parent ids from the item to the root, while
// listing goes downwards breadth first. Both are bounded by kMaxDepth, counting the root as level
// 1, so they agree on which folders belong. Tombstoned items count as missing.
bool CShareTree::FolderInside(int64_t ownerId, const std::string& rootId, const std::string& catalogId)
{
    std::string at = catalogId;
    for (int level = 0; level < kMaxDepth && !at.empty(); ++level) {
        const auto row = m_disk.FindCatalog(ownerId, at);
        // Tested before the comparison with rootId, so a deleted root contains nothing, and a
        // deleted folder on the way up cuts off what is below it.
        if (!row || row->tombstoned)
            return false;
        if (at == rootId)
            return true;
        at = row->parentId;
    }
    return false;
}

bool CShareTree::ItemInside(int64_t ownerId, int rootType, const std::string& rootId, int objType,
                            const std::string& objId)
{
    if (objType == kShareObjectFile) {
        const auto file = m_disk.FindContent(ownerId, objId);
        if (!file || file->tombstoned)
            return false;
        if (rootType == kShareObjectFile)
            return objId == rootId;
        return FolderInside(ownerId, rootId, file->catalogId);
    }
    // A shared file contains only itself, so a folder can be inside a shared folder only. The
    // shared folder counts as inside itself.
    return rootType == kShareObjectFolder && FolderInside(ownerId, rootId, objId);
}

// files and bytes are set only on success; on an error they keep the caller's values.
int CShareTree::Totals(int64_t ownerId, const std::string& folderId, int64_t& files, int64_t& bytes)
{
    std::vector<CTreeFile> all;
    if (const int rc = Files(ownerId, kShareObjectFolder, folderId, all); rc != 0)
        return rc;
    files = static_cast<int64_t>(all.size());
    bytes = 0;
    for (const CTreeFile& file : all)
        bytes += file.row.size;
    return 0;
}

int CShareTree::Files(int64_t ownerId, int objType, const std::string& objId, std::vector<CTreeFile>& out)
{
    if (objType == kShareObjectFile) {
        const auto file = m_disk.FindContent(ownerId, objId);
        if (!file || file->tombstoned)
            return kResultContentMissing;
        // A single file's path is its bare name, while files of a folder start with that folder's
        // name: root "Docs" with a.txt in its subfolder "x" gives "Docs/x/a.txt".
        out.push_back({file->name, *file});
        return 0;
    }
    const auto root = m_disk.FindCatalog(ownerId, objId);
    if (!root || root->tombstoned)
        return kResultCatalogMissing;
    // (folder id, its path, its level)
    std::deque<std::tuple<std::string, std::string, int>> pending{{root->catalogId, root->name, 1}};
    while (!pending.empty()) {
        auto [id, path, level] = std::move(pending.front());
        pending.pop_front();
        std::vector<CCatalogRow> folders;
        std::vector<CContentRow> files;
        if (m_disk.ListChildren(ownerId, id, folders, files) != 0)
            continue; // gone meanwhile
        for (CContentRow& file : files)
            out.push_back({path + "/" + file.name, std::move(file)});
        // Files of a folder at level kMaxDepth are still listed, but its subfolders are not
        // entered. This also ends the walk if folders should form a loop.
        if (level < kMaxDepth) {
            for (const CCatalogRow& folder : folders)
                pending.emplace_back(folder.catalogId, path + "/" + folder.name, level + 1);
        }
    }
    return 0;
}

} // namespace localcloud
