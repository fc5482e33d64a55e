// The upgrade server: the installer package the version check's offer points at, and the new-version
// document an installation's "ServiceUrl" names. Both are what a test or scripts/run sets through the
// control route; the package is served as a plain web server serves a file. The address-book plug-in's
// package ("OutLookDownLoadUrl") is served the same way under /addin/package/, set through
// /localcloud/control/addin (no new-version document there).
//
//   GET|HEAD /upgrade/package/<name>   (and /addin/package/<name>)
//     Range: bytes=<start>-[<end>]   206 with Content-Range and the bytes start..end (an end at or past
//                                    the file's end means its end); 416 when start is at or past the end
//     -> 200 the whole package, application/octet-stream; 404 for another name. HEAD: the head alone.
//     A package set with "no_length" goes out without Content-Length (ended by the close), also to
//     HEAD, and its ranges are ignored (200 with the whole body), as simple servers do.
//   GET /upgrade/newversion.xml
//     -> <?xml ...?><update><newversion>text</newversion></update>; 404 while none is set.
//
// Control (loopback, control token, JSON):
//   POST /localcloud/control/upgrade {"name"?, "data"? (Base64), "no_length"?, "newversion"?}
//        -> {"result", "md5"}: the package (replacing the one before) and the new-version text
//   GET  /localcloud/control/upgrade/requests -> {"requests": [{"method", "path", "range",
//        "accept_encoding"}]}: every package request in arrival order
//   POST /localcloud/control/addin, GET /localcloud/control/addin/requests: the same for the plug-in
// The frame's fault rules apply to the package route as to any other (cut, ignore-range, gzip, drop).
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/AtomicFile.h"
#include "localcloud/store/Ids.h"

#include <json/json.h>
#include <openssl/evp.h>

#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace localcloud {

namespace {


struct CPackageRequest
{
    std::string method;
    std::string path;
    std::string range;
    std::string acceptEncoding;
};

class CUpgradeServer
{
public:
    CUpgradeServer(CCloud& cloud, const std::string& folder, std::string prefix)
        : m_folder(cloud.DataDir() + "/" + folder), m_prefix(std::move(prefix))
    {
    }

    void Package(CRequest& request, CReply& reply);
    void NewVersion(CReply& reply);
    void Control(CRequest& request, CReply& reply);
    void Requests(CReply& reply);

private:
    std::mutex m_lock;
    std::string m_folder;
    const std::string m_prefix;
    std::string m_name;
    int64_t m_size = 0;
    bool m_noLength = false;
    bool m_hasNewVersion = false;
    std::string m_newVersion;
    std::vector<CPackageRequest> m_requests;
};

void CUpgradeServer::Package(CRequest& request, CReply& reply)
{
    std::string name;
    int64_t size = 0;
    bool noLength = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back({request.m_method, request.m_path, request.Header("Range"),
                              request.Header("Accept-Encoding")});
        name = m_name;
        size = m_size;
        noLength = m_noLength;
    }
    if (request.m_method != "GET" && request.m_method != "HEAD")
        return reply.Text(405, "");
    if (name.empty() || request.m_path != m_prefix + name)
        return reply.Text(404, "no such package\n");
    const std::string path = m_folder + "/" + name;
    const char* const octets = "application/octet-stream";
    const bool head = request.m_method == "HEAD";
    const std::string range = noLength ? std::string() : request.Header("Range");
    int64_t start = 0;
    int64_t last = size - 1;
    if (!range.empty()) {
        if (!ParseByteRange(range, start, last))
            return reply.Text(400, "bad range\n");
        if (start >= size) {
            reply.Text(416, "");
            reply.Header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }
        if (last < 0 || last >= size)
            last = size - 1;
        reply.Header("Content-Range",
                     "bytes " + std::to_string(start) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }
    const int status = range.empty() ? 200 : 206;
    if (head) {
        // The head of the GET: its length without its body.
        reply.Text(status, "", octets);
        if (!noLength)
            reply.Header("Content-Length", std::to_string(last - start + 1));
        return;
    }
    reply.File(path, start, last - start + 1, octets);
    reply.m_status = status;
    reply.m_fileWithoutLength = noLength;
    if (request.Header("Accept-Encoding").find("gzip") != std::string::npos && range.empty() && !noLength)
        reply.Pack();
}

void CUpgradeServer::NewVersion(CReply& reply)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_hasNewVersion)
        return reply.Text(404, "no new version document\n");
    pugi::xml_document doc;
    AddText(NewDocument(doc, "update"), "newversion", m_newVersion);
    reply.Xml(doc);
}

void CUpgradeServer::Control(CRequest& request, CReply& reply)
{
    Json::Value in;
    if (!ReadJsonBody(request, in, reply, true))
        return;
    Json::Value answer;
    answer["result"] = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    if (in.isMember("name")) {
        const std::string name = in["name"].asString();
        bool ok = true;
        const std::string data = CAuth::Base64Decode(in.get("data", "").asString(), ok);
        if (!ok || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
            answer["result"] = kResultBadRequest;
            return JsonAnswer(reply, answer, 400);
        }
        mkdir(m_folder.c_str(), 0700);
        if (!WriteFileAtomic(m_folder + "/" + name, data, 0600)) {
            answer["result"] = kResultInternal;
            return JsonAnswer(reply, answer, 500);
        }
        m_name = name;
        m_size = static_cast<int64_t>(data.size());
        m_noLength = in.get("no_length", false).asBool();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned length = 0;
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        answer["md5"] = CIds::UpperHex(digest, length);
    }
    if (in.isMember("newversion")) {
        m_hasNewVersion = true;
        m_newVersion = in["newversion"].asString();
    }
    JsonAnswer(reply, answer);
}

void CUpgradeServer::Requests(CReply& reply)
{
    Json::Value answer;
    answer["requests"] = Json::arrayValue;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const CPackageRequest& seen : m_requests) {
        Json::Value row;
        row["method"] = seen.method;
        row["path"] = seen.path;
        row["range"] = seen.range;
        row["accept_encoding"] = seen.acceptEncoding;
        answer["requests"].append(row);
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterUpgradeServer(CRouter& router, CCloud& cloud)
{
    auto server = std::make_shared<CUpgradeServer>(cloud, "upgrade", "/upgrade/package/");
    router.Add("", "/upgrade/package/*", EAuth::None,
               [server](CRequest& request, CReply& reply) { server->Package(request, reply); });
    router.Add("GET", "/upgrade/newversion.xml", EAuth::None,
               [server](CRequest&, CReply& reply) { server->NewVersion(reply); });
    router.Add("POST", "/localcloud/control/upgrade", EAuth::Control,
               [server](CRequest& request, CReply& reply) { server->Control(request, reply); });
    router.Add("GET", "/localcloud/control/upgrade/requests", EAuth::Control,
               [server](CRequest&, CReply& reply) { server->Requests(reply); });

    auto addin = std::make_shared<CUpgradeServer>(cloud, "addin", "/addin/package/");
    router.Add("", "/addin/package/*", EAuth::None,
               [addin](CRequest& request, CReply& reply) { addin->Package(request, reply); });
    router.Add("POST", "/localcloud/control/addin", EAuth::Control,
               [addin](CRequest& request, CReply& reply) { addin->Control(request, reply); });
    router.Add("GET", "/localcloud/control/addin/requests", EAuth::Control,
               [addin](CRequest&, CReply& reply) { addin->Requests(reply); });
}

} // namespace localcloud
