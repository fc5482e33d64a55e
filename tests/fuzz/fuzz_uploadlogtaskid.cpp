// libFuzzer target of the log upload's reading of the report server's reply (UploadLogTaskId): the
// input split at its first NUL into the reply's taskId and url. Aborts when the id is not the reply's
// own taskId while it has one, or else is longer than 24 characters, holds a '&', or is not the text
// that follows the first "&taskID=" of the url.
#include "app/UploadLogTaskId.h"
#include "inc/server/src/OfflineRecords.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    tagUploadLogRequestRet reply;
    reply.taskId = cut == std::string::npos ? std::string() : input.substr(0, cut);
    reply.url = cut == std::string::npos ? input : input.substr(cut + 1);
    const std::string id = UploadLogTaskId(reply);
    if (!reply.taskId.empty()) {
        Check(id == reply.taskId);
        return 0;
    }
    Check(id.size() <= 24 && id.find('&') == std::string::npos);
    const size_t mark = reply.url.find("&taskID=");
    if (mark == std::string::npos)
        Check(id.empty());
    else
        Check(reply.url.compare(mark + 8, id.size(), id) == 0);
    return 0;
}
