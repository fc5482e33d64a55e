// Client connections of the local cloud's HTTP and HTTPS servers.
#include "localcloud/net/Connection.h"

#include "localcloud/net/RequestHead.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace localcloud {

namespace {

// Request heads beyond this are refused; the client's heads are a few hundred bytes.
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kChunk = 16 * 1024;
// What Linger drops at most: about what the peer can have sent before it saw the reply.
constexpr int kLingerMs = 2000;
constexpr uint64_t kLingerBytes = 16u << 20;

// One slot per thread: CHttpServer fills it before the first request of a connection and clears it
// before the connection is destroyed, so no later connection on the same pool thread finds a
// dangling pointer.
thread_local CConnection* t_current = nullptr;

// For any other address family ip becomes empty and port stays as it was, which is why both
// callers set port to 0 first.
void AddressOf(const sockaddr_storage& addr, std::string& ip, int& port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// The end of the head (index after its empty line), or npos.
size_t FindHeadEnd(const std::string& buffer, size_t from)
{
    // Line ends may be LF or CRLF, even mixed. In "GET / HTTP/1.1\r\n\r\n" the first '\n' is at 15
    // and "\r\n" follows, so the result is 18, the index just past the head.
    for (size_t i = from; i < buffer.size(); ++i) {
        if (buffer[i] != '\n')
            continue;
        if (i + 1 < buffer.size() && buffer[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buffer.size() && buffer[i + 1] == '\r' && buffer[i + 2] == '\n')
            return i + 3;
    }
    return std::string::npos;
}

} // namespace

CConnection::CConnection(int fd, SSL* ssl, int ioTimeoutMs) : m_fd(fd), m_ssl(ssl), m_ioTimeoutMs(ioTimeoutMs)
{
    // TLS reads block inside OpenSSL; the socket time-outs bound them.
    timeval tv{ioTimeoutMs / 1000, (ioTimeoutMs % 1000) * 1000};
    // 2500 ms, for example, becomes 2 s and 500000 µs.
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

CConnection::~CConnection()
{
    if (m_ssl) {
        // A dropped connection ends without a close alert; after Linger the alert has already been
        // sent.
        if (!m_dropped && !m_tlsShutDown)
            SSL_shutdown(m_ssl);
        SSL_free(m_ssl);
    }
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
}

CConnection* CConnection::Current()
{
    return t_current;
}

void CConnection::SetCurrent(CConnection* connection)
{
    t_current = connection;
}

bool CConnection::Handshake()
{
    if (!m_ssl)
        return true;
    SSL_set_fd(m_ssl, m_fd);
    const bool ok = SSL_accept(m_ssl) == 1;
    // OpenSSL's error queue belongs to the thread, and pool threads serve one connection after
    // another: leftovers would distort SSL_get_error for the next one.
    ERR_clear_error();
    return ok;
}

bool CConnection::WaitFd(short events, int timeoutMs) const
{
    pollfd pfd{m_fd, events, 0};
    int rc = 0;
    do {
        rc = poll(&pfd, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    // A hang-up or socket error also counts as ready; the read or write that follows then reports
    // it.
    return rc > 0;
}

bool CConnection::WaitForRequest(int timeoutMs, const std::function<bool()>& stopping)
{
    // Bytes already taken off the socket, here or inside OpenSSL, are invisible to poll, so a
    // pipelined request would otherwise wait for nothing.
    if (m_pos < m_buffer.size() || (m_ssl && SSL_pending(m_ssl) > 0))
        return true;
    // Short slices, so that a stopping server does not wait for idle keep-alive connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stopping()) {
        if (WaitFd(POLLIN, 100))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    // One last look without waiting, for a request that arrived just as stopping() turned true.
    return WaitFd(POLLIN, 0);
}

void CConnection::BeginRequest()
{
    // m_buffer is kept, since it may already hold the start of this request, read along with the
    // previous one.
    m_inHead = true;
    m_written = 0;
}

void CConnection::Linger()
{
    if (m_ssl) {
        // The close alert must go out before SHUT_WR, after which the socket can send nothing
        // more.
        SSL_shutdown(m_ssl);
        ERR_clear_error();
        m_tlsShutDown = true;
    }
    shutdown(m_fd, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
    char chunk[kChunk];
    // Ends at whichever comes first: 2 s, 16 MiB dropped, the end of the stream or a read error.
    for (uint64_t dropped = 0; dropped < kLingerBytes;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0 || (!(m_ssl && SSL_pending(m_ssl) > 0) && !WaitFd(POLLIN, static_cast<int>(left))))
            return;
        const ssize_t n = RawRead(chunk, sizeof chunk);
        if (n <= 0)
            return;
        dropped += static_cast<uint64_t>(n);
    }
}

bool CConnection::is_readable() const
{
    return m_pos < m_buffer.size() || (m_ssl && SSL_pending(m_ssl) > 0) || WaitFd(POLLIN, m_ioTimeoutMs);
}

bool CConnection::is_writable() const
{
    return !m_dropped && WaitFd(POLLOUT, m_ioTimeoutMs);
}

// Returns the bytes read, 0 at an orderly end of the stream, and -1 on an error, a time-out or a
// dropped connection.
ssize_t CConnection::RawRead(char* ptr, size_t size)
{
    if (m_dropped)
        return -1;
    if (m_ssl) {
        const int n = SSL_read(m_ssl, ptr, static_cast<int>(std::min<size_t>(size, 1 << 30)));
        if (n > 0)
            return n;
        // SSL_get_error inspects the error queue, so it has to run before the queue is cleared.
        const int err = SSL_get_error(m_ssl, n);
        ERR_clear_error();
        // Only the peer's close alert counts as an orderly end; a TLS stream that breaks off
        // without one gives -1.
        return err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
    if (!WaitFd(POLLIN, m_ioTimeoutMs))
        return -1;
    ssize_t n = 0;
    do {
        n = recv(m_fd, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool CConnection::FillHead(size_t& headEnd)
{
    // Blank lines between requests are allowed before a request line.
    for (;;) {
        while (m_pos < m_buffer.size() && (m_buffer[m_pos] == '\r' || m_buffer[m_pos] == '\n'))
            ++m_pos;
        headEnd = FindHeadEnd(m_buffer, m_pos);
        if (headEnd != std::string::npos)
            return true;
        // Tested only while the head is incomplete, before each read, so the unread part can reach
        // 64 KiB plus one 16 KiB chunk.
        if (m_buffer.size() - m_pos > kMaxHead || m_eof)
            return false;
        char chunk[kChunk];
        const ssize_t n = RawRead(chunk, sizeof chunk);
        if (n <= 0) {
            m_eof = true;
            return false;
        }
        // The chunk may run past the head into the body or the next request; read() hands those
        // bytes out later.
        m_buffer.append(chunk, static_cast<size_t>(n));
    }
}

ssize_t CConnection::read(char* ptr, size_t size)
{
    if (m_dropped)
        return -1;
    if (m_inHead) {
        size_t headEnd = 0;
        // Leftover bytes mean an unfinished or oversized head, an error; with none, the peer
        // simply sent no further request.
        if (!FillHead(headEnd))
            return m_pos < m_buffer.size() ? -1 : 0;
        std::string rewritten;
        // The new head may differ in length; replace() shifts the body bytes behind it, and m_pos
        // still marks its start. If rewriting fails, the head is passed on as received.
        if (CRequestHead::Rewrite(m_buffer.substr(m_pos, headEnd - m_pos), rewritten))
            m_buffer.replace(m_pos, headEnd - m_pos, rewritten);
        else
            m_closeAfter = true;
        // From here until BeginRequest bytes pass through unchanged, so a body is never searched
        // for a head.
        m_inHead = false;
    }
    if (m_pos < m_buffer.size()) {
        const size_t n = std::min(size, m_buffer.size() - m_pos);
        std::copy_n(m_buffer.data() + m_pos, n, ptr);
        m_pos += n;
        // The buffer is emptied only once used up: 300 bytes read 100 at a time reset it on the
        // third call.
        if (m_pos == m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
        }
        return static_cast<ssize_t>(n);
    }
    return RawRead(ptr, size);
}

// Writes everything or returns -1, never a short count.
ssize_t CConnection::write(const char* ptr, size_t size)
{
    size_t done = 0;
    while (done < size) {
        if (m_dropped)
            return -1;
        ssize_t n = 0;
        if (m_ssl) {
            n = SSL_write(m_ssl, ptr + done, static_cast<int>(std::min<size_t>(size - done, 1 << 30)));
            if (n <= 0) {
                ERR_clear_error();
                return -1;
            }
        } else {
            if (!WaitFd(POLLOUT, m_ioTimeoutMs))
                return -1;
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the process.
            n = send(m_fd, ptr + done, size - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return -1;
        }
        done += static_cast<size_t>(n);
        // Counted piece by piece, so a reply that fails midway still shows what was handed over;
        // under TLS these are the bytes before encryption.
        m_written += static_cast<uint64_t>(n);
    }
    return static_cast<ssize_t>(size);
}

void CConnection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    port = 0;
    // On failure ip keeps the caller's value and port is 0.
    if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        AddressOf(addr, ip, port);
}

void CConnection::get_local_ip_and_port(std::string& ip, int& port) const
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    port = 0;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        AddressOf(addr, ip, port);
}

} // namespace localcloud
