// What the network tracker's decisions (CNetTrackLogic) need from the outside, as two small interfaces:
// the machine's facts (INetTrackSource: its addresses, the probe, the authentication server's test) and
// the scheduling of its thread (INetTrackClock: one pending check, pauses that a stop cuts short). The
// service implements them over the interfaces and the transport (CNetTrackSystem) and over epoll and a
// timerfd (CNetTrackLoop); tests put fakes in their place and drive the logic step by step.
#pragma once

#include <chrono>
#include <string>

// The probe's settings of sdkconfig.ini, read afresh for every check.
struct tagNetTrackSettings
{
    std::string strUrl;    // NetTrackUrl: the address the probe fetches; empty: no probe
    std::string strReturn; // NetTrackReturn: the exact text the probe's reply must be
    std::string strTimer;  // NetTrackTimer: the check period in whole seconds, as text
};

class INetTrackSource
{
public:
    virtual ~INetTrackSource() = default;

    // IPv4 addresses of interfaces that are up and carry traffic (loopback excluded); -1 when the
    // query failed.
    virtual int AddressCount() = 0;
    // The probe's reply body to a GET of url, or the error's text when the request failed.
    virtual std::string Probe(const std::string& url) = 0;
    // The authentication server's connection test: 0 when it answers that the network works.
    virtual int ServerTest() = 0;
};

class INetTrackClock
{
public:
    virtual ~INetTrackClock() = default;

    // One check after delay; replaces a check that is still pending.
    virtual void ArmCheck(std::chrono::milliseconds delay) = 0;
    virtual void CancelCheck() = 0;
    // Waits for delay; false when the tracker is stopping meanwhile (the caller then gives up).
    virtual bool Pause(std::chrono::milliseconds delay) = 0;
};
