// CHttpX: the HTTP transport of the service library, over libcurl. Every server class sends its
// requests through it, blocking (SyncClientHTTPServer[Ex]) or asynchronously with a completion routine
// (AsyncClientHTTPServer); it also moves files for a transfer record (tagTaskInfo): whole-file and
// ranged uploads, downloads with resume, fetches into a string, and the reachability probe.
//
// The HTTP status is not interpreted: any reply that arrives is a success of the transport, and the
// caller reads the status line from the raw reply headers. Failures of the transport are the negative
// ERR_HTTPX_* codes below. Completion routines run on a transport thread, never on the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

struct tagTaskInfo;

// Results of the transport; 0 is success.
inline constexpr int ERR_HTTPX_SUCCESS = 0;
inline constexpr int ERR_HTTPX_NOT_COMPLETED = -1; // also: an asynchronous request ended by an error
inline constexpr int ERR_HTTPX_EXCEPTION = -2;
inline constexpr int ERR_HTTPX_WEB_BREAK = -10; // unreachable network, refused or broken connection
inline constexpr int ERR_HTTPX_OPEN_SESSION = -11;
inline constexpr int ERR_HTTPX_SET_CALLBACK = -12;
inline constexpr int ERR_HTTPX_PARSE_URL = -13;
inline constexpr int ERR_HTTPX_CONNECT = -14;
inline constexpr int ERR_HTTPX_OPEN_REQUEST = -15;
inline constexpr int ERR_HTTPX_ADD_HEADERS = -16;
inline constexpr int ERR_HTTPX_SEND_REQUEST = -17; // includes a server certificate that is not trusted
inline constexpr int ERR_HTTPX_INTERNET_READ_FILE = -19;
inline constexpr int ERR_HTTPX_INTERNET_WRITE_FILE = -20;

// Access types of InitHttpX.
inline constexpr unsigned HTTPX_ACCESS_PRECONFIG = 0; // the environment's proxy (http_proxy, ...)
inline constexpr unsigned HTTPX_ACCESS_DIRECT = 1;
inline constexpr unsigned HTTPX_ACCESS_PROXY = 3; // the host and port given to InitHttpX

// Completion routine of an asynchronous request. body: the reply body (unpacked when it was gzip), or
// on failure an error number as decimal text; status: 0 when a reply arrived, else a negative code;
// key and user: lpKey and lpUser of the request; statusText: the raw reply headers (status line
// first, lines ended by "\r\n") on success, empty on failure.
using AsyncHttpCallback = void (*)(const std::string& body, int status, void* key, void* user,
                                   const std::string& statusText);

struct tagSyncClientHTTPServerParam
{
    std::string strUrl;
    std::string strBody;   // sent as it is (XML bodies are converted to UTF-8 by the callers)
    std::string strHeader; // extra request header lines, each ended by "\r\n"
    std::string strMethod = "GET";
    std::string strHttpVersion = "HTTP/1.1"; // carried unchanged
    std::string strReserved;                 // free for the caller
    bool bReserved = true;                   // free for the caller
    // When not empty, written into the block's "x-deviceID:" line, and the channel into
    // "x-orvenna-channelSrc:"; lines the block does not hold are never added.
    std::string strDeviceID;

    tagSyncClientHTTPServerParam() = default;
    tagSyncClientHTTPServerParam(std::string url, std::string header, std::string body, std::string method,
                                 std::string deviceId)
        : strUrl(std::move(url)), strBody(std::move(body)), strHeader(std::move(header)),
          strMethod(std::move(method)), strDeviceID(std::move(deviceId))
    {
    }
};

struct tagAsyncClientHTTPServerParam : tagSyncClientHTTPServerParam
{
    AsyncHttpCallback lpCallBack = nullptr;
    void* lpKey = nullptr;  // handed back unchanged (the dispatcher's key)
    void* lpUser = nullptr; // handed back unchanged

    tagAsyncClientHTTPServerParam() = default;
    tagAsyncClientHTTPServerParam(std::string url, std::string header, std::string body, std::string method,
                                  AsyncHttpCallback callBack, void* key, void* user, std::string deviceId)
        : tagSyncClientHTTPServerParam(std::move(url), std::move(header), std::move(body), std::move(method),
                                       std::move(deviceId)),
          lpCallBack(callBack), lpKey(key), lpUser(user)
    {
    }
};

struct tagDownloadToStringParam
{
    std::string strUrl;
    std::string strHeader;
    std::string strBody;
    // When set, the fetch runs on a thread of its own and this function receives the result text.
    void (*lpCallBack)(const std::string& result) = nullptr;
    std::string strResult; // the reply body; emptied when the fetch failed
    int nResult = 0;       // the transport's result
};

struct tagConnectUrlReturnParam
{
    std::string strUrl;
    std::string strBody;
    std::string strHeader = "Content-Type: text/xml\r\n";
    std::string strMethod = "GET";
    std::string strHttpVersion = "HTTP/1.1";
    std::string strReserved1;
    std::string strReserved2;
    uintptr_t lpReserved = 0;
};

struct tagConnectUrlReturnRet
{
    std::string strContent; // the reply body in the system code page (an error's text on failure)
    std::string strReserved;
    uintptr_t lpReserved = 0;
};

class CHttpX
{
public:
    CHttpX() = delete;

    // Prepares the transport (libcurl, the shared cookie store, the asynchronous machinery). Runs once
    // before the first request; later calls do nothing until ShutDown.
    static void StartUp();
    // Frees every live asynchronous request without calling its completion routine and stops the
    // transport's threads. Requests started afterwards start the transport again.
    static void ShutDown();

    // The machine's configured proxy (https_proxy, else http_proxy, else all_proxy): empties both,
    // then true with host and port split at the first ":" of the proxy's address; false when no proxy
    // is set or its address has no ":" (host then keeps the whole address).
    static bool GetIEProxy(std::string& host, std::string& port);
    // Proxy of requests started afterwards; see the HTTPX_ACCESS_* types. The user name and password
    // are sent only to the proxy, and only these: nothing is built in.
    static void InitHttpX(const std::string& proxyIP, const std::string& proxyPort,
                          const std::string& proxyUserName, const std::string& proxyPassword,
                          unsigned accessType);
    // The proxy credential of the settings is applied to `request` (a libcurl handle of the transport);
    // true when the settings hold a user name. Nothing calls it automatically.
    static bool IsUnauthorizedInputPwd(void* request, const std::string& body);

    // CA bundle (PEM file) that HTTPS servers are verified against; empty: the system's store. Peer
    // and host name are always verified; an untrusted server is a send failure, never retried.
    static void SetCaBundle(const std::string& path);
    static std::string GetCaBundle();

    // Cookie store shared by every request of the process. SetCookie stores name=data for the URL's
    // host and path (non-zero on success); GetCookie gives "name=value; name2=value2" of the cookies
    // that a request to url would send, "" when none.
    static int SetCookie(const char* url, const char* name, const char* data);
    static std::string GetCookie(const std::string& url);

    // Splits a URL: serviceType 3 http, 4 https (0 otherwise), host, object (path with query), port
    // (the scheme's default when none is given). Non-zero on success.
    static int ParseURLA(const char* url, unsigned long& serviceType, std::string& host, std::string& object,
                         unsigned short& port);

    // Blocking requests on the caller's thread: the reply body (or the result as decimal text on
    // failure); the Ex forms also give the raw reply headers.
    static std::string SyncClientHTTPServer(const tagSyncClientHTTPServerParam& param);
    static std::string SyncClientHTTPServer(const tagSyncClientHTTPServerParam& param, int& result);
    static std::string SyncClientHTTPServerEx(const tagSyncClientHTTPServerParam& param,
                                              std::string& statusText);
    static std::string SyncClientHTTPServerEx(const tagSyncClientHTTPServerParam& param,
                                              std::string& statusText, int& result);
    // Starts an asynchronous request: 0 when it is on its way (lpCallBack, when set, is called exactly
    // once on a transport thread), otherwise a result code (no call).
    static int AsyncClientHTTPServer(const tagAsyncClientHTTPServerParam& param);

    // Appends the unpacked form of a gzip or zlib stream to out; false when it does not unpack.
    static bool uncompressString(const char* data, int length, std::string& out);
    // True for the network-break error numbers 7, 12007, 12029, 12030, 12031.
    static bool IsWebBreak(int error);

    // Once map: request body -> signing text of a once-signed request, used to re-sign that body with a
    // fresh nonce when the caller resends it (dealOpOnce).
    static void AddOnceMap(const std::string& body, const std::string& signText);
    static unsigned DeleteOnceMap(const std::string& body);
    static std::string FindOnceInMap(const std::string& body);
    static void dealOpOnce(std::string& body);

    // Whole-file upload on a thread of its own: 0 when the thread started, -1 otherwise (the record
    // is then ended).
    static int AsyncUploadHttpFile(tagTaskInfo* task);
    // Ranged upload in parts of 61440 bytes: 0 when the first part is on its way, otherwise -1 or a
    // result code; in both failure cases the record has been ended.
    static int AsyncUploadFilePartially(tagTaskInfo* task);
    // Rewrites a part's "Range: bytes=" and "Content-Length:" lines (missing lines are not added).
    static int setHeaderRanges(std::string& header, const uint64_t& offset, unsigned rawLength,
                               unsigned bodyLength);

    // Download into the record's file on a thread of its own: 0 when started, -1 otherwise (the record
    // is then ended with 0x11).
    static int AsyncDownLoadHttpFile(tagTaskInfo* task);
    // Download on the caller's thread; the result says whether a reply arrived, the outcome is in the
    // record (status word, strResponse, counters), whose event is signalled at the end.
    static int SyncDownLoadHttpFileEx(tagTaskInfo* task, const std::string& method);
    // Fetch of a URL. With lpCallBack: on a new thread working on a copy of param; 0 when started, -1
    // otherwise. Without: on the caller's thread into param's strResult and nResult, and the result is
    // -1 whatever the outcome (the caller reads the record).
    static int DownloadToString(tagDownloadToStringParam& param);

    // Reachability probe. With a callback: asynchronous, returns the start result, and the callback
    // always gets 0 with the body (or the error's text). Without: blocking, fills ret, returns 0.
    static int ConnectUrlReturn(const tagConnectUrlReturnParam& param, tagConnectUrlReturnRet& ret,
                                void (*callback)(int, const tagConnectUrlReturnRet&));
    static void ConnectUrlReturnCallback(const std::string& body, int status, void* key, void* user,
                                         const std::string& statusText);
    static int ParseConnectUrlReturn(const std::string& body, tagConnectUrlReturnRet& ret);
};
