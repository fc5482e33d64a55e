/*
 * Runs the log writer's handshake as one poll loop on one thread, while the drains write the files
 * on threads of their own. Serve reads a message and passes it to Open or Close. Two maps carry
 * the state: m_clients ties a socket to a trace file, and m_rings ties that file to its
 * CRingDrain. Open, Close and DropClient let a ring go through Release, which keeps the ring's
 * client count and stops the drain when it reaches zero.
 */
#include "Logger/writer/LogWriterServer.h"

#include "Logger/ErrorLog.h"
#include "Logger/WriterProtocol.h"
#include "Logger/XLogSystem.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace XLOGGER {

namespace {

// The longest a CLOSE waits for a ring that others still use. One loop serves all clients, so the
// others wait as well.
constexpr int kFlushMs = 10000;

} // namespace

CLogWriterServer::~CLogWriterServer()
{
    for (auto& [fd, ring] : m_clients)
        close(fd);
    // Destroying the drains stops them, which writes out what their rings still hold. The socket
    // file is removed only when Listen succeeded, since m_listen is -1 otherwise.
    m_rings.clear();
    if (m_listen >= 0) {
        unlink(m_socketPath.c_str());
        close(m_listen);
    }
}

bool CLogWriterServer::Listen()
{
    m_socketPath = WriterSocketPath();
    sockaddr_un addr{};
    // sun_path needs room for the closing zero too, so a path of exactly its size is refused.
    if (m_socketPath.size() >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, m_socketPath.c_str(), m_socketPath.size() + 1);
    m_listen = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (m_listen < 0)
        return false;
    unlink(m_socketPath.c_str()); // left by a log writer that died; we hold the lock now
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_listen, 64) != 0) {
        ReportError("Cannot listen on " + m_socketPath + ": " + SystemErrorText(errno), __FILE__, __LINE__,
                    1);
        close(m_listen);
        m_listen = -1;
        return false;
    }
    return true;
}

void CLogWriterServer::Accept()
{
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred peer{};
    socklen_t len = sizeof(peer);
    // The kernel supplies the peer's user id, so the client cannot choose it; a connection from
    // another user is closed before a message is read.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != geteuid()) {
        close(fd);
        return;
    }
    m_clients[fd] = std::string();
}

std::string CLogWriterServer::Open(int fd, const std::vector<std::string>& fields)
{
    // OPEN rawDump program configFile section [heldRing]
    if (fields.size() < 5)
        return "22";
    // A second OPEN on the same connection first gives up the earlier ring, so a client is counted
    // on one ring at most.
    Release(fd, false);
    const tagTraceOptions options = CTraceFile::ReadOptions(fields[3], fields[4]);
    tagXLogTime now{};
    LocalNow(now);
    const std::string path = CTraceFile::ResolvePath(options.fileName, now);
    auto it = m_rings.find(path);
    if (it == m_rings.end()) {
        // A held ring that already serves another file stays with it.
        std::string held = fields.size() > 5 ? fields[5] : "";
        // Two drains must not host the same ring. If the held name is already in use here, it is
        // cleared and Start draws a new one.
        for (const auto& [file, drain] : m_rings)
            if (drain->RingName() == held)
                held.clear();
        auto drain = std::make_unique<CRingDrain>(path, options);
        // On failure the local drain is destroyed, which also removes a ring it had already made;
        // m_rings never sees it.
        if (!drain->Start(held))
            return "5";
        it = m_rings.emplace(path, std::move(drain)).first;
    }
    it->second->AddClient();
    m_clients[fd] = path;
    return PackFields({"0", it->second->RingName(), HostProgramPath()});
}

std::string CLogWriterServer::Close(int fd, const std::vector<std::string>& fields)
{
    // CLOSE program ringName
    const auto it = m_rings.find(m_clients[fd]);
    // Only the name of the client's own ring has an effect. Any other CLOSE, such as a repeated
    // one, changes nothing and still gets "0".
    if (fields.size() >= 3 && it != m_rings.end() && it->second->RingName() == fields[2])
        Release(fd, true);
    return "0";
}

// Clears the client's entry before counting down, so a second call for the same socket finds ""
// and returns. With two clients the count goes from 2 to 1 and the ring stays, flushed on request;
// the next release reaches 0, and Stop drains everything, so no flush is needed.
void CLogWriterServer::Release(int fd, bool flush)
{
    const std::string path = m_clients[fd];
    m_clients[fd].clear();
    auto it = m_rings.find(path);
    if (path.empty() || it == m_rings.end())
        return;
    if (it->second->RemoveClient() > 0) {
        if (flush)
            it->second->Flush(kFlushMs);
        return;
    }
    it->second->Stop();
    m_rings.erase(it);
}

void CLogWriterServer::DropClient(int fd)
{
    // Must come before the erase: Release looks the socket up with operator[], which would put an
    // erased entry back.
    Release(fd, false);
    m_clients.erase(fd);
    close(fd);
}

bool CLogWriterServer::Serve(int fd)
{
    std::string buf(kWriterMessageMax, '\0');
    // A SOCK_SEQPACKET read returns one whole message, so nothing has to be pieced together. Zero
    // means the client closed its end.
    const ssize_t n = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    const std::vector<std::string> fields = UnpackFields(buf.data(), static_cast<size_t>(n));
    std::string reply = "22";
    if (fields[0] == "OPEN")
        reply = Open(fd, fields);
    else if (fields[0] == "CLOSE")
        reply = Close(fd, fields);
    // MSG_NOSIGNAL turns a write to a vanished client into an error return instead of a SIGPIPE
    // that would end the process.
    return send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) >= 0;
}

int CLogWriterServer::Run(const std::atomic<bool>& stop)
{
    if (!Listen())
        return 1;
    auto idleSince = std::chrono::steady_clock::now();
    while (!stop.load()) {
        // Rebuilt each round as a copy, so Accept and DropClient can change m_clients while the
        // loop below walks it.
        std::vector<pollfd> fds;
        fds.push_back({m_listen, POLLIN, 0});
        for (const auto& [fd, ring] : m_clients)
            fds.push_back({fd, POLLIN, 0});
        // The timeout lets a stop request or the end of the idle time be noticed within about 250
        // ms on a quiet socket.
        const int rc = poll(fds.data(), fds.size(), 250);
        if (rc < 0 && errno != EINTR)
            break;
        if (rc > 0) {
            if (fds[0].revents & POLLIN)
                Accept();
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0)
                    continue;
                // A hang-up with data still waiting also reports POLLIN, so a last message is
                // served before the client is dropped.
                if (!(fds[i].revents & POLLIN) || !Serve(fds[i].fd))
                    DropClient(fds[i].fd);
            }
        }
        if (!m_clients.empty() || !m_rings.empty()) {
            // The clock restarts while a client or ring exists, and it began at start-up, so a log
            // writer that nobody contacts also ends after kLingerMs.
            idleSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - idleSince >= std::chrono::milliseconds(kLingerMs)) {
            break;
        }
    }
    return 0;
}

} // namespace XLOGGER
