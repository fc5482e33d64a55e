// The download servlet: the address a download's first step hands out, from which the client's
// transport reads a file's bytes, whole or from a resume position.
//
//   GET /storage/downloadFileServlet?contentID=<id>   (signed in)
//     Range: bytes=<start>-[<end>]   206 with Content-Range and the bytes start..end (inclusive; to the
//                                    end of the file without an end); 416 when start is past the end
//     Accept-Encoding: gzip          (without a Range) the whole file packed, Content-Encoding: gzip
//   -> 200 the whole file; 404 <result resultCode="204029400"/> for an unknown or deleted file.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"

#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace localcloud {

namespace {

const char* const kOctets = "application/octet-stream";

// "bytes=S-" or "bytes=S-E"; false when the header is not of that form.
bool ParseRange(const std::string& range, int64_t& start, int64_t& last)
{
    if (strncasecmp(range.c_str(), "bytes=", 6) != 0)
        return false;
    char* end = nullptr;
    start = std::strtoll(range.c_str() + 6, &end, 10);
    if (end == range.c_str() + 6 || *end != '-' || start < 0)
        return false;
    const char* tail = end + 1;
    last = *tail == '\0' ? -1 : std::strtoll(tail, &end, 10);
    return *tail == '\0' || (*end == '\0' && last >= start);
}

bool PackFile(const std::string& path, std::string& packed)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    const std::string data = raw.str();
    httplib::detail::gzip_compressor pack;
    return pack.compress(data.data(), data.size(), true, [&packed](const char* bytes, size_t n) {
        packed.append(bytes, n);
        return true;
    });
}

void Download(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto content = cloud.Disk().FindContent(request.m_caller.accountId, request.Param("contentID"));
    if (!content || content->tombstoned)
        return reply.Result(kResultContentMissing, "no such file", 404);
    const std::string path = cloud.Blobs().PathOf(content->digest);
    const int64_t size = content->size;
    const std::string range = request.Header("Range");
    if (range.empty()) {
        std::string packed;
        if (request.Header("Accept-Encoding").find("gzip") != std::string::npos && PackFile(path, packed)) {
            reply.Text(200, packed, kOctets);
            reply.Header("Content-Encoding", "gzip");
            return;
        }
        return reply.File(path, 0, size, kOctets);
    }
    int64_t start = 0;
    int64_t last = -1;
    if (!ParseRange(range, start, last))
        return reply.Result(kResultBadRequest, "bad range", 400);
    if (start >= size && !(start == 0 && size == 0)) {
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

void RegisterDownloadServlet(CRouter& router, CCloud& cloud)
{
    router.Add("GET", "/storage/downloadFileServlet", EAuth::Session,
               [&cloud](CRequest& request, CReply& reply) { Download(cloud, request, reply); });
}

} // namespace localcloud
