// The push service's control route (loopback, control token), for tests:
//
//   GET  /localcloud/control/push?account=<account>
//        -> {"result", "xmpp": live XMPP sessions, "bosh": live BOSH sessions, "made": sessions signed in
//           since start, "refused": sign-ins naming the account refused since start, "raised": changes of
//           the account's disk pushed to every device, "kept_from_maker": changes marked
//           "x-EventID:IGNORE_EVENT", kept from the device that made them}
//   POST /localcloud/control/push {"end_sessions"?: end that account's sessions ("*": everyone's),
//        "xmpp_listen"?: close (false) or reopen (true) the XMPP port,
//        "xmpp_next_write"?: "split" | "iq-with-message" | "whole",
//        "hold_delivery"?: gather changes without delivering them (true) until released (false)}
//        -> {"result": 0}
#include "localcloud/Cloud.h"
#include "localcloud/store/Accounts.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/push/PushHub.h"
#include "localcloud/push/XmppServer.h"

namespace localcloud {

namespace {

void Counts(CCloud& cloud, CRequest& request, CReply& reply)
{
    const std::string account = request.Param("account");
    const auto row = cloud.Accounts().Find(account);
    const CPushCounts counts = cloud.Push().Counts(account, row ? row->id : 0);
    Json::Value answer;
    answer["result"] = 0;
    answer["xmpp"] = counts.xmpp;
    answer["bosh"] = counts.bosh;
    answer["made"] = static_cast<Json::Int64>(counts.made);
    answer["refused"] = static_cast<Json::Int64>(counts.refused);
    answer["raised"] = static_cast<Json::Int64>(counts.raised);
    answer["kept_from_maker"] = static_cast<Json::Int64>(counts.keptFromMaker);
    JsonAnswer(reply, answer);
}

void Change(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply))
        return;
    const std::string write = in.get("xmpp_next_write", "").asString();
    if (!write.empty()) {
        cloud.Xmpp().SetNextWrite(write == "split"             ? EXmppWrite::Split
                                  : write == "iq-with-message" ? EXmppWrite::IqWithMessage
                                                               : EXmppWrite::Whole);
    }
    if (in.isMember("xmpp_listen"))
        cloud.Xmpp().SetListening(in["xmpp_listen"].asBool());
    if (in.isMember("hold_delivery"))
        cloud.Push().HoldDelivery(in["hold_delivery"].asBool());
    if (const std::string account = in.get("end_sessions", "").asString(); !account.empty())
        cloud.Push().EndSessions(account == "*" ? std::string() : account);
    Json::Value answer;
    answer["result"] = 0;
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterPushControl(CRouter& router, CCloud& cloud)
{
    router.Add("GET", "/localcloud/control/push", EAuth::Control, Bound(cloud, Counts));
    router.Add("POST", "/localcloud/control/push", EAuth::Control, Bound(cloud, Change));
}

} // namespace localcloud
