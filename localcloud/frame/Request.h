// One request as the local cloud's routes see it: the client's original method and headers (undoing
// the head rewriting of CRequestHead), the body as received (also for GET), the XML body's document
// and root element for XML interfaces, and the signed-in caller once the route's check passed.
#pragma once

#include "localcloud/store/Journal.h"

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace localcloud {

struct CCaller
{
    bool signedIn = false;
    int64_t accountId = 0;
    std::string account;
    int64_t sessionId = 0;
    std::string deviceId;
};

class CRequest
{
public:
    std::string m_method;
    std::string m_path;
    std::string m_target;
    std::string m_remoteAddr;
    bool m_tls = false;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::multimap<std::string, std::string> m_params;
    std::string m_body;
    // The body as a file in the data folder's tmp/ for routes added with AddSpooled (m_body then stays
    // empty); removed after the reply, unless the handler moved it away.
    std::string m_bodyFile;

    // Filled by the router.
    std::shared_ptr<pugi::xml_document> m_xml;
    std::string m_root;
    CCaller m_caller;
    // The route's caller check passed already, from the request head.
    bool m_callerChecked = false;

    // The first header of that name (any case), "" when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
    // Drops every header of that name (any case).
    void RemoveHeader(const std::string& name);
    // The first query parameter of that name, "" when absent.
    std::string Param(const std::string& name) const;
    // "x-EventID: IGNORE_EVENT": the change this request makes raises no push event.
    bool IgnoreEvent() const;
    // The XML body's root element (empty node when the body is not XML).
    pugi::xml_node Root() const;
    // The device the request comes from: "x-deviceID", else the caller's session's.
    std::string DeviceId() const;
    // Whose change this request makes.
    CChangeOrigin Origin() const { return {m_caller.accountId, IgnoreEvent(), DeviceId()}; }
    bool IsLoopback() const;
};

// A decimal number of a request's text, or fallback when the text is empty or not one.
int64_t DecimalOr(const std::string& text, int64_t fallback);

// A Range header "bytes=S-" or "bytes=S-E": start and last (-1 without an end); false when the header
// is not of that form.
bool ParseByteRange(const std::string& range, int64_t& start, int64_t& last);

} // namespace localcloud
