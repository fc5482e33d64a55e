// CToolsHelp's folder helper: creating every folder of a path (see ToolsHelp.h).
#include "inc/toolsHelp/ToolsHelp.h"

#include <sys/stat.h>

#include <string>
#include <vector>

bool CToolsHelp::createMultipleDirectory(const char* path)
{
    if (!path)
        return false;
    std::vector<std::string> folders;
    std::string prefix;
    for (const char* p = path; *p; ++p) {
        if (*p == '/')
            folders.push_back(prefix);
        prefix += *p;
    }
    // An absolute path starts with the root, which is there already.
    if (!folders.empty() && folders.front().empty())
        folders.erase(folders.begin());
    bool created = false;
    for (const std::string& folder : folders)
        created = ::mkdir(folder.c_str(), 0777) == 0;
    return created;
}
