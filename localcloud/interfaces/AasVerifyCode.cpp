// Verify codes and the client version check of the authentication server.
//
//   POST /varrow/verfycode.do, empty body: the verify-code page; sets the cookie JSESSIONID.
//   POST /varrow/verfycode.do, <root><account/></root>: sends a verify code to a known account
//        -> <root><return>0</return></root>, 9430 for an unknown one. (There is no SMS here: the code
//        goes nowhere.)
//   POST /varrow/checkVersion.do, <root><conditionList><namedParameter><key/><value/>...: with an offer
//        set (AasControl.cpp) newer than the "version" condition, <root><return>0</return>
//        <clientVersion>...</clientVersion></root>, with <return>9434</return> when the offer is
//        forced ("forceupdate" "1"); otherwise <root><return>0</return></root>.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasContext.h"
#include "localcloud/store/Ids.h"

namespace localcloud {

namespace {

void VerifyCodePage(CReply& reply)
{
    reply.Text(200, "<html><body><img src=\"verfycode.jpg\"/></body></html>", "text/html;charset=UTF-8");
    reply.Header("Set-Cookie", "JSESSIONID=" + CIds::RandomHex(16) + "; Path=/");
}

void VerifyCode(CAasContext& context, CRequest& request, CReply& reply)
{
    if (request.m_body.empty())
        return VerifyCodePage(reply);
    pugi::xml_document doc;
    if (!doc.load_buffer(request.m_body.data(), request.m_body.size()) || !doc.child("root"))
        return AasRefuse(reply, kResultBadRequest);
    const std::string account = doc.child("root").child("account").text().get();
    AasRefuse(reply, context.Cloud().Accounts().Find(account) ? 0 : kAasAccountMissing);
}

void CheckVersion(CAasContext& context, CRequest& request, CReply& reply)
{
    std::string version;
    for (pugi::xml_node parameter : request.Root().child("conditionList").children("namedParameter")) {
        if (std::string(parameter.child("key").text().get()) == "version")
            version = parameter.child("value").text().get();
    }
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    const auto offer = context.Store().Offer();
    const bool offered = offer && VersionBelow(version, offer->version);
    // A forced offer tells an older client that it must install the new one first.
    AddText(root, "return", offered && offer->forceUpdate == "1" ? std::to_string(kAasClientOffer) : "0");
    if (offered)
        AddClientOffer(root, *offer);
    reply.Xml(doc);
}

} // namespace

void RegisterAasVerifyCode(CRouter& router, const std::shared_ptr<CAasContext>& context)
{
    router.Add("POST", "/varrow/verfycode.do", EAuth::None,
               [context](CRequest& request, CReply& reply) { VerifyCode(*context, request, reply); });
    router.AddXml("/varrow/checkVersion.do", "root", EAuth::None,
                  [context](CRequest& request, CReply& reply) { CheckVersion(*context, request, reply); });
}

} // namespace localcloud
