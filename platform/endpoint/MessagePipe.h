// The stand-in for a named pipe of messages: a Unix socket of type SOCK_SEQPACKET (it keeps message
// boundaries) in the user's runtime folder (mode 0700), named as the pipe is named, with the login
// session joined to it so that each session's programs talk to their own server. The server checks
// the peer's user id (SO_PEERCRED).
//
// MessagePipeClient is the client end: one connection carrying any number of transactions, each one
// request message and one reply message.
#pragma once

#include <string>
#include <string_view>

namespace plat {

// "<runtime>/<name>_<session>": the session is $XDG_SESSION_ID, else the user id.
std::string MessagePipePath(const std::string& name);

// Binds and listens on a SOCK_SEQPACKET socket at path (non-blocking, close-on-exec). A socket file
// left by a server that died is replaced; a live server keeps its name (EADDRINUSE). The socket, or -1
// with errno.
int ListenMessagePipe(const std::string& path, int backlog);

class MessagePipeClient
{
public:
    MessagePipeClient() = default;
    ~MessagePipeClient() { Close(); }
    MessagePipeClient(const MessagePipeClient&) = delete;
    MessagePipeClient& operator=(const MessagePipeClient&) = delete;

    // 0, or the errno of the connect (ENOENT or ECONNREFUSED: no server).
    int Connect(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Sends one request and waits up to timeoutMs for one reply of at most maxReply bytes. 0,
    // ETIMEDOUT, ECONNRESET when the server closed the connection, or the errno of the failing call.
    int Transact(std::string_view request, std::string& reply, int timeoutMs, size_t maxReply = 4096);

private:
    int m_fd = -1;
};

} // namespace plat
