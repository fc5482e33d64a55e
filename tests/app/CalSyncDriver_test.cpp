// The calendar sync's driver without a window: a task that records its starts (and answers Init with a
// code the test sets) and a host that keeps the stored values in maps and records the timer and the
// tips. Each result kind is handed to the driver as the window hands it the task's WM_CAL_SYNC_RET.
#include "app/CalSyncDriver.h"

#include "Public/inc/Database/ConfigKeys.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Stands in for the real task. It produces no results of its own, so a run moves on when a test
// calls OnCalSyncRet, and the order of events is fully in the test's hands.
class RecordingTask : public ICalSyncTask
{
public:
    void SetAccount(const std::string& account) override { m_account = account; }
    // Counts failed attempts as well as good ones, and ignores the target because the tests hand
    // results straight to the driver.
    int Init(INotifyTarget*) override
    {
        ++m_inits;
        return m_initCode;
    }
    // StartTask never refuses, so when StartCalendarSync returns false in these tests the driver
    // itself held the start back and m_starts has not grown.
    bool StartTask(int trigger) override
    {
        m_starts.push_back(trigger);
        return true;
    }

    // 0 lets the driver become ready; the tests use -6 and -10 as failures.
    int m_initCode = 0;
    int m_inits = 0;
    std::string m_account;
    std::vector<int> m_starts;
};

// Keeps inputs the tests set (the stored values, the tips switch) beside outputs they read back
// (timer, tips, counters).
class RecordingHost : public ICalSyncHost
{
public:
    void SetCalTimer(bool on) override
    {
        m_timer = on;
        ++m_timerChanges;
    }
    // A missing database and a missing key both give false and leave value untouched, while a
    // stored empty string gives true.
    bool GetCalSetValue(const std::string& key, std::string& value) override
    {
        if (!m_hasCalDb)
            return false;
        const auto found = m_calDb.find(key);
        if (found == m_calDb.end())
            return false;
        value = found->second;
        return true;
    }
    bool SetCalSetValue(const std::string& key, const std::string& value) override
    {
        if (!m_hasCalDb)
            return false;
        m_calDb[key] = value;
        return true;
    }
    // Taking empties the stored choice, so a second call returns an empty string. That is how a
    // test can tell that the choice was moved and not merely read.
    std::string TakeUserDbChoice() override
    {
        std::string value;
        value.swap(m_userDbChoice);
        return value;
    }
    bool TipsOn() override { return m_tipsOn; }
    void ShowCalTip(int type) override { m_tips.push_back(type); }
    void UpdateCalSyncUser() override { ++m_ownerUpdates; }
    void RecordsChanged() override { ++m_recordRefreshes; }
    void ShowChoice(bool on) override { m_shownOn = on; }

    bool m_hasCalDb = true;
    std::map<std::string, std::string> m_calDb;
    std::string m_userDbChoice;
    bool m_tipsOn = true;
    bool m_timer = false;
    int m_timerChanges = 0;
    std::vector<int> m_tips;
    int m_ownerUpdates = 0;
    int m_recordRefreshes = 0;
    bool m_shownOn = false;
};

class CalSyncDriverTest : public ::testing::Test
{
protected:
    // Sync chosen, the task ready, the timer running: the state after a start with sync on.
    void StartChosen()
    {
        // The choice must be stored before InitCalSyncTask, which reads it; without it the driver
        // would stay off and the timer would never start.
        m_host.m_calDb[SYNC_CALENDAR] = "1";
        m_driver.SetAccount("13800000001");
        m_driver.InitCalSyncTask();
        ASSERT_TRUE(m_driver.Ready());
        ASSERT_TRUE(m_host.m_timer);
    }
    // The timer fires and the task reports its start, as a run begins.
    void TimerRun()
    {
        // The tick starts the task with trigger 0, and result 0 is the task's word that the run
        // has begun. It does not end the run.
        m_driver.OnTimer();
        m_driver.OnCalSyncRet(0);
    }

    RecordingTask m_task;
    RecordingHost m_host;
    // Declared last because members are built in order: the task and the host must exist before
    // the driver receives them, and they outlive it on destruction.
    CCalSyncDriver m_driver{&m_task, m_host, nullptr};
};

TEST_F(CalSyncDriverTest, StartsDuringARunFoldIntoOnePendingRunWithTheLargestTrigger)
{
    StartChosen();
    TimerRun();
    EXPECT_EQ(m_task.m_starts, std::vector<int>{0});
    EXPECT_FALSE(m_host.m_timer) << "the timer is off while a run goes";
    // The largest trigger sits in the middle, so a driver that kept the first or the last one
    // would end with 1 instead of 2.
    for (const int trigger : {1, 2, 1})
        EXPECT_FALSE(m_driver.StartCalendarSync(trigger));
    EXPECT_EQ(m_task.m_starts.size(), 1u) << "no second run while one goes";
    EXPECT_TRUE(m_driver.Pending());
    EXPECT_EQ(m_driver.PendingTrigger(), 2);

    // Result 2 ends the first run, and the pending one starts inside the same call, with trigger
    // 2. So the driver is running again as soon as the call returns.
    m_driver.OnCalSyncRet(2);
    EXPECT_EQ(m_task.m_starts, (std::vector<int>{0, 2})) << "the pending run starts when the result arrives";
    EXPECT_FALSE(m_driver.Pending());
    EXPECT_TRUE(m_driver.Running());
    // The second run begins (0) and ends (4) with nothing pending, so the count stays at 2 and the
    // timer comes back.
    m_driver.OnCalSyncRet(0);
    m_driver.OnCalSyncRet(4);
    EXPECT_EQ(m_task.m_starts.size(), 2u);
    EXPECT_TRUE(m_host.m_timer) << "without a pending run the timer runs again";
}

TEST_F(CalSyncDriverTest, WhileTheNetworkIsDownAResultRestartsNothingUntilItIsBack)
{
    StartChosen();
    TimerRun();
    // Leaves a run pending before the network goes, so the result below has something it could
    // wrongly restart.
    m_driver.StartCalendarSync(1);
    m_driver.KillCalSync();
    m_driver.OnCalSyncRet(1);
    EXPECT_EQ(m_task.m_starts.size(), 1u);
    EXPECT_FALSE(m_host.m_timer);
    EXPECT_FALSE(m_driver.Running());
    EXPECT_EQ(m_host.m_tips, std::vector<int>{1}) << "the result is still shown";

    m_driver.RestoreCalSync();
    EXPECT_TRUE(m_host.m_timer);
    m_driver.OnTimer();
    EXPECT_EQ(m_task.m_starts.size(), 2u);
}

// Each kind as the task reports it at the end of a run: whether the run counts as ended, whether the
// calendar's owner and the records are updated, and which tip shows.
TEST_F(CalSyncDriverTest, EachResultKindEndsTheRunAndTellsWhatItShould)
{
    struct Case
    {
        int kind;
        bool ends;
        int ownerUpdates;
        int recordRefreshes;
        std::vector<int> tips;
    };
    // Kinds 1 and 2 show the tip of their own number, but kind 3 shows tip 0 and leaves the run
    // going. Kind 4 updates the owner without refreshing the records, -1 ends the run silently,
    // and 7 changes nothing.
    const Case cases[] = {
        {1, true, 1, 1, {1}}, {2, true, 1, 1, {2}}, {3, false, 0, 0, {0}},
        {4, true, 1, 0, {}},  {-1, true, 0, 0, {}}, {7, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // New objects for each case, since the counters and tips add up and kind 3 or 7 would
        // leave a run open for the next case.
        RecordingTask task;
        RecordingHost host;
        host.m_calDb[SYNC_CALENDAR] = "1";
        CCalSyncDriver driver(&task, host, nullptr);
        driver.InitCalSyncTask();
        driver.OnTimer();
        driver.OnCalSyncRet(0);
        driver.OnCalSyncRet(c.kind);
        EXPECT_EQ(driver.Running(), !c.ends);
        EXPECT_EQ(host.m_timer, c.ends) << "an ended run lets the timer run again";
        EXPECT_EQ(host.m_ownerUpdates, c.ownerUpdates);
        EXPECT_EQ(host.m_recordRefreshes, c.recordRefreshes);
        EXPECT_EQ(host.m_tips, c.tips);
    }
}

TEST_F(CalSyncDriverTest, WithTipsOffNoResultTipShows)
{
    m_host.m_tipsOn = false;
    StartChosen();
    // These are the kinds that show a tip when tips are on. Kind 3 does not end its run, so the
    // second tick comes while the first run still goes; the 1 after the loop arrives when kind 2
    // has already ended it.
    for (const int kind : {3, 2}) {
        TimerRun();
        m_driver.OnCalSyncRet(kind);
    }
    m_driver.OnCalSyncRet(1);
    EXPECT_TRUE(m_host.m_tips.empty());
}

// The stored choice as the start reads it: from the user database (then moved over) or from the
// calendar database; any value but "0" and empty is on, and the start then finds it on too.
TEST_F(CalSyncDriverTest, TheChoiceIsReadOnceAndStoredAsItReads)
{
    struct Case
    {
        const char* userDb;
        const char* calDb; // null: no value
        bool chosen;
        const char* stored;
    };
    // The user database wins when it holds a value: "1" over "0" gives on, "0" over "1" gives off.
    // A stored "2" is rewritten as "1", and with no value in either place nothing is written.
    const Case cases[] = {
        {"2", nullptr, true, "1"}, {"1", "0", true, "1"}, {"0", "1", false, "0"},
        {"", "2", true, "1"},      {"", "0", false, "0"}, {"", nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.userDb) + "/" + (c.calDb ? c.calDb : "-"));
        RecordingTask task;
        RecordingHost host;
        host.m_userDbChoice = c.userDb;
        if (c.calDb)
            host.m_calDb[SYNC_CALENDAR] = c.calDb;
        CCalSyncDriver driver(&task, host, nullptr);
        driver.InitCalSyncTask();
        EXPECT_EQ(driver.Chosen(), c.chosen);
        EXPECT_EQ(host.m_shownOn, c.chosen);
        EXPECT_EQ(host.m_timer, c.chosen);
        // The task is not initialised at all when the choice is off.
        EXPECT_EQ(task.m_inits, c.chosen ? 1 : 0);
        EXPECT_TRUE(host.m_userDbChoice.empty());
        // The absent case uses count, because operator[] would insert the key it is meant to find
        // missing.
        if (c.stored)
            EXPECT_EQ(host.m_calDb[SYNC_CALENDAR], c.stored);
        else
            EXPECT_EQ(host.m_calDb.count(SYNC_CALENDAR), 0u);
        EXPECT_EQ(driver.StartCalendarSync(1), c.chosen) << "the start and the run agree on the choice";
    }
}

TEST_F(CalSyncDriverTest, ATaskThatCannotStartLeavesSyncOffAndTheTimerStill)
{
    m_task.m_initCode = -6;
    m_host.m_calDb[SYNC_CALENDAR] = "1";
    m_driver.InitCalSyncTask();
    // The failed Init leaves the stored choice on; what is missing is readiness, and that alone
    // keeps runs and the timer off.
    EXPECT_TRUE(m_driver.Chosen());
    EXPECT_FALSE(m_driver.Ready());
    EXPECT_FALSE(m_host.m_timer);
    EXPECT_FALSE(m_driver.StartCalendarSync(1));
    EXPECT_TRUE(m_task.m_starts.empty());
    // The network coming back must not start the timer for a task that never became ready.
    m_driver.RestoreCalSync();
    EXPECT_FALSE(m_host.m_timer);
}

TEST_F(CalSyncDriverTest, SwitchingOnInitialisesTheTaskForTheAccountAndSavingStoresIt)
{
    m_host.m_calDb[SYNC_CALENDAR] = "0";
    m_driver.SetAccount("13800000001");
    m_driver.InitCalSyncTask();
    EXPECT_FALSE(m_driver.Chosen());
    EXPECT_TRUE(m_driver.NeedEnableTip());
    // The driver is not initialised again here, so the answer has to come from the value stored at
    // the time of the call.
    m_host.m_calDb[CAL_SYN_TIPS] = "1";
    EXPECT_FALSE(m_driver.NeedEnableTip());

    m_task.m_initCode = -10;
    // Init's code is passed through, and a failure leaves both the choice and the timer as they
    // were.
    EXPECT_EQ(m_driver.ChooseOn(), -10);
    EXPECT_FALSE(m_driver.Chosen());
    EXPECT_FALSE(m_host.m_timer);

    m_task.m_initCode = 0;
    EXPECT_EQ(m_driver.ChooseOn(), 0);
    EXPECT_EQ(m_task.m_account, "13800000001");
    EXPECT_TRUE(m_driver.Chosen());
    EXPECT_TRUE(m_host.m_timer);
    EXPECT_EQ(m_host.m_calDb[SYNC_CALENDAR], "0") << "kept until saved";
    EXPECT_FALSE(m_driver.StartCalendarSync(1)) << "a run follows the stored choice";
    // Until this call the driver is chosen and its timer runs, yet a start is refused because the
    // stored value is still "0".
    m_driver.SaveChoice();
    EXPECT_EQ(m_host.m_calDb[SYNC_CALENDAR], "1");
    EXPECT_TRUE(m_driver.StartCalendarSync(1));
}

TEST_F(CalSyncDriverTest, WithoutACalendarDatabaseTheChoiceIsOffAndNothingRuns)
{
    m_host.m_hasCalDb = false;
    // A choice in the user database is not enough by itself: with no calendar database to move it
    // to, sync stays off.
    m_host.m_userDbChoice = "1";
    m_driver.InitCalSyncTask();
    EXPECT_FALSE(m_driver.Chosen());
    EXPECT_FALSE(m_host.m_timer);
    EXPECT_FALSE(m_driver.StartCalendarSync(1));
    EXPECT_TRUE(m_task.m_starts.empty());
}

// Outside the fixture, which always supplies a task. The stored choice is on, so the null task is
// what prevents the start and the timer.
TEST(CalSyncDriverWithoutTask, StartsNothing)
{
    RecordingHost host;
    host.m_calDb[SYNC_CALENDAR] = "1";
    CCalSyncDriver driver(nullptr, host, nullptr);
    driver.InitCalSyncTask();
    EXPECT_FALSE(driver.StartCalendarSync(1));
    EXPECT_FALSE(host.m_timer);
}

} // namespace
