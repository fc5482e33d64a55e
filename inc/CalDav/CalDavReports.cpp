// CCalDav's reports on the collection: the changes since a sync token (RFC 6578 sync-collection),
// events by uid (calendar-multiget) and events in a time range (calendar-query), each answered by a
// multistatus that the twins walk response by response.
//
// A reply names its elements with whatever prefix it binds to the DAV and CalDAV namespaces ("D:",
// "d:", or none for a default namespace); the XML kit matches names literally, so the prefixes are
// found first (NameOfNamespace). Per response: the href gives the uid; the first propstat gives the
// properties and the status; a response without propstat (a removed member, 404; a truncated answer,
// 507) has a status and an error of its own. The sync token is read wherever it stands among the
// multistatus' children, so a reply that puts it first does not turn the next sync into a full one.
#include "inc/CalDav/CalDav.h"

#include "Logger/FuncTrace.h"
#include "inc/CalDav/CalDavRequest.h"
#include "inc/CalDav/CalDavText.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/server/src/XmlEntries.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"
#include "service/Log.h"

#include <vector>

namespace {

constexpr int kNotInit = -2;
constexpr int kNotMultistatus = -1;
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

std::string ReportBody(const CMarkup& xml)
{
    return AnsiToUtf8(kDeclaration + xml.GetDoc());
}

// The prefixes a reply binds to the DAV and CalDAV namespaces, and the names built from them.
struct CReplyNames
{
    std::string dav;
    std::string cal;

    std::string D(const char* local) const { return PrefixedName(dav, local); }
    std::string C(const char* local) const { return PrefixedName(cal, local); }
};

// Incremental sync: the properties inside the propstat's prop, then the status behind the prop.
void ReadSyncPropstat(CMarkup& xml, const CReplyNames& names, tagIncrementalSyncItem& item)
{
    xml.ResetChildPos();
    if (xml.FindChildElem(names.D("prop"))) {
        xml.IntoElem();
        item.strGetcontenttype = ChildText(xml, names.D("getcontenttype").c_str());
        item.strGetetag = ChildText(xml, names.D("getetag").c_str());
        xml.OutOfElem();
    }
    item.iStatus = xml.FindChildElem(names.D("status")) ? caldav::StatusOfLine(xml.GetChildData()) : -1;
}

// Multiget and time-range query: the status anywhere in the propstat, then the prop's properties.
void ReadDataPropstat(CMarkup& xml, const CReplyNames& names, tagCalendarDataItem& item)
{
    item.iStatus = caldav::StatusOfLine(ChildText(xml, names.D("status").c_str()));
    xml.ResetChildPos();
    if (xml.FindChildElem(names.D("prop"))) {
        xml.IntoElem();
        item.strGetetag = ChildText(xml, names.D("getetag").c_str());
        item.strCalendarData = ChildText(xml, names.C("calendar-data").c_str());
        xml.OutOfElem();
    }
}

// Loads the reply (after the status check) positioned on its multistatus: false when the root is not
// one. withCalDav also finds the CalDAV prefix.
bool LoadMultistatus(const std::string& body, bool withCalDav, CMarkup& xml, CReplyNames& names)
{
    const std::string text = Utf8ToAnsi(body);
    names.dav = NameOfNamespace(text, "\"DAV:\"");
    if (withCalDav)
        names.cal = NameOfNamespace(text, std::string("\"") + caldav::kCalDavNs + "\"");
    xml.SetDoc(text);
    return xml.FindElem(names.D("multistatus"));
}

// Every response of the multistatus xml stands on, in document order, appended to items.
template <class Item, class ReadPropstat>
void ReadResponses(CMarkup& xml, const CReplyNames& names, std::vector<Item>& items,
                   ReadPropstat readPropstat)
{
    while (xml.FindChildElem(names.D("response"))) {
        xml.IntoElem();
        Item item;
        item.strUid = ParseUid(ChildText(xml, names.D("href").c_str()));
        xml.ResetChildPos();
        if (xml.FindChildElem(names.D("propstat"))) {
            xml.IntoElem();
            readPropstat(xml, names, item);
            xml.OutOfElem();
        } else {
            item.iStatus = caldav::StatusOfLine(ChildText(xml, names.D("status").c_str()));
            item.strError = ChildText(xml, names.D("error").c_str());
        }
        xml.OutOfElem();
        items.push_back(std::move(item));
    }
}

template <class Ret>
int ParseDataReport(const std::string& body, const std::string& head, Ret& ret, const char* function)
{
    if (const int status = caldav::ReplyStatus(head, function); status != 0)
        return status;
    CMarkup xml;
    CReplyNames names;
    if (!LoadMultistatus(body, true, xml, names))
        return kNotMultistatus;
    ReadResponses(xml, names, ret.vecItem, ReadDataPropstat);
    return 0;
}

} // namespace

int CCalDav::IncrementalSyncRequest(const tagIncrementalSyncRequestPara& para,
                                    tagIncrementalSyncRequestRet& ret,
                                    Callback<tagIncrementalSyncRequestRet> callback, void* user)
{
    CServerOperation op("CCalDav::IncrementalSyncRequest", m_block, "D:sync-collection");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.SetAttrib("xmlns:D", "DAV:");
    op.xml.AddChildElem("D:sync-level", para.strSyncLevel);
    op.xml.AddChildElem("D:sync-token", para.strSyncToken);
    op.xml.AddChildElem("D:prop");
    op.xml.IntoElem();
    op.xml.AddChildElem("D:getcontenttype", para.strGetcontenttype);
    op.xml.AddChildElem("D:getetag", para.strGetetag);
    const caldav::tagRequest request{caldav::CollectionUrl(op.session), "REPORT", "Depth:" + para.strDepth,
                                     ReportBody(op.xml)};
    return caldav::Exchange(op.session, request, ret, callback, user, &CCalDav::ParseIncrementalSyncRequest);
}

int CCalDav::MultigetQuery(const tagMultigetQueryPara& para, tagMultigetQueryRet& ret,
                           Callback<tagMultigetQueryRet> callback, void* user)
{
    CServerOperation op("CCalDav::MultigetQuery", m_block, "calendar-multiget");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.SetAttrib("xmlns:D", "DAV:");
    op.xml.SetAttrib("xmlns", caldav::kCalDavNs);
    op.xml.AddChildElem("D:prop");
    op.xml.IntoElem();
    op.xml.AddChildElem("D:getetag", para.strGetetag);
    op.xml.AddChildElem("calendar-data", para.strCalendarData);
    op.xml.OutOfElem();
    const std::string collection = caldav::CollectionPath(op.session);
    for (const std::string& uid : para.vecUid) {
        if (!caldav::UsableUid(uid)) {
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, op.function, "UID cannot name a resource!");
            return -1;
        }
        op.xml.AddChildElem("D:href", collection + UrlEncode(uid) + ".ics");
    }
    const caldav::tagRequest request{caldav::CollectionUrl(op.session), "REPORT", "Depth:" + para.strDepth,
                                     ReportBody(op.xml)};
    return caldav::Exchange(op.session, request, ret, callback, user, &CCalDav::ParseMultigetQuery);
}

int CCalDav::ConditionQuery(const tagConditionQueryPara& para, tagConditionQueryRet& ret,
                            Callback<tagConditionQueryRet> callback, void* user)
{
    CServerOperation op("CCalDav::ConditionQuery", m_block, "C:calendar-query");
    if (!op.CheckInit())
        return kNotInit;
    op.xml.SetAttrib("xmlns:D", "DAV:");
    op.xml.SetAttrib("xmlns:C", caldav::kCalDavNs);
    op.xml.AddChildElem("D:prop");
    op.xml.IntoElem();
    op.xml.AddChildElem("D:getetag", para.strGetetag);
    op.xml.AddChildElem("C:calendar-data", para.strCalendarData);
    op.xml.OutOfElem();
    op.xml.AddChildElem("C:filter");
    op.xml.IntoElem();
    op.xml.AddChildElem("C:comp-filter");
    op.xml.SetChildAttrib("name", "VCALENDAR");
    op.xml.IntoElem();
    op.xml.AddChildElem("C:comp-filter");
    op.xml.SetChildAttrib("name", "VEVENT");
    op.xml.IntoElem();
    op.xml.AddChildElem("C:time-range");
    op.xml.SetChildAttrib("start", para.strStart);
    op.xml.SetChildAttrib("end", para.strEnd);
    const caldav::tagRequest request{caldav::CollectionUrl(op.session), "REPORT", "Depth:" + para.strDepth,
                                     ReportBody(op.xml)};
    return caldav::Exchange(op.session, request, ret, callback, user, &CCalDav::ParseConditionQuery);
}

int CCalDav::ParseIncrementalSyncRequest(const std::string& body, const std::string& head,
                                         tagIncrementalSyncRequestRet& ret)
{
    XLOG_FUNC_TRACE("CCalDav::ParseIncrementalSyncRequest");
    if (const int status = caldav::ReplyStatus(head, "CCalDav::ParseIncrementalSyncRequest"); status != 0)
        return status;
    CMarkup xml;
    CReplyNames names;
    if (!LoadMultistatus(body, false, xml, names))
        return kNotMultistatus;
    ReadResponses(xml, names, ret.vecItem, ReadSyncPropstat);
    ret.strSyncToken = ChildText(xml, names.D("sync-token").c_str());
    return 0;
}

int CCalDav::ParseMultigetQuery(const std::string& body, const std::string& head, tagMultigetQueryRet& ret)
{
    XLOG_FUNC_TRACE("CCalDav::ParseMultigetQuery");
    return ParseDataReport(body, head, ret, "CCalDav::ParseMultigetQuery");
}

int CCalDav::ParseConditionQuery(const std::string& body, const std::string& head, tagConditionQueryRet& ret)
{
    XLOG_FUNC_TRACE("CCalDav::ParseConditionQuery");
    return ParseDataReport(body, head, ret, "CCalDav::ParseConditionQuery");
}
