// The XML of the local cloud's CalDAV server (see CalDavXml.h).
#include "localcloud/interfaces/CalDavXml.h"

#include "localcloud/frame/Reply.h"

namespace localcloud {

namespace {

// Codes outside these four get the placeholder phrase, so StatusLine(500) gives "HTTP/1.1 500
// Status". Add a case here when a reply starts to use another code.
const char* Reason(int code)
{
    switch (code) {
    case 200:
        return "OK";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

// The prefix we write for a namespace we know, or nullptr.
const char* KnownPrefix(const std::string& ns)
{
    // The prefixes returned here must match the declarations the CMultistatus constructor puts on
    // the root, since AddUnknown writes them without declaring them again.
    if (ns == kDavNs)
        return "D";
    if (ns == kCalDavNs)
        return "C";
    if (ns == kCalendarServerNs)
        return "CS";
    return nullptr;
}

} // namespace

CQName QNameOf(const pugi::xml_node& element)
{
    const std::string name = element.name();
    const size_t colon = name.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    // "D:prop" splits into prefix "D" and local name "prop", and its declaration is sought as
    // "xmlns:D". A plain "prop" is sought under "xmlns", the default namespace.
    CQName qname{{}, colon == std::string::npos ? name : name.substr(colon + 1)};
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // Walks from the element outwards, so the nearest declaration wins over one further up. The
    // walk ends at the document node, which is not an element. A prefix declared nowhere leaves ns
    // empty, and Is() then matches none of the known namespaces.
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        if (const pugi::xml_attribute attribute = node.attribute(declaration.c_str())) {
            qname.ns = attribute.value();
            break;
        }
    }
    return qname;
}

pugi::xml_node ChildNamed(const pugi::xml_node& parent, const char* ns, const char* local)
{
    // An empty parent has no children and gives an empty node, so calls can be nested without
    // checking each step.
    for (const pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element && QNameOf(child).Is(ns, local))
            return child;
    }
    return {};
}

std::vector<CQName> RequestedProperties(const pugi::xml_node& prop)
{
    std::vector<CQName> names;
    for (const pugi::xml_node child : prop.children()) {
        // Skips the whitespace text and comments that may stand between the property elements.
        if (child.type() == pugi::node_element)
            names.push_back(QNameOf(child));
    }
    return names;
}

std::string StatusLine(int code)
{
    return "HTTP/1.1 " + std::to_string(code) + " " + Reason(code);
}

CMultistatus::CMultistatus()
{
    m_root = NewDocument(m_doc, "D:multistatus");
    m_root.append_attribute("xmlns:D") = kDavNs;
    m_root.append_attribute("xmlns:C") = kCalDavNs;
    m_root.append_attribute("xmlns:CS") = kCalendarServerNs;
}

pugi::xml_node CMultistatus::Response(const std::string& href)
{
    pugi::xml_node response = m_root.append_child("D:response");
    AddText(response, "D:href", href);
    return response;
}

void CMultistatus::BareResponse(const std::string& href, int status, const char* errorName)
{
    // The order href, status, error is the one WebDAV lays down for a response element.
    pugi::xml_node response = Response(href);
    AddText(response, "D:status", StatusLine(status));
    if (errorName)
        response.append_child("D:error").append_child((std::string("D:") + errorName).c_str());
}

pugi::xml_node CMultistatus::Propstat(pugi::xml_node response, int status)
{
    pugi::xml_node propstat = response.append_child("D:propstat");
    pugi::xml_node prop = propstat.append_child("D:prop");
    AddText(propstat, "D:status", StatusLine(status));
    return prop;
}

void CMultistatus::AddUnknown(pugi::xml_node prop, const CQName& name, int& prefixes)
{
    if (const char* known = KnownPrefix(name.ns)) {
        prop.append_child((std::string(known) + ":" + name.local).c_str());
        return;
    }
    // The caller keeps the counter across calls, so foreign names get X0, X1 and so on, each
    // declared on its own element.
    const std::string prefix = "X" + std::to_string(prefixes++);
    pugi::xml_node element = prop.append_child((prefix + ":" + name.local).c_str());
    element.append_attribute(("xmlns:" + prefix).c_str()) = name.ns.c_str();
}

void CMultistatus::SyncToken(const std::string& token)
{
    // Appended at the end of the root, so call it after the last response.
    AddText(m_root, "D:sync-token", token);
}

void CMultistatus::Send(CReply& reply)
{
    reply.Xml(m_doc, 207);
}

void SendDavError(CReply& reply, int status, const char* ns, const char* name, const std::string& detail)
{
    pugi::xml_document doc;
    pugi::xml_node error = NewDocument(doc, "D:error");
    error.append_attribute("xmlns:D") = kDavNs;
    const std::string prefix = KnownPrefix(ns) ? KnownPrefix(ns) : "D";
    // D is already declared above, and a second xmlns:D would make the document malformed. For
    // kCalDavNs and "valid-filter" this adds xmlns:C and the condition becomes C:valid-filter.
    if (prefix != "D")
        error.append_attribute(("xmlns:" + prefix).c_str()) = ns;
    pugi::xml_node condition = error.append_child((prefix + ":" + name).c_str());
    if (!detail.empty())
        AddText(condition, "D:href", detail);
    reply.Xml(doc, status);
}

} // namespace localcloud
