// CGetLocalCPUInfo: the report's "CPU" group, from sysconf, the online processor list in /sys and the
// first processor's block of /proc/cpuinfo.
#pragma once

#include "GetLocalBaseInfo.h"

class CGetLocalCPUInfo : public CGetLocalBaseInfo
{
public:
    using CGetLocalBaseInfo::CGetLocalBaseInfo;

    // Fills the group "CPU"; returns 0.
    int Collect(InfoGroupMap& map) const;
};
