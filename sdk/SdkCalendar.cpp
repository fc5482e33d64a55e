// The calendar exports over CCalDav: discovery, the events (create only if new, update and delete under
// the entity tag, and the update of a whole object the caller read and changed), the two notifications
// and the reports (incremental sync, multiget, time-range query).
// Form B: a callback is registered under the operation's kind (9301-9311) and the request is sent; a
// null callback blocks and fills the caller's record. The event and notification exports take no result
// record from their caller: they pass one of their own, so that blocking they report the result alone.
// Until the sign-in has initialised CCalDav every export returns -2 and sends nothing.
#include "sdk/KestrelSdk.h"

#include "inc/CalDav/CalDav.h"
#include "sdk/SdkFrame.h"

int DetectOptionsAndDAV(const tagDetectOptionsAndDAVPara& para, tagDetectOptionsAndDAVRet& ret,
                        void* callback, void* user)
{
    KSDK_FRAME("DetectOptionsAndDAV");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CCalDav::DetectOptionsAndDAV, EN_CALDAV_DETECT_OPTIONS_AND_DAV, para, ret,
                                  callback, user);
    });
}

int DetectResourcetypeSupported(const tagDetectResourcetypeSupportedPara& para,
                                tagDetectResourcetypeSupportedRet& ret, void* callback, void* user)
{
    KSDK_FRAME("DetectResourcetypeSupported");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CCalDav::DetectResourcetypeSupported,
                                  EN_CALDAV_DETECT_RESOURCETYPE_SUPPORTED, para, ret, callback, user);
    });
}

int DetectHomeSetInBoxOutBox(const tagDetectHomeSetInBoxOutBoxPara& para, tagDetectHomeSetInBoxOutBoxRet& ret,
                             void* callback, void* user)
{
    KSDK_FRAME("DetectHomeSetInBoxOutBox");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CCalDav::DetectHomeSetInBoxOutBox, EN_CALDAV_DETECT_HOMESET_INBOX_OUTBOX,
                                  para, ret, callback, user);
    });
}

int CreateNewCalendarEvent(const tagCreateNewCalendarEventPara& para, void* callback, void* user)
{
    KSDK_FRAME("CreateNewCalendarEvent");
    return frame.Run(-1, [&] {
        tagCreateNewCalendarEventRet ret;
        return CSdkFrame::Forward(&CCalDav::CreateNewCalendarEvent, EN_CALDAV_CREATE_NEW_CALENDAR_EVENT, para,
                                  ret, callback, user);
    });
}

int UpdateCalendarEvent(const tagUpdateCalendarEventPara& para, void* callback, void* user)
{
    KSDK_FRAME("UpdateCalendarEvent");
    return frame.Run(-1, [&] {
        tagUpdateCalendarEventRet ret;
        return CSdkFrame::Forward(&CCalDav::UpdateCalendarEvent, EN_CALDAV_UPDATE_CALENDAR_EVENT, para, ret,
                                  callback, user);
    });
}

int UpdateCalendarEventText(const tagUpdateCalendarTextPara& para, void* callback, void* user)
{
    KSDK_FRAME("UpdateCalendarEventText");
    return frame.Run(-1, [&] {
        tagUpdateCalendarEventRet ret;
        return CSdkFrame::Forward(&CCalDav::UpdateCalendarEventText, EN_CALDAV_UPDATE_CALENDAR_EVENT, para, ret,
                                  callback, user);
    });
}

int DeleteCalendarEvent(const tagDeleteCalendarEventPara& para, void* callback, void* user)
{
    KSDK_FRAME("DeleteCalendarEvent");
    return frame.Run(-1, [&] {
        tagDeleteCalendarEventRet ret;
        return CSdkFrame::Forward(&CCalDav::DeleteCalendarEvent, EN_CALDAV_DELETE_CALENDAR_EVENT, para, ret,
                                  callback, user);
    });
}

int PushNotification(const tagPushNotificationPara& para, void* callback, void* user)
{
    KSDK_FRAME("PushNotification");
    return frame.Run(-1, [&] {
        tagPushNotificationRet ret;
        return CSdkFrame::Forward(&CCalDav::PushNotification, EN_CALDAV_PUSH_NOTIFICATION, para, ret,
                                  callback, user);
    });
}

int RemindNotification(const tagRemindNotificationPara& para, void* callback, void* user)
{
    KSDK_FRAME("RemindNotification");
    return frame.Run(-1, [&] {
        tagRemindNotificationRet ret;
        return CSdkFrame::Forward(&CCalDav::RemindNotification, EN_CALDAV_REMIND_NOTIFICATION, para, ret,
                                  callback, user);
    });
}

int IncrementalSyncRequest(const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet& ret,
                           void* callback, void* user)
{
    KSDK_FRAME("IncrementalSyncRequest");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CCalDav::IncrementalSyncRequest, EN_CALDAV_INCREMENTAL_SYNC_REQUEST, para,
                                  ret, callback, user);
    });
}

int MultigetQuery(const tagMultigetQueryPara& para, tagMultigetQueryRet& ret, void* callback, void* user)
{
    KSDK_FRAME("MultigetQuery");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CCalDav::MultigetQuery, EN_CALDAV_MULTIGET_QUERY, para, ret, callback,
                                  user);
    });
}

int ConditionQuery(const tagConditionQueryPara& para, tagConditionQueryRet& ret, void* callback, void* user)
{
    KSDK_FRAME("ConditionQuery");
    return frame.Run(-1, [&] {
        return CSdkFrame::Forward(&CCalDav::ConditionQuery, EN_CALDAV_CONDITION_QUERY, para, ret, callback,
                                  user);
    });
}
