// IInetTracker: the process-wide network-state tracker. It keeps one flag (s_isNetWork: 1 usable, 0 not)
// and sets the event a client attached each time the flag changes. It watches the interfaces' addresses
// and links (rtnetlink) and checks the network periodically with a probe of NetTrackUrl, letting the
// authentication server's test decide after three misses; the work runs on one thread of its own
// (CNetTrackLoop, with its decisions in CNetTrackLogic).
//
// The SDK facade drives it, as the GUI and the upgrader call it:
//   Attach(event) -> SetServer/Reset (any time) -> StartNetTrack -> wait on the event, read s_isNetWork
//   -> at exit DeAttach -> ShutDownNetTrack.
// The event is shared: the tracker keeps its own reference, so a detach never ends an event that the
// tracker is setting.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class INetTrackSource;

namespace plat {
class Event;
}

class IInetTracker
{
public:
    IInetTracker() = delete;

    // 1 = network usable, 0 = not; 1 at load and again after every shut-down. Read without a lock.
    static std::atomic<long> s_isNetWork;

    // Resets the event and attaches it in place of the one before; null only detaches. Returns 0.
    static unsigned long Attach(std::shared_ptr<plat::Event> event);
    static void DeAttach();

    // 1 when tracking runs (started now or before), 0 when this start failed (and was undone).
    static int StartNetTrack();
    // The same over another view of the machine (tests).
    static int StartNetTrack(std::unique_ptr<INetTrackSource> source);
    // Stops tracking: the flag reads 1 again at once; the thread ends within half a second, or, when
    // a check is inside a request, as soon as that returns. Nothing when tracking is not started.
    static void ShutDownNetTrack();

    // The registered servers gate the probe: without any, every check reports the network usable.
    // Null texts are ignored (Reset then keeps the list).
    static void SetServer(const char* server);
    static void Reset(const char* server);
    static void Clear();
    static std::vector<std::string> GetServers();
};
