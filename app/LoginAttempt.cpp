// The sign-in attempt's state and its time-out watcher (LoginAttempt.h).
#include "app/LoginAttempt.h"

#include "sdk/KestrelSdk.h"

#include <algorithm>
#include <chrono>

// Times one sign-in attempt and matches replies to requests, with one mutex guarding the state
// that the window, the watcher thread and the completions share. BeginTiming starts a watcher
// thread, which calls the time-out callback once the clock has run past the limit; TimeOut or
// Close then ends the watching. A start time of 0 means that no attempt is timed, a key of 0 that
// no reply is awaited.
CLoginAttempt g_loginAttempt;

namespace {

uint64_t AttemptClockMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void Wipe(std::string& text)
{
    std::fill(text.begin(), text.end(), '\0');
    text.clear();
}

} // namespace

CLoginAttempt::CLoginAttempt()
    : m_clock(&AttemptClockMs), m_netCheck([] { return InternetTrackCheckNetState() != 0; })
{
}

CLoginAttempt::~CLoginAttempt()
{
    StopWatcher();
    Wipe(m_registerPassword);
}

void CLoginAttempt::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_clock = clock ? std::move(clock) : Clock(&AttemptClockMs);
}

void CLoginAttempt::SetNetCheck(NetCheck check)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_netCheck = check ? std::move(check) : NetCheck([] { return InternetTrackCheckNetState() != 0; });
}

uint64_t CLoginAttempt::Now() const
{
    // The clock runs under the lock, so a replacement clock must not call back into this object:
    // the mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_clock();
}

bool CLoginAttempt::NetworkUp() const
{
    NetCheck check;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        check = m_netCheck;
    }
    return check();
}

bool CLoginAttempt::BeginTiming(std::function<void()> onTimeout)
{
    std::thread old;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_beginTime != 0)
            return false;
        // A clock at 0 would read as "not timed".
        m_beginTime = std::max<uint64_t>(m_clock(), 1);
        m_bCalc = true;
        m_retries = 0;
        const uint64_t generation = ++m_generation;
        // Joined only after the lock is released, because the old watcher needs the lock to see
        // that it is over. A time-out callback must not begin a new attempt itself: the watcher
        // would join its own thread.
        old = std::move(m_watcher);
        m_watcher = std::thread(&CLoginAttempt::Watch, this, generation, std::move(onTimeout));
    }
    m_wake.notify_all();
    // The watcher of an earlier attempt leaves at its next look: its generation is gone.
    if (old.joinable())
        old.join();
    return true;
}

bool CLoginAttempt::IsTimed() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_beginTime != 0;
}

bool CLoginAttempt::IsWatched() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_bCalc;
}

bool CLoginAttempt::TimeOut()
{
    const bool up = NetworkUp();
    std::lock_guard<std::mutex> lock(m_lock);
    m_bCalc = false;
    // With the network up the start time stays, so IsTimed remains true and BeginTiming refuses a
    // new attempt until Close.
    if (!up) {
        m_beginTime = 0;
        m_key = 0;
        m_sendTime = 0;
    }
    return up;
}

void CLoginAttempt::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bCalc = false;
        m_beginTime = 0;
        m_key = 0;
        m_sendTime = 0;
    }
    m_wake.notify_all();
}

uint64_t CLoginAttempt::NewKey()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Keys come from a counter that is never reset, so an abandoned request's late reply cannot
    // match: after key 1 is dropped, the next one is 2.
    m_key = ++m_lastKey;
    m_sendTime = m_clock();
    return m_key;
}

uint64_t CLoginAttempt::SinceSent() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_clock() - m_sendTime;
}

bool CLoginAttempt::Awaits(uint64_t key) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_key != 0 && key == m_key;
}

void CLoginAttempt::ClearKeys()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_key = 0;
    m_sendTime = 0;
}

int CLoginAttempt::NextRetry()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return ++m_retries;
}

void CLoginAttempt::SetRegisterPassword(std::string password)
{
    std::lock_guard<std::mutex> lock(m_lock);
    Wipe(m_registerPassword);
    m_registerPassword = std::move(password);
    Wipe(password);
}

std::string CLoginAttempt::TakeRegisterPassword()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Copied rather than moved, so that the member still holds the characters Wipe overwrites.
    std::string password = m_registerPassword;
    Wipe(m_registerPassword);
    return password;
}

void CLoginAttempt::StopWatcher()
{
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bCalc = false;
        ++m_generation;
        watcher = std::move(m_watcher);
    }
    m_wake.notify_all();
    if (watcher.joinable())
        watcher.join();
}

void CLoginAttempt::Watch(uint64_t generation, std::function<void()> onTimeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_bCalc && m_generation == generation) {
        if (m_clock() - m_beginTime > kTimeoutMs) {
            lock.unlock();
            // Runs unlocked because TimeOut and Close take the lock. The loop then looks again at
            // once, so the callback has to end the watching through one of them or it is called
            // again.
            onTimeout();
            lock.lock();
            continue;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(kWatchTickMs));
    }
}
