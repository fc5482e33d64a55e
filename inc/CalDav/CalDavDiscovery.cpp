// CCalDav's discovery: OPTIONS on the principal (what the server allows and which DAV classes it
// speaks), PROPFIND on the collection (its resource type; only the first response's href and status
// are read) and PROPFIND on the principal (home set, inboxes; only the status is read).
#include "inc/CalDav/CalDav.h"

#include "Logger/FuncTrace.h"
#include "inc/CalDav/CalDavRequest.h"
#include "inc/CalDav/CalDavText.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

namespace {

// Kept apart from -1, which the parse twins return for a reply head without a status line, so a
// caller can tell a missing session from an unreadable reply.
constexpr int kNotInit = -2;

// A PROPFIND body: "D:propfind" with its namespaces, one "D:prop" holding the properties in order.
std::string PropfindBody(std::initializer_list<std::pair<const char*, const char*>> namespaces,
                         std::initializer_list<std::pair<const char*, const std::string*>> properties)
{
    CMarkup xml;
    xml.AddElem("D:propfind");
    // The declarations must be set while the root is still the current element; after IntoElem
    // below they would land on D:prop.
    for (const auto& [name, uri] : namespaces)
        xml.SetAttrib(name, uri);
    xml.AddChildElem("D:prop");
    // Steps into D:prop so that the properties become its children and not its siblings.
    xml.IntoElem();
    for (const auto& [name, value] : properties)
        xml.AddChildElem(name, *value);
    return AnsiToUtf8(xml.GetDoc());
}

} // namespace

int CCalDav::DetectOptionsAndDAV(const tagDetectOptionsAndDAVPara&, tagDetectOptionsAndDAVRet& ret,
                                 Callback<tagDetectOptionsAndDAVRet> callback, void* user)
{
    const CServerOperation op("CCalDav::DetectOptionsAndDAV", m_block);
    if (!op.CheckInit())
        return kNotInit;
    // The URL comes from the same session copy that Exchange gets for the header, so address,
    // account and token belong together even if InitCalDav runs meanwhile.
    const caldav::tagRequest request{caldav::PrincipalUrl(op.session), "OPTIONS", {}, {}};
    return caldav::Exchange(op.session, request, ret, callback, user, &CCalDav::ParseDetectOptionsAndDAV);
}

int CCalDav::DetectResourcetypeSupported(const tagDetectResourcetypeSupportedPara& para,
                                         tagDetectResourcetypeSupportedRet& ret,
                                         Callback<tagDetectResourcetypeSupportedRet> callback, void* user)
{
    const CServerOperation op("CCalDav::DetectResourcetypeSupported", m_block);
    if (!op.CheckInit())
        return kNotInit;
    const std::string body = PropfindBody(
        {{"xmlns:D", "DAV:"}, {"xmlns:CS", caldav::kCalendarServerNs}, {"xmlns:C", caldav::kCalDavNs}},
        {{"D:resourcetype", &para.strResourcetype},
         {"D:owner", &para.strOwner},
         {"D:supported-report-set", &para.strSupportedReportSet},
         {"C:supported-calendar-component-set", &para.strSupportedCalendarComponentSet},
         {"CS:getctag", &para.strGetctag}});
    // Depth travels as the extra line that Send puts after the shared header block: "0" asks about
    // the collection alone, "1" also about its members, though the twin reads just the first
    // response.
    const caldav::tagRequest request{caldav::CollectionUrl(op.session), "PROPFIND", "Depth:" + para.strDepth,
                                     body};
    return caldav::Exchange(op.session, request, ret, callback, user,
                            &CCalDav::ParseDetectResourcetypeSupported);
}

int CCalDav::DetectHomeSetInBoxOutBox(const tagDetectHomeSetInBoxOutBoxPara& para,
                                      tagDetectHomeSetInBoxOutBoxRet& ret,
                                      Callback<tagDetectHomeSetInBoxOutBoxRet> callback, void* user)
{
    const CServerOperation op("CCalDav::DetectHomeSetInBoxOutBox", m_block);
    if (!op.CheckInit())
        return kNotInit;
    const std::string body = PropfindBody({{"xmlns:D", "DAV:"}, {"xmlns:C", caldav::kCalDavNs}},
                                          {{"C:calendar-home-set", &para.strCalendarHomeSet},
                                           {"C:calendar-user-address-set", &para.strCalendarUserAddressSet},
                                           {"C:schedule-inbox-URL", &para.strScheduleInboxURL},
                                           {"C:schedule-outbox-URL", &para.strScheduleOutboxURL}});
    const caldav::tagRequest request{caldav::PrincipalUrl(op.session), "PROPFIND", "Depth:" + para.strDepth,
                                     body};
    return caldav::Exchange(op.session, request, ret, callback, user,
                            &CCalDav::ParseDetectHomeSetInBoxOutBox);
}

int CCalDav::ParseDetectOptionsAndDAV(const std::string&, const std::string& head,
                                      tagDetectOptionsAndDAVRet& ret)
{
    XLOG_FUNC_TRACE("CCalDav::ParseDetectOptionsAndDAV");
    // A 207 gives 0 here and parsing goes on; a 404 is returned as 404 with ret untouched.
    if (const int status = caldav::ReplyStatus(head, "CCalDav::ParseDetectOptionsAndDAV"); status != 0)
        return status;
    // The colon belongs to the name, so the value starts right behind it: "DAV: 1,
    // calendar-access" is stored as "1,calendar-access". A header that is absent leaves its field
    // as the caller had it.
    FindHeaderOption("Allow:", head, ret.strAllow);
    FindHeaderOption("DAV:", head, ret.strDAV);
    return 0;
}

int CCalDav::ParseDetectResourcetypeSupported(const std::string& body, const std::string& head,
                                              tagDetectResourcetypeSupportedRet& ret)
{
    XLOG_FUNC_TRACE("CCalDav::ParseDetectResourcetypeSupported");
    if (const int status = caldav::ReplyStatus(head, "CCalDav::ParseDetectResourcetypeSupported");
        status != 0)
        return status;
    const std::string text = Utf8ToAnsi(body);
    // The server chooses its own prefix for the DAV: namespace, so element names are built from
    // the one declared in the reply and not from the "D" of the request.
    const std::string dav = NameOfNamespace(text, "\"DAV:\"");
    CMarkup xml;
    xml.SetDoc(text);
    // A successful reply without a multistatus or response still counts as success, with ret left
    // as it was.
    if (!xml.FindElem(PrefixedName(dav, "multistatus")) || !xml.FindChildElem(PrefixedName(dav, "response")))
        return 0;
    xml.IntoElem();
    ret.strHref = xml.FindChildElem(PrefixedName(dav, "href")) ? xml.GetChildData() : std::string();
    // FindChildElem searches onward from the current child, so without this reset a propstat
    // standing before the href would be missed.
    xml.ResetChildPos();
    if (!xml.FindChildElem(PrefixedName(dav, "propstat")))
        return 0;
    xml.IntoElem();
    const std::string status =
        xml.FindChildElem(PrefixedName(dav, "status")) ? xml.GetChildData() : std::string();
    // This is the status inside the first propstat, not that of the HTTP reply: "HTTP/1.1 404 Not
    // Found" within a 207 sets iStatus to 404 while the function still returns 0.
    ret.iStatus = caldav::StatusOfLine(status);
    return 0;
}

int CCalDav::ParseDetectHomeSetInBoxOutBox(const std::string&, const std::string& head,
                                           tagDetectHomeSetInBoxOutBoxRet&)
{
    XLOG_FUNC_TRACE("CCalDav::ParseDetectHomeSetInBoxOutBox");
    return caldav::ReplyStatus(head, "CCalDav::ParseDetectHomeSetInBoxOutBox");
}
