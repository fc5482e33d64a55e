// The process's file-system tracker (FileSystemTracker.h).
#include "engine/FileSystemTracker.h"

CFileSystemTracker_Local* CFileSystemTracker_Local::GetInstance()
{
    // Never destroyed: the tracker's threads may still deliver while the process ends.
    static CFileSystemTracker_Local* const tracker = new CFileSystemTracker_Local();
    return tracker;
}
