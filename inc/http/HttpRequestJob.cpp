// Completion of one asynchronous request (see HttpRequestJob.h).
#include "inc/http/HttpRequestJob.h"

#include "inc/http/HttpErrorMap.h"
#include "inc/http/HttpHeaderBlock.h"
#include "service/Log.h"

#include <string>

// Turns the end of one asynchronous exchange into the body, status and raw headers that the
// caller's routine receives. A finished transfer hands over its headers and its body, unpacked
// first when the encoding is gzip; a failed one has its libcurl code mapped by CHttpErrorMap to a
// status and an error number sent as text. All outcomes meet at the single callback call at the
// end, so a new failure path must set the three values rather than return early.
void CHttpRequestJob::OnDone(int curlCode)
{
    CCurlRequest& request = Request();
    std::string strReply;
    std::string statusText;
    int status = ERR_HTTPX_SUCCESS;
    if (curlCode == 0) {
        statusText = request.RawHeaders();
        CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CHttpX::AsyncHTTPCallback", "szHeader %s\n",
                              statusText.c_str());
        strReply = std::move(request.Body());
        // The comparison is exact: "GZIP" or a list of encodings leaves the body as it arrived.
        if (CHttpHeaderBlock::ReplyValue(statusText, "Content-Encoding") == "gzip") {
            CLog::Instance()->Log(CLOG_TRACE, __FILE__, __LINE__, "CHttpX::AsyncHTTPCallback",
                                  "gzip==true strRet.length()=%d", static_cast<int>(strReply.size()));
            std::string unpacked;
            if (CHttpX::uncompressString(strReply.data(), static_cast<int>(strReply.size()), unpacked)) {
                strReply = std::move(unpacked);
            } else {
                // A reply that does not unpack is not handed on as if it were the body.
                status = ERR_HTTPX_INTERNET_READ_FILE;
                strReply = std::to_string(status);
                statusText.clear();
            }
        }
    } else {
        // Refused before a reply, the caller gets "12029" with -10; timed out before one, "12002"
        // with -1; broken off while reading, "0" with -1.
        const int error = CHttpErrorMap::AsyncErrorNumber(curlCode, request.ReplyStarted());
        status = CHttpErrorMap::AsyncStatus(curlCode, request.ReplyStarted());
        strReply = std::to_string(error);
        if (request.ReplyStarted())
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CHttpX::AsyncHTTPCallback",
                                  "InternetReadFileEx error : [%d]", curlCode);
        else
            CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CHttpX::AsyncHTTPCallback",
                                  "与服务器网络状态错误，错误码【%d】", error);
    }
    if (m_reqParam.lpCallBack == nullptr)
        return;
    // The routine is caller code running on a transport thread, so whatever it throws is logged
    // and stopped here instead of unwinding into that thread.
    try {
        m_reqParam.lpCallBack(strReply, status, m_reqParam.lpKey, m_reqParam.lpUser, statusText);
    } catch (...) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CHttpX::AsyncHTTPCallback2Callback",
                              "lpCallBack=%p &&  Fail!!!", reinterpret_cast<void*>(m_reqParam.lpCallBack));
    }
}
