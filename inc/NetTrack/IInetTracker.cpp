// IInetTracker: start and shut-down of the tracking run, the attached event and the server list.
#include "inc/NetTrack/IInetTracker.h"

#include "inc/NetTrack/NetStateSignal.h"
#include "inc/NetTrack/NetTrackLoop.h"
#include "inc/NetTrack/NetTrackSystem.h"
#include "platform/core/Event.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

std::atomic<long> IInetTracker::s_isNetWork{1};

namespace {

constexpr const char* kStartName = "IInetTracker::StartNetTrack";
// How long a shut-down waits for the thread; a check inside a request finishes on its own.
constexpr int kShutDownWaitMs = 500;

// Every static of the tracker in one object, so that they are destroyed in one known order: at unload
// the destructor first stops and joins a thread still running, before the signal it stores through
// goes away.
struct tagTrackerState
{
    CNetStateSignal signal{IInetTracker::s_isNetWork};

    std::mutex serverLock;
    std::vector<std::string> servers;

    std::mutex startLock; // start, shut-down and the run below; never taken by the tracker thread
    bool isServiceStart = false;
    std::shared_ptr<CNetTrackLoop> loop;
    std::thread thread; // the current run's, or a stopped run's still finishing a request

    ~tagTrackerState()
    {
        if (loop)
            loop->Stop();
        if (thread.joinable())
            thread.join();
    }
};

tagTrackerState& State()
{
    static tagTrackerState state;
    return state;
}

bool HasServers()
{
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.serverLock);
    return !state.servers.empty();
}

tagNetTrackSettings ReadSettings()
{
    const auto config = CIConfig::GetConfigParam();
    return {config->NetTrackUrl, config->NetTrackReturn, config->NetTrackTimer};
}

} // namespace

unsigned long IInetTracker::Attach(std::shared_ptr<plat::Event> event)
{
    return State().signal.Attach(std::move(event));
}

void IInetTracker::DeAttach()
{
    State().signal.DeAttach();
}

int IInetTracker::StartNetTrack()
{
    return StartNetTrack(std::make_unique<CNetTrackSystem>());
}

int IInetTracker::StartNetTrack(std::unique_ptr<INetTrackSource> source)
{
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.startLock);
    if (state.isServiceStart)
        return 1;
    // A run stopped earlier may still be finishing its last request.
    if (state.thread.joinable())
        state.thread.join();
    try {
        const uint64_t generation = state.signal.Open();
        auto loop = std::make_shared<CNetTrackLoop>(std::move(source), state.signal, generation, HasServers,
                                                    ReadSettings);
        if (loop->Open() != 0) {
            state.signal.Close();
            return 0;
        }
        state.thread = std::thread([loop] { loop->Run(); });
        state.loop = std::move(loop);
        state.isServiceStart = true;
        return 1;
    } catch (const std::exception& e) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kStartName, "Excption .... %s", e.what());
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, kStartName, "Excption ....");
    }
    state.signal.Close();
    return 0;
}

void IInetTracker::ShutDownNetTrack()
{
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.startLock);
    if (!state.isServiceStart)
        return;
    state.isServiceStart = false;
    // From here on the run's stores are ignored, whatever it is still doing.
    state.signal.Close();
    const std::shared_ptr<CNetTrackLoop> loop = std::move(state.loop);
    loop->Stop();
    // A run that does not end in time keeps its thread in the state, joined by the next start or at
    // unload.
    if (loop->WaitEnded(kShutDownWaitMs))
        state.thread.join();
}

void IInetTracker::SetServer(const char* server)
{
    if (!server)
        return;
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.serverLock);
    state.servers.emplace_back(server);
}

void IInetTracker::Reset(const char* server)
{
    if (!server)
        return;
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.serverLock);
    state.servers.assign(1, server);
}

void IInetTracker::Clear()
{
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.serverLock);
    state.servers.clear();
}

std::vector<std::string> IInetTracker::GetServers()
{
    tagTrackerState& state = State();
    std::lock_guard<std::mutex> lock(state.serverLock);
    return state.servers;
}
