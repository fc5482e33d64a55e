// CNetWatch: the network thread. The SDK's network tracker sets an event on every change of the network
// state; the watch wakes, reads the state, tells the virtual drive (the registry value NetStateChange,
// 1 up and -1 down, and codes 403 / 404 to its view windows) and hands the change to the program's own
// reaction, which the program runs on its GUI thread (pausing sync, the tray state, signing in again).
//
// It stops by a flag and a wake-up and is joined; it is never killed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace plat {
class Event;
}

class CNetWatch
{
public:
    using StateReader = std::function<int()>;
    using Reaction = std::function<void(bool networkUp)>;

    ~CNetWatch() { Stop(); }

    // Starts watching changeEvent; readState tells whether the network is up (non-zero).
    void Start(std::shared_ptr<plat::Event> changeEvent, StateReader readState, Reaction onChange);
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

    // NetStateChange under the program's registry key: 1 up, -1 down.
    static void WriteNetStateChange(bool networkUp);

private:
    void Run();

    std::shared_ptr<plat::Event> m_event;
    StateReader m_readState;
    Reaction m_onChange;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
