// ShellHelper: the two process-wide flags that stop the image work of the drive's views. The start-time
// rendering of the thumbnail cache (ShellViewHelper.h) reads the quitting flag between items, so a stop
// that comes while it runs ends it after the current item.
//
// Order of the module's entry points: the module's start-up calls InitShellHelper; a folder's first
// initialisation starts the thumbnail cache; the stop export DllCanUnloadNowForTansy calls
// ExitShellHelper and then stops the cache; the end at process exit stops the cache only.
#pragma once

class ShellHelper
{
public:
    // Starts once: the quitting flag goes back to 0. A second start does nothing.
    static void InitShellHelper();
    // Nonzero from the moment a stop has begun until the next start.
    static int IsCanceling();
    // Sets the quitting flag and stops; true also when it was not started.
    static bool ExitShellHelper();
    static bool IsStarted();

    ShellHelper() = delete;
};
