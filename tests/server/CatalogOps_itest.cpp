// CICatalog's folder changes against the local cloud over loopback: a folder's life (make, move a file
// in, rename with a new entity tag, count, delete), each step seen in a listing; trees made at once and
// copied; refusals that leave the disk as it was (another account's items, a folder into itself, fixed
// folders, a request with one bad item); the ignore-event line, whose changes the change feed still
// shows but which raise no push event; and the asynchronous forms through the dispatcher.
#include "DiskCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using servertest::CDelivery;
using servertest::kRootCatalog;

// Id of the virtual folder that requests name as virCatalogID. With opr 2, the items listed in
// such a request leave their normal folder. The id must match exactly: the test below that ends it
// in 99 instead of 54 gets 204009406.
const char* const kRecycleBin = "00019700101000000054";

// Helpers shared by the tests. Each fills a request with Account() and calls the blocking form
// (last argument false), so the result is complete on return. Tests that need another account, a
// catalogType, a multi-create or the asynchronous form fill the parameter record themselves.
class CatalogOpsCloud : public servertest::DiskCloudTest
{
protected:
    // Returns the id from a fresh reply record. The result check is an EXPECT, so a wrong code
    // does not stop the test and the caller may go on with an empty id. A caller that expects a
    // refusal passes its code as expected and gets the empty string back.
    std::string Create(const std::string& parent, const std::string& name, bool ignoreEvent = false,
                       int expected = 0)
    {
        tagCreateCatalogParam param;
        param.parentcatalogID = parent;
        param.newcatalogName = name;
        param.ownerMSISDN = Account();
        param.ignoreEvent = ignoreEvent;
        tagCreateCatalogRet ret;
        EXPECT_EQ(CICatalog::CreateCatalog(param, ret, false), expected) << name;
        return ret.catalogInfo.catalogID;
    }

    // Hands back the code instead of checking it, so one helper serves both successes and the
    // table of refusals. Files and folders travel in one request, which is what lets a test mix a
    // good item with a bad one. The reply record belongs to the caller, who can check that a
    // refusal wrote nothing.
    int Move(const std::vector<std::string>& files, const std::vector<std::string>& folders,
             const std::string& target, tagMoveContentCatalogRet& ret, bool ignoreEvent = false)
    {
        tagMoveContentCatalogParam param;
        param.msisdn = Account();
        param.contentInfoList = files;
        param.catalogInfoList = folders;
        param.newCatalogID = target;
        param.ignoreEvent = ignoreEvent;
        return CICatalog::MoveContentCatalog(param, ret, false);
    }

    // Same argument order as Move: files first, then folders. There is no way to mark the request
    // here, so ignoreEvent keeps the default of the parameter record.
    int Copy(const std::vector<std::string>& files, const std::vector<std::string>& folders,
             const std::string& target, tagCopyContentCatalogRet& ret)
    {
        tagCopyContentCatalogParam param;
        param.msisdn = Account();
        param.contentInfoList = files;
        param.catalogInfoList = folders;
        param.newCatalogID = target;
        return CICatalog::CopyContentCatalog(param, ret, false);
    }

    // Sends a new name only and leaves catalogType and path as the record has them. A change of
    // type needs its own request, as in the fixed-folder case further down.
    int Rename(const std::string& folder, const std::string& name, tagUpdateCatalogInfoRet& ret,
               bool ignoreEvent = false)
    {
        tagUpdateCatalogInfoParam param;
        param.MSISDN = Account();
        param.catalogID = folder;
        param.catalogName = name;
        param.ignoreEvent = ignoreEvent;
        return CICatalog::UpdateCatalogInfo(param, ret, false);
    }

    // Takes folders before files, the reverse of Move and Copy. Both lists have the same type, so
    // swapped arguments compile and would send file ids as folder ids. Only the code comes back,
    // as the reply record is dropped.
    int Delete(const std::vector<std::string>& folders, const std::vector<std::string>& files)
    {
        DELCATALOGPARA param;
        param.ownerMSISDN = Account();
        param.catalogIDs = folders;
        param.contentIDs = files;
        DELCATALOGRET ret;
        return CICatalog::delCatalogContent(param, ret, false);
    }

    // Returns files first and folders second. The numbers cover the whole account at every depth
    // but not the root itself: with report.txt inside docs the result is still (1, 1).
    std::pair<int, int> Count()
    {
        tagQryCtnCtlgCountParam param;
        param.msisdn = Account();
        tagQryCtnCtlgCountRet ret;
        EXPECT_EQ(CICatalog::QryCtnCtlgCount(param, ret, false), 0);
        return {ret.ctnCount, ret.ctlgCount};
    }

    // Reads the entity tag as the parent's listing shows it, which makes it independent of the tag
    // in a change's reply. An empty result means either that the folder is not listed or that it
    // has no tag, so compare it with a value known to be non-empty.
    std::string DirEtag(const std::string& parent, const std::string& folder)
    {
        for (const tagCatalogInfo& info : Page(parent).catalogList) {
            if (info.catalogID == folder)
                return info.dirEtag;
        }
        return {};
    }
};

// One folder and one file are followed by their ids from creation to deletion. Each step starts
// from the disk the step before left, so the steps cannot be reordered, and the ids must stay the
// same through the move and the rename.
TEST_F(CatalogOpsCloud, FolderLifeShowsInEveryListing)
{
    const std::string file = PutFile(kRootCatalog, "report.txt");
    ASSERT_FALSE(file.empty());

    const std::string docs = Create(kRootCatalog, "docs");
    // Stops the test here if creation failed, since every later step uses this id as a target. Ids
    // on this cloud are 20 characters long.
    ASSERT_EQ(docs.size(), 20u);
    EXPECT_EQ(Names(kRootCatalog), (std::set<std::string>{"docs", "report.txt"}));
    EXPECT_EQ(Count(), std::make_pair(1, 1));

    tagMoveContentCatalogRet moved;
    ASSERT_EQ(Move({file}, {}, docs, moved), 0);
    ASSERT_EQ(moved.liteContentInfoList.size(), 1u);
    EXPECT_EQ(moved.liteContentInfoList[0].contentID, file);
    // The path is the file's new full path, counted from below the root and with its name at the
    // end.
    EXPECT_EQ(moved.liteContentInfoList[0].path, "/docs/report.txt");
    EXPECT_TRUE(moved.liteCatalogInfoList.empty());
    EXPECT_EQ(Names(kRootCatalog), std::set<std::string>{"docs"});
    const tagGetDiskRet inside = Page(docs);
    ASSERT_EQ(inside.contentList.size(), 1u);
    EXPECT_EQ(inside.contentList[0].contentName, "report.txt");
    // The tag in the move's reply is the one a later listing shows, so a client can store it
    // without listing the folder again.
    EXPECT_EQ(inside.contentList[0].fileEtag, moved.liteContentInfoList[0].fileEtag);

    // Read after the move and right before the rename, so a difference found below comes from the
    // rename and not from the file that went into the folder.
    const std::string before = DirEtag(kRootCatalog, docs);
    tagUpdateCatalogInfoRet renamed;
    ASSERT_EQ(Rename(docs, "papers", renamed), 0);
    EXPECT_FALSE(renamed.dirEtag.empty());
    EXPECT_NE(renamed.dirEtag, before);
    EXPECT_EQ(DirEtag(kRootCatalog, docs), renamed.dirEtag);
    EXPECT_EQ(Names(kRootCatalog), std::set<std::string>{"papers"});
    EXPECT_EQ(Count(), std::make_pair(1, 1));

    // Only the folder is named in the request. The count of (0, 0) below shows that the file
    // inside went with it.
    ASSERT_EQ(Delete({docs}, {}), 0);
    EXPECT_TRUE(Names(kRootCatalog).empty());
    EXPECT_EQ(Count(), std::make_pair(0, 0));
    // Names() passes the result code of the listing out through its second argument. Without it,
    // an empty folder and a missing one would look the same here.
    int listed = 0;
    Names(docs, &listed);
    EXPECT_EQ(listed, 204009406); // the deleted folder is gone with its file

    // The change feed reports both as tombstones.
    tagSyncDirFileInfoParam feed;
    feed.account = Account();
    tagSyncDirFileInfoRet changes;
    ASSERT_EQ(CICatalog::syncDirFileInfo(feed, changes, false, nullptr), 0);
    // Folders and files share one map, as their ids differ. An id that the feed does not report
    // reads as an empty string and so fails the comparison with "1".
    std::map<std::string, std::string> tombstoned;
    for (const tagCatalogInfo& info : changes.catalogInfoList)
        tombstoned[info.catalogID] = info.tombstoned;
    for (const tagContentInfo& info : changes.contentInfoList)
        tombstoned[info.contentID] = info.tombstoned;
    EXPECT_EQ(tombstoned[docs], "1");
    EXPECT_EQ(tombstoned[file], "1");
}

// Flattens a tree depth first, each parent before its children, with every name prefixed by its
// path. A node a with the children b (holding c) and d gives a, a/b, a/b/c, a/d. Children keep the
// reply's order, so comparing the vectors also checks that order.
std::vector<std::string> NodeNames(const tagCatalogNode& node)
{
    std::vector<std::string> names{node.catalogName};
    for (const tagCatalogNode& child : node.childNodeList) {
        for (const std::string& name : NodeNames(child))
            names.push_back(node.catalogName + "/" + name);
    }
    return names;
}

TEST_F(CatalogOpsCloud, TreesMadeAtOnceAndCopied)
{
    const std::string top = Create(kRootCatalog, "top");
    tagCreatMultiCatalogParam multi;
    multi.account = Account();
    // One parent with three relative paths. They need five new folders, a, b, c, d and x, because
    // a/d uses the a that a/b/c already brought in. With top itself that makes the six counted
    // further down.
    multi.newCtlgLst.push_back({top, {"a/b/c", "a/d", "x"}, ""});
    tagCreatMultiCatalogRet made;
    ASSERT_EQ(CICatalog::creatMultiCatalog(multi, made, false), 0);
    ASSERT_EQ(made.ctlgNodeList.size(), 1u);
    EXPECT_EQ(made.ctlgNodeList[0].catalogID, top);
    EXPECT_EQ(NodeNames(made.ctlgNodeList[0]),
              (std::vector<std::string>{"top", "top/a", "top/a/b", "top/a/b/c", "top/a/d", "top/x"}));
    EXPECT_FALSE(made.ctlgNodeList[0].childNodeList[0].dirEtag.empty());
    EXPECT_EQ(Names(top), (std::set<std::string>{"a", "x"}));

    // Made again: the folders on the way are used, nothing is doubled.
    tagCreatMultiCatalogRet again;
    // Sends the unchanged request a second time. The same id for a, and a count that stays at 6,
    // show that existing folders were found by name and not made anew.
    ASSERT_EQ(CICatalog::creatMultiCatalog(multi, again, false), 0);
    EXPECT_EQ(again.ctlgNodeList[0].childNodeList[0].catalogID,
              made.ctlgNodeList[0].childNodeList[0].catalogID);
    EXPECT_EQ(Count().second, 6);

    // A bad name anywhere: nothing made.
    multi.newCtlgLst = {{top, {"fine", "bad/../name"}, ""}};
    // The good name stands before the bad one in the list. If the folders were made while the
    // names were still being checked, "fine" would be left behind in top.
    tagCreatMultiCatalogRet refused;
    EXPECT_EQ(CICatalog::creatMultiCatalog(multi, refused, false), 204009156);
    EXPECT_EQ(Names(top).count("fine"), 0u);

    // The indices follow the order of the tree compared above: child 0 of top is a, child 1 is x,
    // and child 0 of a is b.
    const std::string a = made.ctlgNodeList[0].childNodeList[0].catalogID;
    const std::string x = made.ctlgNodeList[0].childNodeList[1].catalogID;
    const std::string b = made.ctlgNodeList[0].childNodeList[0].childNodeList[0].catalogID;
    // The file goes into b, one level below a, so copying a has to carry a nested file along. Its
    // text is nine characters long, which is the size expected of the copies below.
    const std::string leaf = PutFile(b, "leaf.txt", "leaf data");
    tagCopyContentCatalogRet copied;
    // The leaf is copied twice by this one request: directly into x, and again within the copy of
    // a as x/a/b/leaf.txt.
    ASSERT_EQ(Copy({leaf}, {a}, x, copied), 0);
    ASSERT_EQ(copied.array.size(), 2u); // the file's copy, then the folder's
    EXPECT_NE(copied.array[0], leaf);
    EXPECT_NE(copied.array[1], a);
    EXPECT_EQ(Names(x), (std::set<std::string>{"a", "leaf.txt"}));
    tagGetRecursiveDiskParam deep;
    deep.account = Account();
    // Starts from the copy of a, not from the original, so the leaf found below can only be the
    // nested copy. The direct copy lies beside this folder in x and is out of reach.
    deep.catalogID = copied.array[1];
    deep.depth = "3";
    tagGetRecursiveDiskRet tree;
    ASSERT_EQ(CICatalog::GetRecursiveDisk(deep, tree, nullptr, nullptr), 0);
    std::set<std::string> copiedFiles;
    // The result comes as several pages. The names are gathered from all of them, so the check
    // does not depend on which page holds the file.
    for (const tagGetDiskRet& page : tree.getDiskResults) {
        for (const tagContentInfo& info : page.contentList) {
            copiedFiles.insert(info.contentName);
            EXPECT_EQ(info.fileVersion, "1");
            EXPECT_EQ(info.contentSize, "9");
        }
    }
    EXPECT_EQ(copiedFiles, std::set<std::string>{"leaf.txt"});
    EXPECT_EQ(Names(a), (std::set<std::string>{"b", "d"})); // the original stays

    // One record serves all three refusals and is checked once at the end, because a refused copy
    // must append no ids. The second case copies a into b, which lies inside a: a target anywhere
    // below the folder counts as the folder itself.
    tagCopyContentCatalogRet refusedCopy;
    EXPECT_EQ(Copy({}, {a}, x, refusedCopy), 204009405);    // "a" exists in x now
    EXPECT_EQ(Copy({}, {a}, b, refusedCopy), 204009496);    // into itself
    EXPECT_EQ(Copy({leaf}, {}, b, refusedCopy), 204009477); // into its own folder
    EXPECT_TRUE(refusedCopy.array.empty());
}

// Builds a small disk, sends requests that must fail, and lists the folders again to show that
// nothing moved. The few accepted changes in between, the mark on the fixed folder and the
// deletion of f.txt, are part of what the later checks expect.
TEST_F(CatalogOpsCloud, RefusalsLeaveTheDiskAsItWas)
{
    const std::string outer = Create(kRootCatalog, "outer");
    const std::string inner = Create(outer, "inner");
    const std::string sibling = Create(kRootCatalog, "sibling");
    const std::string file = PutFile(outer, "f.txt");
    // The third argument sets the folder's id. The check that follows matters because the move,
    // rename and delete refusals for a fixed folder depend on this very id.
    const std::string system = MakeFolder(kRootCatalog, "system", "00019700101000000500");
    ASSERT_EQ(system, "00019700101000000500");

    ASSERT_TRUE(m_cloud.AddAccount("13900139000", "other-password"));
    // The last argument chooses the account. The other account ends up with exactly one file and
    // one folder, which the final listing counts as 2.
    const std::string foreignFile = PutFiles(kRootCatalog, {"theirs.txt"}, "x", "13900139000")[0];
    const std::string foreignFolder = MakeFolder(kRootCatalog, "theirs", "", "13900139000");

    struct tagCase
    {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> folders;
        std::string target;
        int expected;
    };
    // Another account's file gives the same code as a file that does not exist, 204029400, and
    // another account's folder gives the code of a deleted folder, 204009406. Moving a file into
    // the folder it is already in has its own code, 204009457, where a copy gives 204009477.
    const tagCase moves[] = {
        {"folder into its own child", {}, {outer}, inner, 204009496},
        {"folder into itself", {}, {outer}, outer, 204009496},
        {"file into its own folder", {file}, {}, outer, 204009457},
        {"another account's file", {foreignFile}, {}, sibling, 204029400},
        {"another account's folder", {}, {foreignFolder}, sibling, 204009406},
        {"into another account's folder", {file}, {}, foreignFolder, 204009406},
        {"a fixed folder", {}, {system}, sibling, 204009462},
        {"one good, one unknown", {file, "20000000000000000000"}, {}, sibling, 204029400},
    };
    for (const tagCase& c : moves) {
        SCOPED_TRACE(c.what);
        // A new record for each case, so an entry written by one refusal cannot be mistaken for
        // the work of another.
        tagMoveContentCatalogRet ret;
        EXPECT_EQ(Move(c.files, c.folders, c.target, ret), c.expected);
        EXPECT_TRUE(ret.liteContentInfoList.empty());
    }
    // Checked once after the whole table. The empty sibling also proves that the valid file in the
    // mixed request was not moved before the unknown one was refused.
    EXPECT_EQ(Names(outer), (std::set<std::string>{"inner", "f.txt"}));
    EXPECT_TRUE(Names(sibling).empty());

    tagUpdateCatalogInfoRet renamed;
    EXPECT_EQ(Rename(inner, "..", renamed), 204009156);
    EXPECT_EQ(Rename(sibling, "outer", renamed), 204009405);
    EXPECT_EQ(Rename(system, "mine", renamed), 204009459);
    {
        // A fixed folder keeps its name, but may be marked a sync folder.
        tagUpdateCatalogInfoParam mark;
        // Filled by hand because Rename() cannot set a type. The name is sent unchanged: with a
        // new name this folder is refused with 204009459, as just above.
        mark.MSISDN = Account();
        mark.catalogID = system;
        mark.catalogName = "system";
        mark.catalogType = "7";
        tagUpdateCatalogInfoRet marked;
        EXPECT_EQ(CICatalog::UpdateCatalogInfo(mark, marked, false), 0);
    }
    EXPECT_EQ(Rename(foreignFolder, "mine", renamed), 204009406);
    // The accepted change above wrote to a record of its own, so this one has seen refusals only
    // and must still be empty.
    EXPECT_TRUE(renamed.dirEtag.empty());

    EXPECT_EQ(Delete({system}, {}), 204009517);
    EXPECT_EQ(Delete({outer}, {foreignFile}), 204029400); // nothing deleted, not even outer
    // This works only because the refused request just before it left both the folder and the file
    // in place.
    EXPECT_EQ(Delete({}, {file, file}), 0);               // named twice: deleted once
    EXPECT_EQ(Names(outer), std::set<std::string>{"inner"});
    EXPECT_EQ(Create("10099999999999999999", "orphan", false, 204009404), "");

    // Naming another account in the request is refused outright.
    tagQryCtnCtlgCountParam count;
    // Filled by hand, as Count() always asks for Account(). The client's token is still that of
    // the first account, so account and token do not match.
    count.msisdn = "13900139000";
    tagQryCtnCtlgCountRet counted;
    EXPECT_EQ(CICatalog::QryCtnCtlgCount(count, counted, false), 200000403);

    // The other account's disk is untouched throughout.
    const std::string theirToken = m_cloud.IssueToken("13900139000");
    servertest::RememberSecret(theirToken);
    // From here on the client acts for the other account. This has to stay at the end of the test,
    // because the helpers fill in Account(), which no longer fits the token.
    CAas::SetTokenInfo("13900139000", theirToken, "PC-DEV-2");
    tagGetDiskParam theirs;
    theirs.MSISDN = "13900139000";
    theirs.catalogID = kRootCatalog;
    tagGetDiskRet page;
    ASSERT_EQ(CICatalog::GetDisk(theirs, page, nullptr, nullptr), 0);
    EXPECT_EQ(page.nodeCount, "2");
}

// Mixes marked and unmarked requests on two folders, then compares two records of the same
// changes: the change feed, which must show all of them, and the published events, which must show
// only the unmarked ones.
TEST_F(CatalogOpsCloud, IgnoreEventChangesAreJournaledButRaiseNoPushEvent)
{
    const std::string quiet = Create(kRootCatalog, "quiet", true);
    const std::string loud = Create(kRootCatalog, "loud", false);
    const std::string file = PutFile(loud, "f.txt");
    tagMoveContentCatalogRet moved;
    ASSERT_EQ(Move({file}, {}, quiet, moved, true), 0);
    tagUpdateCatalogInfoRet renamed;
    ASSERT_EQ(Rename(loud, "loud2", renamed, true), 0);
    // Opr 2 on the recycle bin deletes the folder. With no function and false for the asynchronous
    // flag, the call blocks and hands back just the code.
    MgtVirDirInfoReq bin;
    bin.account = Account();
    bin.virCatalogID = kRecycleBin;
    bin.catalogIDList = {loud};
    bin.opr = 2;
    bin.ignoreEvent = true;
    ASSERT_EQ(CICatalog::mgtVirDirInfo(bin, nullptr, false, nullptr), 0);

    // Published: loud's creation and the file's upload, nothing of the marked requests.
    tagSyncDirFileInfoParam feed;
    feed.account = Account();
    tagSyncDirFileInfoRet changes;
    ASSERT_EQ(CICatalog::syncDirFileInfo(feed, changes, false, nullptr), 0);
    // Keeps name and tombstone mark together as one text. The deleted folder reads loud2/1, so a
    // single comparison shows that both the rename and the deletion arrived.
    std::map<std::string, std::string> journaled;
    for (const tagCatalogInfo& info : changes.catalogInfoList)
        journaled[info.catalogID] = info.catalogName + "/" + info.tombstoned;
    EXPECT_EQ(journaled[quiet], "quiet/0");
    EXPECT_EQ(journaled[loud], "loud2/1"); // renamed, then deleted: both journaled
    // The whole list is compared, in order. An event from one of the marked requests would add an
    // entry and fail the test.
    EXPECT_EQ(Published(), (std::vector<std::string>{loud, file}));
    EXPECT_EQ(Names(quiet), std::set<std::string>{"f.txt"});

    // The same change without the mark raises its event.
    ASSERT_EQ(Rename(quiet, "heard", renamed, false), 0);
    // The folder was created with the mark, so this rename is the first change of it to raise an
    // event; hence 1 and not 2.
    EXPECT_EQ(PublishedCount(quiet), 1);
}

// Uses the blocking call with its own reply record. One request is altered step by step, and a
// listing after the accepted call and after the refusals shows what changed.
TEST_F(CatalogOpsCloud, VirtualFolderDeletesIntoTheRecycleBin)
{
    const std::string folder = Create(kRootCatalog, "old");
    const std::string file = PutFile(kRootCatalog, "old.txt");
    MgtVirDirInfoReq req;
    req.account = Account();
    req.virCatalogID = kRecycleBin;
    req.contentIDList = {file};
    req.opr = 2;
    MgtVirDirInfoRsp rsp;
    ASSERT_EQ(CICatalog::SyncMgtVirDirInfo(req, rsp), 0);
    EXPECT_EQ(Names(kRootCatalog), std::set<std::string>{"old"});

    req.contentIDList.clear();
    req.catalogIDList = {folder};
    // Only the virtual folder's id is wrong here. It is put back before opr is set to 7, so each
    // refusal has a single cause.
    req.virCatalogID = "00019700101000000099";
    EXPECT_EQ(CICatalog::SyncMgtVirDirInfo(req, rsp), 204009406);
    req.virCatalogID = kRecycleBin;
    req.opr = 7;
    EXPECT_EQ(CICatalog::SyncMgtVirDirInfo(req, rsp), 200000400);
    EXPECT_EQ(Names(kRootCatalog), std::set<std::string>{"old"});
}

// The asynchronous forms: each result function gets its kind's record once, with the user pointer
// where the kind carries one.
CDelivery<std::pair<int, tagCreateCatalogRet>> g_created;
// These are globals because a result function is a plain pointer and cannot carry the test's own
// state. Count() keeps counting after Take(), so a second test in this process that filled the
// same objects would upset the totals checked at the end.
CDelivery<std::pair<int, tagMoveContentCatalogRet>> g_moved;
CDelivery<std::pair<int, tagCopyContentCatalogRet>> g_copied;
CDelivery<std::pair<int, tagUpdateCatalogInfoRet>> g_renamed;
CDelivery<std::pair<int, tagQryCtnCtlgCountRet>> g_counted;
CDelivery<std::pair<int, tagCreatMultiCatalogRet>> g_multi;
CDelivery<int> g_deleted;
CDelivery<std::pair<int, void*>> g_virtual;

// Copies the record into the delivery, so the test does not depend on how long the caller's record
// lives. The functions for the other kinds work the same way.
void OnCreated(int result, const tagCreateCatalogRet& ret)
{
    g_created.Put({result, ret});
}
void OnMoved(int result, const tagMoveContentCatalogRet& ret)
{
    g_moved.Put({result, ret});
}
void OnCopied(int result, const tagCopyContentCatalogRet& ret)
{
    g_copied.Put({result, ret});
}
void OnRenamed(int result, const tagUpdateCatalogInfoRet& ret)
{
    g_renamed.Put({result, ret});
}
void OnCounted(int result, const tagQryCtnCtlgCountRet& ret)
{
    g_counted.Put({result, ret});
}
void OnMulti(int result, const tagCreatMultiCatalogRet& ret)
{
    g_multi.Put({result, ret});
}
// A deletion delivers a code and no record, so the code alone is kept.
void OnDeleted(int result)
{
    g_deleted.Put(result);
}
// Keeps only the user pointer from the record. The test compares it with the address it passed in.
void OnVirtual(int result, const MgtVirDirInfoRsp& rsp)
{
    g_virtual.Put({result, rsp.pUser});
}

TEST_F(CatalogOpsCloud, AsynchronousFormsReachTheirFunctions)
{
    // The cast drops the function's type, so the compiler cannot check it against the kind. Each
    // kind must be paired with a function of the matching signature, and all are registered before
    // the first request goes out.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCreated), EN_CATALOG_MKDIR);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnMoved), EN_CATALOG_MVOE);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCopied), EN_CATALOG_COPY);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnRenamed), EN_CATALOG_UPDATE);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCounted), EN_CATALOG_QUERY);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnMulti), EN_CATALOG_CREATEMULTICATALOG);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnDeleted), EN_CATALOG_REMOVE);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnVirtual), EN_CATALOG_VIRDIRINFO);

    // The owner is left unset, unlike in the helpers, and the request still succeeds. The other
    // asynchronous requests here leave the account out as well.
    tagCreateCatalogParam create;
    create.parentcatalogID = kRootCatalog;
    create.newcatalogName = "async";
    tagCreateCatalogRet createRet;
    createRet.lpFunction = &OnCreated;
    ASSERT_EQ(CICatalog::CreateCatalog(create, createRet, true), 0);
    const auto created = g_created.Take();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->first, 0);
    EXPECT_EQ(created->second.catalogInfo.catalogName, "async");
    EXPECT_TRUE(createRet.catalogInfo.catalogID.empty()); // the caller's record is not written
    const std::string folder = created->second.catalogInfo.catalogID;

    const std::string file = PutFile(kRootCatalog, "a.txt");
    tagMoveContentCatalogParam move;
    move.contentInfoList = {file};
    move.newCatalogID = folder;
    tagMoveContentCatalogRet moveRet;
    moveRet.lpFunction = &OnMoved;
    ASSERT_EQ(CICatalog::MoveContentCatalog(move, moveRet, true), 0);
    const auto moved = g_moved.Take();
    // The order of the conditions matters: the result must be present before it is read, and the
    // list must hold one entry before entry 0 is used below.
    ASSERT_TRUE(moved && moved->first == 0 && moved->second.liteContentInfoList.size() == 1u);
    EXPECT_EQ(moved->second.liteContentInfoList[0].path, "/async/a.txt");

    tagCopyContentCatalogParam copy;
    // The file now lies in the new folder, so the root is a different folder and has no a.txt
    // left. Before the move this copy would have been one into the file's own folder.
    copy.contentInfoList = {file};
    copy.newCatalogID = kRootCatalog;
    tagCopyContentCatalogRet copyRet;
    copyRet.lpFunction = &OnCopied;
    ASSERT_EQ(CICatalog::CopyContentCatalog(copy, copyRet, true), 0);
    const auto copied = g_copied.Take();
    ASSERT_TRUE(copied && copied->first == 0);
    EXPECT_EQ(copied->second.array.size(), 1u);

    tagUpdateCatalogInfoParam rename;
    rename.catalogID = folder;
    rename.catalogName = "async2";
    tagUpdateCatalogInfoRet renameRet;
    renameRet.lpFunction = &OnRenamed;
    ASSERT_EQ(CICatalog::UpdateCatalogInfo(rename, renameRet, true), 0);
    const auto renamed = g_renamed.Take();
    ASSERT_TRUE(renamed && renamed->first == 0);
    EXPECT_FALSE(renamed->second.dirEtag.empty());

    tagQryCtnCtlgCountRet countRet;
    countRet.lpFunction = &OnCounted;
    ASSERT_EQ(CICatalog::QryCtnCtlgCount({}, countRet, true), 0);
    const auto counted = g_counted.Take();
    ASSERT_TRUE(counted && counted->first == 0);
    // Two files, the moved one and its copy in the root, and one folder. The count must come
    // before the multi-create, which adds two more folders.
    EXPECT_EQ(counted->second.ctnCount, 2);
    EXPECT_EQ(counted->second.ctlgCount, 1);

    tagCreatMultiCatalogParam multi;
    multi.newCtlgLst.push_back({folder, {"m1", "m2"}, ""});
    tagCreatMultiCatalogRet multiRet;
    multiRet.lpFunction = &OnMulti;
    ASSERT_EQ(CICatalog::creatMultiCatalog(multi, multiRet, true), 0);
    const auto multiMade = g_multi.Take();
    ASSERT_TRUE(multiMade && multiMade->first == 0 && multiMade->second.ctlgNodeList.size() == 1u);
    EXPECT_EQ(multiMade->second.ctlgNodeList[0].childNodeList.size(), 2u);

    // Only the address matters. The result is taken before the test ends, so the pointer is still
    // good when it comes back.
    int marker = 0;
    MgtVirDirInfoReq bin;
    bin.virCatalogID = kRecycleBin;
    // Bins the copy in the root, not the file in the folder. This and the deletion of the folder
    // are what leave the root empty at the end.
    bin.contentIDList = {copied->second.array[0]};
    bin.opr = 2;
    // This call takes the function and the user pointer as arguments, where the others read
    // lpFunction from the reply record.
    ASSERT_EQ(CICatalog::mgtVirDirInfo(bin, &OnVirtual, true, &marker), 0);
    const auto binned = g_virtual.Take();
    ASSERT_TRUE(binned);
    EXPECT_EQ(binned->first, 0);
    EXPECT_EQ(binned->second, &marker);

    DELCATALOGPARA del;
    del.catalogIDs = {folder};
    DELCATALOGRET delRet;
    delRet.lpFunction = &OnDeleted;
    ASSERT_EQ(CICatalog::delCatalogContent(del, delRet, true), 0);
    EXPECT_EQ(g_deleted.Take(), std::optional<int>(0));
    // The call still returns 0, since that only says the request was taken on. The refusal reaches
    // the result function instead.
    ASSERT_EQ(CICatalog::delCatalogContent(del, delRet, true), 0); // gone now: the server's code
    EXPECT_EQ(g_deleted.Take(), std::optional<int>(204009406));
    EXPECT_TRUE(Names(kRootCatalog).empty());

    EXPECT_EQ(g_created.Count(), 1);
    EXPECT_EQ(g_moved.Count(), 1);
    EXPECT_EQ(g_deleted.Count(), 2);
}

} // namespace
