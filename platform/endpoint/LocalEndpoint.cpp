// The receiving end of a local endpoint (LocalEndpoint.h).
#include "platform/endpoint/LocalEndpoint.h"

#include "platform/endpoint/EndpointWire.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

using namespace endpoint;

namespace {

// How long a connected peer may take to deliver its request; a stalled peer holds the endpoint no longer.
constexpr auto kRequestTime = std::chrono::milliseconds(2000);
constexpr auto kReplyTime = std::chrono::milliseconds(1000);

void Reply(int fd, ReplyStatus status, int result)
{
    const ReplyFrame frame{kReplyMagic, static_cast<int32_t>(status), result};
    SendAll(fd, {reinterpret_cast<const char*>(&frame), sizeof(frame)}, Clock::now() + kReplyTime);
}

// Window titles compare as the system's window search compares them: ignoring ASCII case.
bool SameTitle(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

} // namespace

LocalEndpoint::LocalEndpoint() : m_peerUid(geteuid()) {}

int LocalEndpoint::Open(const std::string& className, const std::string& title, Handler handler)
{
    if (IsOpen())
        return EBUSY;
    const std::string folder = ClassFolder(className);
    if (!MakeClassFolder(folder))
        return errno ? errno : EACCES;
    // Bound and listening under a dot name first, then renamed: a sender never sees a socket that
    // refuses, so a refusal always means a stale file.
    const std::string name = NewEndpointName();
    const std::string setup = "." + name;
    const int fd = ListenAt(folder, setup);
    if (fd < 0)
        return errno;
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0 || std::rename((folder + "/" + setup).c_str(), (folder + "/" + name).c_str()) != 0) {
        const int err = errno;
        close(fd);
        if (wake >= 0)
            close(wake);
        unlink((folder + "/" + setup).c_str());
        return err;
    }
    m_handler = std::move(handler);
    SetTitle(title);
    m_path = folder + "/" + name;
    m_listenFd = fd;
    m_wakeFd = wake;
    m_thread = std::thread([this] { Serve(); });
    return 0;
}

void LocalEndpoint::Close()
{
    if (!IsOpen())
        return;
    // The file goes first, so that no sender starts on an endpoint that is going away.
    unlink(m_path.c_str());
    const uint64_t one = 1;
    (void)!write(m_wakeFd, &one, sizeof(one));
    if (m_thread.joinable())
        m_thread.join();
    close(m_listenFd);
    close(m_wakeFd);
    m_listenFd = m_wakeFd = -1;
    m_path.clear();
    m_handler = nullptr;
}

void LocalEndpoint::SetTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_titleLock);
    m_title = title;
}

std::string LocalEndpoint::Title() const
{
    std::lock_guard<std::mutex> lock(m_titleLock);
    return m_title;
}

void LocalEndpoint::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        Answer(fd);
        close(fd);
    }
}

void LocalEndpoint::Answer(int fd)
{
    uid_t uid = 0;
    if (!PeerUid(fd, uid) || uid != m_peerUid) {
        Reply(fd, ReplyStatus::Refused, 0);
        return;
    }
    const auto deadline = Clock::now() + kRequestTime;
    RequestHead head{};
    if (ReadExact(fd, &head, sizeof(head), deadline) != 0)
        return;
    const bool known = head.kind == static_cast<uint32_t>(RequestKind::Message) ||
                       head.kind == static_cast<uint32_t>(RequestKind::Probe);
    if (head.magic != kRequestMagic || !known || head.titleLen > kMaxTitle || head.dataLen > kMaxData) {
        Reply(fd, ReplyStatus::BadRequest, 0);
        return;
    }
    std::string title(head.titleLen, '\0');
    CopyData msg{head.dwData, head.wParam, std::string(head.dataLen, '\0')};
    if (ReadExact(fd, title.data(), title.size(), deadline) != 0 ||
        ReadExact(fd, msg.bytes.data(), msg.bytes.size(), deadline) != 0)
        return;
    if (!title.empty() && !SameTitle(title, Title())) {
        Reply(fd, ReplyStatus::OtherTitle, 0);
        return;
    }
    const bool probe = head.kind == static_cast<uint32_t>(RequestKind::Probe);
    Reply(fd, ReplyStatus::Answered, probe || !m_handler ? 0 : m_handler(msg));
}

} // namespace plat
