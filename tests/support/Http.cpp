// libcurl client of the tests.
#include "support/Http.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <mutex>
#include <strings.h>

namespace testsupport {

namespace {

// Called once per piece of the body, so it appends. Returning anything but the full byte count
// makes libcurl abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<HttpReply*>(user);
    // libcurl hands over one header line at a time, with its line end and without a terminating
    // zero, hence the explicit length.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        reply->headers.clear(); // a new reply head (after "100 Continue")
        return size * count;
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        // "Content-Type: text/plain" becomes "Content-Type" and "text/plain"; a line with nothing
        // but spaces after the colon gets an empty value. The blank line that ends the head has no
        // colon and is skipped.
        size_t value = line.find_first_not_of(' ', colon + 1);
        reply->headers.emplace_back(line.substr(0, colon),
                                    value == std::string::npos ? "" : line.substr(value));
    }
    return size * count;
}

} // namespace

std::string HttpReply::Header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

HttpReply HttpSend(const HttpRequest& request)
{
    // The global set-up has to come before the first handle and run once, even when several
    // threads send their first request together.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "curl_easy_init failed";
        return reply;
    }
    curl_slist* headers = nullptr;
    for (const std::string& line : request.headers)
        headers = curl_slist_append(headers, line.c_str());
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which would disturb programs with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    // libcurl keeps the pointer to this list and does not copy it, so the list is freed only after
    // the transfer.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    if (!request.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    if (!request.body.empty()) {
        // The body is not copied either; request outlives the call. The explicit size lets it hold
        // zero bytes. Setting it turns the request into a POST, which the method choice below
        // builds on.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    // HEAD needs NOBODY, or libcurl would wait for a body that never comes. A POST with a body is
    // already set up, and any other case just replaces the method word, so a GET with a body is
    // sent as a POST named GET.
    if (request.method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (request.method != "POST" || request.body.empty())
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    reply.curlCode = curl_easy_perform(curl);
    // The buffer has the more exact text but can stay empty, in which case the general text for
    // the code is used.
    if (reply.curlCode != CURLE_OK)
        reply.error = error[0] ? error : curl_easy_strerror(static_cast<CURLcode>(reply.curlCode));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}

std::string Base64(const std::string& bytes)
{
    // Four characters for each started group of three bytes, plus the zero EVP_EncodeBlock writes
    // at the end. For 4 bytes that is 4 * 2 + 1 = 9; the call returns 8 and the resize drops the
    // zero.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    encoded.resize(static_cast<size_t>(n));
    return encoded;
}

std::string BasicAuthHeader(const std::string& account, const std::string& token, bool pcPrefix)
{
    return "Authorization:Basic " + Base64((pcPrefix ? "pc:" : "") + account + ":" + token);
}

} // namespace testsupport
