// The common interface "/devapp/ICommon" (signed in): the public configuration as the local cloud is
// configured (settings "common_config" and "common_config_version"), whatever version the client has:
//   getCommConfig <version/>
//     -> <result resultCode="0"><configInfo><parisItemList><pairsItem><key/><value/></pairsItem>...
//        </parisItemList><version/></configInfo>
// The element names ("parisItemList", "pairsItem") are the client's.
#include "localcloud/Cloud.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

namespace localcloud {

namespace {

void GetCommConfig(CCloud& cloud, CRequest&, CReply& reply)
{
    const CCloudSettings& settings = cloud.Settings();
    pugi::xml_document doc;
    pugi::xml_node info = NewResult(doc, 0).append_child("configInfo");
    pugi::xml_node list = info.append_child("parisItemList");
    for (const auto& [key, value] : settings.commonConfig) {
        pugi::xml_node item = list.append_child("pairsItem");
        AddText(item, "key", key);
        AddText(item, "value", value);
    }
    AddText(info, "version", settings.commonConfigVersion);
    reply.Xml(doc);
}

} // namespace

void RegisterIPublic(CRouter& router, CCloud& cloud)
{
    router.AddXml("/devapp/ICommon", "getCommConfig", EAuth::Session, Bound(cloud, &GetCommConfig));
}

} // namespace localcloud
