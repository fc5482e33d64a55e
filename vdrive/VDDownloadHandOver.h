// What the drive's data objects and its copy hook hand the download job, which is built elsewhere and
// sets its starter here. A drag out of the cloud view (or a paste in a local folder) asks the data
// object for a file list; the object starts a download job that does not know its folder yet and names
// one placeholder folder, "<temp>/$VD$SLDL$/$$LumenfoldDownload". The host copies the placeholder to
// where the user dropped it and asks the copy hook first, which hands that destination to the job and
// refuses the copy of the placeholder.
//
// Destinations are kept in arrival order and each waiting job takes one (a destination no job waits
// for is dropped) ("LumenfoldWaitDownLoadEvet"
// in the system's words, an in-process event here: the copy hook and the job run in the same host), so
// two drags that end close together each get their own folder rather than share the last one.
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
    std::string localFolder; // empty: learned from the copy hook
    std::string fileName;
};

// Nonzero when the job started.
using VDDownloadStarter = int (*)(const VDDownloadStart& start);

namespace vddownload {

// Answers the starter set before. Until one is set no download starts (the file list request fails).
VDDownloadStarter SetStarter(VDDownloadStarter starter);
int Start(const VDDownloadStart& start);

// The fixed part of the placeholder path.
inline constexpr char kTempPathShort[] = "$VD$SLDL$/$$LumenfoldDownload";
// Makes the placeholder folder under the user's private temporary folder (plat::Folders::TempDir) and
// answers its path; idempotent. The download job calls it before its first file list.
std::string InitCopyGlobal();
// The placeholder's full path; empty until InitCopyGlobal ran in this process.
std::string TempPath();

// The copy hook: a destination for the next waiting job; wakes it. Dropped when no job waits.
void SetDownLoadDir(const std::string& folder);
// The job: waits at most timeoutMs for its destination; false when none came (the job then tells the
// user and ends, it never guesses a folder).
bool WaitDownLoadDir(std::string& folder, int timeoutMs);
// Destinations that no job took yet, and the jobs waiting (tests).
size_t PendingDirs();
size_t WaitingJobs();
void ClearDirs();

} // namespace vddownload
