// The calendar sync task end to end: an in-memory store on one side, the local cloud's CalDAV calendar
// on the other, runs started as the settings window starts them and their results as it receives them.
// Each scenario checks the store, the cloud and the result kinds; the record row, the token, the
// operation log and the timeline event are checked where a run's outcome decides them. A cloud that
// fails in the middle of a run loses nothing: the failed work is reported and made by the next run.
#include "CalendarCloud.h"
#include "FakeCalendarStore.h"
#include "LocalZone.h"

#include "app/CalendarSynTask.h"
#include "app/NotifyTarget.h"

#include <gtest/gtest.h>

#include "Logger/XLogTrace.h"

#include <algorithm>
#include <atomic>
#include <set>

namespace {

using apptest::CFakeCalendarStore;
using apptest::CLocalZone;
using Kinds = std::vector<int>;

// Runs a CCalendarSynTask between an in-memory store and the local cloud and compares both sides
// afterwards. The fixture passes the task its store, database and recording callbacks; Run then
// starts one run, waits for it and returns the notifications this recorder collected. AddToStore
// and PutEvent prepare the sides, and Cloud reads the calendar back through a second database, so
// looking at it leaves the task's own rows and token alone. Scenarios make a first run to pair or
// copy what exists, then change one side or both and run again. A smaller fixture at the end
// checks the codes of Init without a cloud.
class CKindRecorder : public INotifyTarget
{
public:
    void PostNotify(unsigned message, uintptr_t wParam, intptr_t lParam) override
    {
        // Notifications are posted while a run is under way and taken by the test, so both go
        // through the lock.
        std::lock_guard<std::mutex> guard(m_lock);
        EXPECT_EQ(message, WM_CAL_SYNC_RET);
        EXPECT_EQ(wParam, 0u);
        m_kinds.push_back(static_cast<int>(lParam));
    }
    // Empties the list while returning it, so the kinds of one run never show up in the next run's
    // comparison.
    Kinds Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return std::exchange(m_kinds, {});
    }

private:
    std::mutex m_lock;
    Kinds m_kinds;
};

class CalendarSynTaskCloud : public apptest::CalendarCloudTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CalendarCloudTest::SetUp());
        ASSERT_TRUE(m_listDb.InitDatabase(m_dir.File("list.db")));
        m_store = std::make_shared<CFakeCalendarStore>();
        // Starts from the default services and replaces the store, the database and the
        // confirmation; the behaviour log and the timeline are wrapped, so the real calls are
        // still made.
        CalSyncServices services = CalSyncServices::Defaults();
        services.findStore = [](std::string& path) {
            path = "memory";
            return true;
        };
        services.openStore = [this](const std::string&) { return m_store; };
        services.db = [this] { return &m_db; };
        // The default is copied out before the member is overwritten; the wrapper needs it to pass
        // the call on after noting it.
        const auto record = services.recordBehavior;
        services.recordBehavior = [this, record](const std::string& key, const std::string& owner) {
            EXPECT_EQ(key, "30300017");
            EXPECT_EQ(owner, Account());
            m_oprLog.push_back(key);
            return record(key, owner);
        };
        // Keeps the count a run reports, then forwards it. A run that synced nothing is expected
        // to leave this list untouched.
        const auto timeline = services.timelineEvent;
        services.timelineEvent = [this, timeline](const std::string& account, int synced) {
            m_timeline.push_back(synced);
            return timeline(account, synced);
        };
        // Notes each question as {deletions, synced items} and answers with m_confirmDeletions.
        // That is false unless a test sets it, so a run that asks is refused by default.
        services.confirmDeletions = [this](int deletions, int synced) {
            m_deletionsAsked.push_back({deletions, synced});
            return m_confirmDeletions;
        };
        m_task = std::make_unique<CCalendarSynTask>(services);
        m_task->SetAccount(Account());
        ASSERT_EQ(m_task->Init(&m_kinds), 0);
    }

    // Makes one complete run. The trigger is set before the start, and Wait comes before Take so
    // that the closing notification is in the list. The tests use 0 for a timer run, which stops
    // early when the store has no change, and 2 for a push-started one, which asks the cloud
    // regardless.
    Kinds Run(int trigger = 0)
    {
        m_task->m_nSyncTrigger = trigger;
        EXPECT_TRUE(m_task->StartTask());
        m_task->Wait();
        return m_kinds.Take();
    }

    // Returns the entry id that Add writes into event.UID; tests use it to edit, delete or look up
    // the item later.
    std::string AddToStore(const std::string& subject, std::time_t start, std::time_t end)
    {
        ServerCalEvent event;
        event.strSummary = subject;
        event.strDescription = "body";
        event.strLocation = "room";
        event.tStart = start;
        event.tEnd = end;
        EXPECT_TRUE(m_store->Add(event));
        return event.UID;
    }

    // Every event the cloud holds, by UID, fetched and parsed.
    std::map<std::string, ServerCalEvent> Cloud()
    {
        // Without this, events listed by an earlier call could still be in the table and appear as
        // present in the cloud.
        m_listDb.ClearCalRemoteTable();
        CCalRemoteReader reader([this] { return &m_listDb; },
                                [](const tagIncrementalSyncRequestPara& para, tagIncrementalSyncRequestRet& ret,
                                   void* callback,
                                   void* user) { return IncrementalSyncRequest(para, ret, callback, user); },
                                [](const tagMultigetQueryPara& para, tagMultigetQueryRet& ret) {
                                    return MultigetQuery(para, ret, nullptr, nullptr);
                                });
        std::map<std::string, ServerCalEvent> events;
        // Waits only if the listing could be started. A failure is recorded against the test, but
        // the function still returns whatever map it has.
        EXPECT_TRUE(reader.GetNimbraCalendar() && reader.WaitRemote());
        EXPECT_TRUE(reader.GetAllServerCalInfo(events));
        return events;
    }

    // A multiset keeps duplicates, so an event uploaded twice makes the comparison fail where a
    // plain set would hide it.
    std::multiset<std::string> CloudSummaries()
    {
        std::multiset<std::string> summaries;
        for (const auto& [uid, event] : Cloud())
            summaries.insert(event.strSummary);
        return summaries;
    }

    std::multiset<std::string> StoreSubjects()
    {
        std::multiset<std::string> subjects;
        for (const auto& [id, item] : m_store->m_items)
            subjects.insert(item.strSubject);
        return subjects;
    }

    // Fetches one event's current ETag and text. When the cloud returns nothing for the uid, the
    // caller gets an empty item.
    tagMultigetQueryItem Get(const std::string& uid)
    {
        tagMultigetQueryPara para;
        para.vecUid = {uid};
        tagMultigetQueryRet ret;
        EXPECT_EQ(MultigetQuery(para, ret, nullptr, nullptr), 0);
        return ret.vecItem.empty() ? tagMultigetQueryItem{} : ret.vecItem[0];
    }

    // The look-up's result is ignored on purpose of the comparison: a name that was never stored
    // reads as an empty string.
    std::string Config(const std::string& name)
    {
        tagNameValueRow row{name, ""};
        m_db.SelectConfigTable(row);
        return row.strValue;
    }

    std::vector<tagCalSynRecRow> Records()
    {
        std::vector<tagCalSynRecRow> rows;
        EXPECT_TRUE(m_db.SelectCalSynRecTable(rows));
        return rows;
    }

    // Entries handed to the SDK's behaviour log (which sends them on in batches) with the run's key.
    int OprLogCount() const { return static_cast<int>(m_oprLog.size()); }

    // Faults are matched against this path. Alone it names the calendar itself, which the change
    // query addresses; with a trailing * it also covers the requests for single events.
    std::string CalendarPath() const { return "/cal/dav/user/86" + Account() + "/calendar/"; }

    // The first run made and checked: the union of both sides, nothing to do twice.
    void FirstRun()
    {
        // The flag in the configuration shows that the pairing of both sides is complete. Tests
        // that call this with both sides empty do so to get the pairing out of the way before
        // adding items.
        EXPECT_EQ(Run(), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
        EXPECT_EQ(Config("InitUidMap"), "1");
    }

    CCalDB m_listDb;
    std::shared_ptr<CFakeCalendarStore> m_store;
    CKindRecorder m_kinds;
    std::vector<int> m_timeline;
    std::vector<std::string> m_oprLog;
    std::unique_ptr<CCalendarSynTask> m_task;
    bool m_confirmDeletions = false;
    std::vector<std::pair<int, int>> m_deletionsAsked;
};

constexpr std::time_t kStart = 1704445200; // 2024-01-05 09:00 UTC
constexpr std::time_t kEnd = kStart + 3600;

TEST_F(CalendarSynTaskCloud, AFirstRunWithIdenticalItemsMakesNoTaskAndStoresTheTokenAndTheRecord)
{
    // Same subject and same times on both sides: the two are paired, not copied, so each side
    // still holds one item afterwards.
    AddToStore("meeting", kStart, kEnd);
    PutEvent(Item("meeting", kStart, kEnd));
    FirstRun();
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"meeting"}));
    EXPECT_EQ(CloudSummaries(), (std::multiset<std::string>{"meeting"}));
    const std::vector<tagCalSynRecRow> records = Records();
    ASSERT_EQ(records.size(), 1u);
    // Pairing is not counted as work. The result text gives succeeded and failed counts, here 0
    // and 0.
    EXPECT_EQ(records[0].SYNCOUNT, 0);
    EXPECT_EQ(records[0].SYNRESULT, "成功0个，失败0个");
    EXPECT_FALSE(records[0].SYNTOKEN.empty());
    EXPECT_EQ(Config("CalSynToken"), records[0].SYNTOKEN);
    EXPECT_TRUE(m_timeline.empty()) << "nothing synced, no timeline event";
    EXPECT_EQ(OprLogCount(), 1);
    // The task and remote rows serve a single run and are gone when it ends.
    EXPECT_EQ(m_db.CountCalTaskTable(), 0);
    EXPECT_EQ(m_db.CountCalRemoteTable(), 0);

    // A timer run without a change of the store: 0 then 4, no record and no request (a cloud that drops
    // every calendar request would fail the run).
    ASSERT_TRUE(m_cloud.Fault({.path = CalendarPath() + "*", .action = "drop", .count = 0}));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_NOCHANGE}));
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(OprLogCount(), 1);
}

TEST_F(CalendarSynTaskCloud, AFirstRunPairsOnlyExactTwinsAndTheSmallerEntryIdAndCopiesTheRest)
{
    AddToStore("twin", kStart, kEnd);             // E1: paired
    AddToStore("twin", kStart, kEnd);             // E2: same again, uploaded
    AddToStore("second apart", kStart + 1, kEnd); // not paired with the event one second earlier
    const std::string twin = PutEvent(Item("twin", kStart, kEnd));
    PutEvent(Item("second apart", kStart, kEnd));
    FirstRun();
    // E1 takes the cloud's twin. E2 and the item starting at kStart + 1 are uploaded, and the
    // cloud's "second apart" is downloaded: three tasks, and four items on each side.
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"twin", "twin", "second apart", "second apart"}));
    EXPECT_EQ(CloudSummaries(), (std::multiset<std::string>{"twin", "twin", "second apart", "second apart"}));
    tagNameValueRow pair{"", twin};
    // The pair is looked up by its uid; the entry id comes back in strName. E1 rather than E2
    // shows that the smaller id wins.
    ASSERT_TRUE(m_db.SelectEntryId(pair));
    EXPECT_EQ(pair.strName, "E1");
    const std::vector<tagCalSynRecRow> records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].SYNRESULT, "成功3个，失败0个");
    EXPECT_EQ(m_timeline, (std::vector<int>{3}));

    // Nothing is left to do: a push-started run asks the cloud and changes nothing.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    // Still four on each side: the uploads that the cloud now lists are recognised as the run's
    // own and do not return as new items.
    EXPECT_EQ(StoreSubjects().size(), 4u);
    EXPECT_EQ(Cloud().size(), 4u);
}

TEST_F(CalendarSynTaskCloud, AdditionsModificationsAndDeletionsReachTheOtherSide)
{
    const std::string kept = AddToStore("kept", kStart, kEnd);
    const std::string doomed = AddToStore("doomed", kStart, kEnd);
    FirstRun();
    ASSERT_EQ(Cloud().size(), 2u);

    // Store side: an addition, a modification and a deletion in one timer run.
    AddToStore("added in store", kStart, kEnd);
    ServerCalEvent edit;
    edit.UID = kept;
    edit.strSummary = "kept, renamed";
    edit.tStart = kStart + 7200;
    edit.tEnd = kEnd + 7200;
    ASSERT_TRUE(m_store->Modify(edit));
    ASSERT_TRUE(m_store->Delete(doomed));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    std::map<std::string, ServerCalEvent> cloud = Cloud();
    std::multiset<std::string> summaries;
    for (const auto& [uid, event] : cloud)
        summaries.insert(event.strSummary);
    EXPECT_EQ(summaries, (std::multiset<std::string>{"kept, renamed", "added in store"}));
    // The test was never told the uids of uploaded events, so it finds them by summary.
    const auto renamed = std::find_if(cloud.begin(), cloud.end(),
                                      [](const auto& e) { return e.second.strSummary == "kept, renamed"; });
    ASSERT_NE(renamed, cloud.end());
    EXPECT_EQ(renamed->second.tStart, kStart + 7200);

    // Cloud side: an addition, a modification and a deletion reach the store on a push-started run.
    const std::string added = PutEvent(Item("added in cloud", kStart, kEnd));
    // The sync's own upload changed the event, so its ETag is read again now and sent with the
    // update.
    const tagMultigetQueryItem current = Get(renamed->first);
    tagUpdateCalendarEventPara update;
    CCalEventMapping::FillEventFields(Item("renamed in cloud", kStart, kEnd), renamed->first, current.strGetetag,
                                      update);
    ASSERT_EQ(UpdateCalendarEvent(update, nullptr, nullptr), 0);
    const auto other = std::find_if(cloud.begin(), cloud.end(),
                                    [](const auto& e) { return e.second.strSummary == "added in store"; });
    ASSERT_NE(other, cloud.end());
    tagDeleteCalendarEventPara removal{other->first, Get(other->first).strGetetag};
    ASSERT_EQ(DeleteCalendarEvent(removal, nullptr, nullptr), 0);

    // The store has not changed since the last run, so a timer run would end without asking the
    // cloud; the push trigger is needed here.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"renamed in cloud", "added in cloud"}));
    // The start is back from kStart + 7200 to kStart under the old entry id, so the item was
    // changed in place and not replaced.
    EXPECT_EQ(m_store->m_items.at(kept).tStart, kStart);
    // One addition, one modification and one deletion make the three successes.
    EXPECT_EQ(Records().back().SYNRESULT, "成功3个，失败0个");
    tagNameValueRow pair{"", added};
    EXPECT_TRUE(m_db.SelectEntryId(pair));

    // And nothing comes back.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(Records().back().SYNRESULT, "成功0个，失败0个");
    EXPECT_EQ(Cloud().size(), 2u);
}

TEST_F(CalendarSynTaskCloud, AnItemChangedOnBothSidesKeepsBothVersions)
{
    const std::string id = AddToStore("original", kStart, kEnd);
    FirstRun();
    const std::string uid = Cloud().begin()->first;

    ServerCalEvent edit;
    edit.UID = id;
    edit.strSummary = "store version";
    edit.tStart = kStart;
    edit.tEnd = kEnd;
    ASSERT_TRUE(m_store->Modify(edit));
    tagUpdateCalendarEventPara update;
    // The cloud's edit is made before any run has seen the store's, so the next run meets both
    // changes at once.
    CCalEventMapping::FillEventFields(Item("cloud version", kStart, kEnd), uid, Get(uid).strGetetag, update);
    ASSERT_EQ(UpdateCalendarEvent(update, nullptr, nullptr), 0);

    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    // The cloud's version keeps the original entry id, and with it the pair; the store's version
    // moves to a new item.
    EXPECT_EQ(m_store->m_items.at(id).strSubject, "cloud version");
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"cloud version", "store version"}));
    // The kept version is a new item: the next run uploads it.
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(CloudSummaries(), (std::multiset<std::string>{"cloud version", "store version"}));
}

TEST_F(CalendarSynTaskCloud, DeletedOnBothSidesLeavesNoRows)
{
    const std::string id = AddToStore("gone", kStart, kEnd);
    FirstRun();
    // The token moves past the upload (a cloud need not list a removal of what the token never saw).
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    // The uid has to be read while the event still exists; it is needed for the deletion below.
    const std::string uid = Cloud().begin()->first;
    ASSERT_TRUE(m_store->Delete(id));
    ASSERT_EQ(DeleteCalendarEvent({uid, Get(uid).strGetetag}, nullptr, nullptr), 0);
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(m_db.CountCalLocalTable(), 0);
    EXPECT_EQ(m_db.CountCalUidMapTable(), 0);
    // Nothing is left to carry over to either side, so the run counts no task although it removed
    // the row and the pair.
    EXPECT_EQ(Records().back().SYNRESULT, "成功0个，失败0个");
}

// A store that reads as empty, or a cloud calendar that was emptied, would delete every item on the
// other side: such a run is held, changing nothing, until the deletions are confirmed.
TEST_F(CalendarSynTaskCloud, DeletingMostOfTheItemsWaitsForAConfirmation)
{
    using Asked = std::vector<std::pair<int, int>>;
    for (const char* subject : {"one", "two", "three", "four"})
        AddToStore(subject, kStart, kEnd);
    FirstRun();
    // Moves the token past the four uploads, so that the cloud lists their removal later in this
    // test.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    const std::string tokenBefore = Config("CalSynToken");

    // The store side: all four gone.
    const auto items = m_store->m_items;
    m_store->m_items.clear();
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED}));
    // Four deletions out of four synced items were asked about, and the answer was no.
    EXPECT_EQ(m_deletionsAsked, (Asked{{4, 4}}));
    EXPECT_EQ(Cloud().size(), 4u);
    EXPECT_EQ(Records().back().SYNRESULT, "成功0个，失败0个");
    // A held run must not move the token: the cloud's changes it listed would otherwise not be
    // listed again for the run that finally applies them.
    EXPECT_EQ(Config("CalSynToken"), tokenBefore);
    // Held again by the next run; back in the store, nothing is left to do.
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED}));
    m_store->m_items = items;
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(Records().back().SYNRESULT, "成功0个，失败0个");

    // The cloud side: three of four deleted are held too, then confirmed.
    m_deletionsAsked.clear();
    std::map<std::string, ServerCalEvent> cloud = Cloud();
    int removed = 0;
    for (const auto& [uid, event] : cloud) {
        if (event.strSummary == "four")
            continue;
        ASSERT_EQ(DeleteCalendarEvent({uid, Get(uid).strGetetag}, nullptr, nullptr), 0);
        ++removed;
    }
    ASSERT_EQ(removed, 3);
    // Three of the four are gone from the cloud. The refusal leaves all four in the store, and the
    // retry below asks the same {3, 4} again.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED}));
    EXPECT_EQ(m_store->m_items.size(), 4u);
    m_confirmDeletions = true;
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    // The confirmed run could still see the three deletions because the held run had kept its
    // place.
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"four"}));
    EXPECT_EQ(m_deletionsAsked, (Asked{{3, 4}, {3, 4}}));
    EXPECT_EQ(Records().back().SYNRESULT, "成功3个，失败0个");

    // One deletion of the last item asks nothing.
    m_store->m_items.clear();
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_TRUE(Cloud().empty());
    // Still two questions. Confirmation is switched on by now, so the unchanged count, not the
    // successful run, proves that one deletion out of one item does not ask.
    EXPECT_EQ(m_deletionsAsked.size(), 2u);
}

TEST_F(CalendarSynTaskCloud, AStoreThatCannotBeReadFailsTheRunAndLeavesTheCloudAlone)
{
    AddToStore("meeting", kStart, kEnd);
    FirstRun();
    const std::map<std::string, ServerCalEvent> before = Cloud();
    const std::string token = Config("CalSynToken");

    // The store now reports an error instead of a list. Taken for an empty list, it would look
    // like the deletion of every item.
    m_store->m_readError = EIO;
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_EXP})) << "no tip was shown";
    // The push-started run has already announced itself when the read fails, so it ends with
    // FAILED where the timer run ended with EXP.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED}));
    EXPECT_EQ(Cloud().size(), before.size());
    // With the token kept, a later run still gets the cloud changes that this one could not apply.
    EXPECT_EQ(Config("CalSynToken"), token);
    EXPECT_EQ(m_db.CountCalLocalTable(), 1) << "an unreadable store is no empty calendar";
    EXPECT_EQ(m_db.CountCalUidMapTable(), 1);
}

TEST_F(CalendarSynTaskCloud, AFirstRunWhoseChangeQueryFailsIsMadeAgainWithoutDuplicates)
{
    AddToStore("meeting", kStart, kEnd);
    PutEvent(Item("meeting", kStart, kEnd));
    // Without the *, the fault hits the request to the calendar itself, which is the change query.
    // It has to be used up by the first run, as the next one is expected to pass.
    ASSERT_TRUE(m_cloud.Fault({.path = CalendarPath(), .action = "drop"}));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED}));
    // The flag stays unset, so the next run builds the pairing from the start instead of treating
    // both copies as new.
    EXPECT_EQ(Config("InitUidMap"), "");
    EXPECT_FALSE(m_task->UidMapBuilt());

    FirstRun();
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"meeting"}));
    EXPECT_EQ(CloudSummaries(), (std::multiset<std::string>{"meeting"}));
}

TEST_F(CalendarSynTaskCloud, ACloudFailingMidRunLosesNothingAndTheNextRunFinishesTheWork)
{
    FirstRun();
    const std::string token = Config("CalSynToken");
    for (const char* subject : {"one", "two", "three"})
        AddToStore(subject, kStart, kEnd);
    // The run asks for the changes, then each upload is a PUT and a multiget: the second PUT fails.
    ASSERT_TRUE(m_cloud.Fault({.path = CalendarPath() + "*", .action = "status", .status = 503, .skip = 3}));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED}));
    EXPECT_EQ(Records().back().SYNRESULT, "成功2个，失败1个");
    EXPECT_EQ(Records().back().SYNCOUNT, 3);
    EXPECT_EQ(Config("CalSynToken"), token) << "a run with a failed task keeps the token";
    EXPECT_EQ(CloudSummaries().size(), 2u);
    // The timeline receives the number of successes, 2, and not the 3 tasks of the run.
    EXPECT_EQ(m_timeline, (std::vector<int>{2}));

    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(CloudSummaries(), (std::multiset<std::string>{"one", "two", "three"}));
    // The old token makes the cloud list the two finished uploads again. Their stored ETags have
    // to match, or they would come into the store as copies.
    EXPECT_EQ(StoreSubjects().size(), 3u);
    EXPECT_NE(Config("CalSynToken"), token);
}

TEST_F(CalendarSynTaskCloud, AnUploadWhoseETagWasLostIsStillChangedAndDeletedLater)
{
    FirstRun();
    const std::string id = AddToStore("lost tag", kStart, kEnd);
    // The change query, the PUT, then the multiget that would give the new ETag fails.
    ASSERT_TRUE(m_cloud.Fault({.path = CalendarPath() + "*", .action = "status", .status = 500, .skip = 2}));
    // The upload itself was accepted, so the run succeeds; what is missing is just the ETag,
    // stored as an empty string.
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    tagCalLocalRow row;
    row.UID = id;
    ASSERT_TRUE(m_db.SelectCalLocalByUid(row));
    EXPECT_EQ(row.ETAG, "");

    ServerCalEvent edit;
    edit.UID = id;
    edit.strSummary = "tag found";
    edit.tStart = kStart;
    edit.tEnd = kEnd;
    ASSERT_TRUE(m_store->Modify(edit));
    // The cloud lists the event with an ETag that differs from the stored empty one. Read as a
    // cloud change, together with the store's edit, it would count as a conflict and leave a
    // second copy.
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_EQ(CloudSummaries(), (std::multiset<std::string>{"tag found"})) << "no conflict copy";
    EXPECT_EQ(StoreSubjects(), (std::multiset<std::string>{"tag found"}));

    // A deletion has to work as well for an item whose first upload gave no ETag.
    ASSERT_TRUE(m_store->Delete(id));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    EXPECT_TRUE(Cloud().empty());
}

TEST_F(CalendarSynTaskCloud, AnItemThatFailedThreeTimesIsLeftOutOfLaterRuns)
{
    FirstRun();
    AddToStore("refused", kStart, kEnd);
    for (int i = 0; i < CCalSyncFailList::kMaxFailures; ++i) {
        // The change query passes, the upload fails.
        ASSERT_TRUE(m_cloud.Fault({.path = CalendarPath() + "*", .action = "status", .status = 500, .skip = 1}));
        EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_FAILED})) << i;
        EXPECT_EQ(Records().back().SYNRESULT, "成功0个，失败1个");
    }
    // The item is still in the store and still not uploaded, but after its third failure it no
    // longer counts as a change, so the timer run finds nothing to do.
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_NOCHANGE}));
    EXPECT_TRUE(Cloud().empty());
}

TEST_F(CalendarSynTaskCloud, AStoreChangeKeepsTheEventsRecurrenceAttendeesAndAlarms)
{
    const std::string id = AddToStore("weekly", kStart, kEnd);
    FirstRun();
    const std::string uid = Cloud().begin()->first;
    // Another client made it a series with an attendee, a second alarm and a property of its own.
    const tagMultigetQueryItem current = Get(uid);
    std::string text = current.strCalendarData;
    const std::string extra = "RRULE:FREQ=WEEKLY;COUNT=10\r\nATTENDEE;CN=Lin:mailto:lin@example.com\r\n"
                              "X-OTHER-CLIENT:kept\r\nBEGIN:VALARM\r\nACTION:AUDIO\r\nTRIGGER:-PT1H\r\n"
                              "END:VALARM\r\n";
    // Inserting right before this line puts the additions inside the event and after the
    // properties it already has.
    const size_t end = text.find("END:VEVENT");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, extra);
    ASSERT_EQ(UpdateCalendarEventText({uid, current.strGetetag, text}, nullptr, nullptr), 0);
    // Brings the cloud's new version and ETag into the stored state first, so the store's edit
    // below is a plain modification and not a conflict.
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));

    ServerCalEvent edit;
    edit.UID = id;
    edit.strSummary = "weekly, new room";
    edit.strLocation = "room 2";
    edit.tStart = kStart;
    edit.tEnd = kEnd;
    // The reminder is copied from the item as stored, so the edit is about the subject and the
    // location and leaves the alarm as it was.
    edit.bReminderSet = m_store->m_items.at(id).bReminderSet;
    edit.nReminderMinutes = m_store->m_items.at(id).nReminderMinutes;
    ASSERT_TRUE(m_store->Modify(edit));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    const std::string after = Get(uid).strCalendarData;
    // iCalendar text values escape a comma with a backslash, so "weekly, new room" is looked for
    // in its escaped form.
    EXPECT_NE(after.find("SUMMARY:weekly\\, new room"), std::string::npos) << after;
    EXPECT_NE(after.find("LOCATION:room 2"), std::string::npos) << after;
    // None of these is set in the edit. They survive only if the upload changes the cloud's
    // existing text instead of writing a new event from the store's fields.
    for (const char* kept : {"RRULE:FREQ=WEEKLY;COUNT=10", "ATTENDEE;CN=Lin:mailto:lin@example.com",
                             "X-OTHER-CLIENT:kept", "ACTION:AUDIO", "TRIGGER:-PT1H"})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
    EXPECT_EQ(Records().back().SYNRESULT, "成功1个，失败0个");
}

TEST_F(CalendarSynTaskCloud, AReminderSurvivesARoundTripAndAllDayToTimedReachesTheStore)
{
    // Sets the local zone for the whole test; the times made by At and printed by Text depend on
    // it.
    const CLocalZone zone("Europe/Berlin");
    OutlookCalItem item = Item("day off", CLocalZone::At(2024, 7, 1), CLocalZone::At(2024, 7, 2));
    const std::string uid = PutEvent(item);
    // The cloud's event is all-day (a DATE start) with a reminder 15 minutes before.
    tagMultigetQueryItem current = Get(uid);
    std::string text = current.strCalendarData;
    // Replaces one whole property line of the event, whatever parameters it has. The search begins
    // at BEGIN:VEVENT because a time zone block before it may hold a DTSTART of its own. The match
    // starts on the preceding line break, so at + 1 keeps that break, and the line's CRLF stays
    // too.
    const auto replaceLine = [&text](const std::string& name, const std::string& line) {
        const size_t at = text.find("\n" + name, text.find("BEGIN:VEVENT"));
        ASSERT_NE(at, std::string::npos) << name;
        text.replace(at + 1, text.find("\r\n", at + 1) - at - 1, line);
    };
    replaceLine("DTSTART", "DTSTART;VALUE=DATE:20240701");
    // The end date of an all-day event is exclusive: 1 July to 2 July is a single day.
    replaceLine("DTEND", "DTEND;VALUE=DATE:20240702");
    text.insert(text.find("END:VEVENT"), "BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n");
    ASSERT_EQ(UpdateCalendarEventText({uid, current.strGetetag, text}, nullptr, nullptr), 0);
    FirstRun();
    ASSERT_EQ(m_store->m_items.size(), 1u);
    const OutlookCalItem stored = m_store->m_items.begin()->second;
    const std::string id = stored.EntryID;
    EXPECT_TRUE(stored.bAllDay);
    EXPECT_TRUE(stored.bReminderSet);
    // The alarm's trigger of -PT15M arrives as 15 minutes before the start.
    EXPECT_EQ(stored.nReminderMinutes, 15);

    // The store's change of the subject goes up with the reminder and the all-day form kept.
    ServerCalEvent edit;
    edit.UID = id;
    edit.strSummary = "holiday";
    // Both times are taken over from the stored item, so the subject is the one thing that
    // changes.
    edit.tStart = stored.tStart;
    edit.tEnd = stored.tEnd;
    edit.bAllDay = true;
    edit.bReminderSet = true;
    edit.nReminderMinutes = 15;
    ASSERT_TRUE(m_store->Modify(edit));
    EXPECT_EQ(Run(0), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    ServerCalEvent parsed;
    CCalEventMapping::ParserNimbraCalendar(parsed, Get(uid).strCalendarData);
    EXPECT_EQ(parsed.strSummary, "holiday");
    EXPECT_TRUE(parsed.bAllDay);
    EXPECT_TRUE(parsed.bReminderSet);
    EXPECT_EQ(parsed.nReminderMinutes, 15);

    // The cloud makes it a timed event: the store follows.
    current = Get(uid);
    text = current.strCalendarData;
    replaceLine("DTSTART", "DTSTART;TZID=Europe/Berlin:20240701T140000");
    replaceLine("DTEND", "DTEND;TZID=Europe/Berlin:20240701T153000");
    ASSERT_EQ(UpdateCalendarEventText({uid, current.strGetetag, text}, nullptr, nullptr), 0);
    EXPECT_EQ(Run(2), (Kinds{CAL_SYNC_START, CAL_SYNC_STARTTIPS, CAL_SYNC_SUCC}));
    const OutlookCalItem timed = m_store->m_items.at(id);
    // The entry id is the same as before, so the all-day item itself became a timed one.
    EXPECT_FALSE(timed.bAllDay);
    EXPECT_EQ(CLocalZone::Text(timed.tStart), "2024-07-01 14:00");
    EXPECT_EQ(CLocalZone::Text(timed.tEnd), "2024-07-01 15:30");
    EXPECT_TRUE(timed.bReminderSet);
}

// Needs no cloud: it makes the task's Init pass or fail at a chosen check and compares the
// returned code.
class CalendarSynTaskInit : public ::testing::Test
{
protected:
    // Builds a new store and task for each call, so one case cannot influence the next. Each
    // argument spoils one condition: the store is not configured, cannot be opened, reports an odd
    // version, or there is no database.
    int Init(bool configured, bool opens, const std::string& version, bool withDb)
    {
        auto store = std::make_shared<CFakeCalendarStore>();
        store->m_version = version;
        CalSyncServices services;
        services.findStore = [this, configured](std::string& path) {
            // findStore is called from within Init, which makes it the place to see whether the
            // trace is on during the checks.
            m_tracedDuringChecks = XLOGGER::XLogTraceOn();
            path = "memory";
            return configured;
        };
        services.openStore = [opens, store](const std::string&) {
            // An empty pointer plays the store that is configured but cannot be opened.
            return opens ? store : std::shared_ptr<CFakeCalendarStore>();
        };
        services.db = [this, withDb] { return withDb ? &m_db : nullptr; };
        CCalendarSynTask task(services);
        return task.Init(nullptr);
    }

    testsupport::TempDir m_dir;
    CCalDB m_db;
    bool m_tracedDuringChecks = false;
};

TEST_F(CalendarSynTaskInit, TheStoresChecksGiveTheirCodes)
{
    ASSERT_TRUE(m_db.InitDatabase(m_dir.File("cal.db")));
    // Each failing case breaks one condition and has that condition's code: -6 not configured, -9
    // not opened, -8 version, -7 no database. The versions "10.0" and "9" are refused and "11.0"
    // is accepted, which needs a comparison by number: as text, "9" would sort after "11.0".
    struct
    {
        bool configured, opens;
        const char* version;
        bool withDb;
        int code;
    } const cases[] = {
        {true, true, "16.0", true, 0},  {false, true, "16.0", true, -6}, {true, false, "16.0", true, -9},
        {true, true, "10.0", true, -8}, {true, true, "9", true, -8},     {true, true, "", true, -8},
        {true, true, "11.0", true, 0},  {true, true, "16.0", false, -7},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Init(c.configured, c.opens, c.version, c.withDb), c.code) << c.version;
        // Every way out of Init gives the process trace's count back.
        EXPECT_FALSE(XLOGGER::XLogTraceOn()) << c.code;
    }
    // The trace ran while the checks were made.
    EXPECT_TRUE(m_tracedDuringChecks);
}

} // namespace
