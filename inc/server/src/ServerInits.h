// CServerInits: the list of server classes that CAas::InitServer re-initialises after every sign-in
// and hand-over, each with the session's user, service address, token and device id.
//
// A server class joins with one line in its own source file:
//     REGISTER_SERVER_INIT(SERVER_INIT_IUSER, "CIUser", [](const tagServerInitArgs& a) { ... });
// The slot number fixes the order of the calls (the order below); a class that does not exist yet
// simply has no entry. Registration happens while the library loads, before any sign-in.
#pragma once

#include <string>
#include <vector>

// What every init receives; an empty session id goes to the classes whose init takes one, and the
// marketing class takes strMarketUrl in place of the service address.
struct tagServerInitArgs
{
    std::string strUser;
    std::string strAddress;
    std::string strToken;
    std::string strDeviceID;
    std::string strMarketUrl;
};

// The order of the inits.
enum EN_SERVER_INIT_SLOT : int
{
    SERVER_INIT_IUSER = 1,
    SERVER_INIT_ICATALOG,
    SERVER_INIT_ICONTENT,
    SERVER_INIT_IUPLOADANDDOWNLOAD,
    SERVER_INIT_IMSG,
    SERVER_INIT_ILOG,
    SERVER_INIT_IOUTLINK,
    SERVER_INIT_ISHARE,
    SERVER_INIT_CALDAV,
    SERVER_INIT_IBRUME_USER,
    SERVER_INIT_NOTIFY,
    SERVER_INIT_IEVENT,
    SERVER_INIT_IPUBLIC,
    SERVER_INIT_IMARKET,
};

class CServerInits
{
public:
    using InitFunction = void (*)(const tagServerInitArgs& args);

    CServerInits() = delete;

    // Adds a class in its slot; false (and nothing added) when the slot is taken.
    static bool Register(EN_SERVER_INIT_SLOT slot, const char* name, InitFunction init);
    // Calls every registered init in slot order. The list is not locked while the inits run.
    static void InitAll(const tagServerInitArgs& args);
    // The registered class names in slot order.
    static std::vector<std::string> Names();
};

#define SERVER_INIT_CONCAT2(a, b) a##b
#define SERVER_INIT_CONCAT(a, b) SERVER_INIT_CONCAT2(a, b)
#define REGISTER_SERVER_INIT(slot, name, init)                                                               \
    [[maybe_unused]] static const bool SERVER_INIT_CONCAT(g_serverInitRegistered_, __LINE__) =               \
        CServerInits::Register((slot), (name), (init))
