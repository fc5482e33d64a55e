/*
 * Turns a name into a lock file and holds the mutex as an flock on an open descriptor of it. Lock
 * opens the file on first use and keeps the descriptor until destruction, so Unlock only drops the
 * flock. m_locked records ownership for this object alone and has no locking of its own.
 */
#include "platform/core/NamedMutex.h"

#include "platform/core/Folders.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace plat {

std::string NamedMutex::PathFor(const std::string& name)
{
    const std::string dir = Folders::Join(Folders::RuntimeDir(), "locks");
    Folders::MakePrivateDir(dir);
    return Folders::Join(dir, Folders::SafeName(name) + ".lock");
}

NamedMutex::NamedMutex(const std::string& name) : m_path(PathFor(name)) {}

NamedMutex::~NamedMutex()
{
    if (m_fd >= 0)
        close(m_fd); // closing drops the flock
}

bool NamedMutex::OpenFile()
{
    if (m_fd >= 0)
        return true;
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return m_fd >= 0;
}

WaitResult NamedMutex::Lock(int timeoutMs)
{
    // Repeated locks are not counted: one Unlock releases the mutex however often Lock was called.
    if (m_locked)
        return WaitResult::Acquired;
    if (!OpenFile())
        return WaitResult::Failed;
    if (timeoutMs == kInfinite) {
        int rc;
        // A signal handler can interrupt the blocking call, which is then simply restarted.
        while ((rc = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0)
            return WaitResult::Failed;
        m_locked = true;
        return WaitResult::Acquired;
    }
    // flock has no time-out: poll, backing off from 1 ms to 20 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return WaitResult::Acquired;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return WaitResult::Failed;
        const auto now = std::chrono::steady_clock::now();
        // Checked after a try, so a timeout of 0 still makes one attempt.
        if (now >= deadline)
            return WaitResult::Timeout;
        // Pauses run 1, 2, 4, 8, 16, then 20 ms, each cut to the time left.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void NamedMutex::Unlock()
{
    if (!m_locked)
        return;
    flock(m_fd, LOCK_UN);
    m_locked = false;
}

bool NamedMutex::IsHeld(const std::string& name)
{
    const std::string path = PathFor(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // never created: nobody holds it
    // This separate open conflicts even with a lock held in this process; closing it drops the
    // lock just taken.
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return !free;
}

} // namespace plat
