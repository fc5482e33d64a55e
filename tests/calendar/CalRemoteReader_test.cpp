// The calendar sync's reading of the cloud calendar with the SDK's two calls stood in for by scripted
// answers (the cloud-facing paths are in CalRemoteReader_itest.cpp): the worker is released with a
// failure when the follow-up of a cut answer cannot start, when an answer fails (nothing stored, token
// kept) or when a cut answer names no new token; a UID listed by two answers of one query keeps the
// later row; a failing multiget batch stops the fetch; a query that goes silent ends the wait as a
// failure and its late reply changes nothing.
#include "support/TempDir.h"

#include "app/CalRemoteReader.h"
#include "Public/inc/Database/CalDB.h"
#include "sdk/KestrelSdk.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Callback = void (*)(int, const tagIncrementalSyncRequestRet&);

tagIncrementalSyncItem Change(const std::string& uid, int status, const std::string& etag = "\"1\"")
{
    tagIncrementalSyncItem item;
    item.strUid = uid;
    item.iStatus = status;
    item.strGetetag = etag;
    return item;
}

// One scripted answer of the sync query: the SDK's own result (not 0: the request was not taken), or
// the result and record the callback gets.
struct Answer
{
    int sent = 0;
    int result = 0;
    std::vector<tagIncrementalSyncItem> items{};
    std::string token{};
};

class CalRemoteReaderScripted : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_db.InitDatabase(m_dir.File("cal.db"))); }

    // The answers are given in order, each from inside the call, as a quick transport would.
    CCalRemoteReader Reader(CCalDB* db)
    {
        return CCalRemoteReader(
            [db] { return db; },
            [this](const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet&, void* callback,
                   void* user) {
                m_asked.push_back(para.strSyncToken);
                if (m_answers.empty())
                    return -1;
                const Answer answer = m_answers.front();
                m_answers.pop_front();
                if (answer.sent != 0)
                    return answer.sent;
                tagIncrementalSyncRequestRet ret;
                ret.pUser = user;
                ret.vecItem = answer.items;
                ret.strSyncToken = answer.token;
                reinterpret_cast<Callback>(callback)(answer.result, ret);
                return 0;
            },
            [this](const tagMultigetQueryPara& para, tagMultigetQueryRet&) {
                m_batches.push_back(para.vecUid.size());
                return m_batches.size() == 2 ? 500 : 0;
            });
    }

    std::map<std::string, tagCalRemoteRow> Rows()
    {
        std::vector<tagCalRemoteRow> rows;
        EXPECT_TRUE(m_db.SelectCalRemoteTable(rows));
        std::map<std::string, tagCalRemoteRow> byUid;
        for (const tagCalRemoteRow& row : rows)
            byUid[row.UID] = row;
        return byUid;
    }

    testsupport::TempDir m_dir;
    CCalDB m_db;
    std::deque<Answer> m_answers;
    std::vector<std::string> m_asked;
    std::vector<size_t> m_batches;
};

TEST_F(CalRemoteReaderScripted, EveryWayAQueryEndsReleasesTheWorker)
{
    const struct
    {
        const char* name;
        std::vector<Answer> answers;
        bool ok;
        size_t queries;
        std::string token;
    } cases[] = {
        {"one answer", {{0, 0, {Change("a", 200), Change("b", 404)}, "t1"}}, true, 1, "t1"},
        {"a cut answer and the rest", {{0, 0, {Change("a", 200), Change("", 507)}, "t1"}, {0, 0, {Change("b", 200)}, "t2"}},
         true, 2, "t2"},
        {"the follow-up cannot start", {{0, 0, {Change("a", 200), Change("", 507)}, "t1"}, {-1}}, false, 2, "t1"},
        {"the query cannot start", {{-1}}, false, 1, ""},
        {"a failed answer", {{0, 401, {}, ""}}, false, 1, ""},
        {"a failed follow-up", {{0, 0, {Change("a", 200), Change("", 507)}, "t1"}, {0, 500, {}, ""}}, false, 2, "t1"},
        {"a cut answer with the token asked", {{0, 0, {Change("a", 200), Change("", 507)}, ""}}, false, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_answers.assign(c.answers.begin(), c.answers.end());
        m_asked.clear();
        CCalRemoteReader reader = Reader(&m_db);
        const bool started = reader.GetNimbraCalendar();
        EXPECT_EQ(started, c.answers.front().sent == 0);
        if (started)
            EXPECT_EQ(reader.WaitRemote(), c.ok);
        EXPECT_EQ(m_asked.size(), c.queries);
        EXPECT_EQ(reader.SyncToken(), c.token);
        if (std::string(c.name) == "a failed answer")
            EXPECT_TRUE(Rows().empty());
    }
}

TEST_F(CalRemoteReaderScripted, RowsCarryTheChangeKindAndALaterAnswerReplacesAnEarlierRow)
{
    m_answers = {{0, 0, {Change("a", 200, "\"1\""), Change("gone", 404), Change("", 507)}, "t1"},
                 {0, 0, {Change("a", 200, "\"5\""), Change("b", 201)}, "t2"}};
    CCalRemoteReader reader = Reader(&m_db);
    ASSERT_TRUE(reader.GetNimbraCalendar());
    ASSERT_TRUE(reader.WaitRemote());
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.at("a").STATUS, -1);
    EXPECT_EQ(rows.at("a").ETAG, "\"5\"");
    EXPECT_EQ(rows.at("gone").STATUS, 2);
    EXPECT_EQ(rows.at("b").STATUS, -1);
    EXPECT_EQ(m_asked, (std::vector<std::string>{"", "t1"}));

    // The next query starts from the stored token with an empty table.
    ASSERT_TRUE(m_db.InsertConfigTable({"CalSynToken", "t2"}));
    m_answers = {{0, 0, {Change("c", 200)}, "t3"}};
    ASSERT_TRUE(reader.GetNimbraCalendar());
    ASSERT_TRUE(reader.WaitRemote());
    EXPECT_EQ(m_asked.back(), "t2");
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(CalRemoteReaderScripted, WithoutTheDatabaseTheQueryFailsAndTheWorkerGoesOn)
{
    m_answers = {{0, 0, {Change("a", 200)}, "t1"}};
    CCalRemoteReader reader = Reader(nullptr);
    ASSERT_TRUE(reader.GetNimbraCalendar());
    EXPECT_FALSE(reader.WaitRemote());
    std::map<std::string, ServerCalEvent> events;
    EXPECT_FALSE(reader.GetAllServerCalInfo(events));
    EXPECT_TRUE(m_batches.empty());
}

TEST_F(CalRemoteReaderScripted, AFailingBatchStopsTheFetch)
{
    std::vector<tagCalRemoteRow> rows;
    for (int i = 0; i < 450; ++i)
        rows.push_back({"uid-" + std::to_string(i), "\"1\"", -1});
    ASSERT_TRUE(m_db.InsertCalRemoteTable(rows));
    CCalRemoteReader reader = Reader(&m_db);
    std::map<std::string, ServerCalEvent> events;
    EXPECT_FALSE(reader.GetAllServerCalInfo(events));
    EXPECT_EQ(m_batches, (std::vector<size_t>{200, 200}));
    EXPECT_TRUE(events.empty());
}

// A transport that takes the query and answers only when the test says so.
TEST_F(CalRemoteReaderScripted, ASilentQueryEndsTheWaitAsAFailureAndItsLateReplyIsDropped)
{
    struct Taken
    {
        Callback callback;
        void* user;
    };
    std::vector<Taken> taken;
    auto reader = std::make_unique<CCalRemoteReader>(
        [this] { return &m_db; },
        [&](const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet&, void* callback, void* user) {
            m_asked.push_back(para.strSyncToken);
            taken.push_back({reinterpret_cast<Callback>(callback), user});
            return 0;
        },
        [](const tagMultigetQueryPara&, tagMultigetQueryRet&) { return 0; });
    const auto answer = [](const Taken& query, const std::string& uid, const std::string& token) {
        tagIncrementalSyncRequestRet ret;
        ret.pUser = query.user;
        ret.vecItem = {Change(uid, 200)};
        ret.strSyncToken = token;
        query.callback(0, ret);
    };
    reader->SetReplyTimeout(20);
    ASSERT_TRUE(reader->GetNimbraCalendar());
    EXPECT_FALSE(reader->WaitRemote());

    // The late reply: no row, the token stays the one asked under.
    answer(taken[0], "late", "t-late");
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(reader->SyncToken(), "");

    // The next query is answered while its wait runs; the first query's reply still counts for nothing.
    ASSERT_TRUE(reader->GetNimbraCalendar());
    ASSERT_EQ(taken.size(), 2u);
    reader->SetReplyTimeout(CCalRemoteReader::kReplyTimeoutMs);
    answer(taken[0], "late-again", "t-late");
    answer(taken[1], "fresh", "t2");
    EXPECT_TRUE(reader->WaitRemote());
    EXPECT_EQ(reader->SyncToken(), "t2");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.begin()->first, "fresh");

    // A reply after the reader has gone reaches nothing.
    ASSERT_TRUE(reader->GetNimbraCalendar());
    reader.reset();
    answer(taken[2], "after", "t3");
    EXPECT_EQ(Rows().size(), 0u);
}

} // namespace
