// CLocalInfoReport: the machine report, section by section, through CLocalInfoLog. The collectors come
// in as six functions, so the layout is tested with stub collectors and the machine's own are made by
// MachineSections.
#pragma once

#include "InfoMaps.h"

#include <functional>
#include <string>

class CLocalInfoReport
{
public:
    struct tagSections
    {
        std::function<void(InfoGroupMap&)> systemVersion, processor, drives, installedClients, memory;
        std::function<void(ProcessGroupMap&)> processes;
    };
    // The collectors of this machine, reading below root.
    static tagSections MachineSections(const std::string& root = "/");

    // Moves an earlier report at path aside, then writes the six sections in order, each left out
    // (banner and all) when its collector found nothing. path is UTF-8; empty means "LocalInfoLog.log"
    // beside the host executable. 0 when every write went into the file, else the errno of the first
    // that did not (the report goes on after it, as far as the file takes it).
    static int Write(const std::string& path, const tagSections& sections);
};
