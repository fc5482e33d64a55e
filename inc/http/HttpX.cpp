// CHttpX: start and stop, settings, URL parsing, unpacking, and the blocking and asynchronous
// requests of the transport (see HttpX.h). Transfers are in HttpXUpload.cpp and HttpXDownload.cpp,
// the cookie store in HttpXCookie.cpp, the once map in HttpXOnce.cpp.
#include "inc/http/HttpX.h"

#include "Logger/FuncTrace.h"
#include "inc/http/AsyncLoop.h"
#include "inc/http/CurlRequest.h"
#include "inc/http/CurlShare.h"
#include "inc/http/HttpErrorMap.h"
#include "inc/http/HttpHeaderBlock.h"
#include "inc/http/HttpRequestJob.h"
#include "inc/http/HttpXSettings.h"
#include "inc/toolsHelp/StringCoding.h"
#include "service/IConfig.h"
#include "service/Log.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>

namespace {

// Carries out the blocking and asynchronous requests of the transport, together with the proxy
// lookup, URL splitting and unpacking they rely on. Both kinds of request fill the device and
// channel lines, check the URL, prepare a CCurlRequest and only then set its body. The blocking
// path performs it on the caller's thread and maps the result itself; the asynchronous path gives
// a job to CAsyncLoop, and CHttpRequestJob::OnDone finishes it. Both unpack gzip replies through
// uncompressString, so a change to its result affects either path.
constexpr unsigned long kDefaultTimeoutMs = 60000;
// Replies are unpacked through buffers of this size.
constexpr int kInflatePiece = 1024;

// A macro rather than a function, so that __FILE__ and __LINE__ name the place of the call.
#define HTTPX_LOG(level, function, ...)                                                                      \
    CLog::Instance()->Log(level, __FILE__, __LINE__, function, __VA_ARGS__)

// The caller's header block with the device id and the channel written into the lines it holds.
std::string HeaderForRequest(const tagSyncClientHTTPServerParam& param)
{
    std::string header = param.strHeader;
    // Without a device id the channel line is not filled either; the block goes out exactly as the
    // caller wrote it.
    if (param.strDeviceID.empty())
        return header;
    std::string channel = CIConfig::GetConfigParam()->LumenfoldChannel;
    if (channel.empty())
        channel = "0";
    // The results are ignored on purpose of the contract: a block without one of these lines is
    // sent without it.
    CHttpHeaderBlock::SetValue(header, "x-deviceID:", param.strDeviceID);
    CHttpHeaderBlock::SetValue(header, "x-orvenna-channelSrc:", channel);
    return header;
}

// The first variable with a non-empty value wins; one that is set but empty is skipped like an
// unset one.
std::string ProxyAddress()
{
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

} // namespace

void CHttpX::StartUp()
{
    XLOG_FUNC_TRACE("CHttpX::StartUp");
    CCurlShare::Handle();
}

void CHttpX::ShutDown()
{
    XLOG_FUNC_TRACE("CHttpX::ShutDown");
    CAsyncLoop::Stop();
}

bool CHttpX::GetIEProxy(std::string& host, std::string& port)
{
    XLOG_FUNC_TRACE("CHttpX::GetIEProxy");
    host.clear();
    port.clear();
    std::string address = ProxyAddress();
    const size_t scheme = address.find("://");
    if (scheme != std::string::npos)
        address.erase(0, scheme + 3);
    const size_t at = address.rfind('@'); // a user name and password are not part of the server
    // The last "@" is taken, so a password that itself contains "@" is removed whole.
    if (at != std::string::npos)
        address.erase(0, at + 1);
    const size_t slash = address.find('/');
    if (slash != std::string::npos)
        address.erase(slash);
    host = address;
    const size_t colon = host.find(':');
    if (colon == std::string::npos)
        return false;
    port = host.substr(colon + 1);
    host.erase(colon);
    return true;
}

void CHttpX::InitHttpX(const std::string& proxyIP, const std::string& proxyPort,
                       const std::string& proxyUserName, const std::string& proxyPassword,
                       unsigned accessType)
{
    XLOG_FUNC_TRACE("CHttpX::InitHttpX");
    tagHttpXProxy proxy;
    proxy.uAccessType = accessType;
    proxy.strProxyIP = proxyIP;
    proxy.strProxyPort = proxyPort;
    proxy.strProxyUserName = proxyUserName;
    proxy.strProxyPassword = proxyPassword;
    CHttpXSettings::SetProxy(proxy);
}

// With a null request this only answers whether a user name is configured. libcurl copies string
// options, so the local proxy record may go out of scope after the calls.
bool CHttpX::IsUnauthorizedInputPwd(void* request, const std::string&)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::IsUnauthorizedInputPwd");
    HTTPX_LOG(CLOG_ERROR, "CHttpX::IsUnauthorizedInputPwd", "代理服务器需要输入用户名和密码!");
    const tagHttpXProxy proxy = CHttpXSettings::Proxy();
    if (proxy.strProxyUserName.empty())
        return false;
    if (request != nullptr) {
        curl_easy_setopt(request, CURLOPT_PROXYUSERNAME, proxy.strProxyUserName.c_str());
        curl_easy_setopt(request, CURLOPT_PROXYPASSWORD, proxy.strProxyPassword.c_str());
    }
    return true;
}

void CHttpX::SetCaBundle(const std::string& path)
{
    XLOG_FUNC_TRACE("CHttpX::SetCaBundle");
    CHttpXSettings::SetCaBundle(path);
}

std::string CHttpX::GetCaBundle()
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::GetCaBundle");
    return CHttpXSettings::CaBundle();
}

int CHttpX::ParseURLA(const char* url, unsigned long& serviceType, std::string& host, std::string& object,
                      unsigned short& port)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::ParseURLA");
    serviceType = 0;
    if (url == nullptr)
        return 0;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
    // With no flags libcurl guesses no scheme, so "example.com/x" is refused rather than taken as
    // http.
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url, 0) != CURLUE_OK)
        return 0;
    // Copies one component out and frees libcurl's string; when the component is absent, out keeps
    // its former content.
    auto part = [&](CURLUPart which, unsigned flags, std::string& out) {
        char* text = nullptr;
        if (curl_url_get(parts.get(), which, &text, flags) != CURLUE_OK)
            return false;
        out = text;
        curl_free(text);
        return true;
    };
    std::string scheme, portText, query;
    if (!part(CURLUPART_SCHEME, 0, scheme) || !part(CURLUPART_HOST, 0, host))
        return 0;
    // The flag makes libcurl supply the scheme's default port. If there is none, portText stays
    // empty and port becomes 0.
    part(CURLUPART_PORT, CURLU_DEFAULT_PORT, portText);
    part(CURLUPART_PATH, 0, object);
    if (part(CURLUPART_QUERY, 0, query))
        object += "?" + query;
    port = static_cast<unsigned short>(std::strtoul(portText.c_str(), nullptr, 10));
    // Another scheme that libcurl accepts still counts as parsed, with serviceType 0, so a
    // non-zero return does not by itself mean http or https.
    serviceType = scheme == "http" ? 3 : scheme == "https" ? 4 : 0;
    return 1;
}

// The result code is dropped here, so a failure shows only as its number in the returned text, for
// example "-13".
std::string CHttpX::SyncClientHTTPServer(const tagSyncClientHTTPServerParam& param)
{
    std::string statusText;
    int result = -1;
    return SyncClientHTTPServerEx(param, statusText, result);
}

std::string CHttpX::SyncClientHTTPServer(const tagSyncClientHTTPServerParam& param, int& result)
{
    std::string statusText;
    return SyncClientHTTPServerEx(param, statusText, result);
}

std::string CHttpX::SyncClientHTTPServerEx(const tagSyncClientHTTPServerParam& param, std::string& statusText)
{
    int result = -1;
    return SyncClientHTTPServerEx(param, statusText, result);
}

// The other blocking forms end up here. Each step that fails sets ret and skips the rest, and the
// tail turns ret into the returned text, so no failure path needs to build its own body.
std::string CHttpX::SyncClientHTTPServerEx(const tagSyncClientHTTPServerParam& param, std::string& statusText,
                                           int& result)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::SyncClientHTTPServerEx");
    const char* const fn = "CHttpX::SyncClientHTTPServerEx";
    int ret = ERR_HTTPX_NOT_COMPLETED;
    std::string body;
    statusText.clear();
    try {
        const std::string header = HeaderForRequest(param);
        // Bodies carry the user's files, messages and contacts: their text goes to TRACE only.
        HTTPX_LOG(CLOG_DEBUG, fn, "请求：%s %s (body %zu bytes)", param.strMethod.c_str(),
                  param.strUrl.c_str(), param.strBody.size());
        HTTPX_LOG(CLOG_TRACE, fn, "strHeader =  \n %s\n\n strBody =  \n %s\n\n", header.c_str(),
                  param.strBody.c_str());
        unsigned long serviceType = 0;
        std::string host, object;
        unsigned short port = 0;
        // The split parts are not used further; the call only tells a bad URL (-13) apart from a
        // failure to prepare the request (-15).
        if (ParseURLA(param.strUrl.c_str(), serviceType, host, object, port) == 0) {
            ret = ERR_HTTPX_PARSE_URL;
            HTTPX_LOG(CLOG_ERROR, fn, "ERR_HTTPX_PARSE_URL");
        } else {
            CCurlRequest request;
            if (!request.Prepare(param.strUrl, param.strMethod, header, kDefaultTimeoutMs)) {
                ret = ERR_HTTPX_OPEN_REQUEST;
                HTTPX_LOG(CLOG_ERROR, fn, "发送请求给服务器失败: %s", "no request handle");
            } else {
                request.SetBody(param.strBody);
                const int code = request.Perform();
                ret = CHttpErrorMap::SyncResult(code, request.ReplyStarted());
                if (ret == ERR_HTTPX_INTERNET_READ_FILE)
                    HTTPX_LOG(CLOG_ERROR, fn, "ERR_HTTPX_INTERNET_READ_FILE  %s",
                              curl_easy_strerror(CURLcode(code)));
                else if (ret != ERR_HTTPX_SUCCESS)
                    HTTPX_LOG(CLOG_ERROR, fn, "ERR_HTTPX_SEND_REQUEST:%s (%d)",
                              curl_easy_strerror(CURLcode(code)), CHttpErrorMap::InternetError(code));
                // Headers that arrived are handed back even when reading the body then failed, so
                // a filled statusText does not prove success; result does.
                if (request.ReplyStarted())
                    statusText = request.RawHeaders();
                body = std::move(request.Body());
            }
        }
        HTTPX_LOG(CLOG_TRACE, fn, "szHeader %s\n", statusText.c_str());
        // Unpacking is limited to complete transfers, since a body broken off midway would not
        // reach the end of its gzip stream.
        if (ret == ERR_HTTPX_SUCCESS &&
            CHttpHeaderBlock::ReplyValue(statusText, "Content-Encoding") == "gzip") {
            HTTPX_LOG(CLOG_TRACE, fn, "gzip==true strRet.length()=%d", static_cast<int>(body.size()));
            std::string unpacked;
            if (uncompressString(body.data(), static_cast<int>(body.size()), unpacked)) {
                body = std::move(unpacked);
            } else {
                // A reply that does not unpack is a failed read, not a body.
                ret = ERR_HTTPX_INTERNET_READ_FILE;
                statusText.clear();
            }
        }
    } catch (const std::exception& e) {
        // Exceptions do not reach the caller but become -2; statusText keeps whatever had been
        // stored by then.
        ret = ERR_HTTPX_EXCEPTION;
        HTTPX_LOG(CLOG_ERROR, fn, "ERR_HTTPX_EXCEPTION  %s", e.what());
    } catch (...) {
        ret = ERR_HTTPX_EXCEPTION;
        HTTPX_LOG(CLOG_ERROR, fn, "ERR_HTTPX_EXCEPTION  %s", "unknown");
    }
    // Replaces a partly received body too, so a caller does not get half a reply as if it were
    // whole.
    if (ret != ERR_HTTPX_SUCCESS)
        body = IntToStr(ret, false);
    result = ret;
    HTTPX_LOG(result == 0 ? CLOG_DEBUG : CLOG_INFO, fn, "服务器返回结果：%d, %zu bytes", result, body.size());
    HTTPX_LOG(CLOG_TRACE, fn, "服务器返回结果：%s\r\n", Utf8ToAnsi(body).c_str());
    return body;
}

// Prepares everything on the caller's thread and hands the job over last. A failure up to that
// point is reported by the return value alone, and the job is freed as its pointer goes out of
// scope.
int CHttpX::AsyncClientHTTPServer(const tagAsyncClientHTTPServerParam& param)
{
    XLOG_FUNC_TRACE_DETAIL("CHttpX::AsyncClientHTTPServer");
    const char* const fn = "CHttpX::AsyncClientHTTPServer";
    try {
        // The job copies the record, so the caller's strings may go away after the return. lpKey
        // and lpUser are copied as plain pointers; what they point to must live for as long as the
        // routine uses it.
        auto job = std::make_unique<CHttpRequestJob>(param);
        tagAsyncClientHTTPServerParam& copy = job->Param();
        copy.strHeader = HeaderForRequest(param);
        HTTPX_LOG(CLOG_DEBUG, fn, "CHttpX.Async, %s %s (body %zu bytes)", copy.strMethod.c_str(),
                  copy.strUrl.c_str(), copy.strBody.size());
        HTTPX_LOG(CLOG_TRACE, fn, "CHttpX.Async, header = \n%s\n\n body = \n%s\n\n", copy.strHeader.c_str(),
                  copy.strBody.c_str());
        unsigned long serviceType = 0;
        std::string host, object;
        unsigned short port = 0;
        if (ParseURLA(copy.strUrl.c_str(), serviceType, host, object, port) == 0) {
            HTTPX_LOG(CLOG_ERROR, fn, "ERR_HTTPX_PARSE_URL");
            return ERR_HTTPX_PARSE_URL;
        }
        if (!job->Request().Prepare(copy.strUrl, copy.strMethod, copy.strHeader, kDefaultTimeoutMs)) {
            HTTPX_LOG(CLOG_ERROR, fn, "发送请求给服务器失败: %s", "no request handle");
            return ERR_HTTPX_OPEN_REQUEST;
        }
        job->Request().SetBody(copy.strBody);
        // Submit takes the base-class pointer by reference. Once it has accepted the job, a
        // transport thread may finish and destroy it at any moment, so neither copy nor the job
        // may be touched after this call.
        std::unique_ptr<CAsyncJob> owned = std::move(job);
        if (CAsyncLoop::Submit(owned) != 0) {
            HTTPX_LOG(CLOG_ERROR, fn, "网络打开Session失败: %s", "the transport is stopped");
            return ERR_HTTPX_OPEN_SESSION;
        }
        return ERR_HTTPX_SUCCESS;
    } catch (...) {
        HTTPX_LOG(CLOG_ERROR, fn, "Excption happen.");
        return ERR_HTTPX_EXCEPTION;
    }
}

// Feeds the input in pieces of up to 1024 bytes and appends the output as it comes; 2500 bytes go
// in as 1024, 1024 and 452. Output already appended stays in out after a failure, which is why the
// callers here pass an empty string and take it over only on true. An empty input returns false,
// because the end of a stream was not seen.
bool CHttpX::uncompressString(const char* data, int length, std::string& out)
{
    if (data == nullptr || length < 0)
        return false;
    // Zero initialisation leaves the allocator pointers null, which makes zlib use its own
    // defaults.
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) // gzip or zlib header, detected
        return false;
    unsigned char piece[kInflatePiece];
    int consumed = 0;
    int status = Z_OK;
    while (consumed < length && status != Z_STREAM_END) {
        const int take = std::min(kInflatePiece, length - consumed);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + consumed));
        stream.avail_in = static_cast<uInt>(take);
        do {
            stream.next_out = piece;
            stream.avail_out = sizeof piece;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR) { // no progress possible: this piece of input is used up
                status = Z_OK;
                // Leaving before the append is right, because a call without progress has written
                // nothing into piece. This happens when the previous call filled the buffer
                // exactly and had nothing left to give.
                break;
            }
            if (status != Z_OK && status != Z_STREAM_END) {
                HTTPX_LOG(CLOG_ERROR, "CHttpX::uncompressString", "inflate fail\n");
                // Each exit after a successful inflateInit2 has to release the stream's state,
                // this early one included.
                inflateEnd(&stream);
                return false;
            }
            out.append(reinterpret_cast<char*>(piece), sizeof piece - stream.avail_out);
        } while (stream.avail_out == 0 && status != Z_STREAM_END);
        // Counts only what inflate used; at the end of the stream avail_in may still hold bytes
        // that follow it.
        consumed += take - static_cast<int>(stream.avail_in);
    }
    inflateEnd(&stream);
    // Bytes after the end of the stream are left alone; a stream cut short did not unpack.
    if (status != Z_STREAM_END) {
        HTTPX_LOG(CLOG_ERROR, "CHttpX::uncompressString", "inflate fail\n");
        return false;
    }
    return true;
}

// CHttpErrorMap passes in the numbers from InternetError, which does not produce 7, so that value
// matters only to callers with numbers from elsewhere. Adding a number here changes both
// SyncResult and AsyncStatus.
bool CHttpX::IsWebBreak(int error)
{
    return error == 7 || error == 12007 || error == 12029 || error == 12030 || error == 12031;
}
