// The exports over server classes that a sign-in initialises, in a fresh process where none has been:
// every calendar export, the common configuration, the marketing, share-link, share and notice exports
// and a sync-disk transfer refuse with -2 before sending, leave the caller's record as it was and call
// nothing back.
#include "sdk/KestrelSdk.h"
#include "server/FreshProcess.h"

#include <gtest/gtest.h>

namespace {

using servertest::NeverCalled;

// The exports take callbacks as void*, so the compiler cannot match the function to the record:
// Ret has to name the record type of the export it is passed to.
template <class Ret> void* Never()
{
    return reinterpret_cast<void*>(&NeverCalled<Ret>);
}

// Runs in a process of its own, so each outcome goes through expect with a label that tells the
// failing export.
void CheckBeforeSignIn(servertest::CChildChecks& expect)
{
    tagDetectOptionsAndDAVRet options;
    // A marker value, because an empty record would look the same whether it was left alone or
    // cleared.
    options.strAllow = "kept";
    expect(DetectOptionsAndDAV({}, options, Never<tagDetectOptionsAndDAVRet>(), nullptr) == -2, "options");
    expect(options.strAllow == "kept", "options record untouched");
    tagDetectResourcetypeSupportedRet type;
    expect(DetectResourcetypeSupported({}, type, Never<tagDetectResourcetypeSupportedRet>(), nullptr) == -2,
           "resource type");
    tagDetectHomeSetInBoxOutBoxRet home;
    // No callback asks for the blocking form, which has to refuse just as the asynchronous one
    // does.
    expect(DetectHomeSetInBoxOutBox({}, home, nullptr, nullptr) == -2, "home set");
    tagCreateNewCalendarEventPara event;
    event.strUid = "A1";
    expect(CreateNewCalendarEvent(event, Never<tagCreateNewCalendarEventRet>(), nullptr) == -2, "create");
    expect(UpdateCalendarEvent({}, nullptr, nullptr) == -2, "update");
    // The text is one complete calendar object, since this export answers anything else with -1 in
    // a signed-in session; the missing initialisation is then the only reason left to refuse.
    expect(UpdateCalendarEventText({"A1", "1", "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"}, nullptr, nullptr) == -2,
           "update text");
    expect(DeleteCalendarEvent({"A1", "1"}, Never<tagDeleteCalendarEventRet>(), nullptr) == -2, "delete");
    expect(PushNotification({}, Never<tagPushNotificationRet>(), nullptr) == -2, "push");
    expect(RemindNotification({}, nullptr, nullptr) == -2, "remind");
    tagIncrementalSyncRequestRet synced;
    synced.strSyncToken = "kept";
    expect(IncrementalSyncRequest({}, synced, Never<tagIncrementalSyncRequestRet>(), nullptr) == -2, "sync");
    expect(synced.strSyncToken == "kept", "sync record untouched");
    tagMultigetQueryRet got;
    expect(MultigetQuery({}, got, nullptr, nullptr) == -2, "multiget");
    tagConditionQueryRet found;
    expect(ConditionQuery({}, found, Never<tagConditionQueryRet>(), nullptr) == -2, "query");

    tagConfigInfoRet config;
    expect(GetCommConfig("", config, Never<tagConfigInfoRet>(), nullptr) == -2, "common configuration");
    tagGetPushMsgRet pushed;
    expect(GetPushMsg("13800000001", pushed, Never<tagGetPushMsgRet>(), nullptr) == -2, "push messages");
    tagGetOutLinkRet link;
    expect(GetOutLink({}, link, Never<tagGetOutLinkRet>(), nullptr) == -2, "share link");
    tagGetShareListRsp shares;
    shares.totalNums = "kept";
    expect(GetShareList({}, shares, nullptr, nullptr) == -2, "shares");
    expect(shares.totalNums == "kept", "share record untouched");
    tagSendNotifySMSRet texted;
    expect(sendNotifySMS({}, texted, Never<tagSendNotifySMSRet>(), nullptr) == -2, "notice");
    expect(SyncUploadFile({}, Never<SyncFileRsp>(), nullptr) == -2, "sync-disk transfer");
}

TEST(SdkBeforeSignIn, ExportsOfUninitialisedClassesRefuseWithoutSending)
{
    // Initialisation lasts as long as the process, so a sign-in by another test in this program
    // would make these calls go past the refusal; the separate process keeps the result
    // independent of test order.
    servertest::ExpectInFreshProcess(&CheckBeforeSignIn);
}

} // namespace
