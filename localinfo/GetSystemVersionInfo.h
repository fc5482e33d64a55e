// CGetSystemVersionInfo: the report's "System Version" group, from the kernel's identification (what
// uname reports, read from /proc/sys/kernel) and the distribution's os-release file.
#pragma once

#include "GetLocalBaseInfo.h"

class CGetSystemVersionInfo : public CGetLocalBaseInfo
{
public:
    using CGetLocalBaseInfo::CGetLocalBaseInfo;

    // Fills the group "System Version"; returns 0.
    int Collect(InfoGroupMap& map) const;

private:
    // /proc/sys/kernel/<name>, or uname's field when the file is missing on the machine itself.
    std::string KernelField(const char* name) const;
};
