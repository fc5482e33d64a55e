// One listening server of the local cloud (plain HTTP, or HTTPS with the test certificate): a
// cpp-httplib server whose connections are CConnection streams, so that every request head is
// rewritten before the library parses it, and whose every request goes to the frame (CRouter).
//
//   accept (httplib) -> process_and_close_socket: TLS handshake, keep-alive loop
//     -> httplib parses one request from the CConnection -> Handle: CRequest, caller and body size
//        checked from the head (CRouter::Admit), body (also for GET) in memory or spooled, within its
//        route's limit, cut-request faults -> CRouter::Dispatch -> Send: CReply onto the response
//        (cut, drop, file)
//     -> httplib writes it -> logger: one masked log line (CRequestLog)
//
// A busy server (connections waiting for a thread) answers with "Connection: close" and gives up idle
// keep-alive connections at once, so that many clients at a time are served by a few threads. Past
// maxConnections open connections (served or waiting) a new one is refused as soon as it is accepted:
// "503 Service Unavailable" over HTTP, closed over HTTPS (no handshake on the accepting thread), so the
// process never runs out of descriptors for its files.
#pragma once

#include "localcloud/frame/Reply.h"
#include "localcloud/frame/Request.h"

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace localcloud {

class CConnection;
class CConnectionPool;
class CRequestLog;
class CRouter;
struct CBodyPlan;

struct CHttpSettings
{
    int ioTimeoutMs = 30000;
    int keepAliveMs = 5000;
    int keepAliveMax = 100;
    // The largest body held in memory (routes may take less; spooled uploads are not held).
    int64_t maxBody = int64_t(1) << 30;
    int threads = 16;
    int maxConnections = 1000;
};

class CHttpServer : public httplib::Server
{
public:
    // ctx null: plain HTTP. The server does not own ctx.
    CHttpServer(std::string scheme, SSL_CTX* ctx, CRouter& router, CRequestLog& log, CHttpSettings settings);

    // The bound port (port 0: a free one), or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop(); blocks, so it runs on a thread of its own.
    bool Run() { return listen_after_bind(); }
    void Stop() { stop(); }

private:
    bool process_and_close_socket(socket_t sock) override;
    void Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    void Send(CReply& reply, httplib::Response& res, CConnection& connection);
    // Answers a request refused before its body was read; a body left unread ends the connection.
    // A cut-request fault: reads `limit` bytes of the body, then the connection is dropped. A route
    // that keeps cut bodies gets them spooled and handled (its reply is never sent).
    void ReadCutBody(const httplib::ContentReader& reader, const CBodyPlan& plan, size_t limit,
                     CRequest& request);
    void RefuseUnread(CReply& reply, httplib::Response& res, CConnection& connection, bool hasBody);
    void LogExchange(const httplib::Request& req, const httplib::Response& res);

    std::string m_scheme;
    SSL_CTX* m_ctx;
    CRouter& m_router;
    CRequestLog& m_log;
    CHttpSettings m_settings;
    std::atomic<CConnectionPool*> m_pool{nullptr}; // the running server's threads
};

} // namespace localcloud
