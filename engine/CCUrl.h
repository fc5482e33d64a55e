// OSLib::CCUrl: the libcurl easy handle through which a BOSH push client posts its bodies. One per
// client, used by that client's worker alone. Peer verification stays on for https addresses.
#pragma once

#include <atomic>
#include <string>

namespace OSLib {

class CCUrl
{
public:
    CCUrl();
    virtual ~CCUrl();
    CCUrl(const CCUrl&) = delete;
    CCUrl& operator=(const CCUrl&) = delete;

    // Posts body as "text/xml;charset=utf-8" (through the system proxy when one is set) and puts the
    // answer into response; 0 when the transfer completed (whatever the status), else -1. A transfer
    // under way ends as failed once abort is set.
    int Post(const std::string& url, const std::string& body, std::string& response,
             const std::atomic<bool>& abort);
    // The HTTP status of the last completed post.
    long Status() const { return m_status; }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* response);

private:
    void* m_curl = nullptr;
    long m_status = 0;
};

} // namespace OSLib
