// CIContent against the local cloud over loopback: a file with two versions (the list has both,
// restoring the older makes the file's record show its content, removing a version takes it off the
// list, the current one cannot go), names, descriptions and tags of one file and of several (each file
// keeps its extension, a dot-name stays whole), lists by type and by suffix in pages, links, save
// addresses, outside access and the delete of the file class, and the asynchronous forms through the
// dispatcher with their user pointers.
#include "DiskCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/IContent.h"
#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

namespace {

using servertest::CDelivery;
using servertest::kRootCatalog;

// Fixture for the tests below. Its helpers make the blocking call (flag false) with the test
// account filled in, so a result can be read as soon as the helper returns.
class ContentCloud : public servertest::DiskCloudTest
{
protected:
    // The check inside is non-fatal, so a record comes back even when the code differs from the
    // expected one. Passing a refusal code as expected turns the call into a check that the file
    // is gone, and the returned record is then of no use.
    tagContentInfo Info(const std::string& id, int expected = 0)
    {
        tagGetContentInfoParam param;
        param.contentID = id;
        param.ownerMSISDN = Account();
        tagGetContentInfoRet ret;
        EXPECT_EQ(CIContent::GetContentInfo(param, ret, false), expected) << id;
        return ret.contentInfo;
    }

    // With a null callback and the flag false, the list is filled before the call returns. Entries
    // come newest first, so index 0 is the current version.
    std::vector<tagGetContentInfoRet> Versions(const std::string& id)
    {
        tagGetContentInfoParam param;
        param.contentID = id;
        param.ownerMSISDN = Account();
        std::vector<tagGetContentInfoRet> list;
        EXPECT_EQ(CIContent::getFileVerInfo(param, list, nullptr, false, nullptr), 0);
        return list;
    }

    // Hands the code back unchecked, so a test can assert success and refusals alike. With opr "1"
    // the named version is restored and with "2" it is removed. Versions are passed as decimal
    // strings.
    int ManageVersion(const std::string& id, const std::string& version, const char* opr)
    {
        tagMgtFileVersionParam param;
        param.account = Account();
        tagContentInfo entry;
        entry.contentID = id;
        entry.fileVersion = version;
        param.liteFileVerInfoList = {entry};
        param.opr = opr;
        return CIContent::mgtFileVerInfo(param, nullptr, false, nullptr);
    }
};

// Keeps the order of the list, so one comparison with {"2", "1"} checks the count, the numbers and
// the newest-first order together.
std::vector<std::string> VersionNumbers(const std::vector<tagGetContentInfoRet>& list)
{
    std::vector<std::string> numbers;
    for (const tagGetContentInfoRet& entry : list)
        numbers.push_back(entry.contentInfo.fileVersion);
    return numbers;
}

TEST_F(ContentCloud, TwoVersionsRestoredAndRemoved)
{
    const std::string file = PutFile(kRootCatalog, "notes.txt", "first");
    // Uploading the same name into the same catalog must give the same id, which makes this a
    // second version and not a second file. Everything after rests on that, hence the fatal check.
    ASSERT_EQ(PutFile(kRootCatalog, "notes.txt", "second version"), file);

    std::vector<tagGetContentInfoRet> list = Versions(file);
    // Fatal, because the next lines index entries 0 and 1. The sizes tell the two apart: "first"
    // is 5 bytes and "second version" is 14.
    ASSERT_EQ(VersionNumbers(list), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(list[1].contentInfo.contentSize, "5");
    EXPECT_EQ(list[0].contentInfo.contentSize, "14");
    // Taken before the restore, so the restored record can be matched by content and not just by
    // size.
    const std::string firstDigest = list[1].contentInfo.digest;
    const tagContentInfo current = Info(file);
    EXPECT_EQ(current.fileVersion, "2");
    EXPECT_EQ(current.digest, list[0].contentInfo.digest);

    // Restoring the older: its content becomes the file's (as the next version; history is kept).
    ASSERT_EQ(ManageVersion(file, "1", "1"), 0);
    // Restoring version 1 adds a version 3 with the content of version 1. The size goes from 14
    // back to 5 while the number goes up from 2 to 3.
    const tagContentInfo restored = Info(file);
    EXPECT_EQ(restored.contentSize, "5");
    EXPECT_EQ(restored.digest, firstDigest);
    EXPECT_EQ(restored.fileVersion, "3");
    EXPECT_NE(restored.fileEtag, current.fileEtag);
    EXPECT_EQ(VersionNumbers(Versions(file)), (std::vector<std::string>{"3", "2", "1"}));

    // Removing a version takes it off the list; the current version stays, whatever is asked.
    ASSERT_EQ(ManageVersion(file, "1", "2"), 0);
    // Version 1 is gone, yet the file keeps its 5 bytes, because version 3 holds the restored
    // content on its own. The remaining versions are not renumbered.
    EXPECT_EQ(VersionNumbers(Versions(file)), (std::vector<std::string>{"3", "2"}));
    // Removing the current version has its own code, distinct from the one for a version that is
    // not in the list.
    EXPECT_EQ(ManageVersion(file, "3", "2"), 204029401);
    EXPECT_EQ(ManageVersion(file, "1", "2"), 204029400); // gone already
    EXPECT_EQ(ManageVersion(file, "9", "1"), 204029400);
    // Version 2 is still in the list, so this refusal comes from the operation "5" and not from
    // the version number.
    EXPECT_EQ(ManageVersion(file, "2", "5"), 200000400);
    // After the four refused calls the list and the current content must be as they were.
    EXPECT_EQ(VersionNumbers(Versions(file)), (std::vector<std::string>{"3", "2"}));
    EXPECT_EQ(Info(file).contentSize, "5");

    // A refusal's code reaches the caller of the version list, which keeps what it held.
    tagGetContentInfoParam unknown;
    unknown.contentID = "20099999999999999999";
    // Starts with one default entry, so a call that cleared the list on failure would show up as
    // size 0.
    std::vector<tagGetContentInfoRet> kept(1);
    EXPECT_EQ(CIContent::getFileVerInfo(unknown, kept, nullptr, false, nullptr), 204029400);
    EXPECT_EQ(kept.size(), 1u);
}

// One delivery slot for each asynchronous form. The callbacks are plain functions that can capture
// nothing, so they hand results to the waiting test through these globals. The first of each pair
// is the result code.
CDelivery<std::pair<int, std::vector<std::string>>> g_versions;
CDelivery<std::pair<int, void*>> g_managed;
CDelivery<std::pair<int, tagContentInfo>> g_info;
CDelivery<std::pair<int, tagUpdateContentInfoRet>> g_updated;
CDelivery<std::pair<int, tagUpdateMultiContentInfoRet>> g_multiUpdated;
CDelivery<std::pair<int, tagGetContentInfosByTypeRet>> g_byType;
CDelivery<std::pair<int, tagGetAllContentInfosBySuffixRet>> g_bySuffix;
// The version callback gets its user pointer as a separate argument. It is stored before the Put,
// so the test must read it only after Take.
void* g_versionsUser = nullptr;

// Copies the numbers out, so nothing refers to the list once the callback has returned.
void OnVersions(int result, std::vector<tagGetContentInfoRet>& list, void* user)
{
    g_versionsUser = user;
    g_versions.Put({result, VersionNumbers(list)});
}
// Here the user pointer arrives inside the result, unlike the version list.
void OnManaged(int result, const tagMgtFileVersionRet& ret)
{
    g_managed.Put({result, ret.pUser});
}
void OnInfo(int result, const tagGetContentInfoRet& ret)
{
    g_info.Put({result, ret.contentInfo});
}
// Copies the whole result, since the test checks both its pUser and its fileEtag after the
// callback has ended.
void OnUpdated(int result, const tagUpdateContentInfoRet& ret)
{
    g_updated.Put({result, ret});
}
void OnMultiUpdated(int result, const tagUpdateMultiContentInfoRet& ret)
{
    g_multiUpdated.Put({result, ret});
}
void OnByType(int result, const tagGetContentInfosByTypeRet& ret)
{
    g_byType.Put({result, ret});
}
void OnBySuffix(int result, const tagGetAllContentInfosBySuffixRet& ret)
{
    g_bySuffix.Put({result, ret});
}

TEST_F(ContentCloud, AsynchronousFormsReachTheirFunctionsWithTheirUser)
{
    // The cast to void* drops the signature, so the compiler cannot check that a function fits its
    // event id. Each pair here has to be matched by hand.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnVersions), EN_CONTENT_GET_FILE_VERSION_INFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnManaged), EN_CONTENT_MGT_FILE_VERSION_INFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnInfo), EN_CONTENT_GET_FILE_INFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnUpdated), EN_CONTENT_UPDATE_FILE_INFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnMultiUpdated), EN_CONTENT_UPDATE_MULTI_FILE_INFO);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnByType), EN_CONTENT_GET_FILE_BY_TYPE);
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnBySuffix), EN_CONTENT_GET_FILE_BY_SUFFIX);
    const std::string file = PutFile(kRootCatalog, "photo.jpg", "one");
    PutFile(kRootCatalog, "photo.jpg", "two");

    // Only the address matters: it is compared and never read through. A local is enough because
    // the test waits for each delivery before it ends.
    int marker = 0;
    tagGetContentInfoParam param;
    param.contentID = file;
    // In the asynchronous form the results go to the callback only, so this list must still be
    // empty after the delivery.
    std::vector<tagGetContentInfoRet> untouched;
    // The 0 returned here only says the request was taken. The outcome of the work is the result
    // code passed to the callback, checked separately below.
    ASSERT_EQ(CIContent::getFileVerInfo(param, untouched, &OnVersions, true, &marker), 0);
    const auto versions = g_versions.Take();
    ASSERT_TRUE(versions);
    EXPECT_EQ(versions->first, 0);
    EXPECT_EQ(versions->second, (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(g_versionsUser, &marker);
    EXPECT_TRUE(untouched.empty());

    tagMgtFileVersionParam manage;
    tagContentInfo older;
    older.contentID = file;
    older.fileVersion = "1";
    manage.liteFileVerInfoList = {older};
    manage.opr = "1";
    ASSERT_EQ(CIContent::mgtFileVerInfo(manage, &OnManaged, true, &marker), 0);
    // Take yields an optional, so this one comparison covers a missing delivery, a wrong code and
    // a wrong user pointer.
    EXPECT_EQ(g_managed.Take(), (std::optional<std::pair<int, void*>>{{0, &marker}}));

    tagGetContentInfoRet infoRet;
    // This form takes its callback from the result structure and not as an argument. The call has
    // no user pointer either.
    infoRet.lpFunction = &OnInfo;
    ASSERT_EQ(CIContent::GetContentInfo(param, infoRet, true), 0);
    const auto info = g_info.Take();
    ASSERT_TRUE(info && info->first == 0);
    // Versions 1 and 2 came from the uploads, so 3 shows that the restore requested above has
    // taken effect.
    EXPECT_EQ(info->second.fileVersion, "3");
    EXPECT_EQ(info->second.contentSize, "3");

    tagUpdateContentInfoParam update;
    update.contentID = file;
    update.contentName = "holiday.jpg";
    update.Desc = "beach";
    update.tagList = {"summer"};
    tagUpdateContentInfoRet updateRet;
    updateRet.lpFunction = &OnUpdated;
    ASSERT_EQ(CIContent::UpdateContentInfo(update, updateRet, true, &marker), 0);
    const auto updated = g_updated.Take();
    ASSERT_TRUE(updated && updated->first == 0);
    EXPECT_EQ(updated->second.pUser, &marker);
    EXPECT_FALSE(updated->second.fileEtag.empty());
    // The new etag is in the copy given to the callback, while the caller's own structure stays as
    // it was.
    EXPECT_TRUE(updateRet.fileEtag.empty());

    tagUpdateMultiContentInfoParam multi;
    multi.updtCntntInfoSet = {{file, "trip.png", "beach", {"summer"}}};
    tagUpdateMultiContentInfoRet multiRet;
    multiRet.lpFunction = &OnMultiUpdated;
    ASSERT_EQ(CIContent::UpdateMultiContentInfo(multi, multiRet, true), 0);
    const auto multiUpdated = g_multiUpdated.Take();
    ASSERT_TRUE(multiUpdated && multiUpdated->first == 0);
    ASSERT_EQ(multiUpdated->second.liteContentInfoList.size(), 1u);
    // Still 3: changing name, description and tags does not add a version.
    EXPECT_EQ(multiUpdated->second.liteContentInfoList[0].fileVersion, "3");
    EXPECT_EQ(Info(file).contentName, "trip.jpg"); // the file keeps its own extension

    tagGetContentInfosByTypeParam byType;
    // Type "1" takes in the image files, as the paging test below shows with jpg, png and gif. No
    // range is set here.
    byType.contentType = "1";
    tagGetContentInfosByTypeRet byTypeRet;
    byTypeRet.lpFunction = &OnByType;
    ASSERT_EQ(CIContent::GetContentInfosByType(byType, byTypeRet, true), 0);
    const auto typed = g_byType.Take();
    ASSERT_TRUE(typed && typed->first == 0);
    EXPECT_EQ(typed->second.nodeCount, 1);
    ASSERT_EQ(typed->second.contentList.size(), 1u);
    EXPECT_EQ(typed->second.contentList[0].contentTAGList, std::vector<std::string>{"summer"});

    tagGetAllContentInfosBySuffixParam bySuffix;
    // Upper case on purpose: it has to find trip.jpg, so the suffix is matched without regard to
    // case.
    bySuffix.contentSuffix = "JPG";
    tagGetAllContentInfosBySuffixRet bySuffixRet;
    bySuffixRet.lpFunction = &OnBySuffix;
    ASSERT_EQ(CIContent::GetAllContentInfosBySuffix(bySuffix, bySuffixRet, true), 0);
    const auto suffixed = g_bySuffix.Take();
    ASSERT_TRUE(suffixed && suffixed->first == 0);
    // The count is a string in this result, but a number in the list by type.
    EXPECT_EQ(suffixed->second.nodeCount, "1");

    // Each callback was both registered and passed with its call, so a result delivered by both
    // routes would show here as a count above 1.
    for (int count : {g_versions.Count(), g_managed.Count(), g_info.Count(), g_updated.Count(),
                      g_multiUpdated.Count(), g_byType.Count(), g_bySuffix.Count()})
        EXPECT_EQ(count, 1);
}

TEST_F(ContentCloud, NamesDescriptionsAndTags)
{
    const std::string folder = MakeFolder(kRootCatalog, "f");
    const std::string a = PutFile(folder, "a.txt");
    const std::string b = PutFile(folder, "b.tar.gz");
    const std::string dot = PutFile(folder, ".profile");
    const std::string before = Info(a).fileEtag;

    tagUpdateContentInfoParam update;
    update.MSISDN = Account();
    update.contentID = a;
    // A single update may change the extension, here from .txt to .md. The update of several files
    // below keeps it.
    update.contentName = "renamed.md";
    update.Desc = "说明";
    update.tagList = {"one", "two"};
    update.ignoreEvent = true;
    tagUpdateContentInfoRet ret;
    ASSERT_EQ(CIContent::UpdateContentInfo(update, ret, false, nullptr), 0);
    EXPECT_NE(ret.fileEtag, before);
    const tagContentInfo info = Info(a);
    EXPECT_EQ(info.contentName, "renamed.md");
    EXPECT_EQ(info.contentDesc, "说明");
    EXPECT_EQ(info.contentTAGList, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(info.fileEtag, ret.fileEtag);
    EXPECT_EQ(Names(folder), (std::set<std::string>{"renamed.md", "b.tar.gz", ".profile"}));
    EXPECT_EQ(PublishedCount(a), 1); // its upload; the marked rename raised nothing
    update.ignoreEvent = false;
    // An empty tag list clears the tags. With the event no longer suppressed, the published count
    // goes from 1 to 2.
    update.tagList = {};
    ASSERT_EQ(CIContent::UpdateContentInfo(update, ret, false, nullptr), 0);
    EXPECT_TRUE(Info(a).contentTAGList.empty());
    EXPECT_EQ(PublishedCount(a), 2);
    // The name of a sibling in the same folder is refused with one code, and a name containing a
    // slash with another.
    update.contentName = "b.tar.gz";
    EXPECT_EQ(CIContent::UpdateContentInfo(update, ret, false, nullptr), 204009405);
    update.contentName = "bad/name";
    EXPECT_EQ(CIContent::UpdateContentInfo(update, ret, false, nullptr), 204009134);

    // Several at once: each keeps its own extension; the dot-name keeps its whole name.
    tagUpdateMultiContentInfoParam multi;
    multi.account = Account();
    // Only the last extension is kept from the file: b.tar.gz asked to become c.tar.zip ends as
    // c.tar.gz. The leading dot of .profile does not start an extension, so nothing is appended to
    // it.
    multi.updtCntntInfoSet = {{b, "c.tar.zip", "packed", {"x"}}, {dot, ".profile", "shell", {}}};
    tagUpdateMultiContentInfoRet multiRet;
    ASSERT_EQ(CIContent::UpdateMultiContentInfo(multi, multiRet, false), 0);
    ASSERT_EQ(multiRet.liteContentInfoList.size(), 2u);
    // Results follow the order of the request. The second entry is still at version 1, as an
    // update adds none.
    EXPECT_EQ(multiRet.liteContentInfoList[0].contentID, b);
    EXPECT_EQ(multiRet.liteContentInfoList[1].fileVersion, "1");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"renamed.md", "c.tar.gz", ".profile"}));
    EXPECT_EQ(Info(dot).contentDesc, "shell");
    EXPECT_EQ(Info(b).contentTAGList, std::vector<std::string>{"x"});

    // One bad entry: nothing changes.
    multi.updtCntntInfoSet = {{b, "d", "", {}}, {"20099999999999999999", "e", "", {}}};
    EXPECT_EQ(CIContent::UpdateMultiContentInfo(multi, multiRet, false), 204029400);
    // The first entry was valid on its own. That c.tar.gz is still there shows it was not applied
    // before the second one failed.
    EXPECT_EQ(Names(folder).count("c.tar.gz"), 1u);
}

// Keeps order and duplicates, which the set from Names cannot, so sorting and paging can be
// checked.
std::vector<std::string> ContentNames(const std::vector<tagContentInfo>& list)
{
    std::vector<std::string> names;
    for (const tagContentInfo& info : list)
        names.push_back(info.contentName);
    return names;
}

TEST_F(ContentCloud, ListsByTypeAndBySuffixInPages)
{
    const std::string folder = MakeFolder(kRootCatalog, "media");
    // Four of the six files are images. The text and the mp3 must be left out, d.JPG tests upper
    // case, and f.gif in the root shows the list is not bound to one folder.
    PutFiles(folder, {"a.jpg", "b.png", "c.txt", "d.JPG", "e.mp3"});
    PutFiles(kRootCatalog, {"f.gif"});

    tagGetContentInfosByTypeParam byType;
    byType.userMSISDN = Account();
    byType.contentType = "1";
    // The range counts from 1 and includes both ends, so 1 to 2 is a page of two. nodeCount gives
    // the total of 4, length the size of this page.
    byType.startNumber = "1";
    byType.endNumber = "2";
    tagGetContentInfosByTypeRet pages;
    ASSERT_EQ(CIContent::GetContentInfosByType(byType, pages, false), 0);
    EXPECT_EQ(pages.nodeCount, 4);
    EXPECT_EQ(pages.length, 2);
    byType.startNumber = "3";
    byType.endNumber = "4";
    // The same result structure is passed again and the second page is appended to the first. That
    // is why the list then holds all four names; use a fresh structure to get one page alone.
    ASSERT_EQ(CIContent::GetContentInfosByType(byType, pages, false), 0);
    EXPECT_EQ(ContentNames(pages.contentList),
              (std::vector<std::string>{"a.jpg", "b.png", "d.JPG", "f.gif"}));
    EXPECT_EQ(pages.contentList[0].contentType, "1");

    tagGetAllContentInfosBySuffixParam bySuffix;
    bySuffix.MSISDN = Account();
    bySuffix.contentSuffix = "jpg";
    // Direction "1" sorts descending, so d.JPG comes before a.jpg.
    bySuffix.sortDirection = "1";
    tagGetAllContentInfosBySuffixRet suffixed;
    ASSERT_EQ(CIContent::GetAllContentInfosBySuffix(bySuffix, suffixed, false), 0);
    EXPECT_EQ(suffixed.nodeCount, "2");
    EXPECT_EQ(ContentNames(suffixed.contentList), (std::vector<std::string>{"d.JPG", "a.jpg"}));

    byType.userMSISDN = "13900139000";
    // A fresh structure, because pages still holds four entries and could not show that a refused
    // call leaves the list empty.
    tagGetContentInfosByTypeRet refused;
    EXPECT_EQ(CIContent::GetContentInfosByType(byType, refused, false), 200000403);
    EXPECT_TRUE(refused.contentList.empty());
}

TEST_F(ContentCloud, LinksSaveAddressesOutsideAccessAndDelete)
{
    const std::string folder = MakeFolder(kRootCatalog, "links");
    const std::string file = PutFile(kRootCatalog, "orig.txt", "content");

    tagAddLinkParam link;
    link.MSISDN = Account();
    link.catalogID = folder;
    link.contentIDs = {file};
    tagAddLinkRet linkRet;
    ASSERT_EQ(CIContent::AddLink(link, linkRet, true), 0); // blocking whatever the flag says
    const tagGetDiskRet page = Page(folder);
    ASSERT_EQ(page.contentList.size(), 1u);
    // The id of the link is read from the folder's page. The folder was empty before, so its one
    // entry must be the link.
    const std::string linkId = page.contentList[0].contentID;
    // A link is an entry with an id of its own, and realContentID leads back to the file.
    EXPECT_EQ(Info(linkId).realContentID, file);
    // A link cannot itself be the target of another link.
    link.contentIDs = {linkId};
    link.catalogID = kRootCatalog;
    EXPECT_EQ(CIContent::AddLink(link, linkRet, false), 204009531);

    tagGetSaveUrlParam save;
    save.MSISDN = Account();
    save.catalogID = kRootCatalog;
    save.contentName = "orig.txt";
    tagGetSaveUrlRet saveRet;
    ASSERT_EQ(CIContent::GetSaveUrl(save, saveRet, true), 0);
    EXPECT_EQ(saveRet.saveUrl, m_cloud.HttpUrl() + "/storage/uploadFileServlet");
    // The root already holds orig.txt, so the save address comes with the id of that file.
    EXPECT_EQ(saveRet.contentID, file);
    EXPECT_EQ(saveRet.contentName, "orig.txt");

    tagGetCtnOutAccessInfoParam access;
    access.contentIDs = {file, linkId};
    tagGetCtnOutAccessInfoRet accessRet;
    ASSERT_EQ(CIContent::GetCtnOutAccessInfo(access, accessRet, false), 0);
    EXPECT_EQ(accessRet.contentID, file); // the first file only
    EXPECT_EQ(accessRet.contentSize, "7");
    EXPECT_EQ(accessRet.originURL, m_cloud.HttpUrl() + "/storage/downloadFileServlet?contentID=" + file);

    tagDelCatalogContentParam del;
    del.ownerMSISDN = Account();
    del.contentIDs = {file};
    // An address that matches no file fails the whole request. The file named beside it stays, or
    // the next delete of the same id could not succeed.
    del.contentURLs = {"http://nowhere.example/x"};
    tagDelCatalogContentRet delRet;
    EXPECT_EQ(CIContent::DelCatalogContent(del, delRet, false), 204029400);
    del.contentURLs.clear();
    // One request removes the file and the folder together, and the root is empty afterwards.
    del.catalogIDs = {folder};
    del.ignoreEvent = true;
    ASSERT_EQ(CIContent::DelCatalogContent(del, delRet, false), 0);
    EXPECT_TRUE(Names(kRootCatalog).empty());
    EXPECT_EQ(PublishedCount(folder), 1); // made by a control route; the marked delete raised nothing
    Info(file, 204029400);
    EXPECT_EQ(CIContent::DelCatalogContent(del, delRet, false), 204029400); // deleted already
}

} // namespace
