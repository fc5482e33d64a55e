// CCurlShare: libcurl's process-wide start and the data every request of the transport shares: the
// cookie store (so a cookie one request receives, or that SetCookie stores, goes with the next request
// to that host, and sign-ins can read cookies by URL), the DNS cache and TLS sessions. Connections are
// not shared: each thread keeps its own (CCurlRequest), the asynchronous loop has its own pool.
#pragma once

typedef void CURLSH;

class CCurlShare
{
public:
    // The share handle; the first call starts libcurl. Lives until the process ends.
    static CURLSH* Handle();
};
