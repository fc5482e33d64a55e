// The sending end of WM_COPYDATA on this platform, with the window search it needs: reach the first
// endpoint of a class, the one of a class and title, or every one of a class (LocalEndpoint.h).
//
// Endpoints are tried in a defined order, the newest first (as the topmost window of a class is found
// first on the original system). A socket file that refuses is a receiver that died: it is skipped and
// removed, at no cost in time. A receiver that is there but does not answer costs the sender its
// time-out, counted per endpoint from the moment the sender turns to it, and no more. The sender also
// checks that the endpoint runs as its own user before it sends anything.
//
// Results: 0 when a receiver answered (its int in *reply); ENOENT when no endpoint of the class (and
// title) is there; ETIMEDOUT when the chosen receiver did not answer in time; EACCES when it refused us
// or runs as another user; ECONNRESET or EPROTO when it broke off or answered garbage.
#pragma once

#include "platform/endpoint/CopyData.h"

#include <string>
#include <vector>

namespace plat {

class EndpointClient
{
public:
    static constexpr int kDefaultTimeoutMs = 1000;

    // The first endpoint of the class that is there (FindWindow by class, then a send to it).
    static int SendToFirst(const std::string& className, const CopyData& msg, int* reply = nullptr,
                           int timeoutMs = kDefaultTimeoutMs);
    // The first endpoint of the class whose title is `title` (compared ignoring ASCII case).
    static int SendToTitle(const std::string& className, const std::string& title, const CopyData& msg,
                           int* reply = nullptr, int timeoutMs = kDefaultTimeoutMs);
    // Every endpoint of the class in turn; the answers in delivery order in *replies. 0 when at least one
    // answered, else the result of the last one tried (ENOENT when there was none).
    static int SendToEach(const std::string& className, const CopyData& msg,
                          std::vector<int>* replies = nullptr, int timeoutMs = kDefaultTimeoutMs);
    // True when an endpoint of the class (with that title, unless empty) answers a probe; its handler
    // is not called.
    static bool Exists(const std::string& className, const std::string& title = {},
                       int timeoutMs = kDefaultTimeoutMs);
};

} // namespace plat
