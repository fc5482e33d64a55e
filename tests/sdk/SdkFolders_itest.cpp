// The folder exports against the local cloud, signed in through SetTokenInfo: a 450-entry folder read
// whole by SyncLsAll (pages of 200, system folders first, hidden ones left out), the asynchronous
// listing with its user pointer, and the changes in their asynchronous and blocking forms.
#include "SdkCloud.h"
#include "support/Delivery.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using servertest::CDelivery;
using servertest::CDiskShaper;
using servertest::kRootCatalog;

CDelivery<std::pair<int, tagGetDiskRet>> g_page;
void OnPage(int result, const tagGetDiskRet& ret)
{
    g_page.Put({result, ret});
}

CDelivery<std::pair<int, tagCreateCatalogRet>> g_made;
void OnMade(int result, const tagCreateCatalogRet& ret)
{
    g_made.Put({result, ret});
}

CDelivery<int> g_renamed;
void OnRenamed(int result, const tagUpdateCatalogInfoRet&)
{
    g_renamed.Put(result);
}

using SdkFolders = sdktest::SdkCloudTest;

TEST_F(SdkFolders, SyncLsAllReadsA450EntryFolderSystemFoldersFirst)
{
    const std::string big = MakeFolder(kRootCatalog, "big");
    // Listed by name, the system folders come in the wrong order and the hidden ones among them.
    const std::string id046 = MakeFolder(big, "a-046", "00019700101000000046");
    const std::string id043 = MakeFolder(big, "b-043", "00019700101000000043");
    const std::string id044 = MakeFolder(big, "c-044", "00019700101000000044");
    ASSERT_FALSE(MakeFolder(big, "d-500", "00019700101000000500").empty());
    ASSERT_FALSE(MakeFolder(big, "e-502", "00019700101000000502").empty());
    ASSERT_EQ(MakeFolders(big, CDiskShaper::Numbered("f", 25)).size(), 25u);
    ASSERT_EQ(PutFiles(big, CDiskShaper::Numbered("g", 420, ".txt")).size(), 420u);

    tagGetDiskParam param = PageParam(big, 0, 0);
    tagGetDiskRet ret;
    ASSERT_EQ(SyncLsAll(param, ret), 0);
    EXPECT_EQ(ret.nodeCount, "450");
    // Pages of 200 until the offset of the page just read passed the total.
    EXPECT_EQ(param.startNumber, "601");
    EXPECT_EQ(param.endNumber, "800");

    ASSERT_EQ(ret.catalogList.size(), 28u);
    EXPECT_EQ(ret.catalogList[0].catalogID, id044);
    EXPECT_EQ(ret.catalogList[1].catalogID, id043);
    EXPECT_EQ(ret.catalogList[2].catalogID, id046);
    EXPECT_EQ(ret.catalogList[3].catalogName, "f000");
    EXPECT_EQ(ret.catalogList.back().catalogName, "f024");
    ASSERT_EQ(ret.contentList.size(), 420u);
    const std::set<std::string> names = CDiskShaper::Names(ret);
    EXPECT_EQ(names.size(), 448u); // every shown entry once, none lost or doubled at the page borders
    EXPECT_EQ(names.count("d-500") + names.count("e-502"), 0u);
    EXPECT_EQ(ret.contentList.back().contentName, "g419.txt");

    // A folder that does not exist: the server's code, passed through.
    tagGetDiskParam missing = PageParam("10099999999999999999");
    tagGetDiskRet none;
    EXPECT_EQ(SyncLsAll(missing, none), 204009406);
    EXPECT_TRUE(none.catalogList.empty());
}

TEST_F(SdkFolders, LsDeliversItsPageWithTheUserPointer)
{
    const std::string folder = MakeFolder(kRootCatalog, "paged");
    ASSERT_EQ(PutFiles(folder, CDiskShaper::Numbered("p", 5, ".bin")).size(), 5u);
    int marker = 0;
    ASSERT_EQ(ls(PageParam(folder, 2, 3), reinterpret_cast<void*>(&OnPage), &marker), 0);
    const auto page = g_page.Take();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->first, 0);
    EXPECT_EQ(page->second.pUser, &marker);
    ASSERT_EQ(page->second.contentList.size(), 2u);
    EXPECT_EQ(page->second.contentList[0].contentName, "p001.bin");

    // Without a callback ls blocks until the reply is read, and nothing is delivered.
    EXPECT_EQ(ls(PageParam(folder), nullptr, &marker), 0);
    EXPECT_FALSE(g_page.Ready());
}

TEST_F(SdkFolders, ChangesInTheirAsynchronousAndBlockingForms)
{
    tagCreateCatalogParam create;
    create.parentcatalogID = kRootCatalog;
    create.ownerMSISDN = Account();
    create.newcatalogName = "made";
    tagCreateCatalogRet made;
    ASSERT_EQ(SyncMkdir(create, made), 0);
    const std::string madeId = made.catalogInfo.catalogID;
    ASSERT_FALSE(madeId.empty());

    create.newcatalogName = "delivered";
    ASSERT_EQ(mkdir(create, reinterpret_cast<void*>(&OnMade)), 0);
    const auto delivered = g_made.Take();
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->first, 0);
    EXPECT_EQ(delivered->second.catalogInfo.catalogName, "delivered");

    // A null callback still sends; the reply reaches no one.
    create.newcatalogName = "quiet";
    ASSERT_EQ(mkdir(create, nullptr), 0);
    const std::string file = PutFiles(kRootCatalog, {"note.txt"}).at(0);

    tagUpdateCatalogInfoParam rename;
    rename.MSISDN = Account();
    rename.catalogID = madeId;
    rename.catalogName = "renamed";
    ASSERT_EQ(updateCatalogInfo(rename, reinterpret_cast<void*>(&OnRenamed)), 0);
    const auto renamed = g_renamed.Take();
    ASSERT_TRUE(renamed);
    EXPECT_EQ(*renamed, 0);

    tagCopyContentCatalogParam copyParam;
    copyParam.msisdn = Account();
    copyParam.contentInfoList = {file};
    copyParam.newCatalogID = madeId;
    tagCopyContentCatalogRet copied;
    EXPECT_EQ(SyncCopy(copyParam, copied), 0);

    tagMoveContentCatalogParam moveParam;
    moveParam.msisdn = Account();
    moveParam.catalogInfoList = {delivered->second.catalogInfo.catalogID};
    moveParam.newCatalogID = madeId;
    tagMoveContentCatalogRet moved;
    EXPECT_EQ(SyncMove(moveParam, moved), 0);

    DELCATALOGPARA remove;
    remove.ownerMSISDN = Account();
    remove.contentIDs = {file};
    EXPECT_EQ(SyncRemove(remove), 0);

    EXPECT_EQ(Names(madeId), (std::set<std::string>{"delivered", "note.txt"}));
    const std::set<std::string> root = Names(kRootCatalog);
    EXPECT_EQ(root.count("renamed"), 1u);
    EXPECT_EQ(root.count("quiet"), 1u);
    EXPECT_EQ(root.count("delivered") + root.count("made") + root.count("note.txt"), 0u);
}

} // namespace
