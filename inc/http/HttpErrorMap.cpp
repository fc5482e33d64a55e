// libcurl results to the transport's error numbers and result codes (see HttpErrorMap.h).
#include "inc/http/HttpErrorMap.h"

#include "inc/http/HttpX.h"

#include <curl/curl.h>

namespace {

// The internet-API error numbers that callers see.
constexpr int kErrNotEnoughMemory = 8;
constexpr int kErrTimeout = 12002;
constexpr int kErrInternal = 12004;
constexpr int kErrInvalidUrl = 12005;
constexpr int kErrUnrecognizedScheme = 12006;
constexpr int kErrNameNotResolved = 12007;
constexpr int kErrCancelled = 12017;
constexpr int kErrCannotConnect = 12029;
constexpr int kErrConnectionAborted = 12030;
constexpr int kErrConnectionReset = 12031;
constexpr int kErrInvalidCa = 12045;
constexpr int kErrInvalidServerResponse = 12152;
constexpr int kErrRedirectFailed = 12156;
constexpr int kErrSecureChannel = 12157;

bool IsUrlError(int curlCode)
{
    return curlCode == CURLE_URL_MALFORMAT || curlCode == CURLE_UNSUPPORTED_PROTOCOL;
}

} // namespace

// Folds many libcurl codes into few numbers, so the original code cannot be recovered from the
// result. The choice of group has consequences: CHttpX::IsWebBreak accepts 12007, 12029, 12030 and
// 12031 from here, so moving a case into or out of those groups changes whether callers see
// ERR_HTTPX_WEB_BREAK.
int CHttpErrorMap::InternetError(int curlCode)
{
    switch (curlCode) {
    case CURLE_OK:
        return 0;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kErrUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
        return kErrInvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
        return kErrNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kErrCannotConnect;
    // A timeout becomes 12002, which IsWebBreak does not accept: before a reply, SyncResult gives
    // -17 for it and AsyncStatus -1.
    case CURLE_OPERATION_TIMEDOUT:
        return kErrTimeout;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return kErrConnectionAborted;
    case CURLE_RECV_ERROR:
        return kErrConnectionReset;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return kErrInvalidCa;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
        return kErrSecureChannel;
    case CURLE_TOO_MANY_REDIRECTS:
        return kErrRedirectFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING:
        return kErrInvalidServerResponse;
    // libcurl reports these when one of the transfer's own callbacks stops it, hence the cancelled
    // number.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
        return kErrCancelled;
    case CURLE_OUT_OF_MEMORY:
        return kErrNotEnoughMemory;
    default:
        return kErrInternal;
    }
}

// The order of the tests decides the result. CURLE_RECV_ERROR after a status line gives -19; the
// same code before any reply maps to 12031 and gives -10.
int CHttpErrorMap::SyncResult(int curlCode, bool replyStarted)
{
    if (curlCode == CURLE_OK)
        return ERR_HTTPX_SUCCESS;
    // Tested before replyStarted, so a URL failure stays -13 even when a reply had begun.
    if (IsUrlError(curlCode))
        return ERR_HTTPX_PARSE_URL;
    if (replyStarted)
        return ERR_HTTPX_INTERNET_READ_FILE;
    if (curlCode == CURLE_OUT_OF_MEMORY || curlCode == CURLE_FAILED_INIT)
        return ERR_HTTPX_OPEN_REQUEST;
    return CHttpX::IsWebBreak(InternetError(curlCode)) ? ERR_HTTPX_WEB_BREAK : ERR_HTTPX_SEND_REQUEST;
}

// Coarser than SyncResult: a URL error or running out of memory also ends as -1 here, and only the
// error number tells them apart.
int CHttpErrorMap::AsyncStatus(int curlCode, bool replyStarted)
{
    if (curlCode == CURLE_OK)
        return ERR_HTTPX_SUCCESS;
    if (!replyStarted && CHttpX::IsWebBreak(InternetError(curlCode)))
        return ERR_HTTPX_WEB_BREAK;
    return ERR_HTTPX_NOT_COMPLETED;
}

// A failure while reading the reply gives 0, so the caller has to look at the status to see that
// the request failed.
int CHttpErrorMap::AsyncErrorNumber(int curlCode, bool replyStarted)
{
    return replyStarted ? 0 : InternetError(curlCode);
}
