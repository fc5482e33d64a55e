// The download servlet: the address a download's first step hands out, from which the client's
// transport reads a file's bytes, whole or from a resume position.
//
//   GET /storage/downloadFileServlet?contentID=<id>[&token=<ticket>]
//     signed in, or with the ticket of the first download step (a transfer without a session header);
//     a ticket serves the version it was issued for
//     Range: bytes=<start>-[<end>]   206 with Content-Range and the bytes start..end (inclusive; to the
//                                    end of the file without an end); 416 when start is past the end;
//                                    any other Range, or one of an empty file, is ignored (200)
//     Accept-Encoding: gzip          (without a Range) the whole file packed, Content-Encoding: gzip
//                                    (an empty file goes out as it is)
//   -> 200 the whole file; 404 <result resultCode="204029400"/> for an unknown or deleted file.
// The frame's fault actions make it answer as other servers do: ignore-range, gzip (a compressing
// server that ignores the range), slow.
//
//   GET /localcloud/control/downloads/requests  (control)
//     -> {"requests": [{"content_id", "range", "accept_encoding"}]} every request the servlet saw, in
//        order, the Range and Accept-Encoding headers as sent ("" without); the last 1000 are kept
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/store/TransferTickets.h"


#include <json/json.h>

#include <deque>
#include <memory>
#include <mutex>

namespace localcloud {

namespace {

// What the servlet was asked, for the tests of resumed downloads.
struct CSeenRequests
{
    static constexpr size_t kKept = 1000;
    std::mutex lock;
    std::deque<Json::Value> requests;

    void Add(const CRequest& request)
    {
        Json::Value seen;
        seen["content_id"] = request.Param("contentID");
        seen["range"] = request.Header("Range");
        seen["accept_encoding"] = request.Header("Accept-Encoding");
        std::lock_guard guard(lock);
        requests.push_back(std::move(seen));
        if (requests.size() > kKept)
            requests.pop_front();
    }
    void Answer(CReply& reply)
    {
        Json::Value answer;
        answer["requests"] = Json::Value(Json::arrayValue);
        std::lock_guard guard(lock);
        for (const Json::Value& seen : requests)
            answer["requests"].append(seen);
        JsonAnswer(reply, answer);
    }
};

const char* const kOctets = "application/octet-stream";

// Who may read which bytes: the ticket's version, or the current one for a signed-in caller.
bool Authorise(CCloud& cloud, CRequest& request, CReply& reply, int64_t& accountId, std::string& digest,
               int64_t& size)
{
    const std::string contentId = request.Param("contentID");
    if (const std::string token = request.Param("token"); !token.empty()) {
        const auto ticket = CTransferTickets::Find(cloud, token, ETicketKind::Download);
        if (!ticket || ticket->contentId != contentId) {
            reply.Result(kResultAuthFailed, "authentication failed", 401);
            return false;
        }
        accountId = ticket->accountId;
        digest = ticket->digest;
        size = ticket->size;
    } else {
        if (CAuth(cloud.Sessions(), {}).CheckSession(request, request.m_caller) != 0) {
            reply.Result(kResultAuthFailed, "authentication failed", 401);
            return false;
        }
        accountId = request.m_caller.accountId;
    }
    const auto content = cloud.Disk().FindContent(accountId, contentId);
    if (!content || content->tombstoned) {
        reply.Result(kResultContentMissing, "no such file", 404);
        return false;
    }
    if (digest.empty()) {
        digest = content->digest;
        size = content->size;
    }
    return true;
}

void Download(CCloud& cloud, CRequest& request, CReply& reply)
{
    int64_t accountId = 0;
    std::string digest;
    int64_t size = 0;
    if (!Authorise(cloud, request, reply, accountId, digest, size))
        return;
    const std::string path = cloud.Blobs().PathOf(digest);
    const std::string range = request.Header("Range");
    int64_t start = 0;
    int64_t last = -1;
    // A range this servlet does not serve (another unit, a suffix, several ranges, a malformed one) is
    // ignored, as servers may: the whole file goes out, never a 206 for it. So does an empty file, which
    // has no byte a range could name.
    if (range.empty() || size == 0 || !ParseByteRange(range, start, last)) {
        reply.File(path, 0, size, kOctets);
        // A file that cannot be packed goes out as it is.
        if (request.Header("Accept-Encoding").find("gzip") != std::string::npos)
            reply.Pack();
        return;
    }
    if (start >= size) {
        reply.Text(416, "");
        reply.Header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (last < 0 || last >= size)
        last = size - 1;
    reply.File(path, start, last - start + 1, kOctets);
    reply.m_status = 206;
    reply.Header("Content-Range",
                 "bytes " + std::to_string(start) + "-" + std::to_string(last) + "/" + std::to_string(size));
}

} // namespace

void RegisterHttpXDownload(CRouter& router, CCloud& cloud)
{
    CTransferTickets::Open(cloud);
    auto seen = std::make_shared<CSeenRequests>();
    router.Add("GET", "/storage/downloadFileServlet", EAuth::None, [&cloud, seen](CRequest& request, CReply& reply) {
        seen->Add(request);
        Download(cloud, request, reply);
    });
    router.Add("GET", "/localcloud/control/downloads/requests", EAuth::Control,
               [seen](CRequest&, CReply& reply) { seen->Answer(reply); });
}

} // namespace localcloud
