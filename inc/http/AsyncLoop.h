// CAsyncLoop: the transport's asynchronous machinery. One thread drives every asynchronous exchange
// through a libcurl multi handle; when an exchange ends, its job's OnDone runs on one of a small pool
// of completion threads, never on the thread that started the request, and never on the multi thread
// (so a slow completion routine cannot stall other transfers). A job lives in the registry from
// Submit until its OnDone has returned without asking to be sent again; ShutDown (Stop) frees the jobs
// still registered without running them.
//
//   caller --Submit--> registry + add queue --wakeup--> multi thread (curl_multi_poll)
//        done queue <--(job, result)-- ... --> completion thread: job->OnDone --> destroyed / SendAgain
#pragma once

#include "inc/http/CurlRequest.h"

#include <cstddef>
#include <memory>

class CAsyncJob
{
public:
    virtual ~CAsyncJob() = default;

    CCurlRequest& Request() { return m_request; }
    // Runs on a completion thread once the exchange ended; curlCode is libcurl's result.
    virtual void OnDone(int curlCode) = 0;
    // Whether the last OnDone asked to send again (read by the loop, which also clears it).
    bool WantsSendAgain() const { return m_sendAgain; }
    void ClearSendAgain() { m_sendAgain = false; }

protected:
    // From OnDone: the request was prepared anew and goes out again instead of the job ending.
    void SendAgain() { m_sendAgain = true; }

private:
    CCurlRequest m_request;
    bool m_sendAgain = false;
};

class CAsyncLoop
{
public:
    // Completion threads.
    static constexpr int kWorkers = 8;
    // Parallel connections per server, so that a long transfer never holds up a short request: each
    // request has a connection of its own; only beyond this many do requests wait for a free one.
    static constexpr long kConnectionsPerHost = 2000;

    // Takes the prepared job (starting the threads when needed): 0, or -1 when it could not be taken
    // (the job then stays with the caller).
    static int Submit(std::unique_ptr<CAsyncJob>& job);
    // Stops the threads and frees every registered job without its OnDone. Not from a completion.
    static void Stop();
    // Jobs registered now (tests).
    static size_t LiveJobs();
    // True on the transport's own threads.
    static bool OnLoopThread();
};
