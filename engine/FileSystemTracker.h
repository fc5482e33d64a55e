// CFileSystemTracker_Local: the tracker that watches every bound sync folder and posts its changes to
// the command thread (message 1032). One object per process, made by engine start-up through
// GetInstance and kept until the process ends. The watching itself comes with the tracker's own work;
// the object exists from now on, so that start-up completes and its callers have their seam.
#pragma once

class CFileSystemTracker_Base
{
public:
    virtual ~CFileSystemTracker_Base() = default;
};

class CFileSystemTracker_Local : public CFileSystemTracker_Base
{
public:
    // The process's tracker, made by the first call; null when it could not be made.
    static CFileSystemTracker_Local* GetInstance();

private:
    CFileSystemTracker_Local() = default;
};
