// Named mutexes shared between processes, and "is the program running" probes.
//
// A name maps to a lock file under the runtime folder; holding the mutex is holding an flock on it,
// so the kernel releases it when the holder dies (a waiter then owns it, as with an abandoned mutex).
// Two NamedMutex objects of one name exclude each other even inside one process. Unlike a Windows
// mutex the lock is not recursive: a holder that locks again waits for itself.
#pragma once

#include <string>

namespace plat {

enum class WaitResult
{
    Acquired,
    Timeout,
    Failed,
};

class NamedMutex
{
public:
    static constexpr int kInfinite = -1;

    explicit NamedMutex(const std::string& name);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Waits up to timeoutMs (kInfinite: for ever) for the lock.
    WaitResult Lock(int timeoutMs = kInfinite);
    bool TryLock() { return Lock(0) == WaitResult::Acquired; }
    void Unlock();
    bool IsLocked() const { return m_locked; }
    const std::string& Path() const { return m_path; }

    // True while some process (this one included) holds the named lock.
    static bool IsHeld(const std::string& name);
    // The lock file of a name: runtime folder, "locks", the name with '/' and '\' made '_'.
    static std::string PathFor(const std::string& name);

private:
    bool OpenFile();

    std::string m_path;
    int m_fd = -1;
    bool m_locked = false;
};

// Holds a named mutex for the life of the object when it is free: the "first instance" guard.
class ScopedNamedLock
{
public:
    explicit ScopedNamedLock(const std::string& name, int timeoutMs = NamedMutex::kInfinite)
        : m_mutex(name), m_owned(m_mutex.Lock(timeoutMs) == WaitResult::Acquired)
    {
    }
    ~ScopedNamedLock()
    {
        if (m_owned)
            m_mutex.Unlock();
    }
    bool Owned() const { return m_owned; }

private:
    NamedMutex m_mutex;
    bool m_owned;
};

} // namespace plat
