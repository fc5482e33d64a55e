// The network-tracker exports over IInetTracker, as the GUI and the upgrader drive it: attach an event,
// name the servers to probe, start tracking, wait on the event and read the state, and at exit detach
// and shut down. The tracker runs on a thread of its own; these calls only hand it their values.
#include "sdk/KestrelSdk.h"

#include "Logger/FuncTrace.h"
#include "inc/NetTrack/IInetTracker.h"
#include "platform/core/Event.h"
#include "sdk/SdkFrame.h"

int InternetTrackAttach(std::shared_ptr<plat::Event> event)
{
    KSDK_FRAME("InternetTrackAttach");
    return frame.Run(-1, [&] { return static_cast<int>(IInetTracker::Attach(std::move(event))); });
}

void InternetTrackDeAttach()
{
    XLOG_FUNC_TRACE("Kestrel_SDK::InternetTrackDeAttach");
    IInetTracker::DeAttach();
}

int InternetTrackStartNetTrack()
{
    KSDK_FRAME("InternetTrackStartNetTrack");
    // An exception means tracking did not start.
    return frame.Run(0, [] { return IInetTracker::StartNetTrack(); });
}

void InternetTrackShutDownNetTrack()
{
    KSDK_FRAME("InternetTrackShutDownNetTrack");
    frame.Run(0, [] {
        IInetTracker::ShutDownNetTrack();
        return 0;
    });
}

void InternetTrackSetServer(const char* server)
{
    KSDK_FRAME("InternetTrackSetServer");
    frame.Run(0, [&] {
        IInetTracker::SetServer(server);
        return 0;
    });
}

void InternetTrackResetServer(const char* server)
{
    KSDK_FRAME("InternetTrackResetServer");
    frame.Run(0, [&] {
        IInetTracker::Reset(server);
        return 0;
    });
}

void InternetTrackClearServer()
{
    KSDK_FRAME("InternetTrackClearServer");
    frame.Run(0, [] {
        IInetTracker::Clear();
        return 0;
    });
}

int InternetTrackCheckNetState()
{
    XLOG_FUNC_TRACE("Kestrel_SDK::InternetTrackCheckNetState");
    return static_cast<int>(IInetTracker::s_isNetWork.load());
}
