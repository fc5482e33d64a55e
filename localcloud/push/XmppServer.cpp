// The push service's XMPP listener (XmppServer.h).
#include "localcloud/push/XmppServer.h"

#include "localcloud/push/PushHub.h"
#include "platform/markup/XmppStreamReader.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace localcloud {

namespace {

// Runs the push service over TCP. One accept thread takes connections and gives each a thread of
// its own, which parses the client's stream, signs it in through the hub and writes the session's
// events as message stanzas. These threads wait in short polls, so a cleared m_accepting or a set
// stop flag is noticed at the next wake-up. m_mutex guards the connection list, and m_live counts
// the connection threads for the limit. Closing goes in a fixed order: accept thread, listening
// socket, connections.
constexpr int kSliceMs = 50;
// Long enough that the client's read of the first half returns before the second half is written.
constexpr int kSplitPauseMs = 300;

constexpr char kSaslNs[] = "urn:ietf:params:xml:ns:xmpp-sasl";

// send() may accept only part of the text, so the loop continues from the first unsent byte.
// MSG_NOSIGNAL makes a peer that has closed show up as an error here rather than as a SIGPIPE,
// which by default ends the process.
bool WriteAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::string StreamHeader()
{
    // The stream element is left open on purpose: everything sent later is its child, and Serve
    // writes the closing tag when the connection ends.
    return std::string("<?xml version='1.0'?><stream:stream from='") + kPushDomain + "' id='" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) +
           "' xmlns='jabber:client:simplified' xmlns:stream='http://etherx.jabber.org/streams' version='1.0'>"
           "<stream:features><mechanisms xmlns='" +
           kSaslNs + "'><mechanism>TOKEN</mechanism></mechanisms></stream:features>";
}

} // namespace

CXmppServer::~CXmppServer()
{
    Stop();
}

int CXmppServer::Start(const std::string& addr, int port)
{
    m_addr = addr;
    m_port = port;
    return Listen();
}

int CXmppServer::Listen()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(m_port));
    socklen_t size = sizeof(local);
    if (inet_pton(AF_INET, m_addr.c_str(), &local.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0 || listen(fd, 64) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) {
        close(fd);
        return -1;
    }
    // With port 0 the system has picked one, so the bound port is read back and kept. A later
    // SetListening(true) then binds the same number the clients were told.
    m_port = ntohs(local.sin_port);
    m_listenFd = fd;
    // Set before the thread starts, because AcceptLoop returns at once when it finds the flag
    // false.
    m_accepting = true;
    m_acceptThread = std::thread([this, fd] { AcceptLoop(fd); });
    return m_port;
}

bool CXmppServer::SetListening(bool listen)
{
    if (!listen) {
        // The accept thread is joined before its socket is closed, so it never polls a closed or
        // reused descriptor, and before CloseConnections, so no connection can be added behind its
        // back.
        m_accepting = false;
        if (m_acceptThread.joinable())
            m_acceptThread.join();
        if (m_listenFd >= 0)
            close(m_listenFd);
        m_listenFd = -1;
        CloseConnections();
        return true;
    }
    // Already listening counts as success and leaves the running accept thread alone.
    return m_listenFd >= 0 || Listen() > 0;
}

void CXmppServer::Stop()
{
    SetListening(false);
}

void CXmppServer::CloseConnections()
{
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The list is moved out under the lock and joined outside it, so the mutex is not held
        // while waiting for threads.
        connections.swap(m_connections);
    }
    for (auto& connection : connections) {
        connection->stop = true;
        // The join must come before the Connection is destroyed: Serve still uses it, and
        // destroying a joinable std::thread terminates the process.
        if (connection->thread.joinable())
            connection->thread.join();
    }
}

void CXmppServer::AcceptLoop(int listenFd)
{
    while (m_accepting) {
        pollfd entry{listenFd, POLLIN, 0};
        if (poll(&entry, 1, kSliceMs) <= 0)
            continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Each connection holds a thread and a descriptor: past the bound a new one is refused at once.
        if (m_live.load() >= m_limits.maxConnections) {
            close(fd);
            continue;
        }
        // Counted before the thread exists, so the decrement at the end of Serve cannot come
        // first. Only the accept thread adds, so the bound checked above still holds here.
        ++m_live;
        std::lock_guard<std::mutex> lock(m_mutex);
        // Finished connections stay in the list until the next one is accepted. Their join is
        // short, since done is the last thing Serve sets.
        m_connections.remove_if([](const std::unique_ptr<Connection>& c) {
            if (!c->done)
                return false;
            c->thread.join();
            return true;
        });
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        // The reference stays valid after the unique_ptr moves into the list, because the
        // Connection itself does not move on the heap.
        Connection& served = *connection;
        connection->thread = std::thread([this, &served] { Serve(served); });
        m_connections.push_back(std::move(connection));
    }
}

void CXmppServer::Serve(Connection& connection)
{
    const int fd = connection.fd;
    CXmppStreamReader reader;
    reader.SetMaxPiece(kMaxStanzaBeforeSignIn);
    std::shared_ptr<CPushSession> session;
    // A fixed deadline taken once: bytes that trickle in do not extend it.
    const auto signInBy =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limits.signInTimeoutMs);
    bool open = true;
    while (open && !connection.stop) {
        if (!session && std::chrono::steady_clock::now() >= signInBy)
            break; // a connection that does not sign in holds a thread for nothing
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, kSliceMs) > 0) {
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            reader.Feed(std::string(buffer, static_cast<size_t>(n)));
        }
        std::string piece;
        // One read may complete several pieces or none, so the reader is drained until it has no
        // whole piece left. A partial stanza waits in it for the next read.
        for (auto kind = reader.Next(piece); open && kind != CXmppStreamReader::EPiece::None;
             kind = reader.Next(piece)) {
            if (kind == CXmppStreamReader::EPiece::StreamOpen) {
                open = WriteAll(fd, StreamHeader());
                continue;
            }
            if (kind != CXmppStreamReader::EPiece::Stanza) {
                open = false;
                break;
            }
            pugi::xml_document doc;
            // Text that does not parse gives a null node, whose name is empty, so it matches
            // neither branch below and is ignored.
            const pugi::xml_node stanza =
                doc.load_buffer(piece.data(), piece.size()) ? doc.first_child() : pugi::xml_node();
            const std::string name = stanza.name();
            // A refused sign-in leaves session empty and the connection open, so the client may
            // try again until the deadline. Once signed in, further auth stanzas are ignored.
            if (name == "auth" && !session) {
                session = m_hub.SignIn(stanza.text().get(), stanza.attribute("resource").value(), false);
                if (session)
                    reader.SetMaxPiece(kMaxStanza);
                open = WriteAll(fd, session ? "<success xmlns='" + std::string(kSaslNs) + "' heartbeat='" +
                                                  std::to_string(kPushHeartbeatSeconds) + "'/>"
                                            : "<failure xmlns='" + std::string(kSaslNs) +
                                                  "'><not-authorized/></failure>");
            } else if (name == "iq") {
                open = WriteAll(fd, "<iq from='" + std::string(kPushDomain) + "' id='" +
                                        stanza.attribute("id").value() + "' type='result'/>");
            }
        }
        if (!session || !open)
            continue;
        if (session->Ended())
            break;
        // Events are looked for once per pass, so with a silent client a push can wait for about
        // one slice (50 ms).
        for (const CPushEvent& event : session->Take(0)) {
            const std::string message = CPushHub::MessageStanza(*session, event);
            // The exchange puts the mode back to Whole, so a chosen mode affects one push: with
            // Split set and two events queued, the first goes out in halves and the second whole.
            switch (m_nextWrite.exchange(EXmppWrite::Whole)) {
            case EXmppWrite::Whole:
                open = WriteAll(fd, message);
                break;
            case EXmppWrite::Split:
                open = WriteAll(fd, message.substr(0, message.size() / 2));
                std::this_thread::sleep_for(std::chrono::milliseconds(kSplitPauseMs));
                open = open && WriteAll(fd, message.substr(message.size() / 2));
                break;
            case EXmppWrite::IqWithMessage:
                open = WriteAll(fd,
                                "<iq from='" + std::string(kPushDomain) + "' type='get' id='s1'/>" + message);
                break;
            }
        }
    }
    // Sent however the loop ended. The result is ignored, as the peer may already be gone.
    WriteAll(fd, "</stream:stream>");
    if (session)
        m_hub.Remove(session);
    close(fd);
    --m_live;
    // Must stay last: once done is set, the accept thread may join this thread and delete the
    // Connection.
    connection.done = true;
}

} // namespace localcloud
