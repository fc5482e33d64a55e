// The requests of a signed-in credential session: sign-out, the temporary ticket and the token refresh.
// Each names its session in the body (the account and the token); a token that is not a live session
// of that account is refused with 200000401.
//
//   POST /varrow/usr/puc/kestrel/topc/logout.do <root><msisdn/><loginid/><userid/><token/></root>
//        -> ends the session: <root><return>0</return><desc>ok</desc></root>
//   POST /varrow/usr/puc/kestrel/sso/gettmpticket.do <root><msisdn/><token/></root>
//        -> <root><return>0</return><tmpTicket/><desc/></root>
//   POST /varrow/authTokenRefresh.do <root><token/><account/></root>
//        -> a new session in place of the old one (which ends):
//           <root><return>0</return><desc/><token/><expiretime>seconds</expiretime></root>
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasContext.h"
#include "localcloud/store/Database.h"
#include "localcloud/store/Ids.h"

#include <optional>
#include <utility>
#include <vector>

namespace localcloud {

namespace {

// The live session of token when it belongs to account.
std::optional<CSessionRow> SessionOf(CCloud& cloud, const std::string& account, const std::string& token)
{
    auto session = cloud.Sessions().Find(token);
    if (!session || session->account != account)
        return std::nullopt;
    return session;
}

void Answer(CReply& reply, const std::vector<std::pair<const char*, std::string>>& children)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    for (const auto& [name, text] : children)
        AddText(root, name, text);
    reply.Xml(doc);
}

void Logout(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node root = request.Root();
    const auto session =
        SessionOf(cloud, root.child("msisdn").text().get(), root.child("token").text().get());
    if (!session || cloud.Sessions().Revoke(session->token) != 0)
        return Answer(reply, {{"return", std::to_string(kResultAuthFailed)}, {"desc", "no such session"}});
    Answer(reply, {{"return", "0"}, {"desc", "ok"}});
}

void PassTicket(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node root = request.Root();
    if (!SessionOf(cloud, root.child("msisdn").text().get(), root.child("token").text().get()))
        return Answer(reply, {{"return", std::to_string(kResultAuthFailed)}, {"desc", "no such session"}});
    Answer(reply, {{"return", "0"}, {"tmpTicket", CIds::RandomHex(16)}, {"desc", "ok"}});
}

void TokenRefresh(CCloud& cloud, CRequest& request, CReply& reply)
{
    const pugi::xml_node root = request.Root();
    CTransaction tx(cloud.Db());
    const auto session =
        SessionOf(cloud, root.child("account").text().get(), root.child("token").text().get());
    CSessionRow renewed;
    if (!session)
        return Answer(reply, {{"return", std::to_string(kResultAuthFailed)}, {"desc", "no such session"}});
    const int64_t ttl = cloud.Settings().tokenTtlSeconds;
    if (cloud.Sessions().Revoke(session->token) != 0 ||
        cloud.Sessions().Issue(session->accountId, session->deviceId, session->kind, ttl, renewed) != 0 ||
        tx.Commit() != 0)
        return Answer(reply, {{"return", std::to_string(kResultInternal)}, {"desc", "not refreshed"}});
    Answer(reply,
           {{"return", "0"}, {"desc", "ok"}, {"token", renewed.token}, {"expiretime", std::to_string(ttl)}});
}

} // namespace

void RegisterAasLogout(CRouter& router, const std::shared_ptr<CAasContext>& context)
{
    CCloud& cloud = context->Cloud();
    router.AddXml("/varrow/usr/puc/kestrel/topc/logout.do", "root", EAuth::None,
                  [&cloud](CRequest& request, CReply& reply) { Logout(cloud, request, reply); });
    router.AddXml("/varrow/usr/puc/kestrel/sso/gettmpticket.do", "root", EAuth::None,
                  [&cloud](CRequest& request, CReply& reply) { PassTicket(cloud, request, reply); });
    router.AddXml("/varrow/authTokenRefresh.do", "root", EAuth::None,
                  [&cloud](CRequest& request, CReply& reply) { TokenRefresh(cloud, request, reply); });
}

} // namespace localcloud
