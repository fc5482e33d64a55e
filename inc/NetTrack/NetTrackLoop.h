// CNetTrackLoop: the network tracker's one thread and its descriptors. Run waits in epoll on three
// sources and hands each to the tracker's logic (CNetTrackLogic):
//
//   rtnetlink socket (link, IPv4 and IPv6 address groups) --change--> OnAddressChange
//   timerfd (one pending check at a time)                 --due-----> OnTimer (settings, servers)
//   eventfd                                               --stop----> Run returns
//
// Nothing here ends tracking for good: a netlink socket that fails is reopened (at the next timer when
// it cannot be at once), a lost notification (ENOBUFS) re-reads the addresses, and an exception in a
// step is logged and the loop goes on. The loop is owned jointly by IInetTracker and its thread, so a
// run whose check is still in a request when the tracker shuts down finishes on its own.
#pragma once

#include "inc/NetTrack/NetTrackLogic.h"
#include "inc/NetTrack/NetTrackPorts.h"
#include "platform/core/Event.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class CNetStateSignal;

class CNetTrackLoop : public INetTrackClock
{
public:
    // hasServers tells, at each check, whether a client registered a server; settings reads the
    // probe's settings (both are called on the loop's thread).
    CNetTrackLoop(std::unique_ptr<INetTrackSource> source, CNetStateSignal& signal, uint64_t generation,
                  std::function<bool()> hasServers, std::function<tagNetTrackSettings()> settings);
    ~CNetTrackLoop() override;
    CNetTrackLoop(const CNetTrackLoop&) = delete;
    CNetTrackLoop& operator=(const CNetTrackLoop&) = delete;

    // Creates the descriptors: 0, or the errno of the step that failed.
    int Open();
    // The thread's body: the first address step, then events until Stop.
    void Run();
    // Asks Run to return at its next wake (also cuts a pause between probes short). Any thread.
    void Stop();
    // True once Run has returned, within timeoutMs.
    bool WaitEnded(int timeoutMs);

    void ArmCheck(std::chrono::milliseconds delay) override;
    void CancelCheck() override;
    bool Pause(std::chrono::milliseconds delay) override;

private:
    bool OpenNetlink();
    void CloseNetlink();
    // Reads every pending notification; true when the addresses must be read again.
    bool DrainNetlink();
    void OnTimerDue();
    void Dispatch(int fd);

    std::unique_ptr<INetTrackSource> m_source;
    CNetTrackLogic m_logic;
    std::function<bool()> m_hasServers;
    std::function<tagNetTrackSettings()> m_settings;
    int m_epoll = -1;
    int m_netlink = -1;
    int m_timer = -1;
    int m_wake = -1;
    std::atomic<bool> m_stop{false};
    plat::Event m_ended{true, false};
};
