// One result delivered by a result function on a transport thread (or, for the canned portal reply, on
// the caller's own thread) and waited for on the test's thread with a generous time-out, so a slow
// machine never fails a test, only a hang does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace servertest {

template <class T> class CDelivery
{
public:
    void Put(T value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = std::move(value);
        ++m_count;
        m_cv.notify_all();
    }
    // The value, or nothing after two minutes.
    std::optional<T> Take()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::minutes(2), [this] { return m_value.has_value(); });
        std::optional<T> value = std::move(m_value);
        m_value.reset();
        return value;
    }
    // Whether a value is waiting now (no wait).
    bool Ready()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value.has_value();
    }
    // How many values were put so far.
    int Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::optional<T> m_value;
    int m_count = 0;
};

} // namespace servertest
