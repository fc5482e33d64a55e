// CLoginAttempt: the state of the login window's sign-in attempt, shared by the window (GUI thread), its
// time-out watcher and the SDK's completions. An attempt is timed from its first click until its result
// closes it; the watcher ends it after the time-out. A request carries a key that its reply brings back:
// a reply whose key is no longer the awaited one belongs to an abandoned request and is dropped.
//
// The clock and the network check are a test's to replace (a scaled clock runs the 15 s in a moment).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CLoginAttempt
{
public:
    using Clock = std::function<uint64_t()>;
    using NetCheck = std::function<bool()>;

    static constexpr uint64_t kTimeoutMs = 15000;
    static constexpr int kWatchTickMs = 20;

    CLoginAttempt();
    ~CLoginAttempt();
    CLoginAttempt(const CLoginAttempt&) = delete;
    CLoginAttempt& operator=(const CLoginAttempt&) = delete;

    // Set while no attempt runs.
    void SetClock(Clock clock);
    void SetNetCheck(NetCheck check);
    uint64_t Now() const;
    bool NetworkUp() const;

    // Starts timing and the watcher when no attempt is timed; false when one is. onTimeout runs on the
    // watcher's thread once the attempt is older than the time-out.
    bool BeginTiming(std::function<void()> onTimeout);
    bool IsTimed() const;
    // True while the watcher still watches the attempt.
    bool IsWatched() const;
    // The time-out: the watcher stops; with the network down the attempt is closed too. The network
    // state it saw.
    bool TimeOut();
    // The attempt is over: no timing, no watcher, no awaited reply.
    void Close();

    // A new request's key (never 0), taken as the awaited one; the milliseconds since it was sent.
    uint64_t NewKey();
    uint64_t SinceSent() const;
    // True when the key is the awaited one.
    bool Awaits(uint64_t key) const;
    // No reply is awaited any more.
    void ClearKeys();

    // The retries of a broken connection during this attempt.
    int NextRetry();

    // The password typed for this attempt, for the portal's registration after a password sign-in;
    // taken once (and then wiped here).
    void SetRegisterPassword(std::string password);
    std::string TakeRegisterPassword();

    // Ends the watcher and waits for it.
    void StopWatcher();

private:
    void Watch(uint64_t generation, std::function<void()> onTimeout);

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    Clock m_clock;
    NetCheck m_netCheck;
    uint64_t m_beginTime = 0;
    bool m_bCalc = false;
    uint64_t m_generation = 0;
    uint64_t m_key = 0;
    uint64_t m_lastKey = 0;
    uint64_t m_sendTime = 0;
    int m_retries = 0;
    std::string m_registerPassword;
    std::thread m_watcher;
};

// The login window's attempt.
extern CLoginAttempt g_loginAttempt;
