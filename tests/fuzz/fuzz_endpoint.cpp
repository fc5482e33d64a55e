// libFuzzer target of the local endpoint's request reader (plat::LocalEndpoint, the receiving end of
// the programs' window messages): any bytes sent as one connection's request to an open endpoint,
// then the sender's end closed. Aborts when the reply is not what the request frame asks for: no reply
// to a cut request, BadRequest to a bad head, OtherTitle to another title, else Answered with the
// handler's result, the handler having received exactly the payload (a probe reaches no handler).
#include "FuzzHome.h"

#include "platform/endpoint/EndpointWire.h"
#include "platform/endpoint/LocalEndpoint.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using namespace plat::endpoint;

const std::string kTitle = "FuzzTitle";
constexpr int kHandlerResult = 7;

plat::LocalEndpoint* g_endpoint = nullptr;
std::mutex g_lock;
int g_calls = 0;
plat::CopyData g_received;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameTitle(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The reply's bytes (none when the endpoint closed without one).
std::string Exchange(const std::string& request)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Check(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    Check(g_endpoint->Path().size() < sizeof(address.sun_path));
    std::strcpy(address.sun_path, g_endpoint->Path().c_str());
    Check(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0);
    // The endpoint may answer and close before it has read everything: a failed send is no finding.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[64];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
        reply.append(buffer, static_cast<size_t>(n));
    close(fd);
    return reply;
}

std::string Frame(ReplyStatus status, int32_t result)
{
    const ReplyFrame frame{kReplyMagic, static_cast<int32_t>(status), result};
    return std::string(reinterpret_cast<const char*>(&frame), sizeof frame);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzhome::Home();
    g_endpoint = new plat::LocalEndpoint; // serves for the whole run
    const int opened = g_endpoint->Open("FuzzClass", kTitle, [](const plat::CopyData& msg) {
        std::lock_guard<std::mutex> hold(g_lock);
        ++g_calls;
        g_received = msg;
        return kHandlerResult;
    });
    Check(opened == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string request(reinterpret_cast<const char*>(data), size);
    int callsBefore = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        callsBefore = g_calls;
    }
    const std::string reply = Exchange(request);

    std::string expected;
    bool handled = false;
    RequestHead head{};
    if (size >= sizeof head) {
        std::memcpy(&head, data, sizeof head);
        const bool known = head.kind == static_cast<uint32_t>(RequestKind::Message) ||
                           head.kind == static_cast<uint32_t>(RequestKind::Probe);
        if (head.magic != kRequestMagic || !known || head.titleLen > kMaxTitle || head.dataLen > kMaxData) {
            expected = Frame(ReplyStatus::BadRequest, 0);
        } else if (size - sizeof head >= uint64_t{head.titleLen} + head.dataLen) {
            const std::string title = request.substr(sizeof head, head.titleLen);
            const bool probe = head.kind == static_cast<uint32_t>(RequestKind::Probe);
            if (!title.empty() && !SameTitle(title, kTitle)) {
                expected = Frame(ReplyStatus::OtherTitle, 0);
            } else {
                expected = Frame(ReplyStatus::Answered, probe ? 0 : kHandlerResult);
                handled = !probe;
            }
        }
    }
    Check(reply == expected);
    std::lock_guard<std::mutex> hold(g_lock);
    Check(g_calls == callsBefore + (handled ? 1 : 0));
    if (handled) {
        Check(g_received.dwData == head.dwData && g_received.wParam == head.wParam);
        Check(g_received.bytes == request.substr(sizeof head + head.titleLen, head.dataLen));
    }
    return 0;
}
