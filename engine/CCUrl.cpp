// libcurl posts of the BOSH push clients (CCUrl.h).
#include "engine/CCUrl.h"

#include "platform/misc/TextLog.h"
#include "sdk/KestrelSdk.h"

#include <curl/curl.h>

#include <mutex>

namespace OSLib {

namespace {

// The answer to a held poll comes within the server's 30 s wait; the rest is the transfer itself.
constexpr long kTimeoutSeconds = 1000;

// A nonzero result makes libcurl give up the transfer, so Post returns -1. libcurl also calls this
// while no data moves, which is what lets a held poll be abandoned.
int AbortRequested(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

bool GlobalInit()
{
    // The outcome is kept for the whole process: after a failed initialisation every later CCUrl
    // is left without a handle, and its posts return -1.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; });
    return ok;
}

} // namespace

CCUrl::CCUrl()
{
    if (GlobalInit())
        m_curl = curl_easy_init();
    if (!m_curl)
        TANSY_SYNC_LOG(misc::LOG_ERROR, "Curl init failed!");
}

CCUrl::~CCUrl()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

// libcurl may hand over one answer in several pieces, so each is appended. Returning anything but
// the full byte count would make it fail the transfer.
size_t CCUrl::WriteCallback(char* data, size_t size, size_t count, void* response)
{
    static_cast<std::string*>(response)->append(data, size * count);
    return size * count;
}

int CCUrl::Post(const std::string& url, const std::string& body, std::string& response,
                const std::atomic<bool>& abort)
{
    response.clear();
    m_status = 0;
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl)
        return -1;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type:text/xml;charset=utf-8");
    std::string host;
    std::string port;
    const bool proxy = GetIEProxy(host, port);
    // Clears the options of the previous post, among them a proxy no longer in use and pointers to
    // that call's arguments, but keeps open connections, so successive polls can share one.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CCUrl::WriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    // Without this libcurl never calls the progress function, and the abort flag would go
    // unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortRequested);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &abort);
    const std::string proxyText = host + ":" + port;
    if (proxy)
        curl_easy_setopt(curl, CURLOPT_PROXY, proxyText.c_str());
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_status);
    // libcurl does not copy the header list, so it must outlive curl_easy_perform.
    curl_slist_free_all(headers);
    return rc == CURLE_OK ? 0 : -1;
}

} // namespace OSLib
