// The byte-upload servlet: the address the first upload step hands out (redirectionUrl), to which
// the client's transport posts a file's bytes, whole or in ranged parts.
//
//   POST /storage/uploadFileServlet   (signed in: Basic account:token)
//     UploadtaskID: <task>        the upload task of the first step
//     Content-Type: name=<name>   which file of the task (the only one when the task has one)
//     Range: bytes=<start>-<end>  where the body goes; start must not pass the bytes received so far
//                                 (a resumed upload rewrites from its start); the end is not read
//     Content-Encoding: gzip...   the body is a gzip stream of the raw bytes (one per request)
//   -> <?xml ...?><resultCode>0</resultCode>, or <resultCode>code</resultCode>, always HTTP 200.
//
// Each body is spooled to a file as it arrives (CRouter::AddSpooled), so no upload is held in memory.
// The bytes collect in the data folder's tmp/; once the file's size has arrived its MD5 is checked
// against the digest of the first step and the file becomes a file of the task's folder, under the
// content id the first step announced. A body whose connection breaks keeps what arrived, so a resumed
// upload sends only the rest.
//
// Tests count what crossed the wire (control route, loopback and control token):
//   POST /localcloud/control/uploadtasks/bodies  {"account"}
//        -> {"result", "tasks": [{"task_id", "name", "body_bytes", "parts"}]}
//   body_bytes: the request-body bytes this servlet received for the task, cut bodies included.
#include "localcloud/Cloud.h"
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/Interfaces.h"
#include "platform/core/FileIo.h"

#include <json/json.h>

#include <httplib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace localcloud {

namespace {

std::mutex g_uploadLock; // one part at a time: parts of one file must not interleave; the counts
constexpr size_t kPiece = 64 * 1024;

// The bodies received per upload task, for tests (under g_uploadLock).
struct CBodyCount
{
    int64_t accountId = 0;
    std::string name;
    int64_t bytes = 0;
    int parts = 0;
};
std::map<std::string, CBodyCount> g_bodies;

// Removes a file of its own making when it goes out of scope ("" for none).
struct CTempFile
{
    explicit CTempFile(std::string path) : m_path(std::move(path)) {}
    ~CTempFile()
    {
        if (!m_path.empty())
            unlink(m_path.c_str());
    }
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    std::string m_path;
};

void Answer(CReply& reply, int code)
{
    pugi::xml_document doc;
    NewDocument(doc, "resultCode").text().set(std::to_string(code).c_str());
    reply.Xml(doc);
}

// "name=<file name>" of the Content-Type line.
std::string NameOf(const CRequest& request)
{
    const std::string type = request.Header("Content-Type");
    const size_t at = type.find("name=");
    return at == std::string::npos ? std::string() : type.substr(at + 5);
}

bool RangeStart(const CRequest& request, int64_t& start)
{
    const std::string range = request.Header("Range");
    start = 0;
    if (range.empty())
        return true;
    if (strncasecmp(range.c_str(), "bytes=", 6) != 0)
        return false;
    char* end = nullptr;
    start = std::strtoll(range.c_str() + 6, &end, 10);
    return end != range.c_str() + 6 && start >= 0;
}

// Unpacks the gzip stream in packedPath into a new file rawPath, piece by piece; false as soon as it
// would unpack to more than maxBytes (a small body can stand for an enormous file).
bool Gunzip(const std::string& packedPath, const std::string& rawPath, int64_t maxBytes)
{
    httplib::detail::gzip_decompressor unpack;
    const int in = open(packedPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(rawPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = unpack.is_valid() && in >= 0 && out >= 0;
    int64_t left = maxBytes;
    const auto sink = [out, &left](const char* data, size_t length) {
        if (static_cast<uint64_t>(left) < length)
            return false;
        left -= static_cast<int64_t>(length);
        return plat::WriteAll(out, {data, length}) == 0;
    };
    std::vector<char> buffer(kPiece);
    for (ssize_t n = 0; ok && (n = read(in, buffer.data(), buffer.size())) != 0;)
        ok = n > 0 && unpack.decompress(buffer.data(), static_cast<size_t>(n), sink);
    if (in >= 0)
        close(in);
    if (out >= 0 && close(out) != 0)
        ok = false;
    return ok;
}

int64_t SizeOf(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// Puts the bytes of file `part` into `path` at offset, cutting what stood behind offset. A part at the
// start takes the file's place whole (no copy).
bool WriteAt(const std::string& path, int64_t offset, const std::string& part)
{
    if (offset == 0)
        return rename(part.c_str(), path.c_str()) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int in = open(part.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = fd >= 0 && in >= 0 && ftruncate(fd, offset) == 0;
    std::vector<char> buffer(kPiece);
    for (ssize_t n = 0; ok && (n = read(in, buffer.data(), buffer.size())) != 0;) {
        ok = n > 0 && pwrite(fd, buffer.data(), static_cast<size_t>(n), offset) == n;
        offset += n;
    }
    if (in >= 0)
        close(in);
    return (fd < 0 || close(fd) == 0) && ok;
}

// The client marks the upload's first step (the request that made the task) as its own change; the
// bytes that follow carry no mark, and the change they make is that step's.
CChangeOrigin Origin(const CRequest& request, const CUploadTaskRow& task)
{
    CChangeOrigin origin = request.Origin();
    if (task.ignoreEvent) {
        origin.ignoreEvent = true;
        origin.deviceId = task.deviceId;
    }
    return origin;
}

int Receive(CCloud& cloud, CRequest& request)
{
    const int64_t accountId = request.m_caller.accountId;
    const std::string taskId = request.Header("UploadtaskID");
    const auto task = cloud.UploadTasks().Find(accountId, taskId);
    if (!task || task->items.empty())
        return kResultContentMissing;
    const CUploadItemRow* item = task->items.size() == 1 ? &task->items.front() : nullptr;
    for (const CUploadItemRow& candidate : task->items)
        if (!item && candidate.name == NameOf(request))
            item = &candidate;
    CBodyCount& count = g_bodies[task->taskId];
    count.accountId = accountId;
    count.name = item ? item->name : NameOf(request);
    count.bytes += std::max<int64_t>(SizeOf(request.m_bodyFile), 0);
    ++count.parts;
    int64_t start = 0;
    // A part may rewrite what arrived (a resumed upload) but never leave a gap or overrun the file.
    if (!item || !RangeStart(request, start) || start > item->received)
        return kResultBadRequest;

    // The part's raw bytes: the spooled body, or its unpacked form (never more than the file has left).
    std::string part = request.m_bodyFile;
    const std::string encoding = request.Header("Content-Encoding");
    if (encoding.find("gzip") != std::string::npos) {
        part = cloud.Blobs().NewTempPath();
        if (!Gunzip(request.m_bodyFile, part, item->size - start)) {
            unlink(part.c_str());
            return kResultBadRequest;
        }
    }
    const CTempFile unpacked(part != request.m_bodyFile ? part : std::string());
    const int64_t length = SizeOf(part);
    // The closing empty part of a file whose size is a multiple of the part size: already stored (the
    // received count reaches the size only once the file is stored).
    if (length == 0 && item->size > 0 && start == item->size && item->received == item->size)
        return kOk;
    const int64_t end = start + length;
    if (length < 0 || end > item->size)
        return kResultBadRequest;
    const std::string temp = cloud.DataDir() + "/tmp/upload-" + task->taskId + "-" + item->contentId;
    if (!WriteAt(temp, start, part))
        return kResultSaveFailed;
    if (end < item->size)
        return cloud.UploadTasks().SetReceived(accountId, task->taskId, item->contentId, end);

    std::string md5;
    int64_t size = 0;
    int rc = cloud.Blobs().AdoptFile(temp, item->digest, md5, size);
    CContentRow content;
    if (rc == 0)
        rc = cloud.Disk().PutContent(Origin(request, *task), task->catalogId, item->name, md5, size, content,
                                     item->contentId);
    // Whatever the outcome the collected bytes are gone: a new attempt starts from the beginning.
    const int recorded =
        cloud.UploadTasks().SetReceived(accountId, task->taskId, item->contentId, rc == 0 ? end : 0);
    return rc != 0 ? rc : recorded;
}

void Bodies(CCloud& cloud, CRequest& request, CReply& reply)
{
    Json::Value in;
    CAccountRow account;
    if (!ReadControl(cloud, request, in, account, reply))
        return;
    Json::Value answer;
    answer["result"] = 0;
    answer["tasks"] = Json::arrayValue;
    std::lock_guard lock(g_uploadLock);
    for (const auto& [taskId, count] : g_bodies) {
        if (count.accountId != account.id)
            continue;
        Json::Value task;
        task["task_id"] = taskId;
        task["name"] = count.name;
        task["body_bytes"] = static_cast<Json::Int64>(count.bytes);
        task["parts"] = count.parts;
        answer["tasks"].append(task);
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterHttpXUpload(CRouter& router, CCloud& cloud)
{
    // Bodies go to disk as they arrive: a large whole-file upload costs no memory, and a broken
    // connection leaves what arrived.
    router.AddSpooled(
        "", "/storage/uploadFileServlet", EAuth::Session, cloud.DataDir() + "/tmp",
        [&cloud](CRequest& request, CReply& reply) {
            std::lock_guard lock(g_uploadLock);
            Answer(reply, Receive(cloud, request));
        },
        {}, true);
    router.Add("POST", "/localcloud/control/uploadtasks/bodies", EAuth::Control,
               [&cloud](CRequest& request, CReply& reply) { Bodies(cloud, request, reply); });
}

} // namespace localcloud
