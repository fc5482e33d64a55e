// CHttpXSettings: the process-wide settings every request of the transport is made with: the proxy
// (InitHttpX) and the CA bundle HTTPS servers are verified against. Any thread may read or change them;
// a request takes a copy when it is prepared, so a change applies to requests prepared afterwards.
#pragma once

#include <string>

struct tagHttpXProxy
{
    unsigned uAccessType = 0; // HTTPX_ACCESS_PRECONFIG (the environment's proxy)
    std::string strProxyIP;
    std::string strProxyPort;
    std::string strProxyUserName;
    std::string strProxyPassword;
};

class CHttpXSettings
{
public:
    static void SetProxy(const tagHttpXProxy& proxy);
    static tagHttpXProxy Proxy();

    // The CA bundle: the one set here; else the "CaBundle" key of sdkconfig.ini once the settings
    // record carries it; else "" (the system's store).
    static void SetCaBundle(const std::string& path);
    static std::string CaBundle();
};
