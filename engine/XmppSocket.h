// CXmppSocket: the TCP connection of an XMPP push client (CXmppClient). Sends are bounded by a
// writability wait; receives wait for data in short slices so that a stopping client is not held for
// the whole silence allowance.
#pragma once

#include <atomic>
#include <string>

class CXmppSocket
{
public:
    enum class EReceive
    {
        Data,    // at least one byte arrived
        Silence, // nothing within the wait (or the client is stopping)
        Closed,  // the peer closed the connection, or an error ended it
    };

    static constexpr size_t kReceiveSize = 4096;

    CXmppSocket() = default;
    ~CXmppSocket() { Close(); }
    CXmppSocket(const CXmppSocket&) = delete;
    CXmppSocket& operator=(const CXmppSocket&) = delete;

    // A new IPv4 stream socket (closing one left open); false when the system refuses one.
    bool Create();
    // Connects to a dotted IPv4 address within 5 s; false with the error code otherwise.
    bool Connect(const std::string& address, int port, int& error);
    void Close();
    bool IsValid() const { return m_fd >= 0; }

    // Sends every byte of text within 5 s of writability per part; an empty text sends nothing.
    bool Send(const std::string& text);
    // Waits up to timeoutMs for data and appends at most kReceiveSize bytes to out. The wait ends
    // early as Silence once stop is set.
    EReceive Receive(std::string& out, int timeoutMs, const std::atomic<bool>& stop);

private:
    int m_fd = -1;
};
