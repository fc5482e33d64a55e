// Control routes that fill the marketing server for tests (loopback, control token; JSON in and out):
//
//   POST /localcloud/control/market/pushmsgs {"messages": [{"pushMsgId", "title", "content", "url",
//        "terminal", "endTime"}...]}                                   -> {"result"}
//   POST /localcloud/control/market/missions {"account"?, "missions": [{"missionId", "missionName",
//        "describe", "terminal", "freeSpace", "activeTime", "maxTimes", "finishTimes"?}...]} -> {"result"}
//        finishTimes: how often the account has finished the mission already
//   POST /localcloud/control/market/adverts  {"adverts": [{"advertPos", "title", "image"?, "data"?,
//        "imgUrl"?, "linkUrl", "tips", "content", "activeTime", "endTime", "sort"}...]}
//        -> {"result", "imgUrls": [...]}  with data, the image's bytes are served as
//           /localcloud/market/images/<image> and that address is the advert's imgUrl unless one is given
//   GET  /localcloud/control/market/stats?account=A -> {"result", "clicks": {id: n}, "finishes": {id: n}}
// Messages and missions with an id already known replace it.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/MarketStore.h"

#include <json/json.h>

#include <memory>

namespace localcloud {

namespace {

// Returns an object that callers may extend with further members before sending it.
Json::Value Result(int code)
{
    Json::Value answer;
    answer["result"] = code;
    return answer;
}

void PutPushMsgs(CMarketStore& store, CCloud&, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    // Stays 0 when the list is empty or absent, so such a request is answered as a success.
    int rc = 0;
    for (const Json::Value& m : in["messages"]) {
        rc = store.PutPushMsg({m.get("pushMsgId", "").asString(), m.get("title", "").asString(),
                               m.get("content", "").asString(), m.get("url", "").asString(),
                               m.get("terminal", "0").asString(), m.get("endTime", "").asString()});
        // The first failure ends the loop and its code becomes the answer. Nothing here takes back
        // the messages put before it.
        if (rc != 0)
            break;
    }
    JsonAnswer(reply, Result(rc));
}

void PutMissions(CMarketStore& store, CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    // 0 stands for a request without an account. An account that is named but unknown is refused
    // before any mission is stored.
    int64_t accountId = 0;
    if (in.isMember("account")) {
        const auto account = cloud.Accounts().Find(in["account"].asString());
        if (!account)
            return JsonAnswer(reply, Result(kResultAccountMissing));
        accountId = account->id;
    }
    int rc = 0;
    for (const Json::Value& m : in["missions"]) {
        // The values are matched to the fields of CMissionRow by position, so their order here
        // must follow the struct. A mission without maxTimes may be finished once.
        CMissionRow row{m.get("missionId", "").asString(), m.get("missionName", "").asString(),
                        m.get("describe", "").asString(),  m.get("terminal", "0").asString(),
                        m.get("freeSpace", "").asString(), m.get("activeTime", "").asString(),
                        m.get("maxTimes", 1).asInt64(),    m.get("finishTimes", 0).asInt64()};
        rc = store.PutMission(row, accountId);
        if (rc != 0)
            break;
    }
    JsonAnswer(reply, Result(rc));
}

// Stores the adverts in order and stops at the first failure. For an advert with data the bytes go
// in first, then the image name, then the advert itself, because each step needs the digest from
// the first.
void PutAdverts(CMarketStore& store, CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    Json::Value answer = Result(0);
    // Made an array up front so that the answer holds an empty list, not null, when no advert was
    // stored.
    answer["imgUrls"] = Json::Value(Json::arrayValue);
    for (const Json::Value& a : in["adverts"]) {
        // Filled by position, like the mission row. The fourth value, imgDigest, starts empty and
        // stays so unless the request carries data.
        CAdvertRow row{a.get("advertPos", "").asString(), a.get("title", "").asString(),
                       a.get("imgUrl", "").asString(),    "",
                       a.get("linkUrl", "").asString(),   a.get("tips", "").asString(),
                       a.get("content", "").asString(),   a.get("activeTime", "").asString(),
                       a.get("endTime", "").asString(),   a.get("sort", 0).asInt64()};
        int rc = 0;
        if (a.isMember("data")) {
            const std::string name = a.get("image", "").asString();
            int64_t size = 0;
            rc = cloud.Blobs().PutData(a["data"].asString(), "", row.imgDigest, size);
            // The name is tied to the digest only once the bytes are stored. This is the entry
            // that Image in IMarket.cpp looks up through ImageMd5.
            if (rc == 0)
                rc = store.PutImage(name, row.imgDigest);
            // An imgUrl given in the request wins. Otherwise image "a.png" gets the cloud's HTTP
            // address followed by /localcloud/market/images/a.png, which the public image route
            // answers.
            if (row.imgUrl.empty())
                row.imgUrl = cloud.HttpUrl() + "/localcloud/market/images/" + name;
        }
        if (rc == 0)
            rc = store.PutAdvert(row);
        // On failure imgUrls keeps the addresses of the adverts stored so far, so its length tells
        // the test how many went in.
        if (rc != 0) {
            answer["result"] = rc;
            break;
        }
        // Adds one entry per stored advert, in request order; it is an empty string for an advert
        // with neither data nor imgUrl.
        answer["imgUrls"].append(row.imgUrl);
    }
    JsonAnswer(reply, answer);
}

void Stats(CMarketStore& store, CCloud& cloud, CRequest& request, CReply& reply)
{
    // The account comes from the query string, since this is a GET without a JSON body.
    const auto account = cloud.Accounts().Find(request.Param("account"));
    if (!account)
        return JsonAnswer(reply, Result(kResultAccountMissing));
    Json::Value answer = Result(0);
    // Set to an object first so that an account without clicks gives {} instead of a missing
    // member; finishes is treated the same way.
    answer["clicks"] = Json::Value(Json::objectValue);
    for (const auto& [id, count] : store.Clicks(account->id))
        answer["clicks"][id] = static_cast<Json::Int64>(count);
    answer["finishes"] = Json::Value(Json::objectValue);
    for (const auto& [id, count] : store.Finishes(account->id))
        answer["finishes"][id] = static_cast<Json::Int64>(count);
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterIMarketControl(CRouter& router, CCloud& cloud)
{
    // This is a second store object on the same database as the one in RegisterIMarket. What the
    // control routes write reaches the client routes through cloud.Db(), not through shared
    // memory.
    auto store = std::make_shared<CMarketStore>(cloud.Db());
    store->Open();
    // Every handler takes the cloud so that one adapter fits all four, although PutPushMsgs
    // ignores it. The store is held by shared pointer, the cloud by reference.
    const auto bind = [store, &cloud](void (*handler)(CMarketStore&, CCloud&, CRequest&, CReply&)) {
        return [store, &cloud, handler](CRequest& request, CReply& reply) {
            handler(*store, cloud, request, reply);
        };
    };
    router.Add("POST", "/localcloud/control/market/pushmsgs", EAuth::Control, bind(PutPushMsgs));
    router.Add("POST", "/localcloud/control/market/missions", EAuth::Control, bind(PutMissions));
    router.Add("POST", "/localcloud/control/market/adverts", EAuth::Control, bind(PutAdverts));
    router.Add("GET", "/localcloud/control/market/stats", EAuth::Control, bind(Stats));
}

} // namespace localcloud
