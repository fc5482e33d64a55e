// The walk NLMSG_OK/NLMSG_NEXT would do, kept in unsigned sizes.
#include "inc/NetTrack/NetlinkBatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

namespace {

// Walks a received buffer message by message and reports whether one of them adds, changes or
// removes an address or a link.
bool IsAddressOrLinkChange(const nlmsghdr* header)
{
    switch (header->nlmsg_type) {
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_NEWLINK:
    case RTM_DELLINK:
        return true;
    default:
        return false;
    }
}

} // namespace

bool NetlinkBatchChangesAddresses(const char* buffer, size_t size, size_t* messages)
{
    bool changed = false;
    size_t walked = 0;
    size_t remaining = size;
    const char* at = buffer;
    while (remaining >= sizeof(nlmsghdr)) {
        const auto* header = reinterpret_cast<const nlmsghdr*>(at);
        // A length of 0 would give a step of 0 and never advance.
        if (header->nlmsg_len < sizeof(nlmsghdr) || header->nlmsg_len > remaining)
            break;
        ++walked;
        if (IsAddressOrLinkChange(header))
            changed = true;
        const size_t step = NLMSG_ALIGN(header->nlmsg_len);
        // The last message may lack its padding: length 29 with 29 bytes left gives a step of 32,
        // and the unsigned subtraction below would wrap.
        if (step >= remaining)
            break;
        at += step;
        remaining -= step;
    }
    if (messages)
        *messages = walked;
    return changed;
}
