// Control routes through which tests change an account's disk as another device of the account would
// (loopback, control token; JSON in and out): every change goes through the store as the client's
// requests do, so it is journaled, shows in listings by sync token and raises push events.
//
//   POST /localcloud/control/items/rename  {"account", "id", "name"} -> {"result", "etag"}
//        a folder (updateCatalogInfo) or a file (updateContentInfo) gets a new name; it keeps its id
//   POST /localcloud/control/items/move    {"account", "target_id", "content_ids"?: [...],
//                                           "catalog_ids"?: [...]} -> {"result"}
//        files and folders into the folder target_id (moveContentCatalog); they keep their ids
//   POST /localcloud/control/items/delete  {"account", "content_ids"?: [...], "catalog_ids"?: [...]}
//        -> {"result"}  into the recycle bin (mgtVirDirInfo opr 2), a folder with its subtree
//   POST /localcloud/control/items/find    {"account", "id"}
//        -> {"result", "kind" ("catalog" | "content"), "name", "parent_id", "path", "etag", "tombstoned",
//            "digest" (files)}
//        a folder or file by id, deleted ones too; path is the folder path it lies in ("/A/B"); a file's
//        digest is its current version's (a deleted file's: the version it was deleted with)
//   GET  /localcloud/control/recyclebin?account=
//        -> {"result", "entries": [{"id", "kind", "name", "parent_id", "deleted",
//                                   "items": [{"kind", "id"}]}]}  oldest first; items: what was
//           deleted with the entry, the entry's own item first, parents before children
//   POST /localcloud/control/recyclebin/restore {"account", "id"} -> {"result"}
//        the entry of id comes back where it was, whole, with its ids
//
// Folders are made with POST /localcloud/control/catalogs (DiskControl.cpp). "result" is the store's
// code, as the client's request would get it.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/Accounts.h"
#include "localcloud/store/ContentMeta.h"
#include "localcloud/store/DiskMoves.h"
#include "localcloud/store/RecycleBin.h"

#include <json/json.h>

namespace localcloud {

namespace {

CDiskMoves Moves(CCloud& cloud)
{
    return CDiskMoves(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
}

CRecycleBin Bin(CCloud& cloud)
{
    return CRecycleBin(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
}

// A change by another device: published, so the account's clients hear of it.
CChangeOrigin OtherDevice(const CAccountRow& account)
{
    return {account.id, false};
}

std::vector<std::string> Texts(const Json::Value& list)
{
    std::vector<std::string> out;
    for (const Json::Value& item : list)
        out.push_back(item.asString());
    return out;
}

const char* KindName(EItemKind kind)
{
    return kind == EItemKind::Catalog ? "catalog" : "content";
}

void Answer(CReply& reply, int result)
{
    Json::Value answer;
    answer["result"] = result;
    JsonAnswer(reply, answer);
}

void Rename(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    const std::string id = in.get("id", "").asString();
    const std::string name = in.get("name", "").asString();
    Json::Value answer;
    if (cloud.Disk().FindCatalog(account.id, id)) {
        CCatalogRow row;
        answer["result"] = Moves(cloud).Rename(OtherDevice(account), id, name, {}, row);
        answer["etag"] = row.etag;
    } else {
        CFileUpdate update;
        update.contentId = id;
        update.name = name;
        std::vector<CContentRow> changed;
        CContentMeta meta(cloud.Db(), cloud.Clock(), cloud.Journal(), cloud.Disk());
        answer["result"] = meta.Update(OtherDevice(account), {update}, changed);
        answer["etag"] = changed.empty() ? std::string() : changed.front().etag;
    }
    JsonAnswer(reply, answer);
}

void Move(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    std::vector<CMovedItem> moved;
    Answer(reply, Moves(cloud).Move(OtherDevice(account), Texts(in["content_ids"]), Texts(in["catalog_ids"]),
                                    in.get("target_id", "").asString(), moved));
}

void Delete(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    Answer(reply, Bin(cloud).Put(OtherDevice(account), Texts(in["catalog_ids"]), Texts(in["content_ids"])));
}

void Find(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    const std::string id = in.get("id", "").asString();
    Json::Value answer;
    answer["result"] = 0;
    std::string parentId;
    if (const auto folder = cloud.Disk().FindCatalog(account.id, id)) {
        answer["kind"] = KindName(EItemKind::Catalog);
        answer["name"] = folder->name;
        answer["etag"] = folder->etag;
        answer["tombstoned"] = folder->tombstoned;
        parentId = folder->parentId;
    } else if (const auto file = cloud.Disk().FindContent(account.id, id)) {
        answer["kind"] = KindName(EItemKind::Content);
        answer["name"] = file->name;
        answer["etag"] = file->etag;
        answer["tombstoned"] = file->tombstoned;
        answer["digest"] = file->digest;
        parentId = file->catalogId;
    } else {
        return Answer(reply, kResultItemGone);
    }
    answer["parent_id"] = parentId;
    answer["path"] = Moves(cloud).PathOf(account.id, parentId);
    JsonAnswer(reply, answer);
}

void ListBin(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto account = cloud.Accounts().Find(request.Param("account"));
    if (!account)
        return Answer(reply, kResultAccountMissing);
    std::vector<CRecycleEntry> entries;
    Json::Value answer;
    answer["result"] = Bin(cloud).List(account->id, entries);
    answer["entries"] = Json::Value(Json::arrayValue);
    for (const CRecycleEntry& entry : entries) {
        Json::Value out;
        out["id"] = entry.items.front().id;
        out["kind"] = KindName(entry.items.front().kind);
        out["name"] = entry.name;
        out["parent_id"] = entry.parentId;
        out["deleted"] = entry.deleteTime;
        out["items"] = Json::Value(Json::arrayValue);
        for (const CRecycleItem& item : entry.items) {
            Json::Value one;
            one["kind"] = KindName(item.kind);
            one["id"] = item.id;
            out["items"].append(one);
        }
        answer["entries"].append(out);
    }
    JsonAnswer(reply, answer);
}

void Restore(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    Answer(reply, Bin(cloud).Restore(OtherDevice(account), in.get("id", "").asString()));
}

} // namespace

void RegisterDiskChangeControl(CRouter& router, CCloud& cloud)
{
    cloud.Db().ApplySchema(CRecycleBin::Schema());
    cloud.Db().ApplySchema(CContentMeta::Schema());
    router.Add("POST", "/localcloud/control/items/rename", EAuth::Control, Bound(cloud, Rename));
    router.Add("POST", "/localcloud/control/items/move", EAuth::Control, Bound(cloud, Move));
    router.Add("POST", "/localcloud/control/items/delete", EAuth::Control, Bound(cloud, Delete));
    router.Add("POST", "/localcloud/control/items/find", EAuth::Control, Bound(cloud, Find));
    router.Add("GET", "/localcloud/control/recyclebin", EAuth::Control, Bound(cloud, ListBin));
    router.Add("POST", "/localcloud/control/recyclebin/restore", EAuth::Control, Bound(cloud, Restore));
}

} // namespace localcloud
