#include "Logger/ShmMutex.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <pthread.h>

// gcc says __SANITIZE_THREAD__, clang answers __has_feature.
#if defined(__SANITIZE_THREAD__)
#define XLOG_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define XLOG_TSAN 1
#endif
#endif
#if defined(XLOG_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace XLOGGER {

namespace {
// Set once the mutex is initialised, so that a block left half-made by a crashed creator is not used.
constexpr uint32_t kReady = 0x584C4D58; // "XMLX"
} // namespace

struct CShmMutex::Block
{
    pthread_mutex_t mutex;
    uint32_t ready;
};

bool CShmMutex::Create(const std::string& name)
{
    if (!m_memory.Create(name, sizeof(Block)))
        return false;
    Block* b = block();
    if (b->ready == kReady)
        return true;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    const int rc = pthread_mutex_init(&b->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        m_memory.Close();
        return false;
    }
    __atomic_store_n(&b->ready, kReady, __ATOMIC_RELEASE);
    return true;
}

bool CShmMutex::Open(const std::string& name)
{
    if (!m_memory.Open(name) || m_memory.Size() < sizeof(Block))
        return false;
    if (__atomic_load_n(&block()->ready, __ATOMIC_ACQUIRE) != kReady) {
        m_memory.Close();
        return false;
    }
    return true;
}

CShmMutex::Wait CShmMutex::Lock(int timeoutMs)
{
    if (!IsOpen())
        return Wait::Failed;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    int rc;
    while ((rc = pthread_mutex_timedlock(&block()->mutex, &deadline)) == EINTR) {
    }
    switch (rc) {
    case 0:
        return Wait::Acquired;
    case EOWNERDEAD:
        // The dead holder may have left a slot half filled, but the write index only moves after a
        // slot is complete, so the ring itself is sound: take the lock over.
        pthread_mutex_consistent(&block()->mutex);
#if defined(XLOG_TSAN)
        // The thread sanitizer's timed lock does not count this outcome as a lock; tell it.
        __tsan_mutex_pre_lock(&block()->mutex, __tsan_mutex_try_lock);
        __tsan_mutex_post_lock(&block()->mutex, __tsan_mutex_try_lock, 0);
#endif
        return Wait::Abandoned;
    case ETIMEDOUT:
        return Wait::Timeout;
    default:
        return Wait::Failed;
    }
}

void CShmMutex::Unlock()
{
    if (IsOpen())
        pthread_mutex_unlock(&block()->mutex);
}

} // namespace XLOGGER
