// The authentication server's certificates and reachability test.
//
//   GET /varrow/getCert.do -> <root><return>0</return><desc/><notBefore>yyyyMMddHHmmss</notBefore>
//                             <content>sign-in certificate PEM, then the CA's</content></root>
//   GET /varrow/usr/puc/kestrel/testConnect.do -> <root><return>0</return></root>
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/AasContext.h"

namespace localcloud {

namespace {

// Serves whatever certificate the shared context holds at the time of the request, so after a
// renewal through the control route the next reply carries the new one.
void GetCert(CAasContext& context, CReply& reply)
{
    // Counted before the readiness check, so the "getCert" statistic includes requests that are
    // then refused.
    context.Count(EAasCounter::GetCert);
    if (!context.Cert().Ready())
        return AasRefuse(reply, kResultInternal);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    // The order of these children is part of the reply's contract, because the client reads them
    // in sequence.
    AddText(root, "return", "0");
    AddText(root, "desc", "ok");
    AddText(root, "notBefore", context.Cert().NotBefore());
    AddText(root, "content", context.Cert().ChainPem());
    reply.Xml(doc);
}

} // namespace

void RegisterAasCert(CRouter& router, const std::shared_ptr<CAasContext>& context)
{
    // The handler's copy of the shared pointer keeps the context alive for as long as the route
    // exists.
    router.Add("GET", "/varrow/getCert.do", EAuth::None,
               [context](CRequest&, CReply& reply) { GetCert(*context, reply); });
    // Code 0 turns the refusal helper into the plain success document.
    router.Add("GET", "/varrow/usr/puc/kestrel/testConnect.do", EAuth::None,
               [](CRequest&, CReply& reply) { AasRefuse(reply, 0); });
}

} // namespace localcloud
