// IPushSink: where a push client delivers what the push service announced. The engine's sinks
// (PushTargets.h) ask the command thread for a remote scan of the bound folder and tell the GUI; tests
// put their own sink in to see what a client recognised.
#pragma once

#include <string>

class IPushSink
{
public:
    virtual ~IPushSink() = default;
    // A change below the bound cloud folder folderId.
    virtual void OnFolderPushed(const std::string& folderId) = 0;
    // The calendar changed on the server.
    virtual void OnCalendarPushed() = 0;
};
