// CNetTrackSystem: addresses, probe and fallback test over the machine and the transport.
#include "inc/NetTrack/NetTrackSystem.h"

#include "inc/http/HttpX.h"
#include "inc/server/src/Aas.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

// Answers the tracker's questions from the real machine: it counts usable IPv4 addresses, fetches
// a URL and runs the server test. The calls share no state.
int CNetTrackSystem::AddressCount()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return -1;
    int count = 0;
    constexpr unsigned kUsable = IFF_UP | IFF_RUNNING;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs can list an interface without an address, so the pointer is tested before its
        // family is read. An interface with two IPv4 addresses counts twice.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & kUsable) == kUsable && (entry->ifa_flags & IFF_LOOPBACK) == 0)
            ++count;
    }
    freeifaddrs(list);
    return count;
}

std::string CNetTrackSystem::Probe(const std::string& url)
{
    tagConnectUrlReturnParam param;
    param.strUrl = url;
    tagConnectUrlReturnRet ret;
    CHttpX::ConnectUrlReturn(param, ret, nullptr);
    return ret.strContent;
}

int CNetTrackSystem::ServerTest()
{
    return CAas::getInternerServer();
}
