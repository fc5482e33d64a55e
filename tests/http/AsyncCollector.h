// Collects the completions of asynchronous requests for tests: a completion routine that records
// body, status, raw headers, key and the thread it ran on, and a wait for a number of completions
// (an event, never a sleep). The collector is passed as the request's lpUser.
#pragma once

#include "inc/http/HttpX.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct Completion
{
    std::string body;
    int status = 1;
    std::string statusText;
    void* key = nullptr;
    std::thread::id thread;
};

class AsyncCollector
{
public:
    static void Routine(const std::string& body, int status, void* key, void* user,
                        const std::string& statusText)
    {
        auto* self = static_cast<AsyncCollector*>(user);
        std::lock_guard lock(self->m_lock);
        self->m_done.push_back({body, status, statusText, key, std::this_thread::get_id()});
        self->m_cv.notify_all();
    }

    // True when at least `count` completions arrived within the time.
    bool WaitFor(size_t count, std::chrono::seconds timeout = std::chrono::seconds(120))
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, timeout, [&] { return m_done.size() >= count; });
    }

    std::vector<Completion> Done()
    {
        std::lock_guard lock(m_lock);
        return m_done;
    }

    tagAsyncClientHTTPServerParam Request(const std::string& url, void* key = nullptr,
                                          const std::string& method = "GET", const std::string& body = {},
                                          const std::string& header = {})
    {
        return tagAsyncClientHTTPServerParam(url, header, body, method, Routine, key, this, "");
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Completion> m_done;
};

} // namespace testsupport
