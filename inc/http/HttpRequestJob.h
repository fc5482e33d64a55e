// CHttpRequestJob: one asynchronous request of CHttpX::AsyncClientHTTPServer (the context of the
// request): a copy of the caller's record and the exchange. When the exchange ends it turns the
// outcome into (body, status, raw headers) and calls the caller's completion routine once, on a
// completion thread of CAsyncLoop; the job is destroyed right after, with or without a routine.
#pragma once

#include "inc/http/AsyncLoop.h"
#include "inc/http/HttpX.h"

class CHttpRequestJob : public CAsyncJob
{
public:
    explicit CHttpRequestJob(const tagAsyncClientHTTPServerParam& param) : m_reqParam(param) {}

    tagAsyncClientHTTPServerParam& Param() { return m_reqParam; }
    void OnDone(int curlCode) override;

private:
    tagAsyncClientHTTPServerParam m_reqParam;
};
