// tagPushLogin: what a push client signs in with, read afresh for every session (the token may have
// been refreshed meanwhile). The engine's sources (PushTargets.h) take copies of the stored login
// responses, never references into them.
#pragma once

#include <functional>
#include <string>

struct tagPushLogin
{
    std::string account;
    std::string token;
    std::string deviceId;
    // The login response's server list: "ip:port,..." for XMPP, "url,..." for BOSH.
    std::string servers;
};

using PushLoginSource = std::function<tagPushLogin()>;
