// The UI database object: with the engine's four database objects in place it resolves local paths
// through the bindings (a folder is no prefix of its longer-named sibling), keeps one binding row per
// folder, reports item states, lists tasks in the task window's orders, saves logins and passwords,
// clears sync data all or nothing, reads every account's bindings without touching the engine's user
// database, and loads the overlay cache without waiting for a writer's open batch. Without its
// database objects every operation gives its documented result.
#include "Public/inc/Database/AccountDB.h"
#include "Public/inc/Database/CalDB.h"
#include "Public/inc/Database/LoginDB.h"
#include "Public/inc/Database/Transaction.h"
#include "Public/inc/Database/UIDdatabase.h"
#include "Public/inc/Database/UserDB.h"
#include "engine/DatabasePath.h"
#include "engine/EngineDatabases.h"
#include "platform/core/Event.h"
#include "platform/core/Folders.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sys/stat.h>
#include <thread>

namespace {

// Rows are keyed to the remote tree, not to the disk: `folder` begins with the binding's remote id
// and ends in a slash. With /x/Sync bound to R, the file /x/Sync/docs/a.txt is the row "/R/docs/"
// plus "a.txt".
tagLocalRow LocalItem(const std::string& folder, const std::string& name, int state, const std::string& id)
{
    tagLocalRow row;
    row.FILE_ID = id;
    row.LOCAL_RELPATH = folder;
    row.LOCAL_NAME = name;
    row.LOCAL_TYPE = "F";
    row.SYNCSTATE = state;
    return row;
}

tagRemoteRow RemoteItem(const std::string& folder, const std::string& name, const std::string& id)
{
    tagRemoteRow row;
    row.REMOTE_ID = id;
    row.REMOTE_PATH = folder;
    row.REMOTE_NAME = name;
    row.REMOTE_TYPE = "F";
    row.TOMBSTONED = "0";
    return row;
}

// "YYYY-MM-DD hh:mm:ss", so that text order is time order.
bool IsLoginTime(const std::string& text)
{
    // A 'd' stands for one digit and every other character for itself. Only the shape is tested,
    // not the ranges, so "2024-99-99 99:99:99" passes too.
    const std::string shape = "dddd-dd-dd dd:dd:dd";
    // Comparing the lengths first keeps text[i] in bounds below and turns down text with anything
    // after the seconds.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        // isdigit is undefined for negative values other than EOF, which a plain char above 127
        // can be; hence the cast.
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == 'd' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

// Keeps the order of the rows, so one comparison with an expected vector checks number, content
// and order together.
std::vector<std::string> RelDirs(const std::vector<tagTaskTableRow>& rows)
{
    std::vector<std::string> paths;
    for (const tagTaskTableRow& row : rows)
        paths.push_back(row.REL_DIR);
    return paths;
}

// The engine's four database objects on files of the test's own folder, installed as the process-wide
// ones for the test's duration.
class UIDatabaseTest : public ::testing::Test
{
protected:
    // A failed ASSERT here makes gtest skip the test body, though TearDown still runs. The
    // pointers are installed last, once all four files have opened.
    void SetUp() override
    {
        ASSERT_TRUE(m_login.InitDatabase(m_dir.File("tansy.db")));
        ASSERT_TRUE(m_user.InitDatabase(m_dir.File("user.db")));
        ASSERT_TRUE(m_cal.InitDatabase(m_dir.File("cal.db")));
        ASSERT_TRUE(m_account.InitDatabase(m_dir.File("account.db")));
        EngineDatabases() = {&m_login, &m_user, &m_cal, &m_account};
    }
    // Runs before the fixture's members are destroyed. Without it EngineDatabases() would keep
    // pointers to dead objects, and the next test would start with them.
    void TearDown() override { EngineDatabases() = {}; }

    // The bindings of the path tests: /x/Sync (R) first in table order, then /x/Sync2 (S). Taken for a
    // part of /x/Sync, /x/Sync2/a.txt would be looked up as /R2/a.txt, which exists nowhere.
    void BindSyncAndSync2()
    {
        // The third argument is the binding's token; "0" is also the value that ClearSyncData puts
        // back.
        ASSERT_TRUE(m_ui.SaveSyncDirMap("/x/Sync", "R", "0"));
        ASSERT_TRUE(m_ui.SaveSyncDirMap("/x/Sync2", "S", "0"));
    }

    int AddTask(const std::string& relDir, int state, int64_t endTime, const std::string& newDir = {},
                int type = UPLOAD)
    {
        tagTaskTableRow row;
        row.REL_DIR = relDir;
        row.NEW_DIR = newDir;
        row.TYPE = type;
        row.STATE = state;
        // Begin and end get the same value, so a list comes out in the same order whichever of the
        // two times it is sorted by.
        row.BEGIN_TIME = endTime;
        row.END_TIME = endTime;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do
        // not compile in a function that returns int.
        EXPECT_TRUE(m_user.InsertTaskTable(row));
        return row.ID;
    }

    // Members are destroyed in reverse order of declaration, so the database objects go before the
    // folder that holds their files. Keep m_dir first.
    testsupport::TempDir m_dir;
    CLoginDB m_login;
    CUserDB m_user;
    CCalDB m_cal;
    CAccountDB m_account;
    // Constructed before SetUp fills EngineDatabases(), and never handed the objects directly, so
    // it can only find them later, when an operation is called.
    CUIDdatabase m_ui;
    IDatabase& m_gui = m_ui; // the GUI's view of the object
};

// The return value and the id answer different questions. True means that a binding holds the
// path; the id is then empty if no remote row matches. False means that no binding holds it, and
// the caller's string stays as it was.
TEST_F(UIDatabaseTest, RemoteIdOfALocalPathComesFromTheBindingThatHoldsIt)
{
    BindSyncAndSync2();
    // The path /x/Sync/docs/a.txt becomes "/R/docs/a.txt" through the first binding and so finds
    // this row. A binding's own folder needs no row: its answer is the binding's remote id, "R".
    ASSERT_TRUE(m_user.InsertRemoteTable(RemoteItem("/R/docs/", "a.txt", "id-docs-a")));
    ASSERT_TRUE(m_user.InsertRemoteTable(RemoteItem("/S/", "a.txt", "id-sync2-a")));

    struct
    {
        std::string path;
        bool found;
        std::string remoteId;
    } cases[] = {
        {"/x/Sync/docs/a.txt", true, "id-docs-a"},
        {"/x/Sync2/a.txt", true, "id-sync2-a"}, // not looked up below /x/Sync
        {"/x/Sync/docs/missing.txt", true, ""},
        {"/x/Sync", true, "R"},
        {"/x/Sync/", true, "R"},
        {"/x/Syn", false, "untouched"},
        {"/y/a.txt", false, "untouched"},
    };
    for (const auto& c : cases) {
        // Set afresh for each case, so that a string left alone can be told from one that was
        // emptied.
        std::string remoteId = "untouched";
        EXPECT_EQ(m_gui.GetRemoteIdByLocalPath(c.path, remoteId), c.found) << c.path;
        EXPECT_EQ(remoteId, c.remoteId) << c.path;
    }
}

TEST_F(UIDatabaseTest, ItemStateIsTheStoredOneAndAnUnknownItemWaits)
{
    BindSyncAndSync2();
    // Both files are named a.txt but differ in state, so an answer taken from the wrong binding
    // would show.
    ASSERT_TRUE(m_user.InsertLocalTable(LocalItem("/R/docs/", "a.txt", TASK_FINISHED, "1")));
    ASSERT_TRUE(m_user.InsertLocalTable(LocalItem("/S/", "a.txt", TASK_EXCEPTION, "2")));
    // Nothing writes SYNC_DIR; a stray value, longer than any path here, must not change the answers.
    ASSERT_TRUE(m_gui.SetConfigValue("SYNC_DIR", std::string(300, 'z')));

    EXPECT_EQ(m_gui.GetItemSyncState("/x/Sync/docs/a.txt"), TASK_FINISHED);
    EXPECT_EQ(m_gui.GetItemSyncState("/x/Sync2/a.txt"), TASK_EXCEPTION);
    EXPECT_EQ(m_gui.GetItemSyncState("/x/Sync/docs/unknown.txt"), TASK_WAITING);
    EXPECT_EQ(m_gui.GetItemSyncState("/elsewhere/a.txt"), TASK_WAITING);
    // Unknown item, unbound path and empty path all give the same answer, so a caller cannot tell
    // them apart by the state.
    EXPECT_EQ(m_gui.GetItemSyncState(""), TASK_WAITING);
}

TEST_F(UIDatabaseTest, SavingABindingTwiceKeepsOneRowWithTheNewToken)
{
    ASSERT_TRUE(m_gui.SaveSyncDirMap("/x/Sync", "R", "0"));
    ASSERT_TRUE(m_gui.SaveSyncDirMap("/x/Sync", "R", "token-2"));
    ASSERT_TRUE(m_gui.SaveSyncDirMap("/x/Other", "O", "1"));
    std::vector<tagSyncDirRow> rows;
    // Read through the engine's own object rather than the UI's, which shows that both work on the
    // same table. Three saves leave two rows, because the second save of /x/Sync replaced the
    // token.
    ASSERT_TRUE(m_user.SelectAllSyncDirTable(rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].LOCAL_PATH, "/x/Sync");
    EXPECT_EQ(rows[0].TOKEN, "token-2");

    ASSERT_TRUE(m_gui.DeleteSyncDirMap("/x/Other"));
    std::vector<tagSyncDirRow> bound;
    ASSERT_TRUE(m_gui.GetSyncDirMaps(bound));
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(bound[0].REMOTE_ID, "R");
    ASSERT_TRUE(m_gui.ClearSyncDirMap());
    // The vector still holds the R row from the read above; emptying it lets the next check speak
    // for the table alone.
    bound.clear();
    ASSERT_TRUE(m_gui.GetSyncDirMaps(bound));
    EXPECT_TRUE(bound.empty());
}

// The leading "/R" is exchanged for the local folder and the rest is kept, so "/R/docs/a.txt"
// gives "/x/Sync/docs/a.txt". The slash after the id is required: "/R/" maps, "/R" does not. An
// empty string means that there is no local path.
TEST_F(UIDatabaseTest, RemotePathsMapToLocalPathsOnlyThroughABinding)
{
    BindSyncAndSync2();
    EXPECT_EQ(m_gui.RemoteToLocalPath("/R/docs/a.txt"), "/x/Sync/docs/a.txt");
    EXPECT_EQ(m_gui.RemoteToLocalPath("/S/a.txt"), "/x/Sync2/a.txt");
    EXPECT_EQ(m_gui.RemoteToLocalPath("/R/"), "/x/Sync/");
    EXPECT_EQ(m_gui.RemoteToLocalPath("/R"), "");
    EXPECT_EQ(m_gui.RemoteToLocalPath("/X/a.txt"), "") << "never a path from the file-system root";
    EXPECT_EQ(m_gui.RemoteToLocalPath(""), "");
}

TEST_F(UIDatabaseTest, TaskListsComeInTheTaskWindowsOrders)
{
    // Each task has its own time, so every expected order below is the only possible one.
    AddTask("/R/old.txt", TASK_WAITING, 1);
    AddTask("/R/moved-from.txt", TASK_SYNCING, 2, "/R/moved-to.txt", FMOVED);
    AddTask("/R/done1.txt", TASK_FINISHED, 10);
    AddTask("/R/sub/done2.txt", TASK_FINISHED, 20);
    AddTask("/R/clash.txt", TASK_FINISHED, 30, {}, CLASH);
    AddTask("/R/bad.txt", TASK_FAILED, 5);

    std::vector<tagTaskTableRow> unfinished;
    ASSERT_TRUE(m_gui.GetUnfinishedTasks(unfinished));
    // Waiting and syncing tasks both count as unfinished. Time 2 comes before time 1, and the
    // moved task shows its NEW_DIR instead of its REL_DIR.
    EXPECT_EQ(RelDirs(unfinished), (std::vector<std::string>{"/R/moved-to.txt", "/R/old.txt"}))
        << "newest first, a move showing its destination";

    std::vector<tagTaskTableRow> finished;
    ASSERT_TRUE(m_gui.GetFinishedTasks(finished));
    EXPECT_EQ(RelDirs(finished), (std::vector<std::string>{"/R/done1.txt", "/R/sub/done2.txt"}))
        << "oldest first, conflicts left out";
    // The same vector is passed again without being cleared: two rows from the first call plus two
    // from this one. Callers who refresh a list must clear it themselves.
    ASSERT_TRUE(m_gui.GetFinishedTasks(finished));
    EXPECT_EQ(finished.size(), 4u) << "lists append";

    std::vector<tagTaskTableRow> failed;
    ASSERT_TRUE(m_gui.GetFailedTasks(failed));
    EXPECT_EQ(RelDirs(failed), std::vector<std::string>{"/R/bad.txt"});

    std::vector<tagTaskTableRow> recent;
    ASSERT_TRUE(m_gui.GetRecentTasks(recent));
    // Unlike the finished list, this one is newest first (30, 20, 10), includes the conflict, and
    // carries bare file names in REL_DIR: "/R/sub/done2.txt" becomes "done2.txt".
    EXPECT_EQ(RelDirs(recent), (std::vector<std::string>{"clash.txt", "done2.txt", "done1.txt"}));

    // Counts the waiting and the syncing task below the remote id R; the finished and failed ones
    // there are left out.
    EXPECT_EQ(m_gui.GetUnfinishedTaskCount("R"), 2);
    EXPECT_EQ(m_gui.GetUnfinishedTaskCount("R2"), 0);
}

TEST_F(UIDatabaseTest, ATaskListWhoseQueryFailsSaysSoAndLeavesTheListAlone)
{
    AddTask("/R/shown.txt", TASK_WAITING, 1);
    std::vector<tagTaskTableRow> shown;
    ASSERT_TRUE(m_gui.GetUnfinishedTasks(shown));
    // With the table gone the statements themselves fail, which is a different case from a query
    // that finds no rows.
    ASSERT_TRUE(m_user.ExecuteSql("DROP TABLE T_TASK"));
    using List = bool (IDatabase::*)(std::vector<tagTaskTableRow>&);
    for (const List list :
         {&IDatabase::GetUnfinishedTasks, &IDatabase::GetFinishedTasks, &IDatabase::GetFailedTasks}) {
        // Starts from a filled list, so an operation that cleared its output before running the
        // query would be caught. A window can thus go on showing its old list after a failure.
        std::vector<tagTaskTableRow> rows = shown;
        EXPECT_FALSE((m_gui.*list)(rows)) << "not an empty list";
        EXPECT_EQ(RelDirs(rows), std::vector<std::string>{"/R/shown.txt"});
    }
}

TEST_F(UIDatabaseTest, LoginsAndPasswordsAreSaved)
{
    // The flag decides whether T_LOGIN gets a row. The password is stored in either case, as the
    // third account shows: no login record, yet its password can be read below.
    ASSERT_TRUE(m_gui.SaveLoginAccount("13800000000", "ciphered", true));
    ASSERT_TRUE(m_gui.SaveLoginAccount("13900000000", "", true));
    ASSERT_TRUE(m_gui.SaveLoginAccount("13700000000", "only-password", false));

    std::vector<tagLoginRow> logins;
    ASSERT_TRUE(m_gui.GetLoginRecords(logins));
    ASSERT_EQ(logins.size(), 2u) << "a login not to be saved leaves T_LOGIN alone";
    std::map<std::string, tagLoginRow> byAccount;
    ASSERT_TRUE(m_gui.GetAllLogins(byAccount));
    // REM_PSW follows from the password given: 1 for "ciphered", 0 for the empty one.
    EXPECT_EQ(byAccount.at("13800000000").REM_PSW, 1);
    EXPECT_EQ(byAccount.at("13900000000").REM_PSW, 0);
    EXPECT_TRUE(IsLoginTime(byAccount.at("13800000000").LOGIN_TIME))
        << byAccount.at("13800000000").LOGIN_TIME;

    // Carried from call to call, so each check also proves that the earlier value was replaced. An
    // account with an empty password returns true, an unknown one false, and both leave the string
    // empty.
    std::string password = "stale";
    EXPECT_TRUE(m_gui.GetAccountPassword("13800000000", password));
    EXPECT_EQ(password, "ciphered");
    EXPECT_TRUE(m_gui.GetAccountPassword("13900000000", password));
    EXPECT_EQ(password, "");
    EXPECT_TRUE(m_gui.GetAccountPassword("13700000000", password));
    EXPECT_EQ(password, "only-password");
    EXPECT_FALSE(m_gui.GetAccountPassword("nobody", password));
    EXPECT_EQ(password, "");

    // Saving an empty password overwrites the stored one but keeps the account known, so the read
    // below still returns true.
    ASSERT_TRUE(m_gui.SaveLoginAccount("13800000000", "", true)) << "forgetting the password";
    EXPECT_TRUE(m_gui.GetAccountPassword("13800000000", password));
    EXPECT_EQ(password, "");
}

TEST_F(UIDatabaseTest, SettingsAreStoredOncePerName)
{
    std::string value = "stale";
    // Nothing has been set yet, so this value is already there in a freshly opened user database.
    EXPECT_TRUE(m_gui.GetConfigValue("TIPS_END", value));
    EXPECT_EQ(value, "1") << "a new account's tips are on";
    ASSERT_TRUE(m_gui.SetConfigValue("TIPS_END", "0"));
    ASSERT_TRUE(m_gui.SetConfigValue("RECENT_TASK_COUNT", "20"));
    EXPECT_TRUE(m_gui.GetConfigValue("TIPS_END", value));
    EXPECT_EQ(value, "0");
    // The string held "0" from the read before; a missing name returns false and empties it, so a
    // caller's default must be applied after the call.
    EXPECT_FALSE(m_gui.GetConfigValue("STR_DEFAULT_FOLDER", value));
    EXPECT_EQ(value, "");
}

TEST_F(UIDatabaseTest, ClearingSyncDataKeepsTheBindingsWithTokensReset)
{
    BindSyncAndSync2();
    // Gives R a token other than "0"; without this the reset checked at the end would prove
    // nothing.
    ASSERT_TRUE(m_gui.SaveSyncDirMap("/x/Sync", "R", "42"));
    ASSERT_TRUE(m_user.InsertLocalTable(LocalItem("/R/", "a.txt", TASK_FINISHED, "1")));
    ASSERT_TRUE(m_user.InsertRemoteTable(RemoteItem("/R/", "a.txt", "1")));
    AddTask("/R/a.txt", TASK_FINISHED, 1);

    ASSERT_TRUE(m_gui.ClearSyncData());
    std::map<std::string, tagLocalRow> items;
    ASSERT_TRUE(m_gui.LoadLocalItems(items));
    EXPECT_TRUE(items.empty());
    std::vector<tagRemoteRow> remote;
    ASSERT_TRUE(m_user.SelectAllRemoteTable(remote));
    EXPECT_TRUE(remote.empty());
    std::vector<tagTaskTableRow> tasks;
    ASSERT_TRUE(m_user.SelectAllTaskTable(tasks));
    EXPECT_TRUE(tasks.empty());
    std::vector<tagSyncDirRow> bindings;
    // The clearing empties the item, remote and task tables, but both folders stay bound.
    ASSERT_TRUE(m_gui.GetSyncDirMaps(bindings));
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].TOKEN, "0");
    EXPECT_EQ(bindings[1].TOKEN, "0");
}

TEST_F(UIDatabaseTest, CalendarRunsAreListedAndCleared)
{
    ASSERT_TRUE(m_cal.InsertCalSynRecTable({0, "2024-01-01 10:00:00", 2, "ok", "t"}));
    std::vector<tagCalSynRecRow> runs;
    ASSERT_TRUE(m_gui.GetCalSyncRecords(runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].SYNCOUNT, 2);
    ASSERT_TRUE(m_gui.ClearCalSyncRecords());
    EXPECT_EQ(m_cal.CountCalSynRecTable(), 0);
}

TEST_F(UIDatabaseTest, EveryAccountsBindingsAreReadWithoutTouchingTheEnginesUserDb)
{
    // Two accounts with a user.db each, one whose folder is missing, and one whose stored name would
    // lead out of the folder "Tansy".
    const auto makeUserDb = [](const std::string& account, const std::string& localPath) {
        // A failing ASSERT returns from the lambda only, and the test goes on to its own checks.
        ASSERT_TRUE(plat::Folders::MakeDirs(AccountDir(account)));
        CUserDB db;
        ASSERT_TRUE(db.InitDatabase(UserDBPath(account)));
        ASSERT_TRUE(db.InsertSyncDirTable({0, "id-" + account, localPath, "0"}));
    };
    makeUserDb("acct-old", "/home/u/OldSync");
    makeUserDb("acct-new", "/home/u/NewSync");
    // The older login is inserted first, so the expected newest-first result cannot come from
    // insertion order.
    ASSERT_TRUE(m_login.InsertLoginTable({"acct-old", "2020-01-01 00:00:00", "", 1}));
    ASSERT_TRUE(m_login.InsertLoginTable({"acct-new", "2024-01-01 00:00:00", "", 1}));
    ASSERT_TRUE(m_login.InsertLoginTable({"acct-gone", "2023-01-01 00:00:00", "", 1}));
    ASSERT_TRUE(m_login.InsertLoginTable({"..", "2022-01-01 00:00:00", "", 1}));
    ASSERT_TRUE(m_login.InsertLoginTable({"../acct-new", "2022-01-01 00:00:00", "", 1}));
    // This binding lives in the engine's own user.db, whose account has no row in T_LOGIN, so it
    // must not appear among the two results.
    ASSERT_TRUE(m_gui.SaveSyncDirMap("/x/Current", "C", "0"));

    std::vector<tagSyncDirRow> bindings;
    ASSERT_TRUE(m_gui.GetAllAccountsSyncDirs(bindings));
    ASSERT_EQ(bindings.size(), 2u);
    EXPECT_EQ(bindings[0].LOCAL_PATH, "/home/u/NewSync") << "newest login first";
    EXPECT_EQ(bindings[1].LOCAL_PATH, "/home/u/OldSync");

    struct stat st;
    EXPECT_NE(stat(AccountDir("acct-gone").c_str(), &st), 0) << "nothing is created for a missing account";
    // The engine's object must still be on its own file afterwards: its name is unchanged and its
    // one binding can still be read.
    EXPECT_EQ(m_user.GetFileName(), m_dir.File("user.db"));
    std::vector<tagSyncDirRow> current;
    ASSERT_TRUE(m_gui.GetSyncDirMaps(current));
    ASSERT_EQ(current.size(), 1u);
    EXPECT_EQ(current[0].REMOTE_ID, "C");
}

TEST_F(UIDatabaseTest, OverlayCacheLoadsWithoutWaitingForAWritersOpenBatch)
{
    const std::string syncDir = m_dir.File("Sync");
    ASSERT_TRUE(plat::Folders::MakeDirs(syncDir));
    testsupport::WriteFile(syncDir + "/committed.txt", "c");
    // Both files exist on disk, so a missing file cannot be the reason why only one item is loaded
    // at first.
    testsupport::WriteFile(syncDir + "/pending.txt", "p");
    ASSERT_TRUE(m_gui.SaveSyncDirMap(syncDir, "R", "0"));
    ASSERT_TRUE(m_user.InsertLocalTable(LocalItem("/R/", "committed.txt", TASK_FINISHED, "1")));
    std::vector<tagSyncDirRow> bindings;
    ASSERT_TRUE(m_gui.GetSyncDirMaps(bindings));

    // The reader thread captures these by reference, so they are declared outside the block and
    // before the thread, and outlive it.
    std::map<std::string, tagLocalRow> items;
    plat::Event loaded;
    std::thread reader;
    {
        // A scan's batch, open on the engine's connection while the overlay pipe server refreshes.
        CTransaction batch(m_user);
        // Checked before the thread starts: leaving the test with a running, unjoined std::thread
        // would end the whole process.
        ASSERT_TRUE(batch.IsActive());
        ASSERT_TRUE(m_user.InsertLocalTable(LocalItem("/R/", "pending.txt", TASK_SYNCING, "2")));
        reader = std::thread([&] {
            // The event is set only after the load has returned, so a successful wait means that
            // the whole read finished while the batch was still open.
            m_gui.LoadLocalItemsOfDirs(items, bindings);
            loaded.Set();
        });
        // Generous: a sound reader returns at once; one on the engine's connection would wait here
        // for the whole time-out, until the batch ends.
        EXPECT_TRUE(loaded.Wait(30000)) << "the overlay read waited for the writer's batch";
        ASSERT_TRUE(batch.Commit());
    }
    // Joined only after the batch has ended. A reader blocked by the batch could not finish before
    // that, and joining inside the block would hang the test instead of failing it. The join also
    // makes the reader's writes to `items` visible here.
    reader.join();
    ASSERT_EQ(items.size(), 1u) << "only the committed state";
    // The key is the full local path: the row's "/R/" is mapped back to the bound folder.
    EXPECT_EQ(items.begin()->first, syncDir + "/committed.txt");
    EXPECT_EQ(items.begin()->second.SYNCSTATE, TASK_FINISHED);

    items.clear();
    ASSERT_TRUE(m_gui.LoadLocalItemsOfDirs(items, bindings));
    EXPECT_EQ(items.size(), 2u) << "the batch shows once committed";
}

TEST(UIDatabaseMissing, EveryOperationGivesItsResultForAMissingDatabase)
{
    // No fixture here, so nothing has installed database objects; the assignment makes that
    // explicit.
    EngineDatabases() = {};
    CUIDdatabase ui;
    std::vector<tagLoginRow> logins;
    std::vector<tagTaskTableRow> tasks;
    std::vector<tagSyncDirRow> bindings;
    std::vector<tagCalSynRecRow> runs;
    std::map<std::string, tagLocalRow> items;
    std::map<std::string, tagLoginRow> loginMap;
    // Handed to three failing calls in turn and checked after the last. Without a database
    // GetAccountPassword and GetConfigValue leave the string alone, whereas with one an unknown
    // account or name empties it.
    std::string text = "untouched";
    EXPECT_FALSE(ui.GetLoginRecords(logins));
    EXPECT_FALSE(ui.GetAccountPassword("a", text));
    EXPECT_FALSE(ui.SaveLoginAccount("a", "p", true));
    EXPECT_FALSE(ui.GetUnfinishedTasks(tasks));
    EXPECT_FALSE(ui.GetFinishedTasks(tasks));
    EXPECT_FALSE(ui.GetFailedTasks(tasks));
    EXPECT_FALSE(ui.GetConfigValue("TIPS_END", text));
    EXPECT_FALSE(ui.SetConfigValue("TIPS_END", "1"));
    EXPECT_FALSE(ui.GetRemoteIdByLocalPath("/x/Sync/a", text));
    EXPECT_EQ(text, "untouched");
    EXPECT_FALSE(ui.GetRecentTasks(tasks));
    EXPECT_FALSE(ui.ClearSyncData());
    EXPECT_FALSE(ui.ClearSyncDirMap());
    EXPECT_EQ(ui.GetItemSyncState("/x/Sync/a"), 7);
    // The operations that fill a map, and GetAllAccountsSyncDirs below, report success with
    // nothing added, so their callers cannot tell a missing database from an empty one by the
    // result.
    EXPECT_TRUE(ui.LoadLocalItems(items));
    EXPECT_TRUE(ui.LoadLocalItemsOfDirs(items, bindings));
    EXPECT_TRUE(ui.GetAllLogins(loginMap));
    EXPECT_FALSE(ui.Reserved16("anything"));
    EXPECT_EQ(ui.RemoteToLocalPath("/R/a"), "");
    EXPECT_FALSE(ui.GetSyncDirMaps(bindings));
    EXPECT_FALSE(ui.SaveSyncDirMap("/x", "R", "0"));
    EXPECT_FALSE(ui.DeleteSyncDirMap("/x"));
    EXPECT_FALSE(ui.SetShareStatus(tagLocalRow{}));
    EXPECT_TRUE(ui.GetAllAccountsSyncDirs(bindings));
    // Negative, so that a missing database differs from the 0 of a folder without unfinished
    // tasks.
    EXPECT_EQ(ui.GetUnfinishedTaskCount("R"), -1);
    EXPECT_FALSE(ui.ClearCalSyncRecords());
    EXPECT_FALSE(ui.GetCalSyncRecords(runs));
    // The containers were shared by all the calls above, so this one check shows that none of them
    // added a row, whether it returned true or false.
    EXPECT_TRUE(tasks.empty() && bindings.empty() && runs.empty() && items.empty() && loginMap.empty());
}

} // namespace
