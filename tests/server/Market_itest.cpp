// CIMarket against the local cloud's marketing server over loopback (MarketUrl of the written
// sdkconfig.ini). The server answers every push message and mission it holds; the client keeps only
// those it may show: push messages that are for this client, complete and not ended, missions for this
// client that can still be done, counted as numbers (maxTimes 10 with finishTimes 9 stays). Reports
// reach the server. Adverts come back with their images saved in the folder under the names their
// addresses end in (the query cut off, a name that is no file name refused); an image that cannot be
// fetched (dropped, or slower than the time-out) leaves no file and does not hold up the others.
#include "LocalStamp.h"
#include "support/Delivery.h"
#include "support/SignedInCloud.h"

#include "inc/server/src/AdvertImage.h"
#include "inc/server/src/IMarket.h"
#include "inc/server/src/ServerCallBack.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using servertest::CDelivery;

// Callbacks registered with CServerCallBack are plain function pointers and cannot capture a
// test's locals, so their results pass through these two namespace-level objects: OnAdverts and
// OnMissions put a copy of the result and record in, and the test that made the call takes it out.
CDelivery<std::pair<int, tagAdvertRet>> g_adverts;
CDelivery<std::pair<int, tagGetMissonInfoRet>> g_missions;

void OnAdverts(int result, const tagAdvertRet& ret)
{
    g_adverts.Put({result, ret});
}
// Its signature has to be the one that EN_MARKET_GETMISSONINFO calls. Registration casts the
// pointer to void*, so the compiler cannot notice a mismatch.
void OnMissions(int result, const tagGetMissonInfoRet& ret)
{
    g_missions.Put({result, ret});
}

using servertest::LocalStamp;

// The tests expect terminal "0" to be kept and "1" to be dropped. endTime is a 14-digit local time
// such as 99991231235959, and an empty title makes the message incomplete.
Json::Value PushMsg(const std::string& id, const std::string& title, const std::string& terminal,
                    const std::string& endTime)
{
    Json::Value m;
    m["pushMsgId"] = id;
    m["title"] = title;
    m["content"] = "content of " + id;
    m["url"] = "http://example.invalid/" + id;
    m["terminal"] = terminal;
    m["endTime"] = endTime;
    return m;
}

// The two counts go in as JSON numbers, while the client's record holds them as text ("10", "9").
// The markup in describe shows whether escaping survives the way through the XML reply.
Json::Value Mission(const std::string& id, const std::string& terminal, int maxTimes, int finishTimes)
{
    Json::Value m;
    m["missionId"] = id;
    m["missionName"] = "mission " + id;
    m["describe"] = "<b>free</b> space";
    m["terminal"] = terminal;
    m["freeSpace"] = "1024";
    m["activeTime"] = "20240101000000";
    m["maxTimes"] = maxTimes;
    m["finishTimes"] = finishTimes;
    return m;
}

class MarketCloud : public servertest::SignedInCloudTest
{
protected:
    // The base class goes first, as in any fixture built on another. The folder path keeps its
    // trailing slash because the tests append file names to it directly.
    void SetUp() override
    {
        SignedInCloudTest::SetUp();
        m_images = m_temp.Path() + "/adverts/";
        std::filesystem::create_directories(m_images);
    }

    // A fetch that gave up may still have its request running. Waiting here, before the base class
    // tears down and before m_temp is destroyed, keeps such a request from outliving the cloud and
    // the folder it was meant for.
    void TearDown() override
    {
        EXPECT_TRUE(CAdvertImage::WaitIdle(120000));
        SignedInCloudTest::TearDown();
    }

    // An advert whose image the local cloud serves under name (or at imgUrl when given).
    static Json::Value Advert(const std::string& title, const std::string& name, const std::string& data,
                              int sort, const std::string& imgUrl = {})
    {
        Json::Value a;
        a["advertPos"] = "side";
        a["title"] = title;
        a["image"] = name;
        a["data"] = data;
        // The field is left out, not sent empty, when the test gives no address of its own.
        if (!imgUrl.empty())
            a["imgUrl"] = imgUrl;
        a["linkUrl"] = "http://example.invalid/" + title;
        a["sort"] = sort;
        return a;
    }

    void PutAdverts(const std::vector<Json::Value>& adverts)
    {
        // The value turns into an array with the first append, so an empty list would send a body
        // with no "adverts" at all.
        Json::Value body;
        for (const Json::Value& a : adverts)
            body["adverts"].append(a);
        EXPECT_EQ(Control("POST", "/localcloud/control/market/adverts", body)["result"].asInt(), 0);
    }

    // A set makes the comparison independent of the order in which the directory is listed.
    // Whatever lies in the folder is included, so comparing with an exact set also reveals
    // leftover partial files.
    std::set<std::string> SavedFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_images))
            names.insert(entry.path().filename().string());
        return names;
    }

    // The fields are position, first number, last number and image folder. Numbers 1 to 10 cover
    // the four adverts that the largest test here puts up.
    tagAdvertParam AdvertParam() const { return {"side", "1", "10", m_images}; }

    testsupport::TempDir m_temp;
    std::string m_images;
};

// Of five messages two remain. "ended" is an hour past, "phone" has the wrong terminal and
// "untitled" lacks a title; "forever" checks that the largest four-digit year still counts as not
// ended.
TEST_F(MarketCloud, PushMessagesEndedOrForOtherClientsAreDropped)
{
    Json::Value body;
    body["messages"].append(PushMsg("shown", "Hello <you>", "0", LocalStamp(3600)));
    body["messages"].append(PushMsg("ended", "Old", "0", LocalStamp(-3600)));
    body["messages"].append(PushMsg("phone", "For phones", "1", LocalStamp(3600)));
    body["messages"].append(PushMsg("untitled", "", "0", LocalStamp(3600)));
    body["messages"].append(PushMsg("forever", "Late", "0", "99991231235959"));
    ASSERT_EQ(Control("POST", "/localcloud/control/market/pushmsgs", body)["result"].asInt(), 0);

    tagGetPushMsgRet ret;
    // With a null callback the call is synchronous: ret is filled when it returns, and the checks
    // below read it at once.
    ASSERT_EQ(CIMarket::getPushMsg(m_cloud.Account(), ret, nullptr, nullptr), 0);
    EXPECT_EQ(ret.resultCode, "0");
    ASSERT_EQ(ret.pushMsgInfos.size(), 2u);
    EXPECT_EQ(ret.pushMsgInfos[0].pushMsgId, "shown");
    EXPECT_EQ(ret.pushMsgInfos[0].title, "Hello <you>");
    EXPECT_EQ(ret.pushMsgInfos[0].url, "http://example.invalid/shown");
    EXPECT_EQ(ret.pushMsgInfos[1].pushMsgId, "forever");

    tagRptClickMsgRet click;
    EXPECT_EQ(CIMarket::rptClickMsg({m_cloud.Account(), "shown"}, click, nullptr, nullptr), 0);
    // For clicks the server's refusal is also the return value, 1001 here. rptMisson in the next
    // test differs: it returns 0 and leaves the code in the record only.
    EXPECT_EQ(CIMarket::rptClickMsg({m_cloud.Account(), "unknown"}, click, nullptr, nullptr), 1001);
    EXPECT_EQ(click.resultCode, "1001");
    EXPECT_EQ(
        Control("GET", "/localcloud/control/market/stats?account=" + m_cloud.Account())["clicks"]["shown"],
        1);
}

// Mission "ten-nine" goes through its whole life here: 9 of 10 is kept, one report makes it 10 of
// 10, a second report is refused, and the next query no longer lists it.
TEST_F(MarketCloud, MissionsThatCanStillBeDoneAreKept)
{
    Json::Value body;
    body["account"] = m_cloud.Account();
    body["missions"].append(Mission("ten-nine", "0", 10, 9)); // as texts, "10" < "9"
    body["missions"].append(Mission("pc", "3", 5, 4));
    body["missions"].append(Mission("done", "0", 5, 5));
    body["missions"].append(Mission("phone", "1", 5, 0));
    ASSERT_EQ(Control("POST", "/localcloud/control/market/missions", body)["result"].asInt(), 0);

    tagGetMissonInfoRet ret;
    ASSERT_EQ(CIMarket::getMissonInfo(m_cloud.Account(), ret, nullptr, nullptr), 0);
    EXPECT_FALSE(ret.inviteCode.empty());
    ASSERT_EQ(ret.freeMissionInfos.size(), 2u);
    EXPECT_EQ(ret.freeMissionInfos[0].missionId, "ten-nine");
    EXPECT_EQ(ret.freeMissionInfos[0].maxTimes, "10");
    EXPECT_EQ(ret.freeMissionInfos[0].finishTimes, "9");
    EXPECT_EQ(ret.freeMissionInfos[0].describe, "<b>free</b> space");
    EXPECT_EQ(ret.freeMissionInfos[1].missionId, "pc");

    tagRptMissonRet reported;
    EXPECT_EQ(CIMarket::rptMisson({m_cloud.Account(), "ten-nine", "1"}, reported, nullptr, nullptr), 0);
    // The 9 finished times from the setup plus the one just reported.
    EXPECT_EQ(reported.finishedTimes, "10");
    // Now done: the report is read, and the server's refusal is its code in the record.
    tagRptMissonRet refused;
    EXPECT_EQ(CIMarket::rptMisson({m_cloud.Account(), "ten-nine", "1"}, refused, nullptr, nullptr), 0);
    EXPECT_EQ(refused.resultCode, "1003");
    // The refused report leaves the count at 10.
    EXPECT_EQ(refused.finishedTimes, "10");

    // Registered before the request is made, so that the result finds its function.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnMissions), EN_MARKET_GETMISSONINFO);
    int user = 0;
    ASSERT_EQ(CIMarket::getMissonInfo(m_cloud.Account(), ret, &OnMissions, &user), 0);
    const auto missions = g_missions.Take();
    // Must stop the test on failure, because the lines below dereference the result.
    ASSERT_TRUE(missions);
    EXPECT_EQ(missions->first, 0);
    // Only the address of user matters: the client has to hand the same pointer back, which lets a
    // caller recognise its own request.
    EXPECT_EQ(missions->second.pUser, &user);
    // The checks read the record given to the callback, not ret, which still holds the two
    // missions of the first query.
    ASSERT_EQ(missions->second.freeMissionInfos.size(), 1u);
    EXPECT_EQ(missions->second.freeMissionInfos[0].missionId, "pc");
}

// Four adverts give three files. The address of "query" ends in c.png once "?v=2#top" is cut off,
// while that of "dots" ends in "..", which would name the parent folder; its image is refused but
// the advert still counts.
TEST_F(MarketCloud, AdvertImagesAreSavedUnderSafeNames)
{
    PutAdverts(
        {Advert("first", "a.png", "AAAA", 1), Advert("second", "b.png", "BBBB", 2),
         Advert("query", "c.png", "CCCC", 3, m_cloud.HttpUrl() + "/localcloud/market/images/c.png?v=2#top"),
         Advert("dots", "..", "DDDD", 4, m_cloud.HttpUrl() + "/localcloud/market/images/..")});

    tagAdvertRet ret;
    ASSERT_EQ(CIMarket::getAdvert(AdvertParam(), ret, nullptr, nullptr), 0);
    EXPECT_EQ(ret.totalCount, "4");
    ASSERT_EQ(ret.advertInfos.size(), 4u) << "an advert whose image is refused is still returned";
    EXPECT_EQ(ret.advertInfos[0].title, "first");
    EXPECT_FALSE(ret.advertInfos[0].imgDigest.empty());
    EXPECT_EQ(SavedFiles(), (std::set<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_EQ(testsupport::ReadFile(m_images + "a.png"), "AAAA");
    EXPECT_EQ(testsupport::ReadFile(m_images + "c.png"), "CCCC");
    EXPECT_FALSE(std::filesystem::exists(m_temp.Path() + "/DDDD"));
}

TEST_F(MarketCloud, UnfetchableImageDoesNotHoldUpTheOthers)
{
    PutAdverts({Advert("gone", "gone.png", "GGGG", 1), Advert("kept", "kept.png", "KKKK", 2)});
    // Set before the adverts are requested, since the client fetches the images as part of that
    // call.
    ASSERT_TRUE(m_cloud.Fault({.path = "/localcloud/market/images/gone.png", .action = "drop"}));

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnAdverts), EN_MARKET_GETADVERTA);
    int user = 0;
    tagAdvertRet unused;
    ASSERT_EQ(CIMarket::getAdvert(AdvertParam(), unused, &OnAdverts, &user), 0);
    // The folder is checked right after this without WaitIdle, so the test also requires the
    // images to be finished before the callback runs.
    const auto adverts = g_adverts.Take();
    ASSERT_TRUE(adverts);
    EXPECT_EQ(adverts->first, 0);
    EXPECT_EQ(adverts->second.pUser, &user);
    ASSERT_EQ(adverts->second.advertInfos.size(), 2u);
    EXPECT_EQ(SavedFiles(), (std::set<std::string>{"kept.png"})) << "no file, not even a partial one";

    // An image slower than its time-out: the fetch gives up, and nothing appears when it arrives later.
    ASSERT_TRUE(m_cloud.Fault({.path = "/localcloud/market/images/gone.png", .action = "delay", .ms = 2000}));
    const std::string url = m_cloud.HttpUrl() + "/localcloud/market/images/gone.png";
    // The client waits 100 ms and the server answers after 2000 ms, so the fetch must report
    // failure long before the image arrives.
    EXPECT_FALSE(CAdvertImage::Fetch(url, "", m_images + "gone.png", 100));
    // Without this wait the folder would be read before the late answer came, and the check below
    // would pass without proving anything.
    ASSERT_TRUE(CAdvertImage::WaitIdle(120000));
    EXPECT_EQ(SavedFiles(), (std::set<std::string>{"kept.png"}));
    EXPECT_TRUE(CAdvertImage::Fetch(url, "", m_images + "gone.png", 60000)) << "the fault was used up";
    EXPECT_EQ(testsupport::ReadFile(m_images + "gone.png"), "GGGG");
}

TEST_F(MarketCloud, EmptyFolderReturnsTheAdvertsWithoutImages)
{
    PutAdverts({Advert("first", "a.png", "AAAA", 1)});
    tagAdvertParam param = AdvertParam();
    // An empty folder means that no images are wanted. The request must still succeed and return
    // its advert, and nothing may turn up in the folder the other tests use.
    param.imgFolder.clear();
    tagAdvertRet ret;
    EXPECT_EQ(CIMarket::getAdvert(param, ret, nullptr, nullptr), 0);
    EXPECT_EQ(ret.advertInfos.size(), 1u);
    EXPECT_TRUE(SavedFiles().empty());
}

} // namespace
