// The stand-in for a named pipe of messages: a Unix socket of type SOCK_SEQPACKET (it keeps message
// boundaries) in the user's runtime folder (mode 0700), named as the pipe is named, with the login
// session joined to it so that each session's programs talk to their own server. The server checks
// the peer's user id (SO_PEERCRED).
//
// MessagePipeClient is the client end: one connection carrying any number of transactions, each one
// request message and one reply message. It checks the server's user id as the server checks its
// clients', so that a socket another user put in place is never talked to.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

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
    static constexpr int kDefaultConnectMs = 3000;

    MessagePipeClient();
    ~MessagePipeClient() { Close(); }
    MessagePipeClient(const MessagePipeClient&) = delete;
    MessagePipeClient& operator=(const MessagePipeClient&) = delete;

    // 0, or the errno of the connect (ENOENT or ECONNREFUSED: no server), ETIMEDOUT when the server's
    // listen queue stayed full for timeoutMs (a busy server), EACCES when the server runs as another
    // user. Nothing stays open on failure.
    int Connect(const std::string& path, int timeoutMs = kDefaultConnectMs);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Sends one request and waits up to timeoutMs for one reply of at most maxReply bytes. 0,
    // ETIMEDOUT, ECONNRESET when the server closed the connection, or the errno of the failing call.
    int Transact(std::string_view request, std::string& reply, int timeoutMs, size_t maxReply = 4096);

    // The only user whose server is talked to: the process's own by default (tests name another).
    void SetPeerUid(uid_t uid) { m_peerUid = uid; }

private:
    int m_fd = -1;
    uid_t m_peerUid;
};

} // namespace plat
