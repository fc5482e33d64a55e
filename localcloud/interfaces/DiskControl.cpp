// Control routes that shape an account's disk for tests, without the client's own create and upload
// steps (loopback, control token; JSON in and out). Every change goes through the store as a client's
// would, so it is journaled and appears in listings by sync token.
//
//   POST /localcloud/control/catalogs        {"account", "parent_id"?, "names": [...], "fixed_id"?, "type"?}
//        -> {"result", "catalog_ids": [...]}  folders below parent_id (default: the root) of catalogType
//           type (default 0; sync folders are 7); with fixed_id the one name becomes a system folder of
//           that id
//   POST /localcloud/control/contents        {"account", "catalog_id"?, "names": [...], "data"?}
//        -> {"result", "content_ids": [...], "replaced": [...]}  files of content data (default "x") in
//           catalog_id (default: the root); an existing name gets a new version, and "replaced" names the
//           digest of the version each write replaced ("" for a new file): what stood there as it was
//           written, which a test's earlier listing may not show
//   POST /localcloud/control/contents/delete {"account", "content_id"} -> {"result"}
//
// "result" is the store's code of the first failure (0 when everything was made); the ids made before
// it are listed.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/Ids.h"

#include <json/json.h>

#include <memory>
#include <vector>

namespace localcloud {

namespace {

void CreateCatalogs(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    const std::string parent = in.get("parent_id", CIds::kRootCatalogId).asString();
    const std::string fixedId = in.get("fixed_id", "").asString();
    const int type = in.get("type", 0).asInt();
    Json::Value answer;
    answer["result"] = 0;
    answer["catalog_ids"] = Json::Value(Json::arrayValue);
    for (const Json::Value& name : in["names"]) {
        CCatalogRow row;
        const int rc =
            cloud.Disk().CreateCatalog({account.id, false}, parent, name.asString(), row, fixedId, type);
        if (rc != 0) {
            answer["result"] = rc;
            break;
        }
        answer["catalog_ids"].append(row.catalogId);
    }
    JsonAnswer(reply, answer);
}

void CreateContents(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    const std::string catalog = in.get("catalog_id", CIds::kRootCatalogId).asString();
    std::string md5;
    int64_t size = 0;
    Json::Value answer;
    answer["content_ids"] = Json::Value(Json::arrayValue);
    answer["replaced"] = Json::Value(Json::arrayValue);
    answer["result"] = cloud.Blobs().PutData(in.get("data", "x").asString(), "", md5, size);
    for (const Json::Value& name : in["names"]) {
        if (answer["result"].asInt() != 0)
            break;
        CContentRow row;
        const int rc = cloud.Disk().PutContent({account.id, false}, catalog, name.asString(), md5, size, row);
        answer["result"] = rc;
        if (rc != 0)
            continue;
        answer["content_ids"].append(row.contentId);
        // Versions are numbered one after the other: the one before this write's is what it replaced.
        std::vector<CContentVersion> versions;
        std::string replaced;
        if (row.version > 1 && cloud.Disk().Versions(account.id, row.contentId, versions) == 0)
            for (const CContentVersion& version : versions)
                if (version.version == row.version - 1)
                    replaced = version.digest;
        answer["replaced"].append(replaced);
    }
    JsonAnswer(reply, answer);
}

void DeleteContent(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    const auto content = cloud.Disk().FindContent(account.id, in.get("content_id", "").asString());
    Json::Value answer;
    answer["result"] = content ? cloud.Disk().DeleteContent({account.id, false}, content->contentId)
                               : static_cast<int>(kResultContentMissing);
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterDiskControl(CRouter& router, CCloud& cloud)
{
    router.Add("POST", "/localcloud/control/catalogs", EAuth::Control, Bound(cloud, CreateCatalogs));
    router.Add("POST", "/localcloud/control/contents", EAuth::Control, Bound(cloud, CreateContents));
    router.Add("POST", "/localcloud/control/contents/delete", EAuth::Control, Bound(cloud, DeleteContent));
}

} // namespace localcloud
