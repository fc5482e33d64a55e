// What the transport's tests need beside the servlets:
// - any method on /localcloud/transport/reflect (no sign-in): answers the request body as its body
//   (application/octet-stream), each request header as "X-Reflect-<name>", and as told by the query:
//   status=<code>, encoding=<Content-Encoding>, cookie=<Set-Cookie>, location=<Location>.
// - control routes (loopback, control token; JSON):
//   POST /localcloud/control/uploadtasks    {"account", "catalog_id"?, "name", "size", "digest"}
//        -> {"result", "task_id", "content_id", "upload_url", "upload_url_https"}
//        (the first upload step's outcome, for tests that do not run that step)
//   POST /localcloud/control/contents/find  {"account", "catalog_id"?, "name"}
//        -> {"result", "content_id", "digest", "size", "version", "etag", "download_url"}
//   The catalog defaults to the disk's root.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/Ids.h"

#include <json/json.h>

#include <cstdlib>
#include <memory>

namespace localcloud {

namespace {

const char* const kUploadPath = "/storage/uploadFileServlet";
const char* const kDownloadPath = "/storage/downloadFileServlet";

void Reflect(CRequest& request, CReply& reply)
{
    const std::string status = request.Param("status");
    reply.Text(status.empty() ? 200 : std::atoi(status.c_str()), request.m_body, "application/octet-stream");
    for (const auto& [name, value] : request.m_headers)
        reply.Header("X-Reflect-" + name, value);
    if (const std::string encoding = request.Param("encoding"); !encoding.empty())
        reply.Header("Content-Encoding", encoding);
    if (const std::string cookie = request.Param("cookie"); !cookie.empty())
        reply.Header("Set-Cookie", cookie);
    if (const std::string location = request.Param("location"); !location.empty())
        reply.Header("Location", location);
}

void CreateUploadTask(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    CUploadItemRow item;
    item.name = in.get("name", "").asString();
    item.size = in.get("size", 0).asInt64();
    item.digest = in.get("digest", "").asString();
    CUploadTaskRow task;
    Json::Value answer;
    const int rc =
        cloud.UploadTasks().Create({account.id, false}, in.get("catalog_id", CIds::kRootCatalogId).asString(),
                                   {item}, cloud.Settings().uploadTaskTtlSeconds, task);
    answer["result"] = rc;
    if (rc == 0) {
        answer["task_id"] = task.taskId;
        answer["content_id"] = task.items.front().contentId;
        answer["upload_url"] = cloud.HttpUrl() + kUploadPath;
        answer["upload_url_https"] = cloud.HttpsUrl() + kUploadPath;
    }
    JsonAnswer(reply, answer);
}

void FindContent(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    std::vector<CCatalogRow> folders;
    std::vector<CContentRow> files;
    Json::Value answer;
    int rc = cloud.Disk().ListChildren(account.id, in.get("catalog_id", CIds::kRootCatalogId).asString(),
                                       folders, files);
    answer["result"] = rc == 0 ? kResultContentMissing : rc;
    for (const CContentRow& file : files) {
        if (file.name != in.get("name", "").asString())
            continue;
        answer["result"] = 0;
        answer["content_id"] = file.contentId;
        answer["digest"] = file.digest;
        answer["size"] = static_cast<Json::Int64>(file.size);
        answer["version"] = std::to_string(file.version);
        answer["etag"] = file.etag;
        answer["download_url"] = cloud.HttpUrl() + kDownloadPath + "?contentID=" + file.contentId;
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterTransferProbe(CRouter& router, CCloud& cloud)
{
    router.Add("", "/localcloud/transport/reflect", EAuth::None, Reflect);
    router.Add("POST", "/localcloud/control/uploadtasks", EAuth::Control,
               [&cloud](CRequest& request, CReply& reply) { CreateUploadTask(cloud, request, reply); });
    router.Add("POST", "/localcloud/control/contents/find", EAuth::Control,
               [&cloud](CRequest& request, CReply& reply) { FindContent(cloud, request, reply); });
}

} // namespace localcloud
