// One exchange of the transport on a libcurl handle (see CurlRequest.h).
#include "inc/http/CurlRequest.h"

#include "inc/http/CurlShare.h"
#include "inc/http/HttpHeaderBlock.h"
#include "inc/http/HttpX.h"
#include "inc/http/HttpXSettings.h"
#include "platform/core/TextUtil.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <strings.h>

namespace {

constexpr long kMaxRedirects = 10;

// A spare handle per thread: the previous request's handle with its open connections.
struct CSpareHandle
{
    CURL* curl = nullptr;
    ~CSpareHandle()
    {
        if (curl != nullptr)
            curl_easy_cleanup(curl);
    }
};

thread_local CSpareHandle t_spare;

void ApplyProxy(CURL* curl)
{
    const tagHttpXProxy proxy = CHttpXSettings::Proxy();
    if (proxy.uAccessType == HTTPX_ACCESS_DIRECT) {
        curl_easy_setopt(curl, CURLOPT_PROXY, ""); // also ignores the environment's proxy
        return;
    }
    if (proxy.uAccessType == HTTPX_ACCESS_PROXY) {
        const std::string name = proxy.strProxyIP + ":" + proxy.strProxyPort;
        curl_easy_setopt(curl, CURLOPT_PROXY, name.c_str());
    } else if (proxy.uAccessType != HTTPX_ACCESS_PRECONFIG) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        return;
    }
    if (!proxy.strProxyUserName.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.strProxyUserName.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.strProxyPassword.c_str());
    }
}

} // namespace

CCurlRequest::CCurlRequest()
{
    CCurlShare::Handle(); // starts libcurl before the first handle
    if (t_spare.curl != nullptr) {
        m_curl = t_spare.curl;
        t_spare.curl = nullptr;
        curl_easy_reset(m_curl);
    } else {
        m_curl = curl_easy_init();
    }
}

CCurlRequest::~CCurlRequest()
{
    if (m_curl != nullptr) {
        // The cookie-file list (our "" that switches the engine on) is not released by a reset:
        // release it here; the shared cookies stay.
        curl_easy_setopt(m_curl, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(m_curl); // drops our callbacks and pointers, keeps the connections
        if (t_spare.curl == nullptr)
            t_spare.curl = m_curl;
        else
            curl_easy_cleanup(m_curl);
    }
    curl_slist_free_all(m_headers);
}

bool CCurlRequest::Prepare(const std::string& url, const std::string& method, const std::string& header,
                           unsigned long timeoutMs)
{
    if (m_curl == nullptr)
        return false;
    m_method = method.empty() ? "GET" : method;
    m_hasBody = false;
    m_requestBody.clear();
    m_reader = nullptr;
    m_sink = nullptr;
    m_stop = nullptr;
    m_rawHeaders.clear();
    m_body.clear();
    m_replyStarted = false;
    m_headComplete = true;
    m_statusCode = 0;

    CURL* curl = m_curl;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The servers and the callers' readers of the raw head know HTTP/1.1 only.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_SHARE, CCurlShare::Handle());
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, ""); // the cookie engine, over the shared store

    // Verification stays on whatever happens; an untrusted server is a failure, not a question.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca = CHttpXSettings::CaBundle();
    if (!ca.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
    ApplyProxy(curl);

    // The time-out bounds the connection and any stall, not the whole transfer: a large file may take
    // long as long as it keeps moving.
    const long ms = static_cast<long>(std::min<unsigned long>(timeoutMs, 0x7FFFFFFF));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, ms);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, ms / 1000));

    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);

    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    std::vector<std::string> lines = CHttpHeaderBlock::ToLines(header);
    // libcurl's own defaults that the callers' servers never saw: a form content type on bodies and
    // the 100-continue handshake on large ones.
    if (!CHttpHeaderBlock::HasLine(header, "Content-Type"))
        lines.emplace_back("Content-Type:");
    lines.emplace_back("Expect:");
    for (const std::string& line : lines) {
        curl_slist* next = curl_slist_append(m_headers, line.c_str());
        if (next == nullptr)
            return false;
        m_headers = next;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headers);
    SetMethodAndBody();
    return true;
}

void CCurlRequest::SetBody(std::string body)
{
    m_requestBody = std::move(body);
    m_hasBody = true;
    m_reader = nullptr;
    SetMethodAndBody();
}

void CCurlRequest::SetBodyReader(uint64_t length, std::function<size_t(char*, size_t)> read)
{
    m_readerLength = length;
    m_reader = std::move(read);
    m_hasBody = true;
    SetMethodAndBody();
}

void CCurlRequest::SetBodySink(std::function<bool(const char*, size_t)> sink)
{
    m_sink = std::move(sink);
}

void CCurlRequest::SetStopCheck(std::function<bool()> stop)
{
    m_stop = std::move(stop);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
}

int CCurlRequest::OnProgress(void* self, int64_t, int64_t, int64_t, int64_t)
{
    const auto* request = static_cast<CCurlRequest*>(self);
    return request->m_stop && request->m_stop() ? 1 : 0;
}

void CCurlRequest::SetBufferSizes(long receive, long send)
{
    if (receive > 0)
        curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, receive);
    if (send > 0)
        curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, send);
}

void CCurlRequest::SetMethodAndBody()
{
    CURL* curl = m_curl;
    const bool isGet = strcasecmp(m_method.c_str(), "GET") == 0;
    const bool isPost = strcasecmp(m_method.c_str(), "POST") == 0;
    if (strcasecmp(m_method.c_str(), "HEAD") == 0) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        return;
    }
    if (isGet && (!m_hasBody || (m_reader == nullptr && m_requestBody.empty()))) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        return;
    }
    // Every other request carries its body, also an empty one; the method word goes out as given.
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    if (m_reader != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr); // libcurl reads the body through OnRead
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, this);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_readerLength));
    } else {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_requestBody.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_requestBody.data());
    }
    if (!isPost)
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, m_method.c_str());
}

int CCurlRequest::Perform()
{
    if (m_curl == nullptr)
        return CURLE_FAILED_INIT;
    return curl_easy_perform(m_curl);
}

int64_t CCurlRequest::ContentLength() const
{
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        return -1;
    return length;
}

size_t CCurlRequest::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CCurlRequest*>(self);
    const std::string line(data, size * count);
    if (plat::StartsWithNoCase(line, "HTTP/")) {
        // A new reply begins (after an interim reply or a redirect): only the last head is kept.
        request->m_rawHeaders = line;
        request->m_replyStarted = true;
        request->m_headComplete = false;
        const size_t blank = line.find(' ');
        request->m_statusCode =
            blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
        return size * count;
    }
    request->m_rawHeaders += line;
    if (line == "\r\n" || line == "\n") {
        request->m_headComplete = true;
        const long code = request->m_statusCode;
        const bool redirect = code >= 300 && code < 400 &&
                              !CHttpHeaderBlock::ReplyValue(request->m_rawHeaders, "Location").empty();
        // An interim reply or a redirect that libcurl follows is not the reply of the request.
        if (code < 200 || redirect)
            request->m_replyStarted = false;
    }
    return size * count;
}

size_t CCurlRequest::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CCurlRequest*>(self);
    const size_t length = size * count;
    if (!request->m_replyStarted)
        return length; // the body of a redirect being followed
    if (request->m_sink)
        return request->m_sink(data, length) ? length : 0;
    request->m_body.append(data, length);
    return length;
}

size_t CCurlRequest::OnRead(char* buffer, size_t size, size_t count, void* self)
{
    auto* request = static_cast<CCurlRequest*>(self);
    const size_t got = request->m_reader(buffer, size * count);
    return got == kReadAbort ? CURL_READFUNC_ABORT : got;
}
