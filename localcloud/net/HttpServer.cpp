// The local cloud's HTTP and HTTPS servers over cpp-httplib.
#include "localcloud/net/HttpServer.h"

#include "localcloud/frame/RequestLog.h"
#include "localcloud/frame/Router.h"
#include "localcloud/net/Connection.h"
#include "localcloud/net/RequestHead.h"
#include "platform/core/FileIo.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace localcloud {

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr const char* kTooLarge = "the request body is larger than the local cloud accepts\n";

// The exchange in progress on this thread, kept until the logger has seen the reply go out.
struct CExchangeState
{
    bool handled = false;
    CRequest request;
    CReply reply;
    std::chrono::steady_clock::time_point start;
};

thread_local CExchangeState t_exchange;

void ResetExchange()
{
    t_exchange = CExchangeState();
    t_exchange.start = std::chrono::steady_clock::now();
}

// Headers cpp-httplib adds to every request, and the carrier of the original method.
bool IsLibraryHeader(const std::string& name)
{
    for (const char* added :
         {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT", CRequestHead::kOrigMethod})
        if (strcasecmp(name.c_str(), added) == 0)
            return true;
    return false;
}

bool IsPrefixed(const std::string& name, const char* prefix)
{
    return strncasecmp(name.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// How a body goes out: only its bytes [0, limit), since asking for more ends the transfer, which makes
// the server close the connection (a cut transfer); in pieces of at most `piece` bytes, each after
// pause() when `paced` (a slow transfer; pause() false ends it too).
struct CBodyPace
{
    uint64_t limit = UINT64_MAX;
    size_t piece = kChunk;
    bool paced = false;
    bool corrupt = false; // every byte flipped on its way out
    std::function<bool()> pause{};
};

// Serves a body through read(offset, buffer, n) as pace says.
httplib::ContentProvider PacedProvider(CBodyPace pace,
                                       std::function<bool(uint64_t offset, char* buffer, size_t n)> read)
{
    return [pace = std::move(pace), read = std::move(read)](size_t offset, size_t length,
                                                            httplib::DataSink& sink) {
        if (offset >= pace.limit || (pace.paced && offset > 0 && !pace.pause()))
            return false;
        std::vector<char> buffer(std::min<uint64_t>({length, pace.limit - offset, pace.piece}));
        if (!read(offset, buffer.data(), buffer.size()))
            return false;
        if (pace.corrupt)
            for (char& byte : buffer)
                byte = static_cast<char>(~byte);
        return sink.write(buffer.data(), buffer.size());
    };
}

enum class EBody
{
    Read,
    TooLarge,
    Failed,
};

// Hands the body to sink as it arrives (nothing for a request without one), never more than limit
// bytes: a longer body stops being read.
EBody ReadBody(const httplib::ContentReader* reader, int64_t limit,
               const std::function<bool(const char* data, size_t n)>& sink)
{
    int64_t total = 0;
    bool tooLarge = false;
    const bool read = !reader || (*reader)([&](const char* data, size_t n) {
        total += static_cast<int64_t>(n);
        tooLarge = total > limit;
        return !tooLarge && sink(data, n);
    });
    return read ? EBody::Read : tooLarge ? EBody::TooLarge : EBody::Failed;
}

// Writes the body into a new file of folder as it arrives (an empty file for a request without one);
// the file is removed unless the whole body was written.
EBody SpoolBody(const httplib::ContentReader* reader, const std::string& folder, int64_t limit,
                std::string& path)
{
    std::string name = folder + "/spool-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return EBody::Failed;
    EBody result = ReadBody(reader, limit, [fd](const char* data, size_t n) {
        return plat::WriteAll(fd, {data, n}) == 0;
    });
    if (close(fd) != 0 && result == EBody::Read)
        result = EBody::Failed;
    if (result != EBody::Read)
        unlink(name.c_str());
    else
        path = name;
    return result;
}

// The body's length as the head announces it, -1 when it does not (chunked).
int64_t AnnouncedLength(const CRequest& request)
{
    return DecimalOr(request.Header("Content-Length"), -1);
}

} // namespace

// Set on the accepting thread while it refuses a connection past the bound.
thread_local bool t_refusing = false;

// The server's threads: cpp-httplib's pool, counting the connections that wait for a thread and those
// open; a connection past the bound is refused on the accepting thread (t_refusing) instead of queued.
class CConnectionPool : public httplib::ThreadPool
{
public:
    CConnectionPool(size_t threads, int maxConnections) : ThreadPool(threads), m_max(maxConnections) {}

    void enqueue(std::function<void()> fn) override
    {
        if (m_open.load() >= m_max) {
            t_refusing = true;
            fn();
            t_refusing = false;
            return;
        }
        ++m_open;
        ++m_waiting;
        ThreadPool::enqueue([this, fn = std::move(fn)] {
            --m_waiting;
            fn();
            --m_open;
        });
    }
    bool ConnectionsWaiting() const { return m_waiting.load() > 0; }

private:
    const int m_max;
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_open{0};
};

CHttpServer::CHttpServer(std::string scheme, SSL_CTX* ctx, CRouter& router, CRequestLog& log,
                         CHttpSettings settings)
    : m_scheme(std::move(scheme)), m_ctx(ctx), m_router(router), m_log(log), m_settings(settings)
{
    new_task_queue = [this] {
        auto* pool = new CConnectionPool(static_cast<size_t>(m_settings.threads), m_settings.maxConnections);
        m_pool = pool;
        return pool;
    };
    // Small replies (a ranged upload's part answer) must not wait for the peer's delayed ACK.
    set_tcp_nodelay(true);
    Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res, nullptr); });
    Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                      const httplib::ContentReader& reader) { Handle(req, res, &reader); });
    set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogExchange(req, res); });
}

int CHttpServer::Bind(const std::string& host, int port)
{
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of 5: a client opening a few hundred connections at once
    // has most of its connection requests dropped and retried for seconds, until some give up. A
    // second listen() only widens the queue, to what busy servers use.
    if (bound > 0 && ::listen(svr_sock_, SOMAXCONN) != 0)
        return -1;
    return bound;
}

bool CHttpServer::process_and_close_socket(socket_t sock)
{
    if (t_refusing) {
        static const char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n"
                                    "Retry-After: 1\r\nConnection: close\r\n\r\n";
        if (!m_ctx)
            (void)send(sock, kBusy, sizeof(kBusy) - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        shutdown(sock, SHUT_RDWR);
        close(sock);
        m_log.Message(2, "[" + m_scheme + "] connection refused: too many open connections");
        return false;
    }
    SSL* ssl = nullptr;
    if (m_ctx && !(ssl = SSL_new(m_ctx))) {
        close(sock);
        return false;
    }
    CConnection connection(sock, ssl, m_settings.ioTimeoutMs);
    if (!connection.Handshake()) {
        m_log.Message(2, "[" + m_scheme + "] TLS handshake refused or failed");
        return false;
    }
    CConnection::SetCurrent(&connection);
    bool ok = true;
    const std::function<bool()> stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    // Between two requests a connection gives its thread up as soon as other connections wait for
    // one, as busy servers do: a client's idle connections must not keep its new ones waiting.
    const std::function<bool()> idleEnds = [this, &stopping] {
        return stopping() || m_pool.load()->ConnectionsWaiting();
    };
    for (int left = m_settings.keepAliveMax; left > 0; --left) {
        const bool first = left == m_settings.keepAliveMax;
        if (!connection.WaitForRequest(m_settings.keepAliveMs, first ? stopping : idleEnds)) {
            // Closed without a TLS close alert: a client that checks an idle connection before it
            // reuses it sees the end of the stream, where a pending alert would look like data.
            if (!first)
                connection.Drop();
            break;
        }
        connection.BeginRequest();
        ResetExchange();
        bool closed = false;
        ok = process_request(connection, left == 1, closed, [ssl](httplib::Request& req) { req.ssl = ssl; });
        if (!ok || closed || connection.Dropped() || connection.CloseAfterRequest())
            break;
    }
    if (connection.CloseAfterRequest() && !connection.Dropped())
        connection.Linger();
    t_exchange = CExchangeState();
    CConnection::SetCurrent(nullptr);
    return ok;
}

void CHttpServer::Handle(const httplib::Request& req, httplib::Response& res,
                         const httplib::ContentReader* reader)
{
    CConnection& connection = *CConnection::Current();
    t_exchange.handled = true;
    CRequest& request = t_exchange.request;
    CReply& reply = t_exchange.reply;

    request.m_method = req.has_header(CRequestHead::kOrigMethod)
                           ? req.get_header_value(CRequestHead::kOrigMethod)
                           : req.method;
    request.m_path = req.path;
    request.m_target = req.target;
    request.m_remoteAddr = req.remote_addr;
    request.m_tls = m_ctx != nullptr;
    request.m_params = req.params;
    for (const auto& [name, value] : req.headers) {
        if (IsLibraryHeader(name))
            continue;
        const bool renamed = IsPrefixed(name, CRequestHead::kOrigPrefix);
        request.m_headers.emplace_back(
            renamed ? name.substr(std::char_traits<char>::length(CRequestHead::kOrigPrefix)) : name, value);
    }

    // The caller and the body's size are checked from the head: a refused body is never read.
    CBodyPlan plan;
    if (!m_router.Admit(request, reply, plan))
        return RefuseUnread(reply, res, connection, reader != nullptr);
    if (plan.spoolFolder.empty())
        plan.maxBytes = std::min(plan.maxBytes, m_settings.maxBody);
    if (reader && AnnouncedLength(request) > plan.maxBytes) {
        reply.Text(413, kTooLarge);
        return RefuseUnread(reply, res, connection, true);
    }

    if (reader) {
        if (auto cut = m_router.TakeRequestCut(request.m_path)) {
            reply.m_fault = CFaults::ActionName(cut->action);
            ReadCutBody(*reader, plan, static_cast<size_t>(std::max<int64_t>(cut->bytes, 0)), request);
            // With ms the transfer stalls that long halfway before the break (a client can stop it then).
            if (cut->delayMs > 0)
                m_router.Wait(cut->delayMs);
            connection.Drop();
            res.status = 500;
            return;
        }
    }
    const bool spooled = !plan.spoolFolder.empty();
    const EBody body = spooled ? SpoolBody(reader, plan.spoolFolder, plan.maxBytes, request.m_bodyFile)
                               : ReadBody(reader, plan.maxBytes, [&request](const char* data, size_t n) {
                                     request.m_body.append(data, n);
                                     return true;
                                 });
    if (body == EBody::Failed) {
        connection.Drop();
        return;
    }
    if (body == EBody::TooLarge) {
        reply.Text(413, kTooLarge);
        return RefuseUnread(reply, res, connection, true);
    }
    m_router.Dispatch(request, reply);
    Send(reply, res, connection);
    if (spooled)
        unlink(request.m_bodyFile.c_str()); // gone already when the handler kept it
}

void CHttpServer::ReadCutBody(const httplib::ContentReader& reader, const CBodyPlan& plan, size_t limit,
                              CRequest& request)
{
    const bool keep = plan.keepsCutBody && !plan.spoolFolder.empty();
    std::string name = plan.spoolFolder + "/spool-XXXXXX";
    const int fd = keep ? mkostemp(name.data(), O_CLOEXEC) : -1;
    size_t taken = 0;
    reader([&](const char* data, size_t n) {
        const size_t part = std::min(n, limit - taken);
        if (fd >= 0)
            plat::WriteAll(fd, {data, part});
        else
            request.m_body.append(data, part);
        taken += part;
        return taken < limit;
    });
    if (fd < 0)
        return;
    // The route stores bytes as they arrive: what came before the break is handed over.
    if (close(fd) == 0) {
        request.m_bodyFile = name;
        CReply ignored;
        m_router.Dispatch(request, ignored);
    }
    unlink(name.c_str()); // gone already when the handler kept it
}

void CHttpServer::RefuseUnread(CReply& reply, httplib::Response& res, CConnection& connection, bool hasBody)
{
    if (hasBody)
        connection.MarkCloseAfter(); // the rest of the body is never read
    Send(reply, res, connection);
}

void CHttpServer::Send(CReply& reply, httplib::Response& res, CConnection& connection)
{
    if (reply.m_drop) {
        connection.Drop();
        res.status = 500;
        return;
    }
    res.status = reply.m_status;
    for (const auto& [name, value] : reply.m_headers)
        res.headers.emplace(name, value);
    // A busy server ends the exchange with its connection, so that the waiting ones get a thread.
    if (m_pool.load()->ConnectionsWaiting())
        connection.MarkCloseAfter();
    if (connection.CloseAfterRequest())
        res.set_header("Connection", "close");

    CBodyPace pace;
    pace.limit = reply.m_cutAfter >= 0 ? static_cast<uint64_t>(reply.m_cutAfter) : UINT64_MAX;
    pace.corrupt = reply.m_corrupt;
    if (reply.m_paceBytes > 0) {
        pace.paced = true;
        pace.piece = static_cast<size_t>(std::min<int64_t>(reply.m_paceBytes, kChunk));
        pace.pause = [this, ms = reply.m_paceMs] { return m_router.Wait(ms); };
    }
    if (!reply.m_filePath.empty()) {
        const int fd = open(reply.m_filePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (reply.m_fileIsTemporary)
            unlink(reply.m_filePath.c_str()); // the open descriptor keeps it readable
        if (fd < 0 || reply.m_fileLength <= 0) {
            if (fd >= 0)
                close(fd);
            res.status = fd < 0 ? 500 : res.status;
            res.set_content("", reply.m_contentType);
            return;
        }
        auto file = std::shared_ptr<int>(new int(fd), [](int* p) {
            close(*p);
            delete p;
        });
        const int64_t base = reply.m_fileOffset;
        const int64_t length = reply.m_fileLength;
        if (reply.m_fileWithoutLength) {
            connection.MarkCloseAfter(); // the close ends the body
            res.set_header("Connection", "close");
            res.set_content_provider(reply.m_contentType, [file, base, length, pace](size_t offset,
                                                                                    httplib::DataSink& sink) {
                const auto at = static_cast<int64_t>(offset);
                if (at >= length) {
                    sink.done();
                    return true;
                }
                if (offset >= pace.limit)
                    return false; // a cut transfer
                std::vector<char> buffer(static_cast<size_t>(
                    std::min<uint64_t>({static_cast<uint64_t>(length - at), pace.limit - offset, kChunk})));
                if (pread(*file, buffer.data(), buffer.size(), static_cast<off_t>(base + at)) !=
                    static_cast<ssize_t>(buffer.size()))
                    return false;
                return sink.write(buffer.data(), buffer.size());
            });
            return;
        }
        const bool overlong = reply.m_overlong > 0;
        res.set_content_provider(
            static_cast<size_t>(length + reply.m_overlong), reply.m_contentType,
            PacedProvider(pace, [file, base, length, overlong](uint64_t offset, char* buffer, size_t n) {
                const ssize_t got = pread(*file, buffer, n, static_cast<off_t>(base + offset));
                if (!overlong)
                    return got == static_cast<ssize_t>(n);
                // Past the range: what follows in the file, then 'x' where the file ends.
                std::fill(buffer + std::max<ssize_t>(got, 0), buffer + n, 'x');
                return got >= 0 &&
                       (got == static_cast<ssize_t>(n) || static_cast<int64_t>(offset) + got >= length);
            }));
        return;
    }
    if (reply.m_overlong > 0)
        reply.m_body.append(static_cast<size_t>(reply.m_overlong), 'x');
    if (pace.limit < reply.m_body.size() || ((pace.paced || pace.corrupt) && !reply.m_body.empty())) {
        auto body = std::make_shared<std::string>(reply.m_body);
        res.set_content_provider(body->size(), reply.m_contentType,
                                 PacedProvider(pace, [body](uint64_t offset, char* buffer, size_t n) {
                                     std::copy_n(body->data() + offset, n, buffer);
                                     return true;
                                 }));
        return;
    }
    res.set_content(reply.m_body, reply.m_contentType);
}

void CHttpServer::LogExchange(const httplib::Request& req, const httplib::Response& res)
{
    const CConnection* connection = CConnection::Current();
    CExchangeInfo info;
    info.scheme = m_scheme;
    info.status = res.status;
    info.bytesOut = connection ? connection->BytesWritten() : 0;
    info.dropped = connection && connection->Dropped();
    info.elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                           t_exchange.start)
                         .count();
    if (t_exchange.handled) {
        m_log.Exchange(t_exchange.request, t_exchange.reply, info);
        return;
    }
    const std::string method = req.has_header(CRequestHead::kOrigMethod)
                                   ? req.get_header_value(CRequestHead::kOrigMethod)
                                   : req.method;
    std::string remote = req.remote_addr;
    int port = 0;
    if (remote.empty() && connection)
        connection->get_remote_ip_and_port(remote, port);
    m_log.Refused(m_scheme, remote, method + " " + req.target, res.status);
}

} // namespace localcloud
