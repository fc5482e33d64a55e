// Test control of the authentication server, beside the frame's control routes (Control.cpp): loopback
// only, with the control token, JSON in and out.
//
//   POST /localcloud/control/aas/credential   {"account", "pintype", "password"} -> {"result"}
//        the credential the sign-in with another service's credential proves for that pin type
//   POST /localcloud/control/aas/client-offer {"version", "name"?, "description"?, "url"?, "forceupdate"?,
//                                              "md5"?, "size"?, "updateMode"?} -> {"result"}
//        the client offered to older ones; an empty version withdraws the offer
//   POST /localcloud/control/aas/certificate/renew -> {"result", "notBefore"}
//        a new sign-in certificate: what clients hold is stale from now on
//   GET  /localcloud/control/aas/stats -> {"getCert", "thirdLoginHttp", "thirdLoginHttps"}
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasContext.h"
#include "localcloud/interfaces/ControlJson.h"

#include <json/json.h>

#include <memory>

namespace localcloud {

namespace {

void SetCredential(CAasContext& context, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    const auto account = context.Cloud().Accounts().Find(in.get("account", "").asString());
    const std::string pintype = in.get("pintype", "").asString();
    Json::Value answer;
    if (!account || pintype.empty()) {
        answer["result"] = kAasAccountMissing;
        return JsonAnswer(reply, answer, 404);
    }
    answer["result"] = context.Store().SetCredential(account->id, pintype, in.get("password", "").asString());
    JsonAnswer(reply, answer, answer["result"].asInt() == 0 ? 200 : 500);
}

void SetOffer(CAasContext& context, CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    CClientOffer offer;
    offer.version = in.get("version", "").asString();
    offer.name = in.get("name", "").asString();
    offer.description = in.get("description", "").asString();
    offer.url = in.get("url", "").asString();
    offer.forceUpdate = in.get("forceupdate", "0").asString();
    offer.md5 = in.get("md5", "").asString();
    offer.size = in.get("size", "").asString();
    offer.updateMode = in.get("updateMode", "").asString();
    Json::Value answer;
    answer["result"] = offer.version.empty() ? context.Store().ClearOffer() : context.Store().SetOffer(offer);
    JsonAnswer(reply, answer, answer["result"].asInt() == 0 ? 200 : 500);
}

void RenewCertificate(CAasContext& context, CReply& reply)
{
    std::string error;
    Json::Value answer;
    answer["result"] = context.Cert().Renew(error);
    answer["notBefore"] = context.Cert().NotBefore();
    if (!error.empty())
        answer["error"] = error;
    JsonAnswer(reply, answer, answer["result"].asInt() == 0 ? 200 : 500);
}

void Stats(const CAasContext& context, CReply& reply)
{
    Json::Value answer;
    answer["getCert"] = static_cast<Json::Int64>(context.Counted(EAasCounter::GetCert));
    answer["thirdLoginHttp"] = static_cast<Json::Int64>(context.Counted(EAasCounter::ThirdLoginHttp));
    answer["thirdLoginHttps"] = static_cast<Json::Int64>(context.Counted(EAasCounter::ThirdLoginHttps));
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterAasControl(CRouter& router, const std::shared_ptr<CAasContext>& context)
{
    router.Add("POST", "/localcloud/control/aas/credential", EAuth::Control,
               [context](CRequest& request, CReply& reply) { SetCredential(*context, request, reply); });
    router.Add("POST", "/localcloud/control/aas/client-offer", EAuth::Control,
               [context](CRequest& request, CReply& reply) { SetOffer(*context, request, reply); });
    router.Add("POST", "/localcloud/control/aas/certificate/renew", EAuth::Control,
               [context](CRequest&, CReply& reply) { RenewCertificate(*context, reply); });
    router.Add("GET", "/localcloud/control/aas/stats", EAuth::Control,
               [context](CRequest&, CReply& reply) { Stats(*context, reply); });
}

} // namespace localcloud
