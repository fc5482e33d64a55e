// libFuzzer target of the network tracker's reading of an rtnetlink datagram
// (NetlinkBatchChangesAddresses): any bytes as one datagram, in a buffer of exactly their size.
// Aborts when the walk disagrees with the kernel's own macros (NLMSG_OK / NLMSG_NEXT) on how many
// messages there are or whether one of them is an address or link change; ASan catches a read past
// the datagram.
#include "inc/NetTrack/NetlinkBatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // new[] aligns for any scalar, so for a netlink header; the size is exact so that ASan sees an
    // overrun.
    std::unique_ptr<char[]> buffer(new char[size ? size : 1]);
    if (size)
        std::memcpy(buffer.get(), data, size);
    size_t messages = 0;
    const bool changed = NetlinkBatchChangesAddresses(buffer.get(), size, &messages);

    size_t expected = 0;
    bool expectedChanged = false;
    int length = static_cast<int>(size);
    // A step past the end leaves the length left below a header's size, which NLMSG_OK tests first.
    // The kernel's macro compares its unsigned field with the signed length it is given (positive there).
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wsign-compare"
    for (const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(buffer.get()); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
        ++expected;
        const uint16_t type = header->nlmsg_type;
        expectedChanged |= type == RTM_NEWADDR || type == RTM_DELADDR || type == RTM_NEWLINK || type == RTM_DELLINK;
    }
#pragma clang diagnostic pop
    Check(messages == expected && changed == expectedChanged);
    return 0;
}
