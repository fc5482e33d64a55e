// CIEvent against the local cloud's timeline over loopback: an event is created, listed and withdrawn,
// blocking and through the dispatcher (kinds 9, 10, 11); values holding "]]>", markup and CR LF come
// back as they were sent; the service refuses requests that name another account or another account's
// event, since every request now carries the credential.
#include "support/Delivery.h"
#include "support/SignedInCloud.h"

#include "inc/server/src/IEvent.h"
#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

namespace {

using servertest::CDelivery;

constexpr int kForbidden = 200000403;
constexpr int kEventMissing = 204049404;
constexpr int kEventWithdrawn = 204049410;

// Markup, a CDATA end and line ends: the subObjects travel as CDATA, the other values as text.
const std::string kSubObjects = "<obj name=\"a&b\"/>]]><x>\r\nend";
// Travels as escaped text, so the less-than sign and the ampersand have to be encoded on the way
// out and decoded on the way back. XML parsers normally fold CR LF into LF; the comparison with
// this constant fails if either side does that.
const std::string kExtInfo = "a<b & c]]>\r\nd";

// One mailbox for each callback kind. They are globals because the result functions are plain
// functions with no place for state of their own; result value and reply are stored as one pair so
// that a test reads them together.
CDelivery<std::pair<int, tagNewEventRes>> g_created;
CDelivery<std::pair<int, tagEventRes>> g_listed;
CDelivery<std::pair<int, tagundoEventRsp>> g_undone;

// The signature has to match the callback kind exactly: registration casts the address to void*,
// so the compiler cannot notice a mismatch.
void OnCreated(int result, const tagNewEventRes& res)
{
    g_created.Put({result, res});
}
void OnListed(int result, const tagEventRes& res)
{
    g_listed.Put({result, res});
}
void OnUndone(int result, const tagundoEventRsp& rsp)
{
    g_undone.Put({result, rsp});
}

class EventCloud : public servertest::SignedInCloudTest
{
protected:
    tagNewEventReq NewEvent() const
    {
        tagNewEventReq req;
        req.account = "not-the-caller"; // the signed-in user is sent instead
        req.eventType = "3";
        req.space = "/docs";
        req.subObjects = kSubObjects;
        req.objectNum = "2";
        req.extInfo = kExtInfo;
        return req;
    }

    // Without ids the reply leaves out withdrawn events; with ids it includes them. The check is
    // an EXPECT because gtest's ASSERT macros need a function returning void, so a failed request
    // still hands its record to the caller.
    tagEventRes List(const std::vector<std::string>& ids = {})
    {
        tagGetEventsReq req;
        req.eventIDs = ids;
        tagEventRes res;
        EXPECT_EQ(CIEvent::GetEvents(req, res, nullptr, nullptr), 0);
        return res;
    }

    tagundoEventReq Undo(const std::string& eventId) const
    {
        return {m_cloud.Account(), m_cloud.Account(), eventId};
    }
};

TEST_F(EventCloud, CreateListAndUndo)
{
    tagNewEventReq req = NewEvent();
    tagNewEventRes created;
    ASSERT_EQ(CIEvent::CreateNewEvent(req, created, nullptr, nullptr), 0);
    ASSERT_FALSE(created.eventID.empty());

    tagEventRes listed = List();
    EXPECT_EQ(listed.count, 1);
    ASSERT_EQ(listed.eventList.size(), 1u);
    const tagEventInfo& info = listed.eventList[0];
    EXPECT_EQ(info.eventID, created.eventID);
    EXPECT_EQ(info.eventOwner, m_cloud.Account());
    EXPECT_EQ(info.operator_, m_cloud.Account());
    EXPECT_EQ(info.eventType, 3);
    EXPECT_EQ(info.space, "/docs");
    EXPECT_EQ(info.subObjects, kSubObjects);
    EXPECT_EQ(info.extInfo, kExtInfo);
    EXPECT_EQ(info.objectNum, 2);
    EXPECT_GT(info.oprTime, 0);
    EXPECT_EQ(info.status, 0);

    tagundoEventRsp undone;
    EXPECT_EQ(CIEvent::UndoEvent(Undo(created.eventID), undone, nullptr, nullptr), 0);
    // Withdrawing marks the event instead of deleting it: the plain list drops to 0, while a
    // lookup by id still finds it, its status changed from 0 to 1.
    EXPECT_EQ(List().count, 0);
    const tagEventRes byId = List({created.eventID});
    ASSERT_EQ(byId.eventList.size(), 1u);
    EXPECT_EQ(byId.eventList[0].status, 1);
    EXPECT_EQ(CIEvent::UndoEvent(Undo(created.eventID), undone, nullptr, nullptr), kEventWithdrawn);
}

TEST_F(EventCloud, ListsPagesNewestFirst)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i) {
        tagNewEventReq req = NewEvent();
        req.space = "/space" + std::to_string(i);
        tagNewEventRes created;
        ASSERT_EQ(CIEvent::CreateNewEvent(req, created, nullptr, nullptr), 0);
        ids.push_back(created.eventID);
    }
    tagGetEventsReq req;
    // Positions count from 1 and both ends are included: 1 to 2 out of three events gives ids[2]
    // and ids[1], while count stays 3, the total and not the page size.
    req.bNum = "1";
    req.eNum = "2";
    tagEventRes page;
    ASSERT_EQ(CIEvent::GetEvents(req, page, nullptr, nullptr), 0);
    EXPECT_EQ(page.count, 3);
    ASSERT_EQ(page.eventList.size(), 2u);
    EXPECT_EQ(page.eventList[0].eventID, ids[2]);
    EXPECT_EQ(page.eventList[1].eventID, ids[1]);
}

TEST_F(EventCloud, AsynchronousFormsCallBackThroughTheDispatcher)
{
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCreated), EN_CALLBACK_NEWEVENT);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnListed), EN_CALLBACK_GETEVENT);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnUndone), EN_CALLBACK_UNDOEVENT);

    tagNewEventReq req = NewEvent();
    tagNewEventRes unused;
    ASSERT_EQ(CIEvent::CreateNewEvent(req, unused, &OnCreated, nullptr), 0);
    // Each delivery is awaited before the next step: the listing expects exactly this event, and
    // the undo needs its id.
    const auto created = g_created.Take();
    ASSERT_TRUE(created);
    ASSERT_EQ(created->first, 0);
    EXPECT_TRUE(unused.eventID.empty()); // the caller's record is not written in this form

    tagEventRes list;
    ASSERT_EQ(CIEvent::GetEvents({}, list, &OnListed, nullptr), 0);
    const auto listed = g_listed.Take();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->first, 0);
    ASSERT_EQ(listed->second.eventList.size(), 1u);
    EXPECT_EQ(listed->second.eventList[0].subObjects, kSubObjects);

    tagundoEventRsp rsp;
    ASSERT_EQ(CIEvent::UndoEvent(Undo(created->second.eventID), rsp, &OnUndone, nullptr), 0);
    const auto undone = g_undone.Take();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->first, 0);
}

TEST_F(EventCloud, ServiceRefusesOtherAccountsAndTheirEvents)
{
    // An event of another account, posted with that account's own credential.
    const std::string other = "13900139000";
    const std::string otherToken = OtherAccount(other);
    ASSERT_FALSE(otherToken.empty());
    // Sent as raw HTTP, because CIEvent puts the signed-in user into a new event and so cannot
    // create one for another account.
    testsupport::HttpRequest post;
    post.method = "POST";
    post.url = m_cloud.HttpUrl() + "/devapp/brume_timeline.IEvent";
    post.headers = {testsupport::BasicAuthHeader(other, otherToken), "Content-Type: text/xml"};
    post.body = "<newEvent><newEventReq><account>" + other +
                "</account><eventType>1</eventType></newEventReq></newEvent>";
    const testsupport::HttpReply reply = testsupport::HttpSend(post);
    ASSERT_TRUE(reply.Ok());
    const size_t at = reply.body.find("<eventID>");
    ASSERT_NE(at, std::string::npos) << reply.body;
    // Cuts the id out from between its tags; the opening tag has 9 characters. With at = 0 and the
    // id E1, the text starts at 9, the closing tag at 11, and 11 - 0 - 9 leaves 2 characters.
    const std::string otherEvent = reply.body.substr(at + 9, reply.body.find('<', at + 9) - at - 9);

    tagundoEventRsp rsp;
    // Naming the other account is refused outright; naming one's own account with a foreign event
    // id is answered as if no such event existed, and the listing by that id is just as empty.
    EXPECT_EQ(CIEvent::UndoEvent({other, other, otherEvent}, rsp, nullptr, nullptr), kForbidden);
    EXPECT_EQ(CIEvent::UndoEvent(Undo(otherEvent), rsp, nullptr, nullptr), kEventMissing);
    EXPECT_TRUE(List({otherEvent}).eventList.empty());
}

} // namespace
