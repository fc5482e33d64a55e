// The feedback server: log files and feedback texts from the client. Form bodies (URL-encoded); the
// caller proves itself with the session token in the form's "token" field; answers are
// <root><code>0</code>...</root>, with the local cloud's code in place of 0 on failure.
//
//   POST /marketPlat/outerFeedbackFileUpload.action   product, tokenType, token, fileName, fileSize,
//        uploadType -> <root><code/><result><url/><fileId/><taskId/></result></root>
//        announces a log file; url is where its bytes go (it carries "&taskID=" and the 24-character
//        task id, which the client may cut out of it)
//   POST /marketPlat/feedbackFileUpload?fileId=&taskID=   the log file's bytes as an upload transfer
//        (Authorization account:token, Range, UploadtaskID = taskID; body spooled to disk)
//        -> <resultCode>0</resultCode>, as the byte-upload servlet answers
//   POST /marketPlat/feedback.action   product, clientType, clientVersion, device?, os, browser?, title,
//        content, fileId, tokenType, token, contentType -> <root><code/></root>; a fileId, when given,
//        must name an announced file of the caller
//   GET /localcloud/control/feedback   (control) -> {"feedback": [{field: value}], "files": [{"file_id",
//        "task_id", "name", "size", "received", "md5"}]}
#include "localcloud/ResultCodes.h"
#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/ControlJson.h"
#include "localcloud/interfaces/FormFields.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/interfaces/TransferCommon.h"
#include "localcloud/store/FeedbackStore.h"

#include <json/json.h>

#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace localcloud {

namespace {

constexpr const char* kFileUploadPath = "/marketPlat/feedbackFileUpload";

std::mutex g_fileLock; // parts of one log file must not interleave

// <root><code>code</code></root>, and the node to append to.
pugi::xml_node NewRoot(pugi::xml_document& doc, int code)
{
    pugi::xml_node root = NewDocument(doc, "root");
    AddText(root, "code", std::to_string(code));
    return root;
}

void Code(CReply& reply, int code)
{
    pugi::xml_document doc;
    NewRoot(doc, code);
    reply.Xml(doc);
}

// The account whose session token the form carries, 0 when none.
int64_t Caller(CCloud& cloud, const std::map<std::string, std::string>& form)
{
    const auto it = form.find("token");
    const auto session = it == form.end() ? std::nullopt : cloud.Sessions().Find(it->second);
    return session ? session->accountId : 0;
}

void AnnounceFile(CCloud& cloud, CRequest& request, CReply& reply)
{
    const auto form = CFormFields::Parse(request.m_body);
    CFeedbackFileRow row;
    row.accountId = Caller(cloud, form);
    if (row.accountId == 0)
        return Code(reply, kResultAuthFailed);
    row.name = form.count("fileName") ? form.at("fileName") : std::string();
    row.size = DecimalOr(form.count("fileSize") ? form.at("fileSize") : std::string(), -1);
    if (row.name.empty() || row.size < 0)
        return Code(reply, kResultBadRequest);
    if (const int rc = CFeedbackStore::AddFile(cloud, row); rc != kOk)
        return Code(reply, rc);
    pugi::xml_document doc;
    pugi::xml_node result = NewRoot(doc, kOk).append_child("result");
    AddText(result, "url",
            BaseUrlOf(cloud, request) + kFileUploadPath + "?fileId=" + row.fileId + "&taskID=" + row.taskId);
    AddText(result, "fileId", row.fileId);
    AddText(result, "taskId", row.taskId);
    reply.Xml(doc);
}

void UploadAnswer(CReply& reply, int code)
{
    pugi::xml_document doc;
    NewDocument(doc, "resultCode").text().set(std::to_string(code).c_str());
    reply.Xml(doc);
}

int64_t RangeStart(const CRequest& request)
{
    const std::string range = request.Header("Range");
    if (range.empty())
        return 0;
    if (strncasecmp(range.c_str(), "bytes=", 6) != 0)
        return -1;
    return DecimalOr(range.substr(6, range.find('-', 6) - 6), -1);
}

// Appends the spooled body at offset of the stored file; a part at the start replaces it (no copy).
bool Store(const std::string& spooled, const std::string& path, int64_t offset, int64_t& size)
{
    if (offset == 0) {
        struct stat info
        {
        };
        if (rename(spooled.c_str(), path.c_str()) != 0 || stat(path.c_str(), &info) != 0)
            return false;
        size = info.st_size;
        return true;
    }
    const int in = open(spooled.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    bool ok = in >= 0 && out >= 0 && ftruncate(out, offset) == 0;
    std::vector<char> buffer(64 * 1024);
    size = offset;
    for (ssize_t n = 0; ok && (n = read(in, buffer.data(), buffer.size())) != 0;) {
        ok = n > 0 && pwrite(out, buffer.data(), static_cast<size_t>(n), size) == n;
        size += n;
    }
    if (in >= 0)
        close(in);
    return (out < 0 || close(out) == 0) && ok;
}

void ReceiveFile(CCloud& cloud, CRequest& request, CReply& reply)
{
    std::lock_guard lock(g_fileLock);
    const auto file = CFeedbackStore::FindFile(cloud, request.Param("fileId"));
    if (!file || file->accountId != request.m_caller.accountId || file->taskId != request.Param("taskID") ||
        request.Header("UploadtaskID") != file->taskId)
        return UploadAnswer(reply, kResultContentMissing);
    const int64_t start = RangeStart(request);
    if (start < 0 || start > file->received)
        return UploadAnswer(reply, kResultBadRequest);
    int64_t size = 0;
    if (!Store(request.m_bodyFile, CFeedbackStore::FolderOf(cloud) + "/" + file->fileId, start, size))
        return UploadAnswer(reply, kResultSaveFailed);
    UploadAnswer(reply, CFeedbackStore::SetReceived(cloud, file->fileId, size));
}

void Feedback(CCloud& cloud, CRequest& request, CReply& reply)
{
    auto form = CFormFields::Parse(request.m_body);
    const int64_t accountId = Caller(cloud, form);
    if (accountId == 0)
        return Code(reply, kResultAuthFailed);
    if (const std::string fileId = form.count("fileId") ? form.at("fileId") : std::string();
        !fileId.empty()) {
        const auto file = CFeedbackStore::FindFile(cloud, fileId);
        if (!file || file->accountId != accountId)
            return Code(reply, kResultContentMissing);
    }
    form.erase("token");
    Code(reply, CFeedbackStore::AddFeedback(cloud, accountId, form));
}

void ListFeedback(CCloud& cloud, CRequest&, CReply& reply)
{
    Json::Value answer;
    answer["feedback"] = Json::Value(Json::arrayValue);
    answer["files"] = Json::Value(Json::arrayValue);
    for (const auto& fields : CFeedbackStore::Feedbacks(cloud)) {
        Json::Value entry;
        for (const auto& [name, value] : fields)
            entry[name] = value;
        answer["feedback"].append(entry);
    }
    for (const CFeedbackFileRow& row : CFeedbackStore::Files(cloud)) {
        Json::Value entry;
        int64_t size = 0;
        entry["file_id"] = row.fileId;
        entry["task_id"] = row.taskId;
        entry["name"] = row.name;
        entry["size"] = static_cast<Json::Int64>(row.size);
        entry["received"] = static_cast<Json::Int64>(row.received);
        entry["md5"] = CBlobStore::Md5OfFile(CFeedbackStore::FolderOf(cloud) + "/" + row.fileId, size);
        answer["files"].append(entry);
    }
    JsonAnswer(reply, answer);
}

} // namespace

void RegisterIUploadAndDownloadFeedback(CRouter& router, CCloud& cloud)
{
    CFeedbackStore::Open(cloud);
    router.Add("POST", "/marketPlat/outerFeedbackFileUpload.action", EAuth::None, Bound(cloud, AnnounceFile));
    router.AddSpooled("POST", kFileUploadPath, EAuth::Session, cloud.DataDir() + "/tmp",
                      Bound(cloud, ReceiveFile));
    router.Add("POST", "/marketPlat/feedback.action", EAuth::None, Bound(cloud, Feedback));
    router.Add("GET", "/localcloud/control/feedback", EAuth::Control, Bound(cloud, ListFeedback));
}

} // namespace localcloud
