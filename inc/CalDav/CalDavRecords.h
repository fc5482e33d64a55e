// The records of CCalDav's operations: per operation a request record (only read) and a result record
// that begins with the library's result head tagRetHead (its user pointer is set by the completion
// dispatcher; no CalDAV parser writes its text). Texts are in the system code page; the operations
// convert what they send to UTF-8 and what they read back from it.
#pragma once

#include "inc/server/src/ServerDefine.h"

#include <string>
#include <vector>

// Discovery.

struct tagDetectOptionsAndDAVPara
{
};

struct tagDetectOptionsAndDAVRet : tagRetHead
{
    std::string strAllow; // the reply's Allow value, blanks and tabs removed
    std::string strDAV;   // the reply's DAV value, likewise
};

struct tagDetectResourcetypeSupportedPara
{
    std::string strDepth = "0";
    // Contents of the requested property elements; normally empty.
    std::string strResourcetype;
    std::string strOwner;
    std::string strSupportedReportSet;
    std::string strSupportedCalendarComponentSet;
    std::string strGetctag;
};

struct tagDetectResourcetypeSupportedRet : tagRetHead
{
    std::string strHref; // of the first response
    int iStatus = -1;    // of that response's first propstat
};

struct tagDetectHomeSetInBoxOutBoxPara
{
    std::string strReserved; // not read
    std::string strDepth = "0";
    // Contents of the requested property elements; normally empty.
    std::string strCalendarHomeSet;
    std::string strCalendarUserAddressSet;
    std::string strScheduleInboxURL;
    std::string strScheduleOutboxURL;
};

struct tagDetectHomeSetInBoxOutBoxRet : tagRetHead
{
};

// Events. Create and update upload the same iCalendar text; the entity tag is If-None-Match for a
// create (sent as given, "*" for "only if new") and If-Match for an update.

struct tagCalendarEventFields
{
    std::string strEtag;
    std::string strCreated;
    std::string strLastModified;
    std::string strDtstamp;
    std::string strUid; // UID and the resource's name: not empty, no "/" and no control character
    std::string strSummary;
    std::string strDescription;
    std::string strDtstart;
    std::string strDtend;
    std::string strLocation;
    std::string strAlarmAction;
    std::string strAlarmTrigger;
    std::string strAlarmDescription;
    bool bAlarm = false;
    std::string strExtraText; // content lines between the event's end and the calendar's end
};

struct tagCreateNewCalendarEventPara : tagCalendarEventFields
{
};

struct tagUpdateCalendarEventPara : tagCalendarEventFields
{
};

// An update that PUTs a whole iCalendar object as given (the caller read it, changed what it maps and
// keeps every other property: recurrence, attendees, alarms, time zones), under If-Match.
struct tagUpdateCalendarTextPara
{
    std::string strUid;
    std::string strEtag;         // If-Match; quoted unless it already is
    std::string strCalendarData; // UTF-8, sent as it stands
};

struct tagDeleteCalendarEventPara
{
    std::string strUid;
    std::string strEtag; // If-Match; quoted unless it already is
};

struct tagCreateNewCalendarEventRet : tagRetHead
{
};

struct tagUpdateCalendarEventRet : tagRetHead
{
};

struct tagDeleteCalendarEventRet : tagRetHead
{
};

// Notifications.

struct tagPushNotificationPara
{
    int iEventId = 0;
    std::string strDtstamp;
    std::string strHref; // of the changed collection
};

struct tagRemindNotificationPara
{
    int iEventId = 0;
    std::string strUid;
};

struct tagPushNotificationRet : tagRetHead
{
};

struct tagRemindNotificationRet : tagRetHead
{
};

// Reports.

struct tagIncrementalSyncRequestPara
{
    std::string strDepth = "0";
    std::string strSyncToken; // empty: the whole collection
    std::string strSyncLevel = "1";
    std::string strGetcontenttype;
    std::string strGetetag;
};

struct tagIncrementalSyncItem
{
    std::string strUid; // from the response's href
    std::string strGetcontenttype;
    std::string strGetetag; // as the server writes it, quotes included
    int iStatus = -1;       // 404: removed; 507: the server cut the answer short
    std::string strError;   // of a response without propstat
};

struct tagIncrementalSyncRequestRet : tagRetHead
{
    std::vector<tagIncrementalSyncItem> vecItem;
    std::string strSyncToken; // for the next request; empty when the reply has none
};

struct tagMultigetQueryPara
{
    std::string strReserved; // not read
    std::string strDepth = "0";
    std::string strGetetag;
    std::string strCalendarData;
    std::vector<std::string> vecUid;
};

struct tagConditionQueryPara
{
    std::string strReserved; // not read
    std::string strDepth = "1";
    std::string strGetetag;
    std::string strCalendarData;
    std::string strStart; // the time range as written: UTC date-times (yyyyMMddTHHmmssZ)
    std::string strEnd;
};

// An event as the multiget and the time-range query return it.
struct tagCalendarDataItem
{
    std::string strUid;
    std::string strCalendarData; // the iCalendar text as the server sent it
    std::string strGetetag;
    int iStatus = -1;
    std::string strError;
};

struct tagMultigetQueryItem : tagCalendarDataItem
{
};

struct tagConditionQueryItem : tagCalendarDataItem
{
};

struct tagMultigetQueryRet : tagRetHead
{
    std::vector<tagMultigetQueryItem> vecItem;
};

struct tagConditionQueryRet : tagRetHead
{
    std::vector<tagConditionQueryItem> vecItem;
};
