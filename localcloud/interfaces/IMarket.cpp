// The marketing server (signed in; its address is the client's MarketUrl). Replies carry the result
// code as the child element resultCode, not as an attribute, and every request names the caller's own
// account:
//   /vond/api/IMarketing   getPushMsg <account/>              -> <result><resultCode/><pushMsgInfos>
//                                                                 <pushMsgInfo><pushMsgId/><title/><content/>
//                                                                 <url/><terminal/><endTime/>...
//                          rptClickMsg <account/><msgInfoId/> -> <result><resultCode/>
//   /vond/api/IFreeMission getMissionInfo <account/>          -> <result><resultCode/><inviteCode/>
//                                                                 <freeMissionInfos><freeMissionInfo>
//                                                                 <missionId/>...<maxTimes/><finishTimes/>...
//                          rptMission <account/><finishCount/><missionId > ->
//                          <result><resultCode/><finishedTimes/>
//   /vond/api/IAdvert      getAdvert <advertPos/><startNumber/><endNumber/>
//                                       -> <result><resultCode/><desc/><totalCount/><advertInfos><advertInfo>
//                                          <title/><imgUrl/><imgDigest/><linkUrl/><tips/><content/>
//                                          <activeTime/><endTime/><sort/>...
//   GET /localcloud/market/images/<name>: an advert image (no sign-in, as images are public).
// Every push message and mission is answered, whether the client may show it or not: choosing is the
// client's part. rptMission adds finishCount finishes (1 when empty) and refuses to pass maxTimes.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/MarketStore.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace localcloud {

namespace {

// Ends in the slash because it is used twice: the route adds "*" to it, and Image cuts exactly
// this many characters off the path to get the name. PutAdverts in IMarketControl.cpp spells the
// same text out when it builds imgUrl, so the two must change together.
constexpr const char* kImagePrefix = "/localcloud/market/images/";

// A missing child reads as the empty string, since pugixml's null nodes can be queried without
// failing. Handlers therefore can't tell an absent element from an empty one.
std::string Text(const pugi::xml_node& node, const char* name)
{
    return node.child(name).text().get();
}

// <result><resultCode>code</resultCode>, to which the payload is appended.
pugi::xml_node MarketResult(pugi::xml_document& doc, int code)
{
    // The returned node is only a handle into doc, so doc must stay alive until reply.Xml has been
    // called.
    pugi::xml_node result = NewDocument(doc, "result");
    AddText(result, "resultCode", std::to_string(code));
    return result;
}

// Sends a reply made of the code alone. It returns void so that a handler can refuse and leave in
// one statement, "return Answer(...)".
void Answer(CReply& reply, int code)
{
    pugi::xml_document doc;
    MarketResult(doc, code);
    reply.Xml(doc);
}

// False means the refusal is already written, so the handler must return without touching the
// reply again. An absent account element counts as an empty name and is refused for a caller whose
// account has a name, unlike OwnMessageAccount in IMsg.cpp, which lets an empty one pass.
bool OwnAccount(const CRequest& request, CReply& reply)
{
    if (Text(request.Root(), "account") == request.m_caller.account)
        return true;
    Answer(reply, kResultForbidden);
    return false;
}

void GetPushMsg(CMarketStore& store, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, reply))
        return;
    std::vector<CPushMsgRow> rows;
    // The rows are read before the document is started, so a failing store gives a reply with a
    // code and no half-filled list.
    if (store.PushMsgs(rows) != 0)
        return Answer(reply, kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node list = MarketResult(doc, 0).append_child("pushMsgInfos");
    for (const CPushMsgRow& row : rows) {
        pugi::xml_node info = list.append_child("pushMsgInfo");
        AddText(info, "pushMsgId", row.pushMsgId);
        AddText(info, "title", row.title);
        AddText(info, "content", row.content);
        AddText(info, "url", row.url);
        AddText(info, "terminal", row.terminal);
        AddText(info, "endTime", row.endTime);
    }
    reply.Xml(doc);
}

void RptClickMsg(CMarketStore& store, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, reply))
        return;
    // The account id comes from the session and not from the body; the body only names the
    // message.
    const int rc = store.Click(request.m_caller.accountId, Text(request.Root(), "msgInfoId"));
    // Only success and the unknown message reach the client as they are; any other store code is
    // folded into kResultInternal.
    Answer(reply, rc == 0 || rc == kResultMarketNoMessage ? rc : kResultInternal);
}

void GetMissionInfo(CMarketStore& store, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, reply))
        return;
    std::vector<CMissionRow> rows;
    // The account id is needed because finishTimes is reported next to maxTimes for the caller.
    if (store.Missions(request.m_caller.accountId, rows) != 0)
        return Answer(reply, kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node result = MarketResult(doc, 0);
    AddText(result, "inviteCode", store.InviteCode(request.m_caller.accountId));
    pugi::xml_node list = result.append_child("freeMissionInfos");
    for (const CMissionRow& row : rows) {
        pugi::xml_node info = list.append_child("freeMissionInfo");
        AddText(info, "missionId", row.missionId);
        AddText(info, "missionName", row.missionName);
        AddText(info, "describe", row.describe);
        AddText(info, "terminal", row.terminal);
        AddText(info, "freeSpace", row.freeSpace);
        AddText(info, "activeTime", row.activeTime);
        AddText(info, "maxTimes", std::to_string(row.maxTimes));
        AddText(info, "finishTimes", std::to_string(row.finishTimes));
    }
    reply.Xml(doc);
}

void RptMission(CMarketStore& store, CRequest& request, CReply& reply)
{
    if (!OwnAccount(request, reply))
        return;
    const std::string countText = Text(request.Root(), "finishCount");
    char* end = nullptr;
    // With an empty text strtoll is not called and end stays null, which the check below accepts.
    // "3" leaves end on the closing zero and gives 3; "3x" leaves it on the x and is refused;
    // "abc" gives 0 and is refused by the lower bound, as are "0" and negative counts.
    const long long count = countText.empty() ? 1 : std::strtoll(countText.c_str(), &end, 10);
    if (count < 1 || (end && *end != '\0'))
        return Answer(reply, kResultBadRequest);
    // Starts at 0 so that the reply has a defined number even if Finish fails before setting it.
    int64_t finished = 0;
    const int rc =
        store.Finish(request.m_caller.accountId, Text(request.Root(), "missionId"), count, finished);
    pugi::xml_document doc;
    pugi::xml_node result = MarketResult(
        doc,
        rc == 0 || rc == kResultMarketNoMission || rc == kResultMarketMissionDone ? rc : kResultInternal);
    // The count is left out only for an unknown mission. A mission already done still reports it,
    // so the client learns where it stands although the report was refused.
    if (rc != kResultMarketNoMission)
        AddText(result, "finishedTimes", std::to_string(finished));
    reply.Xml(doc);
}

// There is no OwnAccount check here: the adverts are chosen by advertPos alone and nothing of the
// caller is read.
void GetAdvert(CMarketStore& store, CRequest& request, CReply& reply)
{
    const pugi::xml_node req = request.Root();
    std::vector<CAdvertRow> rows;
    if (store.Adverts(Text(req, "advertPos"), rows) != 0)
        return Answer(reply, kResultInternal);
    const long long total = static_cast<long long>(rows.size());
    // Positions count from 1 and include both ends. An empty or unreadable startNumber becomes 0
    // through atoll and is raised to 1.
    const long long first = std::max(1LL, std::atoll(Text(req, "startNumber").c_str()));
    const long long askedLast = std::atoll(Text(req, "endNumber").c_str());
    // An end that is absent, not positive or too large means up to the last row. With 5 rows,
    // start 2 and end 9 give last = 5, so rows[1] to rows[4] are sent. Start 7 sends an empty list
    // with totalCount still 5.
    const long long last = askedLast <= 0 || askedLast > total ? total : askedLast;
    pugi::xml_document doc;
    pugi::xml_node result = MarketResult(doc, 0);
    AddText(result, "desc", "success");
    AddText(result, "totalCount", std::to_string(total));
    pugi::xml_node list = result.append_child("advertInfos");
    for (long long i = first; i <= last; ++i) {
        // The bounds above keep i between 1 and total, so i - 1 is a valid index; without rows
        // last is 0 and the loop doesn't run.
        const CAdvertRow& row = rows[static_cast<size_t>(i - 1)];
        pugi::xml_node info = list.append_child("advertInfo");
        AddText(info, "title", row.title);
        AddText(info, "imgUrl", row.imgUrl);
        AddText(info, "imgDigest", row.imgDigest);
        AddText(info, "linkUrl", row.linkUrl);
        AddText(info, "tips", row.tips);
        AddText(info, "content", row.content);
        AddText(info, "activeTime", row.activeTime);
        AddText(info, "endTime", row.endTime);
        AddText(info, "sort", std::to_string(row.sort));
    }
    reply.Xml(doc);
}

// Goes from name to digest to blob: the store knows which digest a name stands for, and the blob
// store holds the bytes under that digest.
void Image(CCloud& cloud, CMarketStore& store, CRequest& request, CReply& reply)
{
    const std::string name = request.m_path.substr(std::string(kImagePrefix).size());
    const auto md5 = store.ImageMd5(name);
    // An unknown name and a digest without a blob both end as a negative size, so one check covers
    // both. It also guarantees that md5 is set where it is dereferenced below.
    const int64_t size = md5 ? cloud.Blobs().SizeOf(*md5) : -1;
    if (size < 0)
        return reply.Text(404, "no image " + name + "\n");
    // The type sent is image/png whatever the name's ending or the stored bytes are.
    reply.File(cloud.Blobs().PathOf(*md5), 0, size, "image/png");
}

} // namespace

void RegisterIMarket(CRouter& router, CCloud& cloud)
{
    // Each handler holds a copy of this pointer, so the store lives as long as the routes do. The
    // cloud is captured by reference only and must outlive the router.
    auto store = std::make_shared<CMarketStore>(cloud.Db());
    store->Open();
    // Turns a plain handler function into the two-argument form the router calls, adding the
    // store. Image needs the cloud as well and so gets a lambda of its own.
    const auto bind = [store](void (*handler)(CMarketStore&, CRequest&, CReply&)) {
        return [store, handler](CRequest& request, CReply& reply) { handler(*store, request, reply); };
    };
    router.AddXml("/vond/api/IMarketing", "getPushMsg", EAuth::Session, bind(GetPushMsg));
    router.AddXml("/vond/api/IMarketing", "rptClickMsg", EAuth::Session, bind(RptClickMsg));
    router.AddXml("/vond/api/IFreeMission", "getMissionInfo", EAuth::Session, bind(GetMissionInfo));
    router.AddXml("/vond/api/IFreeMission", "rptMission", EAuth::Session, bind(RptMission));
    router.AddXml("/vond/api/IAdvert", "getAdvert", EAuth::Session, bind(GetAdvert));
    router.Add("GET", std::string(kImagePrefix) + "*", EAuth::None,
               [&cloud, store](CRequest& request, CReply& reply) { Image(cloud, *store, request, reply); });
}

} // namespace localcloud
