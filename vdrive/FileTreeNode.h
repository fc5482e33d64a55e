// FileTreeNode: what a drop on a cloud folder hands to the upload job, as a tree of the local items.
// The root stands for the target folder (its catalog id, no local path) and lists the dropped files and
// folders; every other node is a local folder whose catalog id stays empty until the upload has made
// its cloud folder. Paths are full local paths. Built by the drop target, read by the upload job.
#pragma once

#include <string>
#include <vector>

struct FileTreeNode
{
    std::string catalogId;
    std::string localPath;
    std::vector<std::string> files;
    std::vector<FileTreeNode> folders;
};
