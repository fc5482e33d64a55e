// CXmppServer: the push service over TCP on a port of its own (the start-up line's "xmpp_port", the
// sign-in reply's "xmppaddr"). Each connection runs on a thread of its own:
//
//   client stream header ─► our header + features ─► <auth mechanism="TOKEN"> ─► CPushHub::SignIn ─►
//   <success heartbeat=.../> ─► pushes from the session's queue as <message> stanzas; pings answered
//
// A session the hub ends gets the stream close and the connection closes. Tests may close the port
// (the client then falls back to BOSH) and choose how the next push is written: split over two writes,
// or behind an iq in the same write.
//
// Connections are bounded: past the limit a new one is closed as soon as it is accepted, and one that
// has not signed in within the sign-in time gets the stream close. A stanza before sign-in may hold a
// few kilobytes (the sign-in itself), after it more (pings); a larger one ends the connection.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace localcloud {

class CPushHub;

enum class EXmppWrite
{
    Whole,         // each stanza in one write
    Split,         // the next push in two writes, apart in time
    IqWithMessage, // the next push behind an unasked iq, both in one write
};

struct CXmppLimits
{
    int maxConnections = 512;
    int signInTimeoutMs = 30000;
};

class CXmppServer
{
public:
    static constexpr size_t kMaxStanzaBeforeSignIn = 4096;
    static constexpr size_t kMaxStanza = 64 * 1024;

    explicit CXmppServer(CPushHub& hub) : m_hub(hub) {}
    ~CXmppServer();
    CXmppServer(const CXmppServer&) = delete;
    CXmppServer& operator=(const CXmppServer&) = delete;

    // Listens on addr:port (0: a free port) and starts accepting; the port, or -1.
    int Start(const std::string& addr, int port);
    // Closes the port and every connection (false) or listens again on the same port (true).
    bool SetListening(bool listen);
    void SetNextWrite(EXmppWrite mode) { m_nextWrite = mode; }
    // Set before Start.
    void SetLimits(const CXmppLimits& limits) { m_limits = limits; }
    void Stop();

private:
    struct Connection
    {
        int fd = -1;
        std::atomic<bool> done{false};
        std::atomic<bool> stop{false};
        std::thread thread;
    };

    int Listen();
    void AcceptLoop(int listenFd);
    void Serve(Connection& connection);
    void CloseConnections();

    CPushHub& m_hub;
    std::string m_addr;
    int m_port = 0;
    std::mutex m_mutex;
    int m_listenFd = -1;
    std::thread m_acceptThread;
    std::atomic<bool> m_accepting{false};
    std::list<std::unique_ptr<Connection>> m_connections;
    std::atomic<EXmppWrite> m_nextWrite{EXmppWrite::Whole};
    CXmppLimits m_limits;
    std::atomic<int> m_live{0}; // connections whose thread still runs
};

} // namespace localcloud
