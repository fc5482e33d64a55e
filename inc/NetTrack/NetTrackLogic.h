// CNetTrackLogic: the network tracker's decisions, one tracking run's worth. The tracker thread
// (CNetTrackLoop) calls OnAddressChange at its start and after every address or link change, and OnTimer
// when the pending check is due; everything here runs on that thread, one call at a time.
//
//   no IPv4 address  -> cancel the check, flag 0 (the event for the change)
//   an address       -> a check 2 s later
//   check            -> no server registered or no probe address: usable; else up to three probes 2 s
//                       apart, the reply compared with NetTrackReturn exactly; after the third miss
//                       the authentication server's test decides -> flag, next check in NetTrackTimer s
//
// Failures never end tracking: a failed address query is retried by the timer, and a check that throws
// keeps the timer armed for the next period, so the flag cannot freeze.
#pragma once

#include "inc/NetTrack/NetTrackPorts.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

class CNetStateSignal;

class CNetTrackLogic
{
public:
    // Delay of the first check after an address appears. One delay for every case: a longer wait for
    // addresses without a usable adapter (up, with name servers of its own) has nothing to tell apart
    // here, as only addresses of interfaces that are up and carry traffic are counted, and Linux keeps
    // no name-server list per interface.
    static constexpr std::chrono::milliseconds kAddressCheckDelay{2000};
    // Wait between two probes of one check.
    static constexpr std::chrono::milliseconds kProbeRetryDelay{2000};
    // Retry of a failed address query.
    static constexpr std::chrono::milliseconds kAddressRetryDelay{5000};
    // The period when NetTrackTimer gives none.
    static constexpr std::chrono::seconds kDefaultPeriod{15};
    static constexpr int kProbeTries = 3;

    // generation: the signal's generation of this run (CNetStateSignal::Open).
    CNetTrackLogic(INetTrackSource& source, INetTrackClock& clock, CNetStateSignal& signal,
                   uint64_t generation);
    CNetTrackLogic(const CNetTrackLogic&) = delete;
    CNetTrackLogic& operator=(const CNetTrackLogic&) = delete;

    // The address step. False when the address query failed (a retry is then scheduled).
    bool OnAddressChange();
    // Reads the addresses again after a retry delay instead of the next check (while the loop has no
    // change notifications, or after a failed query).
    void RequeryLater();
    // The due check (or the retry of a failed address query). hasServers: whether a client registered
    // at least one server; the check probes only then.
    void OnTimer(const tagNetTrackSettings& settings, bool hasServers);

    // 1 after a failed probe, 0 after a successful probe or test and whenever there is no address.
    long IsLimited() const { return m_isLimited.load(); }

    // The check period of NetTrackTimer: leading decimal digits as seconds; empty, non-numeric, zero
    // or negative text gives the default period.
    static std::chrono::milliseconds CheckPeriod(const std::string& timerText);

private:
    void Check(const tagNetTrackSettings& settings, bool hasServers);
    // The probe loop; false when the tracker stopped during it.
    bool ProbeUntilDecided(const tagNetTrackSettings& settings, long& result);

    INetTrackSource& m_source;
    INetTrackClock& m_clock;
    CNetStateSignal& m_signal;
    const uint64_t m_generation;
    std::atomic<long> m_isLimited{0};
    bool m_requeryAddresses = false;
};
