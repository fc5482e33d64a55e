// The push clients' TCP socket (XmppSocket.h).
#include "engine/XmppSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Wraps one IPv4 socket so that its waits go through poll with a time limit. Create must come
// before Connect, and again after a failed Connect; Send and Receive then work on the connected
// descriptor. A descriptor of -1 marks a closed socket, which each of them checks.
constexpr int kWaitMs = 5000;
// How often a silent wait looks at the stop flag.
constexpr int kSliceMs = 100;

bool WaitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    int rc;
    do {
        // An interrupted poll starts again with the full timeout. An error or hang-up also counts
        // as ready, and the caller's next socket call then reports it.
        rc = poll(&entry, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

} // namespace

bool CXmppSocket::Create()
{
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return m_fd >= 0;
}

bool CXmppSocket::Connect(const std::string& address, int port, int& error)
{
    error = 0;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // The range check uses the full int, because the cast above would turn 70000 into 4464. Host
    // names are refused, as inet_pton takes only dotted addresses.
    if (m_fd < 0 || port <= 0 || port > 65535 || inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) {
        error = EINVAL;
        return false;
    }
    // Non-blocking mode lets poll limit the connect time. Writability only says that the attempt
    // has ended, so SO_ERROR tells whether it succeeded. The old flags come back on either result.
    const int flags = fcntl(m_fd, F_GETFL);
    fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    int rc = connect(m_fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer));
    if (rc != 0 && errno == EINPROGRESS) {
        socklen_t size = sizeof(error);
        if (!WaitFor(m_fd, POLLOUT, kWaitMs))
            error = ETIMEDOUT;
        else if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
            error = errno;
        rc = error == 0 ? 0 : -1;
    } else if (rc != 0) {
        error = errno;
    }
    fcntl(m_fd, F_SETFL, flags);
    return rc == 0;
}

void CXmppSocket::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

bool CXmppSocket::Send(const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        if (m_fd < 0 || !WaitFor(m_fd, POLLOUT, kWaitMs))
            return false;
        // The system may take only part: of 10000 bytes with 4096 taken, the next round offers
        // 5904. MSG_NOSIGNAL turns a broken connection into an error instead of a SIGPIPE that
        // could end the process.
        const ssize_t n = send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            return false;
        if (n > 0)
            sent += static_cast<size_t>(n);
    }
    return true;
}

CXmppSocket::EReceive CXmppSocket::Receive(std::string& out, int timeoutMs, const std::atomic<bool>& stop)
{
    if (m_fd < 0)
        return EReceive::Closed;
    // A 5000 ms wait is up to 50 slices, with the stop flag read before each, so a stop is noticed
    // after about 100 ms.
    for (int waited = 0; waited < timeoutMs; waited += kSliceMs) {
        if (stop.load())
            return EReceive::Silence;
        if (!WaitFor(m_fd, POLLIN, kSliceMs))
            continue;
        char buffer[kReceiveSize];
        ssize_t n;
        do {
            n = recv(m_fd, buffer, sizeof(buffer), 0);
        } while (n < 0 && errno == EINTR);
        // Zero bytes after readiness means that the peer has closed its side.
        if (n <= 0)
            return EReceive::Closed;
        out.append(buffer, static_cast<size_t>(n));
        return EReceive::Data;
    }
    return EReceive::Silence;
}
