// Votes, statistics, the virus check and the counts by suffix of the file interface "/devapp/IContent"
// (signed in; the account a request names as its own must be the caller's; a file is one of the
// caller's own or a public file of another account):
//
//   submitCntVote           <msisdn/><contentID/><action/>  action "1" for, "2" against; one vote per
//                           account and file, a second replaces the first
//       -> <cntVoteInfo><contentID/><propCount/><denyCount/></cntVoteInfo>  inside result
//   getCntVoteInfo          <array length><item/>*</array>
//       -> one <cntVoteInfo> per file, in the order asked, inside result
//   getCntStatistics        <contentID/>
//       -> <cntVoteInfo><contentID/><propCount/><denyCount/><accumbr/><accumcmt/><accumdl/></cntVoteInfo>
//   clearVirus              <userMSISDN/><contentID/>  (the caller's own file)
//       -> <int>0</int>: this cloud finds nothing to clear
//   getCntNumGroupBySuffix  <account/><contentID/>  contentID: a folder (empty: the whole disk)
//       -> <String>suffix:count;...</String>  the live files below the folder by lower-case suffix,
//          in byte order of the suffixes; files without a suffix are not counted ("" for none at all)
//
//   POST /localcloud/control/contents/stats  {"account", "content_id", "browse"?, "comment"?, "collect"?,
//        "download"?} -> {"result"}: a file's counters for tests (votes stay as voted)
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/DiskRequest.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/ContentOpen.h"
#include "localcloud/store/ContentStats.h"

#include <json/json.h>

#include <memory>

namespace localcloud {

namespace {

constexpr const char* kPath = "/devapp/IContent";

CContentStats Stats(CCloud& cloud)
{
    return CContentStats(cloud.Db(), cloud.Disk());
}

std::optional<CContentRow> Reachable(CCloud& cloud, const CRequest& request, const std::string& id)
{
    return CContentOpen(cloud.Db(), cloud.Disk()).Reachable(request.m_caller.accountId, id);
}

// <cntVoteInfo> with the vote counts and, when withCounters, the counters of the statistics.
void AddVoteInfo(pugi::xml_node result, const CContentRow& file, const CContentCounters& counters,
                 bool withCounters)
{
    pugi::xml_node info = result.append_child("cntVoteInfo");
    AddText(info, "contentID", file.contentId);
    AddText(info, "propCount", std::to_string(counters.votesFor));
    AddText(info, "denyCount", std::to_string(counters.votesAgainst));
    if (!withCounters)
        return;
    AddText(info, "accumbr", std::to_string(counters.browse));
    AddText(info, "accumcmt", std::to_string(counters.comment));
    AddText(info, "accumdl", std::to_string(counters.download));
}

void SubmitCntVote(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "msisdn"))
        return reply.Result(kResultForbidden, "the account is not the caller's");
    const std::string action = in.child("action").text().get();
    if (action != "1" && action != "2")
        return reply.Result(kResultBadRequest, "action is neither 1 (for) nor 2 (against)");
    const auto file = Reachable(cloud, request, in.child("contentID").text().get());
    if (!file)
        return reply.Result(kResultContentMissing);
    CContentStats stats = Stats(cloud);
    if (const int rc =
            stats.Vote(file->no, request.m_caller.accountId, action == "1" ? EVote::For : EVote::Against);
        rc != 0)
        return reply.Result(kResultInternal);
    pugi::xml_document doc;
    AddVoteInfo(NewResult(doc, 0), *file, stats.Counters(file->no), false);
    reply.Xml(doc);
}

void GetCntVoteInfo(CCloud& cloud, CRequest& request, CReply& reply)
{
    std::vector<CContentRow> files;
    for (const std::string& id : ListTexts(request.Root().child("array"), "item")) {
        auto file = Reachable(cloud, request, id);
        if (!file)
            return reply.Result(kResultContentMissing);
        files.push_back(std::move(*file));
    }
    CContentStats stats = Stats(cloud);
    pugi::xml_document doc;
    pugi::xml_node result = NewResult(doc, 0);
    for (const CContentRow& file : files)
        AddVoteInfo(result, file, stats.Counters(file.no), false);
    reply.Xml(doc);
}

void GetCntStatistics(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto file = Reachable(cloud, request, request.Root().child("contentID").text().get());
    if (!file)
        return reply.Result(kResultContentMissing);
    pugi::xml_document doc;
    AddVoteInfo(NewResult(doc, 0), *file, Stats(cloud).Counters(file->no), true);
    reply.Xml(doc);
}

void ClearVirus(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "userMSISDN"))
        return reply.Result(kResultForbidden, "the disk of another account");
    const auto file =
        cloud.Disk().FindContent(request.m_caller.accountId, in.child("contentID").text().get());
    if (!file || file->tombstoned)
        return reply.Result(kResultContentMissing);
    pugi::xml_document doc;
    AddText(NewResult(doc, 0), "int", "0");
    reply.Xml(doc);
}

void GetCntNumGroupBySuffix(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node in = request.Root();
    if (!OwnAccount(request, in, "account"))
        return reply.Result(kResultForbidden, "the disk of another account");
    std::map<std::string, int64_t> counts;
    const int rc = Stats(cloud).SuffixCounts(request.m_caller.accountId,
                                             CatalogOrRoot(in.child("contentID").text().get()), counts);
    if (rc != 0)
        return reply.Result(rc);
    std::string text;
    for (const auto& [suffix, count] : counts)
        text += (text.empty() ? "" : ";") + suffix + ":" + std::to_string(count);
    pugi::xml_document doc;
    AddText(NewResult(doc, 0), "String", text);
    reply.Xml(doc);
}

void SetStats(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    Json::Value answer;
    const auto account = cloud.Accounts().Find(in.get("account", "").asString());
    const auto file =
        account ? cloud.Disk().FindContent(account->id, in.get("content_id", "").asString()) : std::nullopt;
    if (!account) {
        answer["result"] = kResultAccountMissing;
    } else if (!file || file->tombstoned) {
        answer["result"] = kResultContentMissing;
    } else {
        CContentStats stats = Stats(cloud);
        CContentCounters counters = stats.Counters(file->no);
        counters.browse = in.get("browse", Json::Int64(counters.browse)).asInt64();
        counters.comment = in.get("comment", Json::Int64(counters.comment)).asInt64();
        counters.collect = in.get("collect", Json::Int64(counters.collect)).asInt64();
        counters.download = in.get("download", Json::Int64(counters.download)).asInt64();
        answer["result"] = stats.SetCounters(file->no, counters) == 0 ? 0 : static_cast<int>(kResultInternal);
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterIContentVote(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CContentOpen::Schema());
    cloud.Db().ApplySchema(CContentStats::Schema());
    router.AddXml(kPath, "submitCntVote", EAuth::Session, Bound(cloud, SubmitCntVote));
    router.AddXml(kPath, "getCntVoteInfo", EAuth::Session, Bound(cloud, GetCntVoteInfo));
    router.AddXml(kPath, "getCntStatistics", EAuth::Session, Bound(cloud, GetCntStatistics));
    router.AddXml(kPath, "clearVirus", EAuth::Session, Bound(cloud, ClearVirus));
    router.AddXml(kPath, "getCntNumGroupBySuffix", EAuth::Session, Bound(cloud, GetCntNumGroupBySuffix));
    router.Add("POST", "/localcloud/control/contents/stats", EAuth::Control, Bound(cloud, SetStats));
}

} // namespace localcloud
