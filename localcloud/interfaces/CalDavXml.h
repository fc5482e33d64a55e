// The XML of the local cloud's CalDAV server: element names of a request resolved to their namespace
// (clients choose their prefixes: "D:", "d:", a default namespace), and multistatus replies written
// with fixed prefixes (D for DAV:, C for CalDAV, CS for the calendar server extensions).
#pragma once

#include <pugixml.hpp>

#include <string>
#include <vector>

namespace localcloud {

class CReply;

inline constexpr const char* kDavNs = "DAV:";
inline constexpr const char* kCalDavNs = "urn:ietf:params:xml:ns:caldav";
inline constexpr const char* kCalendarServerNs = "http://calendarserver.org/ns/";

// An element's namespace URI and local name.
struct CQName
{
    std::string ns;
    std::string local;

    bool Is(const char* nsUri, const char* localName) const { return ns == nsUri && local == localName; }
};

// The name of element with its prefix resolved through the declarations of it and its ancestors.
CQName QNameOf(const pugi::xml_node& element);
// The first child element named (ns, local), or an empty node.
pugi::xml_node ChildNamed(const pugi::xml_node& parent, const char* ns, const char* local);
// The child elements of a request's prop element: the properties asked for.
std::vector<CQName> RequestedProperties(const pugi::xml_node& prop);

// "HTTP/1.1 <code> <reason>".
std::string StatusLine(int code);

// A multistatus reply under construction.
class CMultistatus
{
public:
    CMultistatus();

    // A response for href; returns it for its propstats or its status.
    pugi::xml_node Response(const std::string& href);
    // A response with a status of its own and no propstat (a removed member, a truncated answer), with
    // an error element holding errorName (DAV:) when given.
    void BareResponse(const std::string& href, int status, const char* errorName = nullptr);
    // A propstat with its prop (returned, for the values) and its status.
    static pugi::xml_node Propstat(pugi::xml_node response, int status);
    // An empty property element of the name asked for (for the 404 propstat of unknown properties).
    static void AddUnknown(pugi::xml_node prop, const CQName& name, int& prefixes);
    void SyncToken(const std::string& token);

    void Send(CReply& reply);

private:
    pugi::xml_document m_doc;
    pugi::xml_node m_root;
};

// The DAV error document of a failed precondition: <D:error><prefix:name/></D:error> with status.
void SendDavError(CReply& reply, int status, const char* ns, const char* name,
                  const std::string& detail = {});

} // namespace localcloud
