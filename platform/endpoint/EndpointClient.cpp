// The sending end of the local endpoints (EndpointClient.h).
#include "platform/endpoint/EndpointClient.h"

#include "platform/endpoint/EndpointWire.h"

#include <cerrno>
#include <unistd.h>

namespace plat {

using namespace endpoint;

namespace {

// The result of one endpoint: 0 answered, kOtherTitle, or an errno value.
constexpr int kOtherTitle = -2;

// One request to folder/name and its answer, all within timeoutMs.
int Exchange(const std::string& folder, const std::string& name, RequestKind kind, const CopyData& msg,
             const std::string& title, int timeoutMs, int& result)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    const int fd = ConnectTo(folder, name, deadline);
    if (fd < 0) {
        const int err = errno;
        if (err == ECONNREFUSED) {
            unlink((folder + "/" + name).c_str()); // its receiver died without closing
            return ENOENT;
        }
        return err;
    }
    uid_t uid = 0;
    int rc = PeerUid(fd, uid) && uid == geteuid() ? 0 : EACCES;
    ReplyFrame reply{};
    if (rc == 0)
        rc = SendAll(fd, EncodeRequest(kind, msg, title), deadline);
    // A receiver that refuses answers at once and closes without reading the request, so the send can
    // fail while its answer already waits to be read.
    if (rc == 0 || rc == EPIPE || rc == ECONNRESET)
        rc = ReadExact(fd, &reply, sizeof(reply), deadline);
    close(fd);
    if (rc != 0)
        return rc;
    if (reply.magic != kReplyMagic)
        return EPROTO;
    switch (static_cast<ReplyStatus>(reply.status)) {
    case ReplyStatus::Answered:
        result = reply.result;
        return 0;
    case ReplyStatus::OtherTitle:
        return kOtherTitle;
    case ReplyStatus::Refused:
        return EACCES;
    case ReplyStatus::BadRequest:
        break;
    }
    return EPROTO;
}

// Tries the endpoints of a class in order until one answers (with the title, when one is given). A
// receiver that fails is passed over when a title is sought, since another may carry the title.
int SendFirstMatch(const std::string& className, const std::string& title, RequestKind kind,
                   const CopyData& msg, int* reply, int timeoutMs)
{
    const std::string folder = ClassFolder(className);
    int last = ENOENT;
    for (const std::string& name : EndpointNames(folder)) {
        int result = 0;
        const int rc = Exchange(folder, name, kind, msg, title, timeoutMs, result);
        if (rc == 0) {
            if (reply)
                *reply = result;
            return 0;
        }
        if (rc == ENOENT || rc == kOtherTitle)
            continue;
        if (title.empty())
            return rc;
        last = rc;
    }
    return last;
}

} // namespace

int EndpointClient::SendToFirst(const std::string& className, const CopyData& msg, int* reply, int timeoutMs)
{
    return SendFirstMatch(className, {}, RequestKind::Message, msg, reply, timeoutMs);
}

int EndpointClient::SendToTitle(const std::string& className, const std::string& title, const CopyData& msg,
                                int* reply, int timeoutMs)
{
    return SendFirstMatch(className, title, RequestKind::Message, msg, reply, timeoutMs);
}

int EndpointClient::SendToEach(const std::string& className, const CopyData& msg, std::vector<int>* replies,
                               int timeoutMs)
{
    const std::string folder = ClassFolder(className);
    int last = ENOENT;
    bool answered = false;
    for (const std::string& name : EndpointNames(folder)) {
        int result = 0;
        const int rc = Exchange(folder, name, RequestKind::Message, msg, {}, timeoutMs, result);
        if (rc == ENOENT)
            continue;
        if (rc != 0) {
            last = rc;
            continue;
        }
        answered = true;
        if (replies)
            replies->push_back(result);
    }
    return answered ? 0 : last;
}

bool EndpointClient::Exists(const std::string& className, const std::string& title, int timeoutMs)
{
    return SendFirstMatch(className, title, RequestKind::Probe, CopyData{}, nullptr, timeoutMs) == 0;
}

} // namespace plat
