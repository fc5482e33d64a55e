// CCalDav's notifications: a PUT on the collection whose body is an event id followed by a data part,
// for a changed collection (the calendar server extensions' resource-change form) or a reminder of one
// event. The values are XML-escaped, so an href or uid with "&" or "<" leaves the data part readable.
#include "inc/CalDav/CalDav.h"

#include "Logger/FuncTrace.h"
#include "inc/CalDav/CalDavRequest.h"
#include "inc/server/src/ServerOperation.h"
#include "inc/toolsHelp/StringCoding.h"
#include "platform/markup/Markup.h"

#include <initializer_list>

namespace {

constexpr int kNotInit = -2;

constexpr const char* kDataDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// The event id line, then the data part: its declaration and data, one line each. Lines are joined by
// CR LF, the last without one; the whole is converted to UTF-8.
std::string NotificationBody(int eventId, std::initializer_list<std::string> data)
{
    std::string body = "<eventid>" + std::to_string(eventId) + "</eventid>\r\n<data>\r\n" + kDataDeclaration;
    for (const std::string& line : data)
        body += "\r\n" + line;
    return AnsiToUtf8(body + "\r\n</data>");
}

template <class Ret>
int PutNotification(const tagServerBlock& session, std::string body, Ret& ret,
                    void (*callback)(int, const Ret&), void* user,
                    int (*parse)(const std::string&, const std::string&, Ret&))
{
    const caldav::tagRequest request{caldav::CollectionUrl(session), "PUT", {}, std::move(body)};
    return caldav::Exchange(session, request, ret, callback, user, parse);
}

} // namespace

int CCalDav::PushNotification(const tagPushNotificationPara& para, tagPushNotificationRet& ret,
                              Callback<tagPushNotificationRet> callback, void* user)
{
    const CServerOperation op("CCalDav::PushNotification", m_block);
    if (!op.CheckInit())
        return kNotInit;
    std::string body = NotificationBody(
        para.iEventId,
        {
            std::string("<CS:notification xmlns:D=\"DAV:\" xmlns:CS=\"") + caldav::kCalendarServerNs + "\">",
            "<CS:dtstamp>" + CMarkup::EscapeText(para.strDtstamp) + "</CS:dtstamp>",
            "<CS:resource-change>",
            "<CS:collection-changes>",
            "<D:href>" + CMarkup::EscapeText(para.strHref) + "</D:href>",
            "</CS:collection-changes>",
            "</CS:resource-change>",
            "</CS:notification>",
        });
    return PutNotification(op.session, std::move(body), ret, callback, user, &CCalDav::ParsePushNotification);
}

int CCalDav::RemindNotification(const tagRemindNotificationPara& para, tagRemindNotificationRet& ret,
                                Callback<tagRemindNotificationRet> callback, void* user)
{
    const CServerOperation op("CCalDav::RemindNotification", m_block);
    if (!op.CheckInit())
        return kNotInit;
    std::string body =
        NotificationBody(para.iEventId, {"<uid>" + CMarkup::EscapeText(para.strUid) + "</uid>"});
    return PutNotification(op.session, std::move(body), ret, callback, user,
                           &CCalDav::ParseRemindNotification);
}

int CCalDav::ParsePushNotification(const std::string&, const std::string& head, tagPushNotificationRet&)
{
    XLOG_FUNC_TRACE("CCalDav::ParsePushNotification");
    return caldav::ReplyStatus(head, "CCalDav::ParsePushNotification");
}

int CCalDav::ParseRemindNotification(const std::string&, const std::string& head, tagRemindNotificationRet&)
{
    XLOG_FUNC_TRACE("CCalDav::ParseRemindNotification");
    return caldav::ReplyStatus(head, "CCalDav::ParseRemindNotification");
}
