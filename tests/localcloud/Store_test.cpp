// The local cloud's store: schema parts, accounts, sessions, the disk with versions and etags, blobs
// stored once per content, the change journal with sync tokens and push listeners, upload tasks,
// and that all of it survives a restart.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/store/DiskMoves.h"
#include "localcloud/store/Ids.h"
#include "localcloud/store/Statement.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

using namespace localcloud;

namespace {

// Gives each test its own folder, cloud and account, so ids, quotas and journal sequences of one
// test cannot reach another. Tests that need a second account create it themselves.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may rely on
        // an open cloud and a filled m_account.
        ASSERT_EQ(m_cloud.Open(error), 0) << error;
        ASSERT_EQ(m_cloud.CreateAccount("13800000001", "secret", &m_account), 0);
        // The second field is the ignore-event flag: with false, a change is pushed to the
        // journal's listeners as well as journaled.
        m_origin = {m_account.id, false};
    }

    // Stores content and puts it into a folder of the account.
    int Put(const std::string& catalogId, const std::string& name, const std::string& content,
            CContentRow& out, CChangeOrigin origin = {})
    {
        std::string md5;
        int64_t size = 0;
        // The blob has to be stored before the file row: PutContent refuses a digest without a
        // blob, or a size that is not the blob's. Both values therefore come from PutData and not
        // from the caller.
        int rc = m_cloud.Blobs().PutData(content, {}, md5, size);
        if (rc != 0)
            return rc;
        // An origin without an account id stands for the fixture's account. The default argument
        // cannot say so itself, because C++ allows no non-static member there.
        return m_cloud.Disk().PutContent(origin.accountId ? origin : m_origin, catalogId, name, md5, size,
                                         out);
    }

    // Must stay declared before m_cloud: members are built in this order and destroyed in reverse,
    // so the folder's path exists when the cloud takes it and the folder object outlives the
    // cloud.
    testsupport::TempDir m_dir;
    CCloud m_cloud{m_dir.Path()};
    CAccountRow m_account;
    CChangeOrigin m_origin;
};

TEST(Schema, PartsMoveForwardStepByStepAndOnlyOnce)
{
    testsupport::TempDir dir;
    CDatabase db;
    ASSERT_EQ(db.Open(dir.File("s.db")), 0);
    // A part's version is the number of its steps already applied. One step gives version 1; the
    // step appended below is the one still to run and takes it to 2. New steps therefore go at the
    // end, and a step that has run is not run again.
    CSchemaPart part{"share", {"CREATE TABLE T_A (X INTEGER)"}};
    ASSERT_EQ(db.ApplySchema(part), 0);
    ASSERT_EQ(db.ApplySchema(part), 0); // a second run must not create T_A again
    part.steps.push_back("ALTER TABLE T_A ADD COLUMN Y TEXT");
    ASSERT_EQ(db.ApplySchema(part), 0);
    EXPECT_EQ(db.SchemaVersion("share"), 2);
    // A part that was never applied has version 0, which is no error.
    EXPECT_EQ(db.SchemaVersion("other"), 0);
    EXPECT_EQ(db.Exec("INSERT INTO T_A (X, Y) VALUES (1, 'y')"), 0);

    EXPECT_EQ(db.SchemaFailure(), "");

    CSchemaPart broken{"broken", {"CREATE TABLE T_B (X)", "THIS IS NOT SQL"}};
    EXPECT_NE(db.ApplySchema(broken), 0);
    EXPECT_EQ(db.SchemaVersion("broken"), 1); // the good step stays, the bad one left nothing behind
    // SQLite's own reason, read before the rollback could replace it; the first failure is kept.
    const std::string failure = "schema part \"broken\" step 2: near \"THIS\": syntax error";
    EXPECT_EQ(db.SchemaFailure(), failure);
    // T_A exists already, so this part fails too, for another reason. The text must still name the
    // step that failed first.
    EXPECT_NE(db.ApplySchema({"later", {"CREATE TABLE T_A (Z)"}}), 0);
    EXPECT_EQ(db.SchemaFailure(), failure);
}

TEST_F(StoreTest, AccountsKeepThePasswordDigestNeverThePassword)
{
    EXPECT_EQ(m_account.pwdMd5, CAccounts::PasswordDigest("secret"));
    // A literal digest pins the algorithm and the upper-case hex form. The comparison above would
    // still pass if PasswordDigest changed, since both sides would change with it, but stored
    // accounts could no longer log in.
    EXPECT_EQ(CAccounts::PasswordDigest("localcloud"), "F36BE392D15853C9687D7BB39ADBDB4D");
    EXPECT_EQ(m_account.quota, m_cloud.Settings().quotaBytes);
    EXPECT_EQ(m_account.userId.size(), 20u);
    EXPECT_EQ(m_cloud.CreateAccount("13800000001", "other"), kResultAccountExists);

    // Unlike CreateAccount, which refuses a known account, EnsureAccount accepts it and replaces
    // its password.
    ASSERT_EQ(m_cloud.EnsureAccount("13800000001", "changed"), 0);
    EXPECT_EQ(m_cloud.Accounts().Find("13800000001")->pwdMd5, CAccounts::PasswordDigest("changed"));
    EXPECT_FALSE(m_cloud.Accounts().Find("13800000002"));
}

TEST_F(StoreTest, SessionsExpireAndRefreshOnce)
{
    CSessionRow session;
    ASSERT_EQ(m_cloud.Sessions().Issue(m_account.id, "dev", "aas", 60, session), 0);
    EXPECT_EQ(session.token.size(), 32u);
    EXPECT_NE(session.token, session.refreshToken);
    ASSERT_TRUE(m_cloud.Sessions().Find(session.token));
    EXPECT_EQ(m_cloud.Sessions().Find(session.token)->account, "13800000001");
    // The refresh token is no session token: it can renew a session but does not open one by
    // itself.
    EXPECT_FALSE(m_cloud.Sessions().Find(session.refreshToken));
    EXPECT_FALSE(m_cloud.Sessions().Find(""));

    // The cloud reads its own clock, which the test moves instead of waiting. The session was
    // issued for 60, so 61 is just past its end.
    m_cloud.Clock().Advance(61);
    EXPECT_FALSE(m_cloud.Sessions().Find(session.token)) << "expired";

    CSessionRow renewed;
    // The refresh token still works after its session has expired, which is what it is for. The
    // new session keeps the device id of the old one.
    ASSERT_EQ(m_cloud.Sessions().Refresh(session.refreshToken, 60, renewed), 0);
    EXPECT_TRUE(m_cloud.Sessions().Find(renewed.token));
    EXPECT_EQ(renewed.deviceId, "dev");
    // The refused call is handed the same row, and the Revoke below relies on renewed still
    // holding the token of the first renewal.
    EXPECT_EQ(m_cloud.Sessions().Refresh(session.refreshToken, 60, renewed), kResultAuthFailed)
        << "used once";
    EXPECT_EQ(m_cloud.Sessions().Revoke(renewed.token), 0);
    EXPECT_FALSE(m_cloud.Sessions().Find(renewed.token));
    EXPECT_EQ(m_cloud.Sessions().Revoke("unknown"), kResultAuthFailed);
}

TEST_F(StoreTest, FoldersFormATreeUnderTheFixedRoot)
{
    // Nothing here made the root: it comes with the account, under the same constant id that the
    // other tests use as a parent.
    const auto root = m_cloud.Disk().FindCatalog(m_account.id, CIds::kRootCatalogId);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->fixed);

    CCatalogRow docs;
    ASSERT_EQ(m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, "Docs", docs), 0);
    EXPECT_EQ(docs.catalogId.size(), 20u);
    // The prefix tells the kinds of id apart: 100 for folders, 200 for files and 300 for upload
    // tasks, as the tests below check.
    EXPECT_EQ(docs.catalogId.rfind("100", 0), 0u);
    EXPECT_EQ(docs.parentId, CIds::kRootCatalogId);
    CCatalogRow sub;
    ASSERT_EQ(m_cloud.Disk().CreateCatalog(m_origin, docs.catalogId, "Sub", sub), 0);
    CCatalogRow hidden;
    // With the id given by the caller, the folder comes out fixed, like the root.
    ASSERT_EQ(m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, "hidden", hidden,
                                           "00019700101000000500"),
              0);
    EXPECT_TRUE(hidden.fixed);

    CCatalogRow unused;
    EXPECT_EQ(m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, "Docs", unused),
              kResultNameExists);
    // An id of the right form that no folder has, so the refusal is about the missing parent and
    // not about the form of the id.
    EXPECT_EQ(m_cloud.Disk().CreateCatalog(m_origin, "10019990101000000999", "X", unused),
              kResultParentMissing);
    // Besides the empty name, the two dot names and the slash, these are characters XML 1.0 does
    // not allow: a control character, U+FFFE and the lone surrogate U+D800 written as UTF-8. The z
    // after each escape ends it, since z is no hex digit.
    for (const char* bad : {"", ".", "..", "a/b", "a\x01z", "a\xEF\xBF\xBEz", "a\xED\xA0\x80z"})
        EXPECT_EQ(m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, bad, unused),
                  kResultBadCatalogName)
            << bad;
    // Another account's folder is not a parent for this one.
    CAccountRow other;
    ASSERT_EQ(m_cloud.CreateAccount("13800000002", "p", &other), 0);
    EXPECT_EQ(m_cloud.Disk().CreateCatalog({other.id, false}, docs.catalogId, "X", unused),
              kResultParentMissing);

    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    ASSERT_EQ(m_cloud.Disk().ListChildren(m_account.id, CIds::kRootCatalogId, folders, files), 0);
    // Direct children only: Sub lies under Docs and is not listed. The count also shows that none
    // of the refused names above left a folder behind.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].name, "Docs");
    EXPECT_EQ(folders[1].name, "hidden");
}

// Folder paths of one request: existing levels are used, the rest made, all in one transaction. A
// level the store refuses (here a trigger, as a full disk would) leaves none of the levels before it,
// on any path of the request, and raises no push event.
TEST_F(StoreTest, FolderPathsAreMadeWholeOrNotAtAll)
{
    // Works on the cloud's own database, journal and disk, so the listener below hears its changes
    // and the trigger below hits its inserts.
    CDiskMoves moves(m_cloud.Db(), m_cloud.Clock(), m_cloud.Journal(), m_cloud.Disk());
    CCatalogRow docs;
    ASSERT_EQ(m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, "Docs", docs), 0);
    std::vector<CChange> pushed;
    // The listener holds a reference to pushed, a local that goes before m_cloud does, so it has
    // to be removed before the test ends.
    const int listener = m_cloud.Journal().AddListener([&](const CChange& c) { pushed.push_back(c); });

    std::vector<std::vector<std::string>> ids;
    // ids gets one list for each path, with one id for each level. Docs/A/B gives Docs, A and B;
    // A/C, starting in Docs, gives A and C. Docs was there and A is shared, so three folders are
    // new.
    ASSERT_EQ(moves.CreatePaths(
                  m_origin, {{CIds::kRootCatalogId, {"Docs", "A", "B"}}, {docs.catalogId, {"A", "C"}}}, ids),
              0);
    ASSERT_EQ(ids.size(), 2u);
    ASSERT_EQ(ids[0].size(), 3u);
    EXPECT_EQ(ids[0][0], docs.catalogId) << "an existing level is used";
    EXPECT_EQ(ids[1][0], ids[0][1]) << "a level the request made already is used";
    EXPECT_EQ(moves.ChildFolder(m_account.id, ids[0][1], "B"), ids[0][2]);
    EXPECT_EQ(moves.ChildFolder(m_account.id, ids[0][1], "C"), ids[1][1]);
    EXPECT_EQ(pushed.size(), 3u) << "A, B and C, published after the commit";

    // The condition on the name lets X, Y and Z be inserted first. If the trigger refused each
    // insert, the test could not show that earlier levels are undone.
    ASSERT_EQ(
        m_cloud.Db().Exec("CREATE TRIGGER T_REFUSE BEFORE INSERT ON T_CATALOG WHEN NEW.NAME = 'Refused' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
        0);
    pushed.clear();
    const int64_t seq = m_cloud.Journal().LastSeq(m_account.id);
    int64_t files = 0;
    int64_t folders = 0;
    ASSERT_EQ(moves.Count(m_account.id, files, folders), 0);
    // A marker: a failed call must leave the caller's list as it was, not hand out ids of folders
    // that were rolled back.
    ids = {{"kept"}};
    EXPECT_NE(
        moves.CreatePaths(m_origin, {{docs.catalogId, {"X"}}, {docs.catalogId, {"Y", "Z", "Refused"}}}, ids),
        0);
    m_cloud.Journal().RemoveListener(listener);
    EXPECT_EQ(ids, (std::vector<std::vector<std::string>>{{"kept"}}));
    for (const char* name : {"X", "Y"})
        EXPECT_EQ(moves.ChildFolder(m_account.id, docs.catalogId, name), "") << name;
    // The count catches what the two names above cannot: a Z left behind under a Y that is gone
    // would not be found from Docs.
    int64_t foldersAfter = 0;
    ASSERT_EQ(moves.Count(m_account.id, files, foldersAfter), 0);
    EXPECT_EQ(foldersAfter, folders);
    EXPECT_EQ(m_cloud.Journal().LastSeq(m_account.id), seq) << "nothing journaled";
    EXPECT_TRUE(pushed.empty());
}

TEST_F(StoreTest, FilesGetVersionsAndEveryChangeANewEtag)
{
    CContentRow first;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "a.txt", "one", first), 0);
    EXPECT_EQ(first.version, 1);
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(first.digest, CBlobStore::Md5OfData("one"));
    EXPECT_EQ(first.contentId.rfind("200", 0), 0u);
    const std::string rootEtag = m_cloud.Disk().FindCatalog(m_account.id, CIds::kRootCatalogId)->etag;
    EXPECT_EQ(rootEtag, first.etag) << "the folder's etag follows the change inside it";

    CContentRow second;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "a.txt", "second", second), 0);
    EXPECT_EQ(second.contentId, first.contentId);
    EXPECT_EQ(second.version, 2);
    // Etags are decimal sequence numbers and have to be compared as numbers: as text, "10" would
    // sort before "9".
    EXPECT_GT(std::stoll(second.etag), std::stoll(first.etag));

    std::vector<CContentVersion> versions;
    ASSERT_EQ(m_cloud.Disk().Versions(m_account.id, first.contentId, versions), 0);
    ASSERT_EQ(versions.size(), 2u);
    // Versions come oldest first, and the older one keeps its own digest and size after the newer
    // is stored.
    EXPECT_EQ(versions[0].digest, CBlobStore::Md5OfData("one"));
    EXPECT_EQ(versions[1].size, 6);
    // Only the current version counts as used: 6 bytes for "second", not 9 together with the 3 of
    // "one".
    EXPECT_EQ(m_cloud.Disk().UsedBytes(m_account.id), 6);

    ASSERT_EQ(m_cloud.Disk().DeleteContent(m_origin, first.contentId), 0);
    // Deleting marks the row and keeps it. FindContent still returns it, ListChildren leaves it
    // out, and a second delete finds nothing to delete.
    EXPECT_TRUE(m_cloud.Disk().FindContent(m_account.id, first.contentId)->tombstoned);
    EXPECT_EQ(m_cloud.Disk().DeleteContent(m_origin, first.contentId), kResultContentMissing);
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    ASSERT_EQ(m_cloud.Disk().ListChildren(m_account.id, CIds::kRootCatalogId, folders, files), 0);
    EXPECT_TRUE(files.empty());
    CContentRow again;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "a.txt", "new", again), 0);
    EXPECT_NE(again.contentId, first.contentId) << "a deleted name makes room for a new file";
}

TEST_F(StoreTest, FilesNeedTheirBlobAFolderAndRoomInTheQuota)
{
    CContentRow out;
    // Each refusal here breaks one condition and leaves the others met, so the result code shows
    // which check spoke: blob, size, folder or name.
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "x", CBlobStore::Md5OfData("absent"),
                                        6, out),
              kResultSaveFailed);
    std::string md5;
    int64_t size = 0;
    ASSERT_EQ(m_cloud.Blobs().PutData("12345", {}, md5, size), 0);
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "x", md5, 4, out), kResultSaveFailed)
        << "a size that is not the blob's";
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, "10019990101000000999", "x", md5, 5, out),
              kResultCatalogMissing);
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "a/b", md5, 5, out),
              kResultBadFileName);

    // With a quota of 8, x takes 5. Then y would make 10 and is refused, although both have the
    // same content: the quota counts files, not stored blobs. Saving x again gives 5 - 5 + 5 = 5
    // and fits.
    ASSERT_EQ(m_cloud.Accounts().SetQuota(m_account.id, 8), 0);
    ASSERT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "x", md5, 5, out), 0);
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "y", md5, 5, out),
              kResultQuotaExceeded);
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "x", md5, 5, out), 0)
        << "a new version replaces the old one in the quota";
}

// An upload announced as a new file brings its id; a file another save put under the name meanwhile is
// not replaced by it. The announced id of a file that was there all along still makes its next version.
TEST_F(StoreTest, AnUploadAnnouncedAsANewFileNeverReplacesAFileMadeUnderItsNameSince)
{
    CContentRow made;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "f.txt", "made elsewhere", made), 0);
    std::string md5;
    int64_t size = 0;
    ASSERT_EQ(m_cloud.Blobs().PutData("uploaded here", {}, md5, size), 0);
    CContentRow out;
    EXPECT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "f.txt", md5, size, out,
                                        "10019990101000000777"),
              kResultNameExists);
    const auto kept = m_cloud.Disk().FindContent(m_account.id, made.contentId);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->digest, made.digest);
    EXPECT_EQ(kept->version, made.version);

    ASSERT_EQ(m_cloud.Disk().PutContent(m_origin, CIds::kRootCatalogId, "f.txt", md5, size, out, made.contentId),
              0);
    EXPECT_EQ(out.contentId, made.contentId);
    EXPECT_EQ(out.version, made.version + 1);
}

TEST_F(StoreTest, IdenticalContentIsStoredOnce)
{
    CAccountRow other;
    ASSERT_EQ(m_cloud.CreateAccount("13800000002", "p", &other), 0);
    CContentRow a;
    CContentRow b;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "a", "same bytes", a), 0);
    ASSERT_EQ(Put(CIds::kRootCatalogId, "b", "same bytes", b, {other.id, false}), 0);
    EXPECT_EQ(a.digest, b.digest);
    size_t blobs = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.File("blobs")))
        blobs += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(blobs, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.File("tmp")));
    // The count is one for each file that uses the blob, across accounts: a and b make 2.
    // Parameters are numbered from 1 and result columns from 0, as in SQLite.
    CStatement refs = m_cloud.Db().Prepare("SELECT REF_COUNT FROM T_BLOB WHERE DIGEST = ?1");
    refs.Bind(1, a.digest);
    ASSERT_TRUE(refs.Step());
    EXPECT_EQ(refs.Int(0), 2);
}

TEST_F(StoreTest, BlobWithAWrongDigestIsRefusedAndLeavesNothing)
{
    std::string md5;
    int64_t size = 0;
    EXPECT_EQ(m_cloud.Blobs().PutData("content", CBlobStore::Md5OfData("other"), md5, size),
              kResultSaveFailed);
    EXPECT_FALSE(m_cloud.Blobs().Has(CBlobStore::Md5OfData("content")));
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.File("tmp")));
    // The client may send the digest in lower case.
    std::string lower = CBlobStore::Md5OfData("content");
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, and char may be signed.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(m_cloud.Blobs().PutData("content", lower, md5, size), 0);
    // The digest handed back is in the store's upper case, whatever the client sent, so one
    // content has one key.
    EXPECT_EQ(md5, CBlobStore::Md5OfData("content"));
}

TEST_F(StoreTest, JournalFeedsSyncTokensAndPushesOnlyWhatMayRaiseEvents)
{
    std::vector<CChange> pushed;
    const int listener = m_cloud.Journal().AddListener([&](const CChange& c) { pushed.push_back(c); });
    // Taken before the changes below, so whatever creating the account may have journaled stays
    // off the pages read later.
    const int64_t start = m_cloud.Journal().LastSeq(m_account.id);

    CCatalogRow folder;
    ASSERT_EQ(m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, "F", folder), 0);
    CContentRow file;
    ASSERT_EQ(Put(folder.catalogId, "quiet", "q", file, {m_account.id, true}), 0);
    ASSERT_EQ(Put(folder.catalogId, "loud", "l", file), 0);
    m_cloud.Journal().RemoveListener(listener);

    ASSERT_EQ(pushed.size(), 2u) << "the ignore-event change raises no push";
    EXPECT_EQ(pushed[0].itemId, folder.catalogId);
    EXPECT_EQ(pushed[1].itemId, file.contentId);

    std::vector<CChange> page;
    bool more = false;
    // Three changes follow start: the folder, quiet and loud. A limit of 2 returns the first two
    // and sets more. Asking again from the last sequence received returns loud alone, because
    // Since leaves out the sequence it is given.
    ASSERT_EQ(m_cloud.Journal().Since(m_account.id, start, 2, page, more), 0);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_TRUE(more);
    EXPECT_EQ(page[0].kind, EItemKind::Catalog);
    EXPECT_TRUE(page[1].ignoreEvent) << "journaled all the same";
    std::vector<CChange> rest;
    ASSERT_EQ(m_cloud.Journal().Since(m_account.id, page.back().seq, 10, rest, more), 0);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_FALSE(more);
    EXPECT_EQ(rest[0].op, EChangeOp::Create);
    // A change's token and the etag of the item it changed are the same sequence number as text.
    // file holds loud here, since the second Put overwrote it.
    EXPECT_EQ(CJournal::TokenOf(rest[0].seq), file.etag);

    int64_t seq = -1;
    // An empty token means a client that has not synced yet and reads from the start, so it parses
    // as 0.
    EXPECT_TRUE(CJournal::ParseToken("", seq));
    EXPECT_EQ(seq, 0);
    EXPECT_TRUE(CJournal::ParseToken("42", seq));
    EXPECT_EQ(seq, 42);
    // A sign, a trailing letter and a number above the largest int64_t, 9223372036854775807, are
    // refused; none of them is cut down to a value that fits.
    for (const char* bad : {"-1", "4a", "9999999999999999999"})
        EXPECT_FALSE(CJournal::ParseToken(bad, seq)) << bad;
}

TEST_F(StoreTest, UploadTasksRememberWhatArrived)
{
    CUploadTaskRow task;
    std::vector<CUploadItemRow> items(2);
    items[0].name = "a.bin";
    items[0].size = 10;
    items[0].digest = CBlobStore::Md5OfData("a");
    items[1].name = "b.bin";
    items[1].needUpload = false;
    ASSERT_EQ(m_cloud.UploadTasks().Create(m_origin, CIds::kRootCatalogId, items, 60, task), 0);
    EXPECT_EQ(task.taskId.rfind("300", 0), 0u);
    ASSERT_EQ(task.items.size(), 2u);
    // Each item gets its content id when the task is created, before a byte has arrived; progress
    // is then recorded by task and content id.
    EXPECT_NE(task.items[0].contentId, task.items[1].contentId);
    EXPECT_FALSE(task.items[1].needUpload);

    ASSERT_EQ(m_cloud.UploadTasks().SetReceived(m_account.id, task.taskId, task.items[0].contentId, 4), 0);
    EXPECT_EQ(m_cloud.UploadTasks().Find(m_account.id, task.taskId)->items[0].received, 4);
    EXPECT_EQ(m_cloud.UploadTasks().SetReceived(m_account.id, task.taskId, "nope", 4), kResultContentMissing);
    EXPECT_FALSE(m_cloud.UploadTasks().Find(m_account.id + 1, task.taskId)) << "another account's task";
    EXPECT_EQ(m_cloud.UploadTasks().Pending(m_account.id).size(), 1u);
    m_cloud.Clock().Advance(61);
    EXPECT_TRUE(m_cloud.UploadTasks().Pending(m_account.id).empty()) << "expired";
    // Expiry hides a task from Pending but does not delete it, so Remove still finds it and
    // returns 0.
    EXPECT_EQ(m_cloud.UploadTasks().Remove(m_account.id, task.taskId), 0);
    EXPECT_FALSE(m_cloud.UploadTasks().Find(m_account.id, task.taskId));
    CUploadTaskRow none;
    EXPECT_EQ(m_cloud.UploadTasks().Create(m_origin, "10019990101000000999", items, 60, none),
              kResultCatalogMissing);
}

TEST_F(StoreTest, ConcurrentChangesEachGetTheirOwnSequence)
{
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    // One list for each thread, all made before the threads start, so no lock is needed: no thread
    // touches another's list and the outer vector does not grow.
    std::vector<std::vector<std::string>> etags(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                CCatalogRow folder;
                CContentRow file;
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                // Failures are not asserted inside the threads; they leave a list shorter than the
                // 20 etags expected after the join.
                if (m_cloud.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, name, folder) == 0)
                    etags[t].push_back(folder.etag);
                if (Put(folder.catalogId, "f", name, file) == 0)
                    etags[t].push_back(file.etag);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<std::string> all;
    for (const auto& list : etags) {
        EXPECT_EQ(list.size(), 2u * kEach);
        all.insert(list.begin(), list.end());
    }
    // Eight threads with ten rounds of two changes make 160 etags. A sequence handed out twice
    // would make the set smaller.
    EXPECT_EQ(all.size(), 2u * kEach * kThreads) << "no two changes share an etag";
}

// Versions built at once on the same content (deltas of two devices, or a delta and a save): the first
// to be stored wins, every other one is refused, and none replaces a version it was not built on.
TEST_F(StoreTest, OfVersionsBuiltOnOneContentOnlyTheFirstIsStored)
{
    CContentRow file;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "a.txt", "base", file), 0);
    constexpr int kThreads = 8;
    // A thread that could not store its blob keeps -1 and so does not count as a success.
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::string md5;
            int64_t size = 0;
            if (m_cloud.Blobs().PutData("built by " + std::to_string(t), {}, md5, size) == 0) {
                CContentRow out;
                // All threads name the digest of "base" as the one they built on. The first store
                // replaces that digest, so the others no longer match and are refused, and the
                // file ends at version 2, not 9.
                results[t] = m_cloud.Disk().PutNextVersion(m_origin, file.contentId, file.digest, md5, size, out);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::count(results.begin(), results.end(), 0), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), kResultSaveFailed), kThreads - 1);
    EXPECT_EQ(m_cloud.Disk().FindContent(m_account.id, file.contentId)->version, 2);

    // Deleted since: refused.
    const auto now = m_cloud.Disk().FindContent(m_account.id, file.contentId);
    std::string md5;
    int64_t size = 0;
    ASSERT_EQ(m_cloud.Blobs().PutData("third", {}, md5, size), 0);
    CContentRow out;
    ASSERT_EQ(m_cloud.Disk().DeleteContent(m_origin, file.contentId), 0);
    EXPECT_EQ(m_cloud.Disk().PutNextVersion(m_origin, file.contentId, now->digest, md5, size, out),
              kResultContentMissing);
}

TEST_F(StoreTest, EverythingSurvivesAReopen)
{
    CContentRow file;
    ASSERT_EQ(Put(CIds::kRootCatalogId, "kept", "data", file), 0);
    CSessionRow session;
    ASSERT_EQ(m_cloud.Sessions().Issue(m_account.id, "", "", 600, session), 0);
    // Closed before the second cloud opens the same folder, so what that one finds was read from
    // disk and not kept by the first.
    m_cloud.Db().Close();

    CCloud reopened(m_dir.Path());
    std::string error;
    ASSERT_EQ(reopened.Open(error), 0) << error;
    EXPECT_TRUE(reopened.Accounts().Find("13800000001"));
    EXPECT_TRUE(reopened.Sessions().Find(session.token));
    const auto kept = reopened.Disk().FindContent(m_account.id, file.contentId);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(reopened.Blobs().Has(kept->digest));
    CCatalogRow folder;
    ASSERT_EQ(reopened.Disk().CreateCatalog(m_origin, CIds::kRootCatalogId, "after", folder), 0);
    // The next sequence has to come from stored data. If it began again after a restart, new etags
    // could repeat old ones and clients with a sync token would miss changes.
    EXPECT_GT(std::stoll(folder.etag), std::stoll(file.etag)) << "sequences go on after a restart";
}

} // namespace
