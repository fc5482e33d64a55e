// Reading one datagram of rtnetlink notifications, as the network tracker receives it: a run of
// messages, each a header whose length covers itself and its body, aligned to four bytes. A header
// shorter than itself or longer than what is left ends the walk; nothing past the datagram is read.
#pragma once

#include <cstddef>

// True when the datagram holds an address or link change (RTM_NEWADDR, RTM_DELADDR, RTM_NEWLINK,
// RTM_DELLINK) among its well-formed messages. messages, when given, receives how many were walked.
// The buffer must be aligned as a netlink header is.
bool NetlinkBatchChangesAddresses(const char* buffer, size_t size, size_t* messages = nullptr);
