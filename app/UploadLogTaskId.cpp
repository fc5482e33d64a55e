// The upload reply's task id (UploadLogTaskId.h).
#include "app/UploadLogTaskId.h"

#include "sdk/KestrelSdk.h"

#include <algorithm>

namespace {

// Gives the upload's task id, taken from the reply's own field or else cut out of its url.
constexpr char kTaskIdMark[] = "&taskID=";
constexpr size_t kTaskIdLength = 24;

} // namespace

std::string UploadLogTaskId(const tagUploadLogRequestRet& reply)
{
    if (!reply.taskId.empty() || reply.url.empty())
        return reply.taskId;
    const size_t mark = reply.url.find(kTaskIdMark);
    if (mark == std::string::npos)
        return {};
    const size_t start = mark + sizeof(kTaskIdMark) - 1;
    // When no '&' follows, find gives npos, the largest size_t, and min turns it into the url's
    // length.
    const size_t end = std::min(reply.url.find('&', start), reply.url.size());
    return reply.url.substr(start, std::min(end - start, kTaskIdLength));
}
