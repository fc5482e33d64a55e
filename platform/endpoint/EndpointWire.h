// What both ends of a local endpoint share: where a class's sockets live, the order in which senders
// try them, the request and reply frames, and socket reads and writes bounded by a deadline.
//
// One connection carries one request and its reply:
//   request  RequestHead (32 bytes, host order), the wanted title (titleLen bytes, UTF-8), the payload
//   reply    ReplyFrame (12 bytes)
// Both ends run on one machine, so the frames are in host byte order.
#pragma once

#include "platform/endpoint/CopyData.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace plat::endpoint {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRequestMagic = 0x31444354; // "TCD1"
constexpr uint32_t kReplyMagic = 0x52444354;   // "TCDR"
// A title is a window caption; a payload on the original system was bounded by memory only. These
// bounds keep a broken or hostile peer from making the receiver allocate without end.
constexpr size_t kMaxTitle = 4096;
constexpr size_t kMaxData = 64u << 20;

enum class RequestKind : uint32_t
{
    Message = 1, // hand the payload to the receiver's handler
    Probe = 2,   // only say whether the endpoint (with that title) is there
};

enum class ReplyStatus : int32_t
{
    Answered = 0,   // result holds the handler's answer (0 for a probe)
    OtherTitle = 1, // the endpoint's title is not the one asked for
    Refused = 2,    // the peer runs as another user
    BadRequest = 3, // the request frame did not parse
};

struct RequestHead
{
    uint32_t magic;
    uint32_t kind;
    uint64_t dwData;
    uint64_t wParam;
    uint32_t titleLen;
    uint32_t dataLen;
};
static_assert(sizeof(RequestHead) == 32);

struct ReplyFrame
{
    uint32_t magic;
    int32_t status;
    int32_t result;
};
static_assert(sizeof(ReplyFrame) == 12);

// <runtime>/endpoints/<class>, the class name made safe for a file name.
std::string ClassFolder(const std::string& className);
// Creates the class folder (and "endpoints" above it) private to the user; false when it cannot.
bool MakeClassFolder(const std::string& folder);
// The socket names of a folder in delivery order: the newest endpoint first, as the window on top
// comes first on the original system. Names starting with '.' (sockets still being set up) are left out.
std::vector<std::string> EndpointNames(const std::string& folder);
// A fresh socket name that sorts by creation time: <16 hex ns>-<pid>-<sequence>.sock
std::string NewEndpointName();

std::string EncodeRequest(RequestKind kind, const CopyData& msg, std::string_view title);

// Connects a non-blocking stream socket to folder/name (through /proc/self/fd when the path is longer
// than a socket address holds). Returns the socket, or -1 with errno: ENOENT or ECONNREFUSED when no
// endpoint listens there, ETIMEDOUT when its queue stayed full until the deadline.
int ConnectTo(const std::string& folder, const std::string& name, Clock::time_point deadline);
// Binds and listens on folder/name; the socket, or -1 with errno.
int ListenAt(const std::string& folder, const std::string& name);

// 0, ETIMEDOUT at the deadline, ECONNRESET when the peer closed, or the errno of the failing call.
int SendAll(int fd, std::string_view data, Clock::time_point deadline);
int ReadExact(int fd, void* buffer, size_t size, Clock::time_point deadline);

// The user id of the process at the other end of a connected socket; false when it cannot be read.
bool PeerUid(int fd, uid_t& uid);

} // namespace plat::endpoint
