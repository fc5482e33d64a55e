// A loopback HTTP server for the server classes' unit tests: it records every request exactly as it
// arrived (request line, header lines, body) and answers each with the reply body the test set, so a
// test sees the bytes a class sends and feeds its blocking form any reply. One request per connection
// ("Connection: close"), each connection on a thread of its own; nothing else of HTTP is understood.
#pragma once

#include "support/Loopback.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

struct CapturedRequest
{
    std::string requestLine; // "POST /devapp/ICatalog HTTP/1.1"
    std::string head;        // the header lines, each ended by "\r\n"
    std::string body;
};

class CaptureServer
{
public:
    explicit CaptureServer(std::string reply = "<result resultCode=\"0\"/>") : m_reply(std::move(reply))
    {
        m_listen = testsupport::ListenOnLoopback(16, m_port);
        m_accepter = std::thread([this] { Accept(); });
    }
    ~CaptureServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        ::shutdown(m_listen, SHUT_RDWR);
        m_accepter.join();
        ::close(m_listen);
        std::lock_guard<std::mutex> lock(m_lock);
        for (std::thread& worker : m_workers)
            worker.join();
    }
    CaptureServer(const CaptureServer&) = delete;
    CaptureServer& operator=(const CaptureServer&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    void SetReply(std::string reply)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_reply = std::move(reply);
    }
    std::vector<CapturedRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }
    // The last request recorded; an empty one when none arrived.
    CapturedRequest Last()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests.empty() ? CapturedRequest{} : m_requests.back();
    }
    // True once count requests arrived (a generous wait: a hang, not a slow machine).
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_requests.size() >= count; });
    }

private:
    void Accept()
    {
        for (;;) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> lock(m_lock);
            if (client < 0 || m_stop) {
                if (client >= 0)
                    ::close(client);
                return;
            }
            m_workers.emplace_back([this, client] { Serve(client); });
        }
    }

    void Serve(int client)
    {
        std::string data;
        char buffer[16384];
        size_t headEnd = std::string::npos;
        size_t need = 0;
        for (;;) {
            if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos)
                need = headEnd + 4 + ContentLength(data.substr(0, headEnd + 2));
            if (headEnd != std::string::npos && data.size() >= need)
                break;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(client);
                return;
            }
            data.append(buffer, static_cast<size_t>(n));
        }
        CapturedRequest request;
        const size_t lineEnd = data.find("\r\n");
        request.requestLine = data.substr(0, lineEnd);
        request.head = data.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
        request.body = data.substr(headEnd + 4, need - headEnd - 4);
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(std::move(request));
            reply = m_reply;
        }
        const std::string out =
            "HTTP/1.1 200 OK\r\nContent-Type: text/xml;charset=UTF-8\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(reply.size()) + "\r\n\r\n" + reply;
        testsupport::SendAll(client, out);
        ::close(client);
        m_arrived.notify_all();
    }

    static size_t ContentLength(const std::string& head)
    {
        for (size_t at = 0; at < head.size();) {
            const size_t end = head.find("\r\n", at);
            if (end == std::string::npos)
                break;
            const std::string line = head.substr(at, end - at);
            if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
                return std::strtoul(line.c_str() + 15, nullptr, 10);
            at = end + 2;
        }
        return 0;
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_accepter;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    bool m_stop = false;
    std::string m_reply;
    std::vector<CapturedRequest> m_requests;
    std::vector<std::thread> m_workers;
};

} // namespace servertest
