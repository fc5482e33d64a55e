// Message pipes over SOCK_SEQPACKET Unix sockets (MessagePipe.h).
#include "platform/endpoint/MessagePipe.h"

#include "platform/core/Folders.h"
#include "platform/endpoint/EndpointWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

// Zeroing first leaves the path NUL-terminated. A path that fills sun_path completely is refused
// because no zero byte would remain: with Linux's 108-byte field the longest accepted path has 107
// bytes.
bool FillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

int SeqPacketSocket(int flags)
{
    return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | flags, 0);
}

// True when a server answers a connect at path.
bool Alive(const sockaddr_un& addr)
{
    const int fd = SeqPacketSocket(0);
    if (fd < 0)
        return false;
    const bool alive = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return alive;
}

} // namespace

// An unset and an empty XDG_SESSION_ID both fall back to the effective user id. Only the session
// part goes through SafeName; name is joined as given, so "x" in session "3" becomes "x_3" in the
// runtime folder.
std::string MessagePipePath(const std::string& name)
{
    const char* session = std::getenv("XDG_SESSION_ID");
    const std::string id = session && *session ? Folders::SafeName(session) : std::to_string(geteuid());
    return Folders::Join(Folders::RuntimeDir(), name + "_" + id);
}

int ListenMessagePipe(const std::string& path, int backlog)
{
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Non-blocking applies to the listening socket: an accept on it with nobody waiting returns
    // EAGAIN instead of sleeping.
    const int fd = SeqPacketSocket(SOCK_NONBLOCK);
    if (fd < 0)
        return -1;
    int rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EADDRINUSE && !Alive(addr)) {
        unlink(path.c_str());
        rc = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0 || listen(fd, backlog) != 0) {
        // close may overwrite errno, so the reason for the failed bind or listen is kept across
        // it.
        const int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

MessagePipeClient::MessagePipeClient() : m_peerUid(geteuid()) {}

int MessagePipeClient::Connect(const std::string& path, int timeoutMs)
{
    // An object holds one connection at most; reconnecting drops the old one even if the new
    // attempt then fails.
    Close();
    sockaddr_un addr;
    if (!FillAddress(path, addr))
        return ENAMETOOLONG;
    // A full listen queue would block a plain connect for as long as the server stays busy: the
    // connect is made non-blocking and tried again, backing off, until the time-out.
    const int fd = SeqPacketSocket(SOCK_NONBLOCK);
    if (fd < 0)
        return errno;
    // The deadline is looked at only after a failed attempt, so a time-out of 0 still tries once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    while (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        if (err == EINTR)
            continue;
        // On a Unix socket EAGAIN means the listen queue is full, the one error worth waiting out.
        // Others, such as ENOENT, end the attempt at once.
        if (err != EAGAIN || std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return err == EAGAIN ? ETIMEDOUT : err;
        }
        std::this_thread::sleep_for(pause);
        // The waits run 1, 2, 4 and so on up to 64 ms, then stay at 100 ms.
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    // The check comes before m_fd is set, so Transact can never send a byte to another user's
    // server.
    uid_t uid = 0;
    if (!endpoint::PeerUid(fd, uid) || uid != m_peerUid) {
        close(fd);
        return EACCES;
    }
    // Only the connect needed non-blocking mode. Transact expects a blocking socket and bounds its
    // wait for the reply with poll.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int err = errno;
        close(fd);
        return err;
    }
    m_fd = fd;
    return 0;
}

void MessagePipeClient::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int MessagePipeClient::Transact(std::string_view request, std::string& reply, int timeoutMs, size_t maxReply)
{
    reply.clear();
    if (m_fd < 0)
        return ENOTCONN;
    // MSG_NOSIGNAL turns the SIGPIPE of a closed peer into EPIPE, reported as ECONNRESET, the same
    // code as a close seen while waiting for the reply.
    if (send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) < 0)
        return errno == EPIPE ? ECONNRESET : errno;
    pollfd pfd{m_fd, POLLIN, 0};
    const int ready = poll(&pfd, 1, timeoutMs);
    if (ready == 0)
        return ETIMEDOUT;
    if (ready < 0)
        return errno;
    reply.resize(maxReply);
    const ssize_t n = recv(m_fd, reply.data(), reply.size(), 0);
    // Zero bytes means the server closed the connection, so a reply has to carry at least one
    // byte.
    if (n <= 0) {
        reply.clear();
        return n == 0 ? ECONNRESET : errno;
    }
    reply.resize(static_cast<size_t>(n));
    return 0;
}

} // namespace plat
