// A loopback TCP relay for tests: listens on a free port, counts the connections it accepts and
// forwards each one's bytes both ways to a target port. Put in front of the local cloud's HTTPS port,
// it shows how often a client connected, which the server's own log cannot tell in time. It can also
// hold the client's bytes after a number of them (an upload that stalls mid-way) until released.
#pragma once

#include "support/Loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class TcpRelay
{
public:
    explicit TcpRelay(int targetPort) : m_target(targetPort)
    {
        m_listen = ListenOnLoopback(16, m_port);
        m_accepter = std::thread([this] { Accept(); });
    }
    ~TcpRelay()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accepter.join();
        ::close(m_listen);
        std::lock_guard lock(m_lock);
        for (std::thread& pipe : m_pipes)
            pipe.join();
    }
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }
    // Client-to-server bytes of each connection stop after `bytes` until Release().
    void HoldUpstreamAfter(long long bytes) { m_holdAfter = bytes; }
    void Release() { m_holdAfter = -1; }

private:
    void Accept()
    {
        for (;;) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 || m_stop) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            ++m_connections;
            std::lock_guard lock(m_lock);
            m_pipes.emplace_back([this, client] { Forward(client); });
        }
    }

    void Forward(int client)
    {
        const int server = ConnectToLoopback(m_target);
        if (server >= 0) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            char buffer[16384];
            long long upstream = 0;
            for (;;) {
                const long long hold = m_holdAfter.load();
                const bool held = hold >= 0 && upstream >= hold;
                fds[0].events = held ? 0 : POLLIN;
                if (m_stop || ::poll(fds, 2, held ? 20 : 200) < 0)
                    break;
                bool closed = false;
                for (int i = 0; i < 2 && !closed; ++i) {
                    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                        continue;
                    size_t want = sizeof buffer;
                    if (i == 0 && hold >= 0)
                        want = static_cast<size_t>(
                            std::min<long long>(want, std::max<long long>(hold - upstream, 1)));
                    const ssize_t n = ::read(fds[i].fd, buffer, want);
                    closed = n <= 0 || ::write(fds[1 - i].fd, buffer, static_cast<size_t>(n)) != n;
                    if (i == 0 && n > 0)
                        upstream += n;
                }
                if (closed)
                    break;
            }
        }
        if (server >= 0)
            ::close(server);
        ::close(client);
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    std::atomic<long long> m_holdAfter{-1};
    std::thread m_accepter;
    std::mutex m_lock;
    std::vector<std::thread> m_pipes;
};

} // namespace testsupport
