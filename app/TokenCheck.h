// CTokenCheck: the upkeep of the signed-in session's token. One object and at most one thread: Begin
// starts the thread when none runs, Stop ends it with a flag and a wake-up and joins it. Every period
// the thread refreshes the token once half its lifetime less five minutes has passed since the last
// refresh (less two seconds), and turns the server's final answers into tray events; it never touches
// a window.
//
// The clock, the period, the refresh and the event post are the object's to be given, so that a test
// runs a day of the session in a moment.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CTokenCheck
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<uint64_t()>;
    // 0 refreshed, -1 not stored, else the server's code.
    using Refresh = std::function<int()>;
    using PostEvent = std::function<void(int event)>;

    static constexpr int kTokenExpiredA = 4005;
    static constexpr int kTokenExpiredB = 4006;
    static constexpr int kServiceClosed = 200050432;
    // The shortest time between refreshes: a lifetime too short (or none) for the usual rule still
    // refreshes soon, never in a loop.
    static constexpr int kMinRefreshSecs = 60;
    static constexpr std::chrono::milliseconds kDefaultPeriod{5000};

    CTokenCheck();
    ~CTokenCheck();
    CTokenCheck(const CTokenCheck&) = delete;
    CTokenCheck& operator=(const CTokenCheck&) = delete;

    // Set before Begin; the thread reads them without a lock.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    void SetPeriod(std::chrono::milliseconds period) { m_period = period; }
    void SetRefresh(Refresh refresh) { m_refresh = std::move(refresh); }
    void SetPostEvent(PostEvent post) { m_post = std::move(post); }

    // A token of that lifetime (seconds; 0 when the server gave none) was had now.
    void SetExpireTime(int64_t expireSecs);
    int RefreshSecs() const { return m_nRefreshSecs.load(); }
    uint64_t Now() const { return m_clock(); }
    // True once the next refresh is due.
    bool IsDue() const;

    // Starts the thread unless one runs; false when one runs already. Any thread.
    bool Begin();
    // Ends the thread and waits for it. Not on the thread itself.
    void Stop();
    bool IsRunning() const { return m_bRunning.load(); }

private:
    void Run();
    // Waits one period; false when stopped meanwhile.
    bool Wait();

    Clock m_clock;
    std::chrono::milliseconds m_period = kDefaultPeriod;
    Refresh m_refresh;
    PostEvent m_post;
    std::atomic<int> m_nRefreshSecs{0};
    std::atomic<uint64_t> m_tokenTick{0};
    std::atomic<bool> m_bRunning{false};
    // Begin and Stop, one at a time.
    std::mutex m_lifeLock;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::thread m_thread;
};
