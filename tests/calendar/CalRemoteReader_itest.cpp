// The calendar sync's reading of the cloud calendar against the local cloud: the change query stores
// every listed change in T_CAL_REMOTE (a removed event with STATUS 2), an answer the cloud cuts short
// with 507 is followed by a query under the new token and the rows of both answers are kept; the
// first run's fetch asks for 200 events per request and parses every one.
#include "CalendarCloud.h"
#include "LocalZone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

using apptest::CLocalZone;

class CalRemoteReaderCloud : public apptest::CalendarCloudTest
{
protected:
    int SyncLimit() const override { return 3; }
};

TEST_F(CalRemoteReaderCloud, ACutAnswerIsFollowedUnderTheNewTokenAndBothAnswersRowsAreKept)
{
    std::set<std::string> uids;
    for (int i = 0; i < 5; ++i)
        uids.insert(PutEvent(Item("event " + std::to_string(i), 1704445200 + 3600 * i, 1704448800 + 3600 * i)));

    ASSERT_TRUE(Query());
    const std::vector<std::string> asked = SyncTokens();
    ASSERT_EQ(asked.size(), 2u) << "three changes, a 507, then the last two";
    EXPECT_EQ(asked[0], "");
    EXPECT_FALSE(asked[1].empty());
    std::set<std::string> listed;
    for (const tagCalRemoteRow& row : Rows()) {
        listed.insert(row.UID);
        EXPECT_EQ(row.STATUS, -1) << row.UID;
        EXPECT_FALSE(row.ETAG.empty()) << row.UID;
    }
    EXPECT_EQ(listed, uids);
    const std::string token = m_reader->SyncToken();
    EXPECT_FALSE(token.empty());
    EXPECT_NE(token, asked[1]);

    // The next run starts from the stored token: a removed event is listed with STATUS 2, a changed one
    // with -1, and the rows of the run before are gone.
    StoreToken(token);
    tagMultigetQueryPara para;
    para.vecUid = {*uids.begin()};
    tagMultigetQueryRet current;
    ASSERT_EQ(MultigetQuery(para, current, nullptr, nullptr), 0);
    ASSERT_EQ(current.vecItem.size(), 1u);
    tagDeleteCalendarEventPara removal;
    removal.strUid = *uids.begin();
    removal.strEtag = current.vecItem[0].strGetetag;
    ASSERT_EQ(DeleteCalendarEvent(removal, nullptr, nullptr), 0);
    const std::string changed = *uids.rbegin();
    para.vecUid = {changed};
    ASSERT_EQ(MultigetQuery(para, current, nullptr, nullptr), 0);
    tagUpdateCalendarEventPara update;
    CCalEventMapping::FillEventFields(Item("renamed", 1704445200, 1704448800), changed,
                                      current.vecItem.back().strGetetag, update);
    ASSERT_EQ(UpdateCalendarEvent(update, nullptr, nullptr), 0);

    ASSERT_TRUE(Query());
    EXPECT_EQ(SyncTokens().back(), token);
    std::map<std::string, int> status;
    for (const tagCalRemoteRow& row : Rows())
        status[row.UID] = row.STATUS;
    EXPECT_EQ(status, (std::map<std::string, int>{{*uids.begin(), 2}, {changed, -1}}));
}

TEST_F(CalRemoteReaderCloud, AnUnknownTokenFailsTheQueryAndReleasesTheWorker)
{
    StoreToken("999999");
    EXPECT_FALSE(Query());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(m_reader->SyncToken(), "999999") << "a failed answer does not replace the token";
}

class CalRemoteReaderFirstRun : public apptest::CalendarCloudTest
{
};

TEST_F(CalRemoteReaderFirstRun, EveryListedEventIsFetchedIn200sAndParsed)
{
    constexpr int kEvents = 401;
    const CLocalZone zone("Asia/Shanghai");
    for (int i = 0; i < kEvents; ++i)
        PutEvent(Item("event " + std::to_string(i), 1386205200 + 60 * i, 1386208800 + 60 * i));
    ASSERT_TRUE(Query());
    ASSERT_EQ(Rows().size(), static_cast<size_t>(kEvents));

    std::map<std::string, ServerCalEvent> events;
    ASSERT_TRUE(m_reader->GetAllServerCalInfo(events));
    EXPECT_EQ(Batches(), (std::vector<size_t>{200, 200, 1}));
    ASSERT_EQ(events.size(), static_cast<size_t>(kEvents));
    std::set<std::string> summaries;
    for (const auto& [uid, event] : events) {
        EXPECT_EQ(event.UID, uid);
        summaries.insert(event.strSummary);
    }
    EXPECT_EQ(summaries.size(), static_cast<size_t>(kEvents));
    const auto first = std::find_if(events.begin(), events.end(),
                                    [](const auto& entry) { return entry.second.strSummary == "event 0"; });
    ASSERT_NE(first, events.end());
    EXPECT_EQ(CLocalZone::Text(first->second.tStart), "2013-12-05 09:00");
}

TEST_F(CalRemoteReaderFirstRun, AnEmptyListSendsNoMultiget)
{
    ASSERT_TRUE(Query());
    EXPECT_TRUE(Rows().empty());
    std::map<std::string, ServerCalEvent> events;
    EXPECT_TRUE(m_reader->GetAllServerCalInfo(events));
    EXPECT_TRUE(Batches().empty());
    EXPECT_TRUE(events.empty());
}

} // namespace
