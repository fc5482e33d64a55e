// The disk-usage, message, timeline-event, service-setting and network-tracker exports of the facade
// against the local cloud, started and handed a session as the programs do it (SdkCloudTest). Each
// asynchronous export gets a callback of its own, so a kind registered wrongly would hand its reply to
// the wrong reader: the disk usage with its user pointer; a message backed up, listed, marked read,
// found among the contacts, read back by id with its user pointer, managed blocking (only the code
// comes back) and deleted; an event created blocking into the caller's record, listed through the
// callback and withdrawn; the service setting read and written both ways. The tracker exports drive
// the process's tracker with the local cloud as its probe server.
#include "SdkCloud.h"
#include "support/Delivery.h"

#include "inc/NetTrack/IInetTracker.h"
#include "platform/core/Event.h"

#include <gtest/gtest.h>

namespace {

using servertest::CDelivery;

// The callbacks are plain functions with nowhere of their own to keep a reply, so each one puts it
// into a global here and the test body takes it out. Take empties the slot, so one callback can
// serve several calls in a test.
CDelivery<std::pair<int, tagGetDiskInfoRet>> g_disk;
CDelivery<std::pair<int, tagAddMsgRet>> g_added;
CDelivery<std::pair<int, tagGetUniMsgRet>> g_listed;
// Where the test needs nothing from the reply record, the slot keeps just the result code.
CDelivery<int> g_marked;
CDelivery<std::pair<int, tagGetMsgContactsRet>> g_contacts;
CDelivery<std::pair<int, tagGetUniMsgByIDRet>> g_read;
CDelivery<int> g_deleted;
CDelivery<std::pair<int, tagEventRes>> g_events;
CDelivery<int> g_undone;
CDelivery<std::pair<int, tagGetSvcSettingRes>> g_setting;
CDelivery<int> g_settingWritten;

void OnDisk(int result, const tagGetDiskInfoRet& ret)
{
    g_disk.Put({result, ret});
}
void OnAdded(int result, const tagAddMsgRet& ret)
{
    g_added.Put({result, ret});
}
void OnListed(int result, const tagGetUniMsgRet& ret)
{
    g_listed.Put({result, ret});
}
void OnMarked(int result, const tagSetMsgStatusRet&)
{
    g_marked.Put(result);
}
void OnContacts(int result, const tagGetMsgContactsRet& ret)
{
    g_contacts.Put({result, ret});
}
void OnRead(int result, const tagGetUniMsgByIDRet& ret)
{
    g_read.Put({result, ret});
}
void OnDeleted(int result, const tagDelCatalogMsgRet&)
{
    g_deleted.Put(result);
}
void OnEvents(int result, const tagEventRes& res)
{
    g_events.Put({result, res});
}
void OnUndone(int result, const tagundoEventRsp&)
{
    g_undone.Put(result);
}
void OnSetting(int result, const tagGetSvcSettingRes& res)
{
    g_setting.Put({result, res});
}
void OnSettingWritten(int result, const tagSetSvcSettingRes&)
{
    g_settingWritten.Put(result);
}

// The delivered result, or -999 when none came.
template <class T> int ResultOf(const std::optional<std::pair<int, T>>& delivered)
{
    // -999 differs from the expected 0, so ASSERT_EQ on this value also catches a missing delivery
    // and ends the test before the empty optional is dereferenced.
    return delivered ? delivered->first : -999;
}

// Adds to the signed-in cloud session a cleanup of the network tracker and a ready-made message
// for the backup test.
class SdkMessages : public sdktest::SdkCloudTest
{
protected:
    // The tracker belongs to the process, not to the fixture, so its state would leak into the
    // next test. Cleaning up here also covers a test body that a failed ASSERT left early.
    // Tracking is stopped before its event is detached and its servers are dropped.
    void TearDown() override
    {
        InternetTrackShutDownNetTrack();
        InternetTrackDeAttach();
        InternetTrackClearServer();
        SdkCloudTest::TearDown();
    }

    // The sender and title set here are what the test later expects from the contacts and from the
    // read by id, so change them together.
    tagAddMsgParam Message() const
    {
        tagAddMsgParam param;
        param.uniMsg.snd = "13800000001";
        param.uniMsg.rcv = Account();
        param.uniMsg.ttl = "hello from the facade";
        param.uniMsg.txt = param.uniMsg.ttl;
        param.uniMsg.t = "20240101000001";
        param.uniMsg.ctlg = "inbox";
        param.uniMsg.mType = "1";
        // Stored as unread: the listing then counts one unread message, and the contacts count
        // none once the status is set to "1".
        param.uniMsg.rdFlg = "0";
        param.usrType = "1";
        return param;
    }
};

TEST_F(SdkMessages, DiskUsageComesWithTheUserPointer)
{
    int marker = 0;
    // The export takes the callback as void*, so the compiler cannot check its signature. The
    // function must match the record type of this export. The 0 returned here and the result
    // delivered later are checked separately.
    ASSERT_EQ(getDiskInfo({Account()}, reinterpret_cast<void*>(&OnDisk), &marker), 0);
    const auto disk = g_disk.Take();
    ASSERT_EQ(ResultOf(disk), 0);
    EXPECT_EQ(disk->second.pUser, &marker);
    EXPECT_EQ(disk->second.diskSize, "10240");
}

TEST_F(SdkMessages, AMessageBackedUpListedChangedAndDeleted)
{
    ASSERT_EQ(addUniMsg(Message(), reinterpret_cast<void*>(&OnAdded)), 0);
    const auto added = g_added.Take();
    ASSERT_EQ(ResultOf(added), 0);
    // The id from the reply ties the later steps together: the same message is listed, marked,
    // read back and deleted by it.
    const std::string id = added->second.msgID;
    ASSERT_FALSE(id.empty());

    tagGetUniMsgParam list;
    list.account = Account();
    list.bNum = "1";
    list.eNum = "200";
    ASSERT_EQ(getUniMsg(list, reinterpret_cast<void*>(&OnListed)), 0);
    const auto listed = g_listed.Take();
    ASSERT_EQ(ResultOf(listed), 0);
    ASSERT_EQ(listed->second.msgLst.size(), 1u);
    EXPECT_EQ(listed->second.msgLst[0].msgID, id);
    EXPECT_EQ(listed->second.unrdMsgSum, "1");

    tagSetMsgStatusParam status;
    status.MSISDN = Account();
    status.msgID = {id};
    status.readFlg = "1";
    ASSERT_EQ(SetMsgStatus(status, reinterpret_cast<void*>(&OnMarked)), 0);
    // Take gives an optional, and an empty one does not equal 0, so a reply that never came fails
    // here too.
    EXPECT_EQ(g_marked.Take(), 0);

    tagGetMsgContactsParam contacts;
    contacts.MSISDN = Account();
    contacts.startNum = "1";
    contacts.endNum = "10";
    ASSERT_EQ(GetMsgContacts(contacts, reinterpret_cast<void*>(&OnContacts)), 0);
    // The one contact is the sender of the message. Its unread count is 0 because the status
    // change above was awaited before asking.
    const auto partners = g_contacts.Take();
    ASSERT_EQ(ResultOf(partners), 0);
    ASSERT_EQ(partners->second.array.size(), 1u);
    EXPECT_EQ(partners->second.array[0].MSISDN, "13800000001");
    EXPECT_EQ(partners->second.array[0].unReadMsgNum, "0");

    int marker = 0;
    ASSERT_EQ(getUniMsgByID({Account(), id}, reinterpret_cast<void*>(&OnRead), &marker), 0);
    const auto read = g_read.Take();
    ASSERT_EQ(ResultOf(read), 0);
    EXPECT_EQ(read->second.pUser, &marker);
    EXPECT_EQ(read->second.uniMsg.ttl, "hello from the facade");

    // Blocking without a callback: the code is all that comes back.
    tagMgtMessageInfoParam manage;
    manage.ownerMSISDN = Account();
    manage.contact = "13800000001";
    manage.operate = 1;
    EXPECT_EQ(MgtMessageInfo(manage, nullptr, nullptr), 0);
    // Just this field differs from the accepted request, so the refusal comes from it. The return
    // value carries the specific code, as there is no record or callback to hold it.
    manage.operate = 9;
    EXPECT_EQ(MgtMessageInfo(manage, nullptr, nullptr), 200000400);

    tagDelCatalogMsgParam remove;
    remove.ownerMSISDN = Account();
    remove.catalogIDs = {"inbox"};
    remove.msgIDs = {id};
    ASSERT_EQ(delUniMsg(remove, reinterpret_cast<void*>(&OnDeleted)), 0);
    EXPECT_EQ(g_deleted.Take(), 0);
    // Sends the first listing's request again. The first reply was already taken, so what arrives
    // now is the state after the deletion.
    ASSERT_EQ(getUniMsg(list, reinterpret_cast<void*>(&OnListed)), 0);
    const auto left = g_listed.Take();
    ASSERT_EQ(ResultOf(left), 0);
    EXPECT_TRUE(left->second.msgLst.empty());
}

TEST_F(SdkMessages, EventsBlockingIntoTheCallersRecordOrThroughTheCallback)
{
    tagNewEventReq create;
    create.account = Account();
    create.eventType = "3";
    create.space = "/docs";
    create.subObjects = "<obj name=\"a\"/>";
    create.objectNum = "1";
    tagNewEventRes created;
    // With a null callback the record is filled before the call returns, so the event id can be
    // read at once.
    ASSERT_EQ(NewEvent(create, created, nullptr, nullptr), 0);
    ASSERT_FALSE(created.eventID.empty());

    tagGetEventsReq query;
    query.account = Account();
    // Passed along with a callback to show that the reply then goes to the callback and this
    // record stays empty.
    tagEventRes untouched;
    ASSERT_EQ(getEvents(query, untouched, reinterpret_cast<void*>(&OnEvents), nullptr), 0);
    const auto events = g_events.Take();
    ASSERT_EQ(ResultOf(events), 0);
    ASSERT_EQ(events->second.eventList.size(), 1u);
    EXPECT_EQ(events->second.eventList[0].eventID, created.eventID);
    EXPECT_EQ(events->second.eventList[0].space, "/docs");
    EXPECT_TRUE(untouched.eventList.empty());

    tagundoEventRsp undone;
    ASSERT_EQ(undoEvent({Account(), Account(), created.eventID}, undone, reinterpret_cast<void*>(&OnUndone),
                        nullptr),
              0);
    // Waiting for the withdrawal matters: without it the query below could overtake it and still
    // find the event.
    EXPECT_EQ(g_undone.Take(), 0);
    tagEventRes after;
    ASSERT_EQ(getEvents(query, after, nullptr, nullptr), 0);
    EXPECT_EQ(after.count, 0);
}

TEST_F(SdkMessages, ServiceSettingBlockingAndThroughTheCallback)
{
    tagGetSvcSettingRes before;
    ASSERT_EQ(GetSvcSetting({Account()}, before, nullptr, nullptr), 0);
    // Pins the starting value, so the "1" read at the end must come from the write in between.
    EXPECT_EQ(before.loginNotify, "0");

    int marker = 0;
    tagSetSvcSettingRes unused;
    ASSERT_EQ(SetSvcSetting({Account(), "1"}, unused, reinterpret_cast<void*>(&OnSettingWritten), &marker),
              0);
    // The write must be finished before the setting is read again, or the old "0" could come back.
    EXPECT_EQ(g_settingWritten.Take(), 0);
    tagGetSvcSettingRes ignored;
    ASSERT_EQ(GetSvcSetting({Account()}, ignored, reinterpret_cast<void*>(&OnSetting), &marker), 0);
    const auto after = g_setting.Take();
    ASSERT_EQ(ResultOf(after), 0);
    EXPECT_EQ(after->second.pUser, &marker);
    EXPECT_EQ(after->second.loginNotify, "1");
}

TEST_F(SdkMessages, TrackerExportsDriveTheProcessTracker)
{
    // A null server adds no entry to the list.
    InternetTrackSetServer(nullptr);
    EXPECT_TRUE(IInetTracker::GetServers().empty());
    // Each call appends: two calls leave two servers, and the null reset after them keeps both.
    InternetTrackSetServer("first.example");
    InternetTrackSetServer("second.example");
    InternetTrackResetServer(nullptr); // changes nothing
    EXPECT_EQ(IInetTracker::GetServers().size(), 2u);
    const std::string probe = m_cloud.HttpUrl();
    // A reset with an address replaces the whole list, so the two example hosts give way to the
    // local cloud before tracking starts.
    InternetTrackResetServer(probe.c_str());
    EXPECT_EQ(IInetTracker::GetServers(), std::vector<std::string>{probe});

    const auto event = std::make_shared<plat::Event>(false, true);
    ASSERT_EQ(InternetTrackAttach(event), 0);
    EXPECT_FALSE(event->IsSet()); // reset when attached
    // Success is 1 here, unlike the exports above that return 0. A second start while tracking
    // runs gives 1 as well.
    ASSERT_EQ(InternetTrackStartNetTrack(), 1);
    EXPECT_EQ(InternetTrackStartNetTrack(), 1); // already running

    // The same steps as in TearDown, done here so that their effect can be checked. TearDown then
    // repeats them with nothing left to undo.
    InternetTrackShutDownNetTrack();
    InternetTrackDeAttach();
    InternetTrackClearServer();
    EXPECT_TRUE(IInetTracker::GetServers().empty());
    // The server list is already empty at this point, so the answer does not depend on a
    // configured server.
    EXPECT_EQ(InternetTrackCheckNetState(), 1); // usable again as soon as tracking stops
}

} // namespace
