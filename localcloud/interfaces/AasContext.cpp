// The authentication server's shared context and the registration of its routes (see AasContext.h).
#include "localcloud/interfaces/AasContext.h"

#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/SharedSettings.h"

namespace localcloud {

// The cloud is kept by reference and must outlive the context.
CAasContext::CAasContext(CCloud& cloud) : m_cloud(cloud), m_store(cloud.Db()) {}

std::string CAasContext::AppointCode() const
{
    return CSharedSettings::Get(m_cloud, "AppointCode");
}

// The outcome travels only in "return"; no HTTP status is chosen here.
void AasRefuse(CReply& reply, int code)
{
    pugi::xml_document doc;
    AddText(doc.append_child("root"), "return", std::to_string(code));
    reply.Xml(doc);
}

// parent is a handle passed by value, so the new element still lands in the caller's document.
void AddClientOffer(pugi::xml_node parent, const CClientOffer& offer)
{
    pugi::xml_node client = parent.append_child("clientVersion");
    AddText(client, "name", offer.name);
    AddText(client, "version", offer.version);
    AddText(client, "description", offer.description);
    AddText(client, "url", offer.url);
    AddText(client, "forceupdate", offer.forceUpdate);
    AddText(client, "md5", offer.md5);
    AddText(client, "size", offer.size);
    AddText(client, "updateMode", offer.updateMode);
}

// All the route groups share this one context, so a certificate renewed or an offer set by the
// control routes is what the other routes then see.
void RegisterAas(CRouter& router, CCloud& cloud)
{
    auto context = std::make_shared<CAasContext>(cloud);
    // The store is opened and the certificate folder set before any route is added, so that no
    // handler can run against an unprepared context.
    context->Store().Open();
    context->Cert().SetFolder(cloud.DataDir() + "/certs");
    RegisterAasCert(router, context);
    RegisterAasVerifyCode(router, context);
    RegisterAasThirdLogin(router, context);
    RegisterAasLogout(router, context);
    RegisterAasControl(router, context);
}

} // namespace localcloud
