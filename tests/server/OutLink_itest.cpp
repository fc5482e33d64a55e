// CIOutLink against the local cloud over loopback with two accounts: A links a folder with an extraction
// code and makes a new one; B fails with a wrong or the old code, opens the link with the right one,
// walks into its subfolder, downloads a file and a folder through the redirect address and saves items
// into its own disk; A's list counts the link and its files; 25 links are deleted ten at a time from the
// completion callback (as the share window does), more than ten at once are refused, and 201 files in
// one request give 200000400. No log holds a code (the fixture's check at the end).
#include "support/ShareCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/ICatalog.h"
#include "inc/server/src/IOutLink.h"
#include "inc/server/src/ServerCallBack.h"

#include <cstdio>
#include <mutex>

namespace {

using servertest::ShareCloud;

class OutLink : public ShareCloud
{
protected:
    int Create(const std::vector<std::string>& files, const std::vector<std::string>& folders, int encrypt,
               tagGetOutLinkRet& ret)
    {
        tagGetOutLinkParam req;
        req.account = AccountA();
        req.encrypt = encrypt;
        req.coIDLst = files;
        req.caIDLst = folders;
        const int result = CIOutLink::getOutLink(req, ret, nullptr, nullptr);
        for (const tagGetOutLinkResOne& one : ret.getOutLinkResSet)
            if (!one.passwd.empty())
                RememberCode(one.passwd);
        return result;
    }

    int Open(const std::string& linkId, const std::string& code, const std::string& folder,
             tagGetOutLinkInfoRes& res)
    {
        tagGetOutLinkInfoReq req;
        req.account = kAccountB;
        req.linkID = linkId;
        req.passwd = code;
        req.pCaID = folder;
        return CIOutLink::getOutLinkInfo(req, res, nullptr);
    }

    tagGetOutLinkLstRes List()
    {
        tagGetOutLinkLstReq req;
        req.account = AccountA();
        tagGetOutLinkLstRes res;
        EXPECT_EQ(CIOutLink::getOutLinkLst(req, res, nullptr), 0);
        return res;
    }

    // The names in a folder of B's own disk.
    std::vector<std::string> NamesOfB(const std::string& folder)
    {
        tagGetDiskParam param;
        param.MSISDN = kAccountB;
        param.catalogID = folder;
        tagGetDiskRet ret;
        EXPECT_EQ(CICatalog::GetDisk(param, ret, nullptr, nullptr), 0);
        std::vector<std::string> names;
        for (const tagCatalogInfo& info : ret.catalogList)
            names.push_back(info.catalogName + "/");
        for (const tagContentInfo& info : ret.contentList)
            names.push_back(info.contentName);
        return names;
    }

    testsupport::HttpReply Fetch(const std::string& url)
    {
        testsupport::HttpRequest request;
        request.url = url;
        request.caFile = m_cloud.CaFile();
        return testsupport::HttpSend(request);
    }
};

TEST_F(OutLink, CodedLinkIsOpenedDownloadedAndSavedByAnotherAccount)
{
    const std::string album = MakeFolder(AccountA(), kRoot, "Album");
    const std::string sub = MakeFolder(AccountA(), album, "Sub");
    const std::string outside = MakeFolder(AccountA(), kRoot, "Private");
    const auto albumFiles = MakeFiles(AccountA(), album, {"a.jpg", "b.jpg"}, "bbbb");
    MakeFiles(AccountA(), sub, {"c.txt"}, "cc");
    ASSERT_EQ(albumFiles.size(), 2u);

    tagGetOutLinkRet created;
    ASSERT_EQ(Create({}, {album}, 1, created), 0);
    ASSERT_EQ(created.getOutLinkResSet.size(), 1u);
    const tagGetOutLinkResOne link = created.getOutLinkResSet[0];
    EXPECT_EQ(link.objID, album);
    EXPECT_FALSE(link.linkID.empty());
    EXPECT_NE(link.linkUrl.find(link.linkID), std::string::npos);
    ASSERT_EQ(link.passwd.size(), 4u);

    tagModOutLinkReq mod;
    mod.account = AccountA();
    mod.linkID = link.linkID;
    mod.passwdOpr = 2;
    mod.linkName = "Holiday";
    tagModOutLinkRes changed;
    ASSERT_EQ(CIOutLink::modOutLink(mod, changed, nullptr), 0);
    RememberCode(changed.String);
    ASSERT_EQ(changed.String.size(), 4u);
    EXPECT_NE(changed.String, link.passwd);

    SignInB();
    tagGetOutLinkInfoRes level;
    EXPECT_EQ(Open(link.linkID, link.passwd, "", level), 204009511); // the old code
    EXPECT_EQ(Open(link.linkID, "", "", level), 204009511);
    tagDlFromOutLinkReq download;
    download.account = kAccountB;
    download.linkID = link.linkID;
    download.coIDLst = {albumFiles[1]};
    tagDlFromOutLinkRes address;
    EXPECT_EQ(CIOutLink::dlFromOutLink(download, address, nullptr), 204009511); // not opened yet
    EXPECT_TRUE(level.coLst.empty());

    ASSERT_EQ(Open(link.linkID, changed.String, "", level), 0);
    EXPECT_EQ(level.pCaID, album);
    EXPECT_EQ(level.nodNum, 3);
    ASSERT_EQ(level.caLst.size(), 1u);
    EXPECT_EQ(level.caLst[0].caName, "Sub");
    ASSERT_EQ(level.coLst.size(), 2u);
    EXPECT_EQ(level.coLst[0].coName, "a.jpg");
    EXPECT_EQ(level.coLst[1].coSize, 4);
    EXPECT_EQ(level.coLst[1].coSuffix, "jpg");
    EXPECT_EQ(level.nikeName, AccountA());
    EXPECT_EQ(level.isCreator, "0");
    EXPECT_EQ(level.lkName, "Holiday");
    tagGetOutLinkInfoRes inner;
    ASSERT_EQ(Open(link.linkID, changed.String, sub, inner), 0);
    ASSERT_EQ(inner.coLst.size(), 1u);
    EXPECT_EQ(inner.coLst[0].coName, "c.txt");
    tagGetOutLinkInfoRes escape;
    EXPECT_EQ(Open(link.linkID, changed.String, outside, escape), 204009409); // not a folder of the link

    // Downloads through the redirect address: a file's bytes, a folder packed.
    ASSERT_EQ(CIOutLink::dlFromOutLink(download, address, nullptr), 0);
    testsupport::HttpReply fetched = Fetch(address.redrUrl);
    ASSERT_TRUE(fetched.Ok()) << fetched.error;
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body, "bbbb");
    download.coIDLst = {};
    download.caIDLst = {sub};
    tagDlFromOutLinkRes packed;
    ASSERT_EQ(CIOutLink::dlFromOutLink(download, packed, nullptr), 0);
    fetched = Fetch(packed.redrUrl);
    EXPECT_EQ(fetched.status, 200);
    EXPECT_EQ(fetched.body.rfind("PK\x03\x04", 0), 0u);
    EXPECT_NE(fetched.body.find("Sub/c.txtcc"), std::string::npos); // stored: the name, then the bytes
    EXPECT_NE(fetched.body.find(std::string("PK\x05\x06", 4)), std::string::npos);
    download.caIDLst = {outside};
    EXPECT_EQ(CIOutLink::dlFromOutLink(download, packed, nullptr), 204009409);
    EXPECT_EQ(Fetch(m_cloud.HttpUrl() + "/storage/outLinkDownload?ticket=0000").status, 404);

    // Saving into B's own disk copies the items; a second save does not overwrite.
    tagDl2DFromOutLinkReq save;
    save.account = kAccountB;
    save.linkID = link.linkID;
    save.pCaID = kRoot;
    save.coIDLst = {albumFiles[0]};
    save.caIDLst = {sub};
    tagDl2DFromOutLinkRes saved;
    ASSERT_EQ(CIOutLink::dl2DFromOutLink(save, saved, nullptr), 0);
    EXPECT_EQ(saved.result, "0");
    EXPECT_EQ(saved.fNum, 2);
    EXPECT_EQ(saved.tolSize, 6);
    ASSERT_EQ(CIOutLink::dl2DFromOutLink(save, saved, nullptr), 0);
    EXPECT_EQ(NamesOfB(kRoot), (std::vector<std::string>{"Sub/", "Sub(1)/", "a(1).jpg", "a.jpg"}));

    SignInA(); // the owner's list counts the link and its files
    const tagGetOutLinkLstRes listed = List();
    EXPECT_EQ(listed.count, "1");
    ASSERT_EQ(listed.outLinks.size(), 1u);
    EXPECT_EQ(listed.outLinks[0].linkID, link.linkID);
    EXPECT_EQ(listed.outLinks[0].encrypt, 1);
    EXPECT_EQ(listed.outLinks[0].fNum, 3);
    EXPECT_EQ(listed.outLinks[0].tolSize, 10);
    EXPECT_EQ(listed.outLinks[0].lkName, "Holiday");
    EXPECT_EQ(listed.outLinks[0].dlTimes, 4); // two downloads, two saves

    // Without a code the link opens for anyone; the earlier grant is gone with the code.
    mod.passwdOpr = 1;
    ASSERT_EQ(CIOutLink::modOutLink(mod, changed, nullptr), 0);
    EXPECT_EQ(changed.String, "");
    SignInB();
    tagGetOutLinkInfoRes open;
    EXPECT_EQ(Open(link.linkID, "", "", open), 0);
}

// The share window deletes links ten per request, sending the next ten from the completion.
struct tagDeletion
{
    std::mutex lock;
    std::vector<std::string> ids;
    std::string account;
    size_t next = 0;
    int requests = 0;
};
tagDeletion g_deletion;
servertest::CDelivery<int> g_deleted;

void SendNextTen(tagDeletion& state, CIOutLink::DelOutLinkCallback callback)
{
    tagDelOutLinkParam req;
    req.account = state.account;
    for (; state.next < state.ids.size() && req.linkIDs.size() < 10; ++state.next)
        req.linkIDs.push_back(state.ids[state.next]);
    ++state.requests;
    tagDelOutLinkRet ret;
    const int started = CIOutLink::delOutLink(req, ret, callback);
    if (started != 0)
        g_deleted.Put(started);
}

void OnDeleted(int result, const tagDelOutLinkRet& ret)
{
    std::lock_guard<std::mutex> lock(g_deletion.lock);
    if (result != 0 || ret.pUser != nullptr || g_deletion.next == g_deletion.ids.size()) {
        g_deleted.Put(ret.pUser != nullptr ? -1000 : result);
        return;
    }
    SendNextTen(g_deletion, &OnDeleted);
}

TEST_F(OutLink, LinksAreDeletedTenAtATimeAndAtMost200ItemsAreLinkedAtOnce)
{
    std::vector<std::string> names;
    for (int i = 0; i < 201; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        names.push_back(name);
    }
    const auto files = MakeFiles(AccountA(), kRoot, names, "x");
    ASSERT_EQ(files.size(), 201u);

    tagGetOutLinkRet tooMany;
    EXPECT_EQ(Create(files, {}, 0, tooMany), 200000400);
    EXPECT_EQ(List().count, "0"); // nothing made

    tagGetOutLinkRet created;
    ASSERT_EQ(Create(std::vector<std::string>(files.begin(), files.begin() + 25), {}, 0, created), 0);
    ASSERT_EQ(created.getOutLinkResSet.size(), 25u);
    EXPECT_EQ(created.getOutLinkResSet[24].objID, files[24]);
    EXPECT_EQ(created.getOutLinkResSet[0].passwd, "");
    EXPECT_EQ(List().count, "25");

    tagDelOutLinkParam eleven;
    eleven.account = AccountA();
    for (int i = 0; i < 11; ++i)
        eleven.linkIDs.push_back(created.getOutLinkResSet[i].linkID);
    tagDelOutLinkRet ret;
    EXPECT_EQ(CIOutLink::delOutLink(eleven, ret, nullptr), 200000400);
    EXPECT_EQ(List().count, "25");

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnDeleted), EN_OUTLINK_DELOUTLINK);
    {
        std::lock_guard<std::mutex> lock(g_deletion.lock);
        g_deletion.account = AccountA();
        for (const tagGetOutLinkResOne& one : created.getOutLinkResSet)
            g_deletion.ids.push_back(one.linkID);
        SendNextTen(g_deletion, &OnDeleted);
    }
    const auto result = g_deleted.Take();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, 0);
    {
        std::lock_guard<std::mutex> lock(g_deletion.lock);
        EXPECT_EQ(g_deletion.requests, 3); // 10, 10, 5
    }
    EXPECT_EQ(List().count, "0");
    // A deleted link opens no more.
    SignInB();
    tagGetOutLinkInfoRes gone;
    EXPECT_EQ(Open(created.getOutLinkResSet[0].linkID, "", "", gone), 204009408);
}

} // namespace
