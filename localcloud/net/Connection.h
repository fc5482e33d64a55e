// One client connection of CHttpServer: the byte stream that cpp-httplib reads requests from and
// writes replies to, over a plain socket or a TLS session.
//
// It rewrites every request head on its way in (CRequestHead), counts the bytes of each reply, and
// can be dropped by the frame (a fault, a cut upload): from then on nothing more is written and the
// server closes it. The connection of the current request is reachable through Current() on the
// thread that serves it.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <functional>
#include <string>

namespace localcloud {

class CConnection : public httplib::Stream
{
public:
    // Takes ownership of fd (and ssl when not null).
    CConnection(int fd, SSL* ssl, int ioTimeoutMs);
    ~CConnection() override;
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // TLS: runs the server side of the handshake; true for plain connections.
    bool Handshake();
    // Waits until the next request starts to arrive (or the peer closes); false on time-out or when
    // stopping() says to give up waiting (a request that has begun to arrive is still taken).
    bool WaitForRequest(int timeoutMs, const std::function<bool()>& stopping);
    // The next read starts a new request head.
    void BeginRequest();

    void Drop() { m_dropped = true; }
    // Serve the current request, then close (its body was left unread, the head was malformed, or the
    // server is busy).
    void MarkCloseAfter() { m_closeAfter = true; }
    bool Dropped() const { return m_dropped; }
    // A head that could not be rewritten: serve this request, then close.
    bool CloseAfterRequest() const { return m_closeAfter; }
    // Ends the sending side, then reads and drops what the peer still sends, for a short while: a
    // connection closed with unread bytes is reset, and the reset can destroy the reply before the
    // peer has read it.
    void Linger();
    bool IsTls() const { return m_ssl != nullptr; }
    // Bytes written since BeginRequest (reply head and body).
    uint64_t BytesWritten() const { return m_written; }

    // The connection serving the current request on this thread, or null.
    static CConnection* Current();
    static void SetCurrent(CConnection* connection);

    // httplib::Stream
    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return m_fd; }

private:
    ssize_t RawRead(char* ptr, size_t size);
    bool WaitFd(short events, int timeoutMs) const;
    // Reads until the buffer holds a whole request head; false at the end of the stream.
    bool FillHead(size_t& headEnd);

    int m_fd;
    SSL* m_ssl;
    int m_ioTimeoutMs;
    std::string m_buffer;
    size_t m_pos = 0;
    bool m_inHead = true;
    bool m_eof = false;
    bool m_dropped = false;
    bool m_closeAfter = false;
    bool m_tlsShutDown = false;
    uint64_t m_written = 0;
};

} // namespace localcloud
