// The localcloud program's whole life: data folder (locked against a second instance), log, store,
// certificates, control token, the frame with every interface, and the HTTP and HTTPS servers.
#pragma once

#include "localcloud/app/Options.h"
#include "localcloud/net/Certificates.h"

#include <memory>
#include <string>
#include <thread>

typedef struct ssl_ctx_st SSL_CTX;

namespace localcloud {

class CAuth;
class CCloud;
class CHttpServer;
class CRequestLog;
class CRouter;

class CLocalCloud
{
public:
    explicit CLocalCloud(COptions options);
    ~CLocalCloud();
    CLocalCloud(const CLocalCloud&) = delete;
    CLocalCloud& operator=(const CLocalCloud&) = delete;

    // 0 once both servers listen; otherwise -1 with the reason in error.
    int Start(std::string& error);
    // The start-up line: one JSON object with the addresses, the CA file, the demo account and the
    // control token.
    std::string StartupLine() const;
    void Stop();

private:
    int OpenDataFolder(std::string& error);
    int MakeTlsContext(std::string& error);
    int StartServers(std::string& error);

    COptions m_options;
    int m_lockFd = -1;
    std::unique_ptr<CRequestLog> m_log;
    std::unique_ptr<CCloud> m_cloud;
    std::unique_ptr<CAuth> m_auth;
    std::unique_ptr<CRouter> m_router;
    CCertificateFiles m_certs;
    std::string m_controlToken;
    std::string m_controlTokenFile;
    SSL_CTX* m_ctx = nullptr;
    std::unique_ptr<CHttpServer> m_http;
    std::unique_ptr<CHttpServer> m_https;
    std::thread m_httpThread;
    std::thread m_httpsThread;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int m_xmppPort = 0;
    bool m_running = false;
};

} // namespace localcloud
