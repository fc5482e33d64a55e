// Start-up and shutdown of the local cloud.
#include "localcloud/app/LocalCloud.h"

#include "localcloud/Cloud.h"
#include "localcloud/frame/Auth.h"
#include "localcloud/frame/RequestLog.h"
#include "localcloud/frame/Router.h"
#include "localcloud/interfaces/Interfaces.h"
#include "localcloud/net/HttpServer.h"
#include "localcloud/store/AtomicFile.h"
#include "localcloud/store/Ids.h"
#include "platform/core/Folders.h"

#include <json/json.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

namespace localcloud {

namespace {

// The host clients use to reach a server bound to addr.
std::string HostFor(const std::string& addr)
{
    if (addr == "0.0.0.0" || addr.empty())
        return "127.0.0.1";
    if (addr == "::" || addr == "::1")
        return "[::1]";
    return addr.find(':') != std::string::npos ? "[" + addr + "]" : addr;
}

// cpp-httplib ignores stop() until its accept loop has begun, so a stop signal that came right after
// start-up would leave that server listening and the shutdown waiting for it forever.
bool WaitUntilAccepting(const CHttpServer& http, const CHttpServer& https)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!http.is_running() || !https.is_running()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The soft limit of open descriptors, raised to the hard one first: every connection holds one, and
// the default of 1024 is below what a few thousand clients at once need.
int64_t RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? int64_t(1) << 20 : static_cast<int64_t>(limit.rlim_cur);
}

// Descriptors kept for what is not a connection: the database and its journal, blobs and spooled
// uploads being read or written by the request threads, certificates, the log.
constexpr int64_t kReservedDescriptors = 256;

// The connections a listener may keep open: the setting, within its share of the descriptors.
int ConnectionBound(int setting, int64_t share)
{
    const int64_t bound = std::max<int64_t>(8, std::min<int64_t>(share, 100000));
    return setting > 0 ? static_cast<int>(std::min<int64_t>(setting, bound)) : static_cast<int>(bound);
}

} // namespace

CLocalCloud::CLocalCloud(COptions options) : m_options(std::move(options)) {}

CLocalCloud::~CLocalCloud()
{
    Stop();
    if (m_ctx)
        SSL_CTX_free(m_ctx);
    if (m_lockFd >= 0)
        close(m_lockFd);
}

int CLocalCloud::OpenDataFolder(std::string& error)
{
    const std::string& dir = m_options.dataDir;
    if (!plat::Folders::MakePrivateDir(dir)) {
        error = "cannot create the data folder " + dir;
        return -1;
    }
    m_lockFd = open((dir + "/localcloud.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        error = "another localcloud is using the data folder " + dir;
        return -1;
    }
    m_log = std::make_unique<CRequestLog>();
    if (m_log->Open(dir + "/localcloud.log", m_options.logLevel, m_options.verbose) != 0) {
        error = "cannot open the log in " + dir;
        return -1;
    }
    m_cloud = std::make_unique<CCloud>(dir);
    CCloudSettings& settings = m_cloud->Settings();
    settings.quotaBytes = m_options.quotaBytes;
    settings.tokenTtlSeconds = m_options.tokenTtlSeconds;
    settings.uploadTaskTtlSeconds = m_options.uploadTaskTtlSeconds;
    settings.commonConfig = m_options.commonConfig;
    settings.commonConfigVersion = m_options.commonConfigVersion;
    settings.caldavSyncLimit = m_options.caldavSyncLimit;
    settings.syncFeedChanges = m_options.syncFeedChanges;
    settings.sensitiveWords = m_options.sensitiveWords;
    if (m_cloud->Open(error) != 0)
        return -1;
    if (m_options.seed && m_cloud->EnsureAccount(m_options.account, m_options.password) != 0) {
        error = "cannot create the demo account " + m_options.account;
        return -1;
    }
    // A fresh control token every start; the file lets tools on this machine find it.
    m_controlToken = CIds::RandomHex(16);
    m_controlTokenFile = dir + "/control-token";
    if (!WriteFileAtomic(m_controlTokenFile, m_controlToken + "\n", 0600)) {
        error = "cannot write " + m_controlTokenFile;
        return -1;
    }
    return CCertificates::Ensure(dir + "/certs", m_certs, error);
}

int CLocalCloud::MakeTlsContext(std::string& error)
{
    m_ctx = SSL_CTX_new(TLS_server_method());
    if (!m_ctx || SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(m_ctx, m_certs.serverCert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(m_ctx, m_certs.serverKey.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(m_ctx) != 1) {
        error = "cannot load the server certificate " + m_certs.serverCert;
        return -1;
    }
    SSL_CTX_set_options(m_ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_mode(m_ctx, SSL_MODE_AUTO_RETRY);
    return 0;
}

int CLocalCloud::StartServers(std::string& error)
{
    // Three listeners share what the descriptor limit leaves: each HTTP server 3/8, the push port 1/4.
    const int64_t spare = RaiseDescriptorLimit() - kReservedDescriptors - 4 * int64_t(m_options.threads);
    CHttpSettings settings;
    settings.maxBody = m_options.maxBodyBytes;
    settings.threads = m_options.threads;
    settings.maxConnections = ConnectionBound(m_options.maxConnections, spare * 3 / 8);
    CXmppLimits xmpp;
    xmpp.maxConnections = ConnectionBound(m_options.xmppMaxConnections, spare / 4);
    xmpp.signInTimeoutMs = m_options.xmppSignInTimeoutMs;
    m_cloud->Xmpp().SetLimits(xmpp);
    m_http = std::make_unique<CHttpServer>("http", nullptr, *m_router, *m_log, settings);
    m_https = std::make_unique<CHttpServer>("https", m_ctx, *m_router, *m_log, settings);
    m_httpPort = m_http->Bind(m_options.bind, m_options.httpPort);
    m_httpsPort = m_https->Bind(m_options.bind, m_options.httpsPort);
    if (m_httpPort <= 0 || m_httpsPort <= 0) {
        error = "cannot listen on " + m_options.bind + " ports " + std::to_string(m_options.httpPort) +
                " and " + std::to_string(m_options.httpsPort);
        return -1;
    }
    // The push listener takes IPv4 dotted addresses only, as the client's "ip:port" list does.
    const std::string xmppBind = m_options.bind.find(':') == std::string::npos ? m_options.bind : "127.0.0.1";
    m_xmppPort = m_cloud->Xmpp().Start(xmppBind, m_options.xmppPort);
    if (m_xmppPort <= 0) {
        error = "cannot listen on " + xmppBind + " port " + std::to_string(m_options.xmppPort);
        return -1;
    }
    const std::string host = HostFor(m_options.bind);
    m_cloud->SetXmppAddress((xmppBind == "0.0.0.0" ? std::string("127.0.0.1") : xmppBind) + ":" +
                            std::to_string(m_xmppPort));
    m_cloud->SetBaseUrls("http://" + host + ":" + std::to_string(m_httpPort),
                         "https://" + host + ":" + std::to_string(m_httpsPort));
    // The sockets listen already, so requests queue until these threads accept them.
    m_httpThread = std::thread([this] { m_http->Run(); });
    m_httpsThread = std::thread([this] { m_https->Run(); });
    m_running = true;
    if (!WaitUntilAccepting(*m_http, *m_https)) {
        error = "the servers did not start accepting connections";
        return -1;
    }
    return 0;
}

int CLocalCloud::Start(std::string& error)
{
    if (OpenDataFolder(error) != 0 || MakeTlsContext(error) != 0)
        return -1;
    m_auth = std::make_unique<CAuth>(m_cloud->Sessions(), m_controlToken);
    m_router = std::make_unique<CRouter>(*m_auth, m_cloud->Faults());
    RegisterInterfaces(*m_router, *m_cloud);
    if (m_cloud->CheckSchema(error) != 0 || StartServers(error) != 0)
        return -1;
    m_log->Message(0, "localcloud started: " + m_cloud->HttpUrl() + " " + m_cloud->HttpsUrl() + " data " +
                          m_options.dataDir);
    return 0;
}

std::string CLocalCloud::StartupLine() const
{
    Json::Value line;
    line["http"] = m_cloud->HttpUrl();
    line["https"] = m_cloud->HttpsUrl();
    line["http_port"] = m_httpPort;
    line["https_port"] = m_httpsPort;
    line["xmpp_port"] = m_xmppPort;
    line["ca_file"] = m_certs.caCert;
    line["data"] = m_options.dataDir;
    line["log_file"] = m_options.dataDir + "/localcloud.log";
    line["account"] = m_options.seed ? m_options.account : "";
    line["password"] = m_options.seed ? m_options.password : "";
    line["control_token"] = m_controlToken;
    line["control_token_file"] = m_controlTokenFile;
    line["pid"] = static_cast<Json::Int64>(getpid());
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, line);
}

void CLocalCloud::Stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Held BOSH polls and XMPP connections end first, so no request thread waits on a push.
    m_cloud->Xmpp().Stop();
    m_cloud->Push().Stop();
    m_router->Stop();
    m_http->Stop();
    m_https->Stop();
    if (m_httpThread.joinable())
        m_httpThread.join();
    if (m_httpsThread.joinable())
        m_httpsThread.join();
    m_log->Message(0, "localcloud stopped");
}

} // namespace localcloud
