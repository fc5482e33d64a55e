// Where a drag or a paste of cloud items lands. The file manager never tells the drive the drop folder:
// the drive hands it an empty placeholder folder as "the" dragged item, the copy hook sees that
// placeholder copied or moved somewhere, reports the destination and refuses that one copy, and the
// download job that waits for the report downloads into the folder that holds the destination.
//
// Each job has a placeholder of its own, "<TempDir>/$VD$SLDL$/<pid>-<job>/$$LumenfoldDownload" under
// plat::Folders::TempDir() (private, mode 0700), and a report slot of its own: a report is taken only by
// the job whose placeholder it names, so two drags ending together each get their own folder, and a
// report that comes after its job gave up is dropped instead of steering the next job.
//
// Thread-safe: the copy hook reports on the thread of the file operation, the job waits on its worker.
#pragma once

#include <cstdint>
#include <string>

namespace vddrop {

// The placeholder's last component and the folder that holds every job's placeholder.
inline constexpr char kPlaceholderName[] = "$$LumenfoldDownload";
inline constexpr char kTempFolderName[] = "$VD$SLDL$";

// Prepares the folder that holds the placeholders; false (logged) when it cannot be made, and the next
// job tries again. A no-op once it has succeeded.
bool initCopyGlobal();

// A new job's slot and placeholder folder (made now); 0 when the placeholder could not be made.
uint64_t OpenSlot(std::string* placeholder);
// The job is done with its slot: its placeholder goes, a later report for it is dropped.
void CloseSlot(uint64_t job);
// The job's placeholder path ("" for an unknown job).
std::string PlaceholderOf(uint64_t job);

// The copy hook: a copy or move of source to destination. True when source is (inside) a job's
// placeholder: the destination is kept for that job and the job woken; the hook then refuses this
// copy. False for any other copy (also for the placeholder of a job that no longer waits).
bool SetDownLoadDir(const std::string& source, const std::string& destination);
// The job's worker: waits up to timeoutMs for its report and takes it; "" when none came.
std::string WaitDownLoadDir(uint64_t job, int timeoutMs);
// Takes the report without waiting ("" when none is pending).
std::string GetDownLoadDir(uint64_t job);

// The folder to download into: the reported destination cut after its last "/" (the destination names
// the placeholder's copy, its parent is the drop folder).
std::string DropFolderOf(const std::string& destination);

} // namespace vddrop
