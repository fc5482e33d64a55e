// The session's token upkeep on a fake clock: when a refresh falls due, which answers end the session
// with which tray event, a retry that succeeds keeping the session, and one checker however often it is
// started.
#include "app/TokenCheck.h"
#include "app/TrayEvents.h"

#include "support/NimbraProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

using apptest::WaitUntil;

namespace {

// A checker whose clock the test sets, with a period of a millisecond and scripted refresh answers.
class TokenCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_check.SetClock([this] { return m_now.load(); });
        m_check.SetPeriod(std::chrono::milliseconds(1));
        m_check.SetRefresh([this] {
            std::lock_guard<std::mutex> lock(m_lock);
            ++m_refreshes;
            if (m_answers.empty())
                return 0;
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        });
        m_check.SetPostEvent([this](int event) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.push_back(event);
        });
    }
    void TearDown() override { m_check.Stop(); }

    void Answer(std::deque<int> answers)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers = std::move(answers);
    }
    int Refreshes()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_refreshes;
    }
    std::vector<int> Events()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

    std::atomic<uint64_t> m_now{1000};
    CTokenCheck m_check;
    std::mutex m_lock;
    std::deque<int> m_answers;
    int m_refreshes = 0;
    std::vector<int> m_events;
};

} // namespace

TEST_F(TokenCheckTest, RefreshFallsDueHalfTheLifetimeLessFiveMinutesLessTwoSeconds)
{
    struct
    {
        int64_t expireSecs;
        int refreshSecs;
    } const cases[] = {
        {7200, 3300}, // the usual two hours: the next refresh 3298 s later
        {1000, 200},
        {603, CTokenCheck::kMinRefreshSecs}, // would be 1 s: never below the floor
        {500, CTokenCheck::kMinRefreshSecs}, // would be negative, which used to mean "never"
        {0, CTokenCheck::kMinRefreshSecs},   // no lifetime given: soon
    };
    for (const auto& c : cases) {
        m_now = 5000;
        m_check.SetExpireTime(c.expireSecs);
        EXPECT_EQ(m_check.RefreshSecs(), c.refreshSecs) << c.expireSecs;
        const uint64_t due = static_cast<uint64_t>(c.refreshSecs) * 1000 - 2000;
        m_now = 5000 + due;
        EXPECT_FALSE(m_check.IsDue()) << c.expireSecs;
        m_now = 5000 + due + 1;
        EXPECT_TRUE(m_check.IsDue()) << c.expireSecs;
    }
}

TEST_F(TokenCheckTest, TheThreadRefreshesOnlyOnceDue)
{
    m_check.SetExpireTime(7200);
    ASSERT_TRUE(m_check.Begin());
    m_now = m_now + 3298 * 1000 + 1;
    ASSERT_TRUE(WaitUntil([&] { return Refreshes() >= 1; }));
    EXPECT_TRUE(m_check.IsRunning());
    EXPECT_TRUE(Events().empty());
}

TEST_F(TokenCheckTest, FinalAnswersRaiseTheirTrayEventAndEndTheCheck)
{
    struct
    {
        std::deque<int> answers;
        int event;
        int refreshes;
    } const cases[] = {
        {{CTokenCheck::kServiceClosed}, TRAY_EVENT_SERVICE_CLOSED, 1},
        {{500, CTokenCheck::kServiceClosed}, TRAY_EVENT_SERVICE_CLOSED, 2},
        {{4005, 4005}, TRAY_EVENT_LOGIN_EXPIRED, 2},
        {{500, 4006}, TRAY_EVENT_LOGIN_EXPIRED, 2},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_events.clear();
            m_refreshes = 0;
        }
        Answer(c.answers);
        m_check.SetExpireTime(0);
        m_now = m_now + 3600 * 1000;
        ASSERT_TRUE(m_check.Begin());
        ASSERT_TRUE(WaitUntil([&] { return !m_check.IsRunning(); })) << c.event;
        EXPECT_EQ(Events(), std::vector<int>{c.event});
        EXPECT_EQ(Refreshes(), c.refreshes);
    }
}

TEST_F(TokenCheckTest, ARetryThatSucceedsKeepsTheSessionWithoutAMessage)
{
    // Expired once, fine five seconds later; then ordinary failures, retried every period.
    Answer({4005, 0, 500, 0});
    m_check.SetExpireTime(0);
    m_now = m_now + 3600 * 1000;
    ASSERT_TRUE(m_check.Begin());
    ASSERT_TRUE(WaitUntil([&] { return Refreshes() >= 6; }));
    EXPECT_TRUE(m_check.IsRunning());
    EXPECT_TRUE(Events().empty());
}

TEST_F(TokenCheckTest, OneCheckerHoweverOftenItIsStarted)
{
    m_check.SetExpireTime(7200);
    EXPECT_TRUE(m_check.Begin());
    EXPECT_FALSE(m_check.Begin()) << "a second start while one runs";
    EXPECT_TRUE(m_check.IsRunning());
    m_check.Stop();
    EXPECT_FALSE(m_check.IsRunning());
    // Stopped (a network loss): the next sign-in starts it again.
    EXPECT_TRUE(m_check.Begin());
    EXPECT_TRUE(m_check.IsRunning());
}
