// Requests as the local cloud's routes see them.
#include "localcloud/frame/Request.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

namespace localcloud {

// Answers questions about a request from its stored fields and parses the numbers and byte ranges
// found in request text. Header names are matched without case, parameter names exactly. Root and
// DeviceId depend on what the router fills in: with no parsed document Root is an empty node, and
// with no caller set DeviceId has just the header to go by.
std::string CRequest::Header(const std::string& name) const
{
    for (const auto& [key, value] : m_headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

bool CRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : m_headers)
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

void CRequest::RemoveHeader(const std::string& name)
{
    std::erase_if(m_headers, [&name](const auto& header) {
        return strcasecmp(header.first.c_str(), name.c_str()) == 0;
    });
}

std::string CRequest::Param(const std::string& name) const
{
    const auto it = m_params.find(name);
    return it == m_params.end() ? std::string() : it->second;
}

bool CRequest::IgnoreEvent() const
{
    return Header("x-EventID") == "IGNORE_EVENT";
}

std::string CRequest::DeviceId() const
{
    const std::string header = Header("x-deviceID");
    return header.empty() ? m_caller.deviceId : header;
}

pugi::xml_node CRequest::Root() const
{
    return m_xml ? m_xml->document_element() : pugi::xml_node();
}

bool CRequest::IsLoopback() const
{
    return m_remoteAddr.rfind("127.", 0) == 0 || m_remoteAddr == "::1" ||
           m_remoteAddr.rfind("::ffff:127.", 0) == 0;
}

int64_t DecimalOr(const std::string& text, int64_t fallback)
{
    if (text.empty())
        return fallback;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an older error would be
    // taken for one of this call.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    return errno != 0 || *end != '\0' ? fallback : value;
}

bool ParseByteRange(const std::string& range, int64_t& start, int64_t& last)
{
    if (strncasecmp(range.c_str(), "bytes=", 6) != 0)
        return false;
    char* end = nullptr;
    start = std::strtoll(range.c_str() + 6, &end, 10);
    // A suffix range such as "bytes=-500" fails here: strtoll reads -500 as the number and no '-'
    // follows it.
    if (end == range.c_str() + 6 || *end != '-' || start < 0)
        return false;
    const char* tail = end + 1;
    last = *tail == '\0' ? -1 : std::strtoll(tail, &end, 10);
    // Without an end, as in "bytes=5-", end still points at the '-', so tail is tested first.
    // "bytes=0-9,20-29" is refused because a ',' follows the 9.
    return *tail == '\0' || (*end == '\0' && last >= start);
}

} // namespace localcloud
