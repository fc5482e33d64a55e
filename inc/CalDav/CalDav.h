// CCalDav: the CalDAV client (WebDAV, RFC 4918; CalDAV, RFC 4791; collection sync, RFC 6578) of the
// user's calendar on the application server. CAas::InitServer hands it the session after every sign-in
// and token change (InitCalDav); the GUI's calendar sync reaches it through the SDK facade's calendar
// exports, which register a result function under the operation's kind before an asynchronous call.
//
//   principal   <address>/cal/dav/user/86<account>            OPTIONS, PROPFIND     9301, 9303
//   collection  <principal>/calendar/                         PROPFIND, PUT, REPORT 9302, 9307-9311
//   event       <collection><uid, percent-encoded>.ics        PUT, DELETE           9304-9306
//
// Every operation takes (request, result record, callback or null, user): a null callback blocks and
// returns the parse twin's result for the caller's record; otherwise the request is started with the
// callback as key and the completion dispatcher later calls the twin on a record of its own. Before the
// first init every operation returns -2 ("Not Init!") and sends nothing. The twins read the HTTP status
// of the final reply head first: outside 200..299 it is the result and nothing is filled.
//
// Where the operations live: CalDav.cpp the session, the request pattern and the header reading;
// CalDavDiscovery.cpp, CalDavEvents.cpp, CalDavNotify.cpp and CalDavReports.cpp the operations;
// CalDavText.h the text helpers (uids in hrefs, iCalendar escaping and folding, namespace prefixes).
#pragma once

#include "inc/CalDav/CalDavRecords.h"
#include "inc/server/src/ServerBlock.h"

#include <string>

class CCalDav
{
public:
    template <class Ret> using Callback = void (*)(int result, const Ret& ret);

    // Account, service address, token and device id; the header block is replaced whole.
    static void InitCalDav(const std::string& user, const std::string& oseUrl, const std::string& token,
                           const std::string& deviceId);

    static int DetectOptionsAndDAV(const tagDetectOptionsAndDAVPara& para, tagDetectOptionsAndDAVRet& ret,
                                   Callback<tagDetectOptionsAndDAVRet> callback, void* user);
    static int DetectResourcetypeSupported(const tagDetectResourcetypeSupportedPara& para,
                                           tagDetectResourcetypeSupportedRet& ret,
                                           Callback<tagDetectResourcetypeSupportedRet> callback, void* user);
    static int DetectHomeSetInBoxOutBox(const tagDetectHomeSetInBoxOutBoxPara& para,
                                        tagDetectHomeSetInBoxOutBoxRet& ret,
                                        Callback<tagDetectHomeSetInBoxOutBoxRet> callback, void* user);

    // -1 without sending for an empty or unusable uid, or an entity tag holding a line break.
    static int CreateNewCalendarEvent(const tagCreateNewCalendarEventPara& para,
                                      tagCreateNewCalendarEventRet& ret,
                                      Callback<tagCreateNewCalendarEventRet> callback, void* user);
    static int UpdateCalendarEvent(const tagUpdateCalendarEventPara& para, tagUpdateCalendarEventRet& ret,
                                   Callback<tagUpdateCalendarEventRet> callback, void* user);
    // The object of para as it stands, under If-Match; -1 without sending for an unusable uid, an entity
    // tag with a line break or a text that is not one VCALENDAR object. Its result is an update's.
    static int UpdateCalendarEventText(const tagUpdateCalendarTextPara& para, tagUpdateCalendarEventRet& ret,
                                       Callback<tagUpdateCalendarEventRet> callback, void* user);
    static int DeleteCalendarEvent(const tagDeleteCalendarEventPara& para, tagDeleteCalendarEventRet& ret,
                                   Callback<tagDeleteCalendarEventRet> callback, void* user);

    static int PushNotification(const tagPushNotificationPara& para, tagPushNotificationRet& ret,
                                Callback<tagPushNotificationRet> callback, void* user);
    static int RemindNotification(const tagRemindNotificationPara& para, tagRemindNotificationRet& ret,
                                  Callback<tagRemindNotificationRet> callback, void* user);

    static int IncrementalSyncRequest(const tagIncrementalSyncRequestPara& para,
                                      tagIncrementalSyncRequestRet& ret,
                                      Callback<tagIncrementalSyncRequestRet> callback, void* user);
    // -1 without sending when a uid is unusable.
    static int MultigetQuery(const tagMultigetQueryPara& para, tagMultigetQueryRet& ret,
                             Callback<tagMultigetQueryRet> callback, void* user);
    static int ConditionQuery(const tagConditionQueryPara& para, tagConditionQueryRet& ret,
                              Callback<tagConditionQueryRet> callback, void* user);

    // Parse twins: the reply body as received (UTF-8) and the raw head of the final reply. The status
    // when it is outside 200..299 (-1 without a status line), else 0; the report twins also -1 for a
    // body whose root is not the multistatus, and they append to the record's list.
    static int ParseDetectOptionsAndDAV(const std::string& body, const std::string& head,
                                        tagDetectOptionsAndDAVRet& ret);
    static int ParseDetectResourcetypeSupported(const std::string& body, const std::string& head,
                                                tagDetectResourcetypeSupportedRet& ret);
    static int ParseDetectHomeSetInBoxOutBox(const std::string& body, const std::string& head,
                                             tagDetectHomeSetInBoxOutBoxRet& ret);
    static int ParseCreateNewCalendarEvent(const std::string& body, const std::string& head,
                                           tagCreateNewCalendarEventRet& ret);
    static int ParseUpdateCalendarEvent(const std::string& body, const std::string& head,
                                        tagUpdateCalendarEventRet& ret);
    static int ParseDeleteCalendarEvent(const std::string& body, const std::string& head,
                                        tagDeleteCalendarEventRet& ret);
    static int ParsePushNotification(const std::string& body, const std::string& head,
                                     tagPushNotificationRet& ret);
    static int ParseRemindNotification(const std::string& body, const std::string& head,
                                       tagRemindNotificationRet& ret);
    static int ParseIncrementalSyncRequest(const std::string& body, const std::string& head,
                                           tagIncrementalSyncRequestRet& ret);
    static int ParseMultigetQuery(const std::string& body, const std::string& head, tagMultigetQueryRet& ret);
    static int ParseConditionQuery(const std::string& body, const std::string& head,
                                   tagConditionQueryRet& ret);

private:
    friend struct CCalDavProbe; // tests read the session and the header reading

    CCalDav() {}
    ~CCalDav() {}

    // The value of header name (any case, at a line start) in head, blanks and tabs removed; value is
    // left alone when the header or its line end is missing.
    static void FindHeaderOption(const std::string& name, const std::string& head, std::string& value);
    // A copy of the session (account, address, header block), taken whole under the shared lock.
    static tagServerBlock GetHttpHeader();

    static tagServerBlock m_block;
};
