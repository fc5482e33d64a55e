// How libcurl's results become what the transport's callers read: the internet-API error numbers
// (which IsWebBreak sorts), the blocking result codes and the asynchronous statuses.
#include "inc/http/HttpErrorMap.h"
#include "inc/http/HttpX.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

struct MapCase
{
    CURLcode code;
    bool replyStarted;
    int error;
    int syncResult;
    int asyncStatus;
};

TEST(HttpErrorMapTest, CurlResultsMapToTheTransportCodes)
{
    const MapCase cases[] = {
        {CURLE_OK, true, 0, ERR_HTTPX_SUCCESS, 0},
        {CURLE_COULDNT_RESOLVE_HOST, false, 12007, ERR_HTTPX_WEB_BREAK, ERR_HTTPX_WEB_BREAK},
        {CURLE_COULDNT_CONNECT, false, 12029, ERR_HTTPX_WEB_BREAK, ERR_HTTPX_WEB_BREAK},
        {CURLE_GOT_NOTHING, false, 12030, ERR_HTTPX_WEB_BREAK, ERR_HTTPX_WEB_BREAK},
        {CURLE_RECV_ERROR, false, 12031, ERR_HTTPX_WEB_BREAK, ERR_HTTPX_WEB_BREAK},
        // A time-out is not a network break.
        {CURLE_OPERATION_TIMEDOUT, false, 12002, ERR_HTTPX_SEND_REQUEST, ERR_HTTPX_NOT_COMPLETED},
        // An untrusted server is a send failure like any other: never a reason to resend.
        {CURLE_PEER_FAILED_VERIFICATION, false, 12045, ERR_HTTPX_SEND_REQUEST, ERR_HTTPX_NOT_COMPLETED},
        {CURLE_SSL_CONNECT_ERROR, false, 12157, ERR_HTTPX_SEND_REQUEST, ERR_HTTPX_NOT_COMPLETED},
        {CURLE_URL_MALFORMAT, false, 12005, ERR_HTTPX_PARSE_URL, ERR_HTTPX_NOT_COMPLETED},
        {CURLE_UNSUPPORTED_PROTOCOL, false, 12006, ERR_HTTPX_PARSE_URL, ERR_HTTPX_NOT_COMPLETED},
        // Once the reply began, a broken connection is a failed read.
        {CURLE_PARTIAL_FILE, true, 12030, ERR_HTTPX_INTERNET_READ_FILE, ERR_HTTPX_NOT_COMPLETED},
        {CURLE_RECV_ERROR, true, 12031, ERR_HTTPX_INTERNET_READ_FILE, ERR_HTTPX_NOT_COMPLETED},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.code));
        EXPECT_EQ(CHttpErrorMap::InternetError(c.code), c.error);
        EXPECT_EQ(CHttpErrorMap::SyncResult(c.code, c.replyStarted), c.syncResult);
        EXPECT_EQ(CHttpErrorMap::AsyncStatus(c.code, c.replyStarted), c.asyncStatus);
    }
}

TEST(HttpErrorMapTest, AsyncBodyIsTheErrorNumberOrZeroAfterAFailedRead)
{
    EXPECT_EQ(CHttpErrorMap::AsyncErrorNumber(CURLE_COULDNT_RESOLVE_HOST, false), 12007);
    EXPECT_EQ(CHttpErrorMap::AsyncErrorNumber(CURLE_RECV_ERROR, true), 0);
}

TEST(HttpErrorMapTest, WebBreakIsExactlyTheListedNumbers)
{
    for (int error : {7, 12007, 12029, 12030, 12031})
        EXPECT_TRUE(CHttpX::IsWebBreak(error)) << error;
    for (int error : {0, 6, 12002, 12045, 12157, -10})
        EXPECT_FALSE(CHttpX::IsWebBreak(error)) << error;
}

} // namespace
