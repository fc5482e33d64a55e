// The upgrader's download module (NetworkModule.h).
#include "upgrade/NetworkModule.h"

#include "upgrade/DownloadState.h"

#include "inc/http/HttpX.h"
#include "inc/http/HttpXSettings.h"
#include "platform/core/TextCodec.h"
#include "platform/endpoint/EndpointClient.h"
#include "platform/misc/TextLog.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

using misc::LOG_ERROR;
using misc::LOG_INFO;

namespace {

// Fetches a URL into a file with libcurl, either as a plain document or as a package that can be
// resumed. Download repeats TryOnce after transient failures with growing pauses; TryOnce asks for
// the size with a HEAD, then runs a GET whose callbacks go to a CTransfer. A resumable file starts
// with a state header followed by the payload, and the header is rewritten after each block so
// that a later attempt can continue. Progress goes to a window and, when switched on, to the
// module's sink. Cancel ends both a running body transfer and a pause between attempts.
constexpr long kBlockBytes = 10240;
// In libcurl this limit covers the name lookup and the TLS handshake as well as the TCP connect.
constexpr long kConnectTimeoutMs = 2000;
// A body that moves less than a byte a second for a minute counts as cut.
constexpr long kStallSeconds = 60;
constexpr long kMaxRedirects = 10;
constexpr uint64_t kLargestPackage = 0xFFFFFFFFull; // the header's counts are 32-bit
constexpr int kProgressTimeoutMs = 200;

// Shared by all modules of the process. It gates only the sink in Report; the window message is
// sent either way.
std::atomic<bool> g_progressSwitch{false};

// Settings every request of the module shares: http and https only (redirects too), the peer verified
// against the transport's CA bundle, and the proxy.
void ApplyCommon(CURL* curl, const std::string& url, const std::string& proxyHost, int proxyPort,
                 const std::string& proxyUser, const std::string& proxyPassword)
{
    // libcurl copies string options, so the local strings used below may go out of scope before
    // the transfer runs.
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = CHttpXSettings::CaBundle();
    // Without a bundle, libcurl's own default CA store stays in use; verification is on in both
    // cases.
    if (!ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());

    // A proxy given to the constructor wins, and the early return keeps the shared settings and
    // their credentials out of it.
    if (!proxyHost.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.c_str());
        if (proxyPort > 0)
            curl_easy_setopt(curl, CURLOPT_PROXYPORT, static_cast<long>(proxyPort));
        if (!proxyUser.empty())
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
        if (!proxyPassword.empty())
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
        return;
    }
    const tagHttpXProxy proxy = CHttpXSettings::Proxy();
    // Three cases: a named proxy is set as "host:port"; preconfigured access sets no proxy option,
    // so libcurl follows the environment variables; anything else goes direct. The first two
    // continue to the credentials below.
    if (proxy.uAccessType == HTTPX_ACCESS_PROXY) {
        const std::string name = proxy.strProxyIP + ":" + proxy.strProxyPort;
        curl_easy_setopt(curl, CURLOPT_PROXY, name.c_str());
    } else if (proxy.uAccessType != HTTPX_ACCESS_PRECONFIG) {
        curl_easy_setopt(curl, CURLOPT_PROXY, ""); // direct, whatever the environment says
        return;
    }
    if (!proxy.strProxyUserName.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.strProxyUserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.strProxyPassword.c_str());
    }
}

// A failure of the way to the server, which a later attempt may not meet; anything else (a refused
// certificate, a bad URL, a local write) would fail the same way again.
bool IsTransient(CURLcode code)
{
    // HTTP error statuses do not show up here: without CURLOPT_FAILONERROR, libcurl returns
    // CURLE_OK for a 404 or 503, and the status is judged in Start or TryOnce.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
        return true;
    default:
        return false;
    }
}

// "bytes S-E/T" of a Content-Range: S, and T when it is a number (else -1).
bool ParseContentRange(const std::string& value, int64_t& start, int64_t& total)
{
    if (strncasecmp(value.c_str(), "bytes ", 6) != 0)
        return false;
    char* end = nullptr;
    start = std::strtoll(value.c_str() + 6, &end, 10);
    if (end == value.c_str() + 6 || *end != '-')
        return false;
    const char* slash = std::strchr(end, '/');
    if (slash == nullptr)
        return false;
    // Only '*' gives -1. Other text without digits gives 0, and Start uses a total only when it is
    // above 0.
    total = slash[1] == '*' ? -1 : std::strtoll(slash + 1, &end, 10);
    return true;
}

std::string Trimmed(const char* data, size_t size)
{
    // libcurl passes header lines without a terminating NUL, so the size is needed to build the
    // string.
    std::string text(data, size);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

} // namespace

// One GET of the module: the file, the header and the reply's head as they arrive.
class CNetworkModule::CTransfer
{
public:
    // Keeps references only: module and header must outlive the transfer. TryOnce shares its
    // header this way and reads the updated counts after the GET; it also keeps ownership of fd.
    CTransfer(CNetworkModule& module, int fd, bool resume, tagDownloadState& header)
        : m_module(module), m_fd(fd), m_resume(resume), m_header(header)
    {
    }

    // Returning anything but the full byte count would make libcurl abort. The name is compared
    // without case because HTTP/2 sends header names in lower case.
    static size_t OnHeader(char* data, size_t size, size_t count, void* self)
    {
        auto& transfer = *static_cast<CTransfer*>(self);
        const std::string line = Trimmed(data, size * count);
        if (line.compare(0, 5, "HTTP/") == 0) {
            transfer.m_contentRange.clear(); // a new head (after a redirect)
        } else if (strncasecmp(line.c_str(), "Content-Range:", 14) == 0) {
            transfer.m_contentRange = line.substr(line.find_first_not_of(' ', 14));
        }
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* self)
    {
        return static_cast<CTransfer*>(self)->Body(data, size * count);
    }

    // A value other than 0 aborts the transfer. libcurl also calls this while no data moves, so a
    // cancel takes effect during a stall.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<CTransfer*>(self)->m_module.m_cancelled ? 1 : 0;
    }

    CURL* m_curl = nullptr;
    bool m_refused = false;   // a status or range the call cannot use: no retry
    bool m_failed = false;    // the file could not be written, or the package is too large
    bool m_overrun = false;   // the server sent more than its total; the surplus was dropped
    bool m_restarted = false; // a 200 to a ranged request: the payload started again at 0
    uint64_t m_received = 0;  // body bytes of this call

private:
    size_t Body(const char* data, size_t size)
    {
        if (!m_started && !Start())
            return 0;
        uint64_t take = size;
        // With 900 of 1000 bytes held, a block of 200 is cut to 100: done reaches 1000 and
        // m_overrun is set. The 0 returned at the end then stops libcurl with CURLE_WRITE_ERROR,
        // which TryOnce accepts because of that flag.
        if (m_resume && m_header.total != 0 && m_header.done + take > m_header.total) {
            take = m_header.total - m_header.done;
            m_overrun = true;
        }
        // A resumed payload lies behind the state header, so byte 0 goes to offset
        // kStateHeaderSize. A plain document has no header and starts at offset 0.
        const uint64_t at = m_resume ? kStateHeaderSize + m_header.done : m_received;
        if (!m_resume && at + take > kLargestPackage) {
            m_failed = true;
            return 0;
        }
        if (take > 0 && pwrite(m_fd, data, take, static_cast<off_t>(at)) != static_cast<ssize_t>(take)) {
            m_failed = true;
            return 0;
        }
        m_received += take;
        if (m_resume) {
            // Counted only after the payload is written, and the header is stored after that. An
            // interruption in between leaves surplus bytes, which the next TryOnce cuts off, and
            // not a count that promises missing bytes.
            m_header.done += static_cast<uint32_t>(take);
            SetStateText(m_header.version, m_module.m_version);
            if (pwrite(m_fd, &m_header, sizeof m_header, 0) != static_cast<ssize_t>(sizeof m_header)) {
                m_failed = true;
                return 0;
            }
        }
        Report();
        return m_overrun ? 0 : size;
    }

    // The first body byte: the status and range decide where the body goes.
    bool Start()
    {
        // Set first, so the reply is judged once and later blocks go straight to writing. A reply
        // without a body never gets here; TryOnce looks at its status.
        m_started = true;
        long status = 0;
        curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 && status != 206) {
            m_refused = true;
            return false;
        }
        if (!m_resume)
            return true;
        if (status == 200) {
            // The whole body, whatever was asked: what the file holds is replaced.
            if (m_header.done != 0) {
                TANSY_LOG(LOG_INFO, "a ranged request got the whole body: the package starts again at 0");
                m_restarted = true;
            }
            m_header.done = 0;
            curl_off_t length = -1;
            curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            // With no usable length, the total found by the HEAD request stays.
            if (length > 0 && static_cast<uint64_t>(length) <= kLargestPackage)
                m_header.total = static_cast<uint32_t>(length);
            // Cuts the old payload but keeps the state header. The comma expression marks a failed
            // cut as m_failed and returns false.
            return ftruncate(m_fd, kStateHeaderSize) == 0 || (m_failed = true, false);
        }
        int64_t start = -1;
        int64_t total = -1;
        // The range must begin exactly at done: a later start would leave a gap in the package, an
        // earlier one would write bytes twice at shifted offsets.
        if (!ParseContentRange(m_contentRange, start, total) || start != m_header.done) {
            TANSY_LOG(LOG_ERROR, "the partial answer does not start at %u: \"%s\"", m_header.done,
                      m_contentRange.c_str());
            m_refused = true;
            return false;
        }
        if (total > 0 && static_cast<uint64_t>(total) > kLargestPackage) {
            m_failed = true;
            return false;
        }
        // Fills in the size only when the HEAD request gave none; a known total is not replaced.
        if (m_header.total == 0 && total > 0)
            m_header.total = static_cast<uint32_t>(total);
        return true;
    }

    void Report()
    {
        // A plain document is reported with total 0, so receivers have to treat 0 as an unknown
        // size.
        const int done = static_cast<int>(m_resume ? m_header.done : m_received);
        const int total = static_cast<int>(m_resume ? m_header.total : 0);
        m_module.NotifyProgress(done, total);
        if (g_progressSwitch && !m_module.m_fileName.empty() && m_module.m_sink)
            m_module.m_sink(tagUpgradeProgress{m_module.m_fileName, m_module.m_version, total, done});
    }

    CNetworkModule& m_module;
    int m_fd;
    bool m_resume;
    tagDownloadState& m_header;
    bool m_started = false;
    std::string m_contentRange;
};

// Null texts become empty ones, since a std::string must not be built from null. An empty host
// makes ApplyCommon use the shared proxy settings.
CNetworkModule::CNetworkModule(const char* proxyHost, int proxyPort, const char* proxyUser,
                               const char* proxyPassword)
    : m_proxyHost(proxyHost ? proxyHost : ""), m_proxyPort(proxyPort), m_proxyUser(proxyUser ? proxyUser : ""),
      m_proxyPassword(proxyPassword ? proxyPassword : "")
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CNetworkModule::~CNetworkModule() = default;

void CNetworkModule::SetProgressSwitch(bool on)
{
    g_progressSwitch = on;
}

void CNetworkModule::SetRetry(int attempts, int firstPauseMs)
{
    // At least one attempt is made, and a negative pause becomes 0, which means retrying at once.
    m_attempts = std::max(1, attempts);
    m_firstPauseMs = std::max(0, firstPauseMs);
}

void CNetworkModule::Cancel()
{
    // Setting the flag under the lock keeps WaitBeforeRetry from missing the wake-up between its
    // check and its sleep. Download does not clear the flag, so a cancelled module starts no
    // further attempts.
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelled = true;
    m_wake.notify_all();
}

bool CNetworkModule::WaitBeforeRetry(int pauseMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // True when the pause ran out, false as soon as a cancel is seen, even one that came before
    // the wait.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(pauseMs), [this] { return m_cancelled.load(); });
}

void CNetworkModule::NotifyProgress(int done, int total)
{
    // Builds "name,version,done,total", for example "setup.bin,2.1,500,1000", and the bytes sent
    // end with a NUL. This runs inside the body callback, so time spent sending holds up the
    // transfer.
    const std::string text = plat::TextCodec::Utf8ToAnsi(m_fileName + "," + m_version + "," +
                                                         std::to_string(done) + "," + std::to_string(total));
    plat::CopyData message;
    message.bytes = text;
    message.bytes.push_back('\0');
    plat::EndpointClient::SendToTitle(DOWNLOAD_WINDOW_CLASS, DOWNLOAD_WINDOW_TITLE, message, nullptr,
                                      kProgressTimeoutMs);
}

int CNetworkModule::Download(const char* url, const char* path, CNetworkModule* module, bool resume)
{
    // Bad arguments give 0, the same result as a failed download; 1 means that the file was
    // fetched.
    if (module == nullptr || url == nullptr || path == nullptr || *url == '\0')
        return 0;
    int pauseMs = module->m_firstPauseMs;
    for (int attempt = 1; attempt <= module->m_attempts && !module->m_cancelled; ++attempt) {
        switch (module->TryOnce(url, path, resume)) {
        case EOutcome::Done:
            return 1;
        case EOutcome::Failed:
            return 0;
        case EOutcome::Transient:
            break;
        }
        // Runs at most once per module through this path, after a transient failure, and holds up
        // the next attempt until its tools have ended.
        if (module->m_diagnose && !module->m_diagnosed) {
            module->m_diagnosed = true;
            module->DiagnoseNetwork(url);
        }
        if (attempt < module->m_attempts) {
            if (!module->WaitBeforeRetry(pauseMs))
                return 0;
            // Doubles up to eight times the first pause: from 500 ms the waits are 500, 1000,
            // 2000, 4000 and then 4000 each.
            pauseMs = std::min(pauseMs * 2, module->m_firstPauseMs * 8);
        }
    }
    TANSY_LOG(LOG_ERROR, "the download of %s failed after %d attempts", url, module->m_attempts);
    return 0;
}

CNetworkModule::EOutcome CNetworkModule::TryOnce(const std::string& url, const std::string& path, bool resume)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    CURL* curl = handle.get();
    if (curl == nullptr)
        return EOutcome::Failed;

    // The size: the head of the same GET.
    ApplyCommon(curl, url, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword);
    // Turns the request into a HEAD. Its failure ends the attempt, but an unhelpful HTTP status
    // only leaves the size unknown.
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) {
        TANSY_LOG(LOG_INFO, "CInternetException %s", curl_easy_strerror(code));
        return IsTransient(code) ? EOutcome::Transient : EOutcome::Failed;
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // Without a length (or for a server that refuses HEAD) the GET's own answer tells the size.
    const uint64_t total = status == 200 && length > 0 ? static_cast<uint64_t>(length) : 0;
    if (total > kLargestPackage) {
        TANSY_LOG(LOG_ERROR, "the package of %s is %llu bytes: 4 GiB or more cannot be held", url.c_str(),
                  static_cast<unsigned long long>(total));
        return EOutcome::Failed;
    }

    tagDownloadState header = ZeroState();
    std::string range;
    int fd = -1;
    if (resume) {
        if (WriteStateHeader(path.c_str(), &header) == 0)
            return EOutcome::Failed;
        if (total != 0 && header.done > total) // not the package the bytes came from
            header.done = 0;
        // Overwrites the stored total even with 0, so a size from an earlier run is not trusted
        // when this server gives none.
        header.total = static_cast<uint32_t>(total);
        // With 500 of 1000 bytes held this asks for "500-1000"; the end lies one past the last
        // byte, and HTTP has servers clip it. With an unknown size, or with everything held, the
        // range stays open, as in "1000-".
        range = "Range:bytes=" + std::to_string(header.done) + "-" +
                (header.total > header.done ? std::to_string(header.total) : std::string());
        fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        // Bytes behind the recorded progress come from an interrupted block: dropped.
        if (fd >= 0 && ftruncate(fd, kStateHeaderSize + static_cast<off_t>(header.done)) != 0) {
            close(fd);
            fd = -1;
        }
    } else {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        TANSY_LOG(LOG_ERROR, "cannot open %s for the download", path.c_str());
        return EOutcome::Failed;
    }

    // Drops the HEAD setting and all other options but keeps the open connection for reuse, so the
    // common settings have to be applied again.
    curl_easy_reset(curl);
    ApplyCommon(curl, url, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword);
    CTransfer transfer(*this, fd, resume, header);
    transfer.m_curl = curl;
    curl_slist* headers = nullptr;
    // Only plain documents may arrive compressed: a package's offsets and lengths have to count
    // the bytes that are stored.
    if (resume)
        headers = curl_slist_append(headers, range.c_str());
    else
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // a document may come packed
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBlockBytes);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CTransfer::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CTransfer::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves the progress callback uncalled unless this is 0, and cancelling a running
    // transfer depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    code = curl_easy_perform(curl);
    // libcurl does not copy the header list, so it may be freed only after the request has run.
    curl_slist_free_all(headers);
    status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);

    EOutcome outcome = EOutcome::Failed;
    // Checked before the curl code, because a refusal or failed write in the callbacks also
    // surfaces as CURLE_WRITE_ERROR. These cases and a cancel end as Failed, so Download does not
    // retry.
    if (transfer.m_failed || transfer.m_refused || m_cancelled) {
        TANSY_LOG(LOG_ERROR, "the download of %s ended: status %ld", url.c_str(), status);
    } else if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.m_overrun)) {
        // A package already complete asks for a range behind its end, which a server answers with
        // 416. That counts as done only when the held bytes equal the known total.
        if (status == 416 && resume && header.total != 0 && header.done == header.total) {
            outcome = EOutcome::Done; // everything was there already
        } else if (status != 200 && status != 206) {
            TANSY_LOG(LOG_ERROR, "the download of %s was answered %ld", url.c_str(), status);
        } else if (resume && header.total != 0 && header.done < header.total) {
            TANSY_LOG(LOG_INFO, "CInternetException the body ended at %u of %u bytes", header.done, header.total);
            // The bytes received so far stay recorded, so the next attempt asks only for the rest.
            outcome = EOutcome::Transient;
        } else {
            // A body without a length ends with its connection: what arrived is the package.
            if (resume && header.total == 0)
                header.total = header.done;
            outcome = EOutcome::Done;
        }
    } else {
        TANSY_LOG(LOG_INFO, "CInternetException %s", curl_easy_strerror(code));
        outcome = IsTransient(code) ? EOutcome::Transient : EOutcome::Failed;
    }
    // Stored after every outcome, so a failed attempt keeps its progress too. A Done that cannot
    // be recorded becomes Failed, since later runs judge the package by this header.
    if (resume) {
        SetStateText(header.version, m_version);
        if (pwrite(fd, &header, sizeof header, 0) != static_cast<ssize_t>(sizeof header))
            outcome = EOutcome::Failed;
    }
    close(fd);
    return outcome;
}
