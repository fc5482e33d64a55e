// CGetLocalMemoryInfo: the report's memory sections: the machine's memory status from /proc/meminfo,
// and the memory use of every process /proc shows this user, one group per process titled with its
// executable's path. Nothing here changes the process's privileges or capabilities: processes of other
// users whose details /proc keeps from us are left out.
#pragma once

#include "GetLocalBaseInfo.h"

class CGetLocalMemoryInfo : public CGetLocalBaseInfo
{
public:
    using CGetLocalBaseInfo::CGetLocalBaseInfo;

    // The group "SystemGlobalMemory"; 0, or the errno when /proc/meminfo cannot be read (map empty).
    int Collect(InfoGroupMap& map) const;
    // One group per process, the highest process id first; 1 when any process was collected, else 0,
    // or the errno when /proc cannot be listed.
    int CollectProcesses(ProcessGroupMap& map) const;

    // One process's group into map; 0, or the errno of what could not be read.
    int CollectProcess(unsigned pid, InfoGroupMap& map) const;
};
