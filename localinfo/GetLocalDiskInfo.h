// CGetLocalDiskInfo: one report group per mounted file system that holds data: block devices, network
// shares and the root, from the mount table (/proc/self/mountinfo) with statvfs for each.
#pragma once

#include "GetLocalBaseInfo.h"

#include <cstdint>
#include <vector>

class CGetLocalDiskInfo : public CGetLocalBaseInfo
{
public:
    using CGetLocalBaseInfo::CGetLocalBaseInfo;

    // One group per mount point; 0, or the errno when the mount table cannot be read (map left empty).
    int Collect(InfoGroupMap& map) const;

    // Bytes of the regular files below folder, on folder's own file system. Symbolic links are counted
    // as links and never followed, and mounts below are not entered, so the walk ends on any tree.
    static uint64_t GetFolderSize(const std::string& folder);

    struct tagMount
    {
        std::string mountPoint;
        std::string source;
        std::string type;
    };
    // The mounts worth reporting, in the table's order; a mount point mounted over keeps its last entry.
    int GetDriveRoots(std::vector<tagMount>& mounts) const;

private:
    void CollectDrive(const tagMount& mount, InfoGroupMap& map) const;
    int CollectVolume(const tagMount& mount, InfoGroupMap& map) const;
    std::string LabelOf(const std::string& source) const;
};
