// CIContent's public files, thumbnails, votes, statistics, counts and saves, and CISyncDiskOper's
// version reading, against the local cloud over loopback. Two accounts: the demo account A (signed in
// by the fixture) and B, to which the server classes switch the way the hand-over does. Checked: the
// thumbnail addresses of several files through the dispatcher (kind 2004), one per file and size, that
// serve a picture's own bytes or a generated image without a session and nothing with a wrong ticket;
// the counts by suffix in both forms (kind 2005) against the cloud's lists by suffix; opening,
// listing and withdrawing; what another account may reach; votes, statistics and top lists; saving
// files into the disk; the virus check; the sync disk's version request at the address it is given.
#include "DiskCloud.h"
#include "support/Delivery.h"

#include "inc/server/src/IContent.h"
#include "inc/server/src/ISyncDiskOper.h"
#include "inc/server/src/ServerCallBack.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using servertest::CDelivery;
using servertest::kRootCatalog;
using TextList = std::vector<std::string>;

const char* const kAccountB = "13900000009";

class PublicCloud : public servertest::DiskCloudTest
{
protected:
    void SetUp() override
    {
        DiskCloudTest::SetUp();
        ASSERT_TRUE(m_cloud.AddAccount(kAccountB, "b-password-5"));
        m_tokenB = m_cloud.IssueToken(kAccountB);
        ASSERT_FALSE(m_tokenB.empty());
        servertest::RememberSecret(m_tokenB);
    }

    void SignInA() { CAas::SetTokenInfo(Account(), m_token, "PC-DEV-1"); }
    void SignInB() { CAas::SetTokenInfo(kAccountB, m_tokenB, "PC-DEV-2"); }

    // A blocking GET without any session header.
    testsupport::HttpReply Fetch(const std::string& url)
    {
        testsupport::HttpRequest request;
        request.url = url;
        return testsupport::HttpSend(request);
    }

    int Open(const TextList& files, const TextList& folders, const std::string& openType = "1")
    {
        tagSetCtnCtlgOpenRet ret;
        return CIContent::SetCtnCtlgOpen({Account(), openType, files, folders, "1", "0"}, ret, false);
    }

    tagGetOpenCtnByTypeRet PublicOf(const std::string& owner, const std::string& type = {},
                                    const std::string& suffix = {}, int expected = 0)
    {
        tagGetOpenCtnByTypeParam param;
        param.ownerMSISDN = owner;
        param.type = type;
        param.suffix = suffix;
        param.startNumber = "1";
        param.endNumber = "100";
        tagGetOpenCtnByTypeRet ret;
        EXPECT_EQ(CIContent::GetOpenCtnByType(param, ret, false), expected);
        return ret;
    }

    std::string m_tokenB;
};

TextList EntryNames(const tagGetOpenCtnByTypeRet& ret)
{
    TextList names;
    for (const tagCatalogInfo& folder : ret.catalogList)
        names.push_back(folder.catalogName + "/");
    for (const tagContentInfo& file : ret.contentList)
        names.push_back(file.contentName);
    return names;
}

CDelivery<std::pair<int, tagGetMutiCtnThbnlURLsRet>> g_thumbnails;
void OnThumbnails(int result, const tagGetMutiCtnThbnlURLsRet& ret)
{
    g_thumbnails.Put({result, ret});
}
CDelivery<std::pair<int, std::string>> g_counts;
void OnCounts(int result, const tagGetCntNumGroupBySuffixRet& ret)
{
    g_counts.Put({result, ret.String});
}

// The ticket of a thumbnail address (remembered as a secret: no log may show it).
std::string TicketOf(const std::string& url)
{
    const size_t at = url.find("&token=");
    return at == std::string::npos ? std::string() : url.substr(at + 7);
}

TEST_F(PublicCloud, ThumbnailAddressesOfSeveralFilesPerFileAndSize)
{
    const std::string picture = PutFile(kRootCatalog, "sea.jpg", "JPEG-BYTES");
    const std::string text = PutFile(kRootCatalog, "notes.txt", "plain");
    const std::string foreign = PutFiles(kRootCatalog, {"private.png"}, "p", kAccountB)[0];

    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnThumbnails), EN_CONTENT_GET_THUMBNAIL);
    tagGetMutiCtnThbnlURLsParam param;
    param.msisdn = Account();
    param.contentid = {picture, text, foreign};
    param.picSize = {"64", "120x90"};
    tagGetMutiCtnThbnlURLsRet ret;
    ret.lpFunction = &OnThumbnails;
    ASSERT_EQ(CIContent::GetMutiCtnThbnlURLs(param, ret, true), 0);
    EXPECT_TRUE(ret.thbnlURL.empty()); // the asynchronous form writes nothing here
    const auto delivered = g_thumbnails.Take();
    ASSERT_TRUE(delivered);
    ASSERT_EQ(delivered->first, 0);
    const std::vector<tagThbnlURL>& entries = delivered->second.thbnlURL;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].contentID, picture);
    EXPECT_EQ(entries[1].contentID, text);
    EXPECT_EQ(entries[2].contentID, foreign);
    EXPECT_TRUE(entries[2].url.empty()); // another account's private file has no picture for A
    const std::string base = m_cloud.HttpUrl() + "/storage/thumbnail?contentID=";
    for (size_t file = 0; file < 2; ++file) {
        ASSERT_EQ(entries[file].url.size(), 2u);
        for (size_t size = 0; size < 2; ++size) {
            const std::string& url = entries[file].url[size];
            EXPECT_EQ(
                url.rfind(base + entries[file].contentID + (size == 0 ? "&size=64x64" : "&size=120x90"), 0),
                0u)
                << url;
            servertest::RememberSecret(TicketOf(url));
        }
    }
    EXPECT_NE(TicketOf(entries[0].url[0]), TicketOf(entries[0].url[1]));

    // The addresses serve without a session: the picture's own bytes, a generated image of the size.
    const testsupport::HttpReply own = Fetch(entries[0].url[1]);
    ASSERT_EQ(own.status, 200);
    EXPECT_EQ(own.body, "JPEG-BYTES");
    EXPECT_EQ(own.Header("Content-Type"), "image/jpeg");
    for (const auto& [url, head, width, height] :
         {std::tuple{entries[1].url[0], "P6\n64 64\n255\n", 64, 64},
          std::tuple{entries[1].url[1], "P6\n120 90\n255\n", 120, 90}}) {
        const testsupport::HttpReply made = Fetch(url);
        ASSERT_EQ(made.status, 200) << url;
        EXPECT_EQ(made.body.rfind(head, 0), 0u);
        EXPECT_EQ(made.body.size(), std::string(head).size() + static_cast<size_t>(width * height * 3));
    }
    // A ticket opens only its own file; an unknown one nothing.
    std::string crossed = entries[0].url[0];
    crossed.replace(crossed.find(picture), picture.size(), text);
    EXPECT_EQ(Fetch(crossed).status, 401);
    std::string forged = entries[0].url[0];
    forged.back() = forged.back() == '0' ? '1' : '0';
    EXPECT_EQ(Fetch(forged).status, 401);

    // One file's addresses, blocking; a size that is no size, a file A cannot see.
    tagGetThbnlURLParam one;
    one.contentID = text;
    one.picSize = {"32_16"};
    tagGetThbnlURLRet oneRet;
    ASSERT_EQ(CIContent::GetThbnlURL(one, oneRet, true), 0);
    ASSERT_EQ(oneRet.item.size(), 1u);
    servertest::RememberSecret(TicketOf(oneRet.item[0]));
    EXPECT_NE(oneRet.item[0].find("&size=32x16&"), std::string::npos);
    one.picSize = {"0"};
    EXPECT_EQ(CIContent::GetThbnlURL(one, oneRet, false), 200000400);
    one.picSize = {"64"};
    one.contentID = foreign;
    EXPECT_EQ(CIContent::GetThbnlURL(one, oneRet, false), 204029400);
    EXPECT_EQ(oneRet.item.size(), 1u);
    EXPECT_EQ(g_thumbnails.Count(), 1);
}

TEST_F(PublicCloud, CountsBySuffixMatchTheCloudsFilesInBothForms)
{
    const std::string docs = MakeFolder(kRootCatalog, "docs");
    const std::string deep = MakeFolder(docs, "deep");
    PutFiles(docs, {"a.txt", "b.TXT", "c.pdf"});
    PutFiles(deep, {"d.txt", "图.JPG"});
    PutFiles(kRootCatalog, {"e", "f.tar.gz", "g.jpg"});
    const std::string gone = PutFile(kRootCatalog, "h.pdf");
    DeleteFile(gone);

    tagGetCntNumGroupBySuffixRet all;
    ASSERT_EQ(CIContent::GetCntNumGroupBySuffix({Account(), ""}, all, false), 0);
    EXPECT_EQ(all.String, "gz:1;jpg:2;pdf:1;txt:3");

    // Every count is what the cloud's list by that suffix finds.
    std::map<std::string, std::string> counted;
    for (size_t at = 0; at < all.String.size();) {
        const size_t end = std::min(all.String.find(';', at), all.String.size());
        const std::string pair = all.String.substr(at, end - at);
        counted[pair.substr(0, pair.find(':'))] = pair.substr(pair.find(':') + 1);
        at = end + 1;
    }
    ASSERT_EQ(counted.size(), 4u);
    for (const auto& [suffix, count] : counted) {
        tagGetAllContentInfosBySuffixParam list;
        list.contentSuffix = suffix;
        tagGetAllContentInfosBySuffixRet listed;
        ASSERT_EQ(CIContent::GetAllContentInfosBySuffix(list, listed, false), 0);
        EXPECT_EQ(listed.nodeCount, count) << suffix;
    }

    // The asynchronous form through the dispatcher, scoped to a folder and its subfolders.
    CServerCallBack::AddCallback(reinterpret_cast<void*>(&OnCounts), EN_CALLBACK_GETCNTNUMGROUPBYSUFFIX);
    tagGetCntNumGroupBySuffixRet scoped;
    scoped.lpFunction = &OnCounts;
    ASSERT_EQ(CIContent::GetCntNumGroupBySuffix({Account(), docs}, scoped, true), 0);
    EXPECT_TRUE(scoped.String.empty());
    EXPECT_EQ(g_counts.Take(), (std::optional<std::pair<int, std::string>>{{0, "jpg:1;pdf:1;txt:3"}}));
    ASSERT_EQ(CIContent::GetCntNumGroupBySuffix({Account(), "10019990101000000000"}, scoped, true), 0);
    EXPECT_EQ(g_counts.Take(), (std::optional<std::pair<int, std::string>>{{204009406, ""}}));
    EXPECT_EQ(CIContent::GetCntNumGroupBySuffix({kAccountB, ""}, scoped, false), 200000403);
}

TEST_F(PublicCloud, OpenedItemsAreListedForOthersUntilWithdrawn)
{
    const std::string folder = MakeFolder(kRootCatalog, "album");
    const std::string inside = PutFile(folder, "inside.png", "i");
    const std::string report = PutFile(kRootCatalog, "report.txt", "r");
    const std::string photo = PutFile(kRootCatalog, "photo.jpg", "p");
    const std::string secret = PutFile(kRootCatalog, "secret.txt", "s");

    tagSetCtnCtlgOpenRet opened;
    ASSERT_EQ(CIContent::SetCtnCtlgOpen({Account(), "2", {report, photo}, {folder}, "1", "1"}, opened, false),
              0);
    ASSERT_EQ(opened.contentAuditResult.size(), 2u);
    EXPECT_EQ(opened.contentAuditResult[0].contentID, report);
    EXPECT_EQ(opened.contentAuditResult[1].auditResult, "0");
    EXPECT_EQ(Open({"20099999999999999999"}, {}), 204029400);
    EXPECT_EQ(Open({secret}, {"10099999999999999999"}), 204009406);

    SignInB();
    // B cannot open or withdraw A's items.
    tagSetCtnCtlgOpenRet refused;
    EXPECT_EQ(CIContent::SetCtnCtlgOpen({kAccountB, "1", {secret}, {}, "", ""}, refused, false), 204029400);
    tagGetOpenCtnByTypeRet list = PublicOf(Account());
    EXPECT_EQ(EntryNames(list), (TextList{"album/", "photo.jpg", "report.txt"}));
    EXPECT_EQ(list.nodeCount, "3");
    EXPECT_EQ(list.parentCatalogID, kRootCatalog);
    EXPECT_EQ(list.catalogList[0].catalogID, folder);
    EXPECT_EQ(list.catalogList[0].openType, "2");
    EXPECT_EQ(list.contentList[0].ownerMSISDN, Account());
    EXPECT_EQ(list.contentList[0].openType, "2");
    EXPECT_EQ(list.contentList[1].contentID, report);
    EXPECT_EQ(list.contentList[1].contentType, "4");
    EXPECT_EQ(EntryNames(PublicOf(Account(), "4")), TextList{"report.txt"});
    EXPECT_EQ(EntryNames(PublicOf(Account(), "", "JPG")), TextList{"photo.jpg"});
    EXPECT_TRUE(PublicOf(kAccountB).contentList.empty());
    PublicOf("13700000000", "", "", 9430);

    // A file inside an open folder is public too; a private one stays out of reach.
    tagGetCntStatisticsRet stats;
    EXPECT_EQ(CIContent::GetCntStatistics({inside}, stats, false), 0);
    EXPECT_EQ(CIContent::GetCntStatistics({secret}, stats, false), 204029400);

    SignInA();
    tagCancelCtnCtlgOpenRet cancelled;
    ASSERT_EQ(CIContent::CancelCtnCtlgOpen({Account(), {report}, {folder}}, cancelled, false), 0);
    ASSERT_EQ(CIContent::CancelCtnCtlgOpen({Account(), {report}, {}}, cancelled, false), 0); // closed already
    SignInB();
    EXPECT_EQ(EntryNames(PublicOf(Account())), TextList{"photo.jpg"});
    EXPECT_EQ(CIContent::GetCntStatistics({inside}, stats, false), 204029400);
}

TEST_F(PublicCloud, VotesStatisticsTopListsAndSavesIntoTheDisk)
{
    const std::string text = PutFile(kRootCatalog, "x.txt", "xxx");
    const std::string picture = PutFile(kRootCatalog, "y.jpg", "yy");
    const std::string hidden = PutFile(kRootCatalog, "z.txt", "z");
    ASSERT_EQ(Open({text, picture}, {}), 0);
    m_disk.Send("POST", "/localcloud/control/contents/stats",
                "{\"account\":\"" + Account() + "\",\"content_id\":\"" + picture +
                    "\",\"browse\":5,\"comment\":2}");

    tagSubmitCntVoteRet voted;
    ASSERT_EQ(CIContent::SubmitCntVote({Account(), text, "1"}, voted, false), 0);
    SignInB();
    ASSERT_EQ(CIContent::SubmitCntVote({kAccountB, text, "1"}, voted, false), 0);
    EXPECT_EQ(voted.contentID, text);
    EXPECT_EQ(voted.propCount, "2");
    ASSERT_EQ(CIContent::SubmitCntVote({kAccountB, picture, "2"}, voted, false), 0);
    EXPECT_EQ(voted.denyCount, "1");
    ASSERT_EQ(CIContent::SubmitCntVote({kAccountB, picture, "1"}, voted, false), 0); // replaces B's vote
    EXPECT_EQ(voted.propCount, "1");
    EXPECT_EQ(voted.denyCount, "0");
    EXPECT_EQ(CIContent::SubmitCntVote({kAccountB, picture, "up"}, voted, false), 200000400);
    EXPECT_EQ(CIContent::SubmitCntVote({kAccountB, hidden, "1"}, voted, false), 204029400);

    tagGetCntVoteInfoRet votes;
    ASSERT_EQ(CIContent::GetCntVoteInfo({{picture, text}}, votes, false), 0);
    ASSERT_EQ(votes.cntVoteInfo.size(), 1u); // the reader keeps the first of the reply
    EXPECT_EQ(votes.cntVoteInfo[0].contentID, picture);
    EXPECT_EQ(votes.cntVoteInfo[0].propCount, "1");
    EXPECT_EQ(CIContent::GetCntVoteInfo({{picture, hidden}}, votes, false), 204029400);

    // B saves A's public file twice and a private one not at all; the second copy gets a free name.
    tagDownloadToDiskRet saved;
    ASSERT_EQ(CIContent::DownloadToDisk({kAccountB, {text}, "", "entry"}, saved, false), 0);
    ASSERT_EQ(CIContent::DownloadToDisk({kAccountB, {text}, kRootCatalog, ""}, saved, false), 0);
    EXPECT_EQ(CIContent::DownloadToDisk({kAccountB, {picture, hidden}, "", ""}, saved, false), 204029400);
    EXPECT_EQ(CIContent::DownloadToDisk({kAccountB, {picture}, "10099999999999999999", ""}, saved, false),
              204009406);
    tagGetDiskParam root;
    root.MSISDN = kAccountB;
    root.catalogID = kRootCatalog;
    tagGetDiskRet page;
    ASSERT_EQ(CICatalog::GetDisk(root, page, nullptr, nullptr), 0);
    TextList names;
    for (const tagContentInfo& info : page.contentList)
        names.push_back(info.contentName + "=" + info.contentSize);
    EXPECT_EQ(names, (TextList{"x(1).txt=3", "x.txt=3"}));

    tagGetCntStatisticsRet stats;
    ASSERT_EQ(CIContent::GetCntStatistics({picture}, stats, false), 0);
    ASSERT_EQ(CIContent::GetCntStatistics({text}, stats, false), 0);
    ASSERT_EQ(stats.cntVoteInfo.size(), 2u);
    EXPECT_EQ(stats.cntVoteInfo[0].accumbr, "5");
    EXPECT_EQ(stats.cntVoteInfo[0].accumcmt, "2");
    EXPECT_EQ(stats.cntVoteInfo[0].accumdl, "0");
    EXPECT_EQ(stats.cntVoteInfo[1].propCount, "2");
    EXPECT_EQ(stats.cntVoteInfo[1].accumdl, "2");

    // Top lists: by downloads, by votes for, one table per counter, pictures only.
    tagGetTopnRet top;
    ASSERT_EQ(CIContent::GetTopn({"", "4", "7", "1", "10"}, top, false), 0);
    ASSERT_EQ(top.topTbl.size(), 1u);
    EXPECT_EQ(top.topTbl[0].period, "7");
    EXPECT_EQ(top.topTbl[0].count, "2");
    ASSERT_EQ(top.topTbl[0].recLst.size(), 2u);
    EXPECT_EQ(top.topTbl[0].recLst[0].id, text);
    EXPECT_EQ(top.topTbl[0].recLst[0].accum, "2");
    EXPECT_EQ(top.topTbl[0].recLst[0].msisdn, Account());
    EXPECT_EQ(top.topTbl[0].recLst[0].entryID, kRootCatalog);
    EXPECT_EQ(top.topTbl[0].recLst[1].accumbr, "5");
    tagGetTopnRet tables;
    ASSERT_EQ(CIContent::GetTopn({"0", "", "", "2", "2"}, tables, false), 0);
    ASSERT_EQ(tables.topTbl.size(), 5u);
    EXPECT_EQ(tables.topTbl[0].oprType, "1");
    ASSERT_EQ(tables.topTbl[0].recLst.size(), 1u); // the page: the second place only
    EXPECT_EQ(tables.topTbl[0].recLst[0].ctnName, "x.txt");
    EXPECT_EQ(tables.topTbl[4].recLst[0].ctnName, "y.jpg"); // votes for: 2 against 1
    tagGetTopnRet pictures;
    ASSERT_EQ(CIContent::GetTopn({"1", "5", "", "", ""}, pictures, false), 0);
    ASSERT_EQ(pictures.topTbl.size(), 1u);
    ASSERT_EQ(pictures.topTbl[0].recLst.size(), 1u);
    EXPECT_EQ(pictures.topTbl[0].recLst[0].ctnName, "y.jpg");
    EXPECT_EQ(CIContent::GetTopn({"", "9", "", "", ""}, pictures, false), 200000400);

    // The virus check answers for the caller's own files only.
    tagClearVirusRet cleared;
    EXPECT_EQ(CIContent::ClearVirus({kAccountB, text}, cleared, false), 204029400);
    SignInA();
    ASSERT_EQ(CIContent::ClearVirus({Account(), text}, cleared, false), 0);
    EXPECT_EQ(cleared.intValue, "0");
}

TEST_F(PublicCloud, SyncDiskVersionsAtTheAddressGiven)
{
    const std::string file = PutFile(kRootCatalog, "doc.txt", "one");
    PutFile(kRootCatalog, "doc.txt", "two!");
    CISyncDiskOper oper;
    ASSERT_EQ(oper.Init(Account(), m_cloud.HttpUrl() + "/devapp/IContent", m_token, ""), 1);
    std::string reply;
    ASSERT_EQ(oper.GetFileVerInfo(file, reply, nullptr, false), 0);
    std::vector<tagGetContentInfoRet> versions;
    ASSERT_EQ(CIContent::ParseFileVarInfo(reply, versions), 0);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0].contentInfo.contentSize, "4");
    EXPECT_EQ(versions[1].contentInfo.fileVersion, "1");
    EXPECT_EQ(oper.GetFileVerInfo("20099999999999999999", reply, nullptr, false), 204029400);

    // The address as it stands: without the interface path the cloud knows no such route.
    ASSERT_EQ(oper.Init(Account(), m_cloud.HttpUrl(), m_token, ""), 1);
    const int bare = oper.GetFileVerInfo(file, reply, nullptr, false);
    EXPECT_NE(bare, 0);
    EXPECT_EQ(reply.find("getFileVerInfoRes"), std::string::npos);
}

} // namespace
