// What the drive's data objects hand the download job (VDDownloadFileTask.h), which the module sets as
// the starter here. A drag out of the cloud view (or a paste in a local folder) asks the data object for
// a file list; the object starts a download job that does not know its folder yet and names the job's
// own placeholder folder (VDDropFolder.h). The host copies the placeholder to where the user dropped
// it and asks the copy hook first, which hands that destination to the job whose placeholder it is and
// refuses the copy (CTCopyHook).
#pragma once

#include <string>

class CIVDShellFolder;
struct PidlListNode;

struct VDDownloadStart
{
    CIVDShellFolder* folder = nullptr;
    const PidlListNode* items = nullptr; // the job copies what it keeps
    int mode = 0;                        // 0 a drag, 1 copied, 2 cut
    bool cutDownload = false;
};

// The placeholder the started job waits on; "" when no job started.
using VDDownloadStarter = std::string (*)(const VDDownloadStart& start);

namespace vddownload {

// Answers the starter set before. Until one is set no download starts (the file list request fails).
VDDownloadStarter SetStarter(VDDownloadStarter starter);
std::string Start(const VDDownloadStart& start);

} // namespace vddownload
