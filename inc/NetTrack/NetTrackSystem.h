// CNetTrackSystem: the network tracker's view of the real machine. Addresses come from the interface
// list (getifaddrs), the probe is a blocking GET through the transport (CHttpX::ConnectUrlReturn), and
// the fallback test is the authentication server's connection test (CAas::getInternerServer).
#pragma once

#include "inc/NetTrack/NetTrackPorts.h"

class CNetTrackSystem : public INetTrackSource
{
public:
    // Counts IPv4 addresses on interfaces that are up and running, leaving loopback out: an address
    // on an interface without carrier cannot reach anything.
    int AddressCount() override;
    std::string Probe(const std::string& url) override;
    int ServerTest() override;
};
