/*
 * Signals between processes through two words in shared memory: the event state and a count of
 * waiters. Set turns the state to 1 and wakes one sleeper; Wait takes the signal by swapping 1
 * back to 0, and sleeps on the futex while there is none. Several Sets before a Wait merge into
 * one signal.
 */
#include "platform/core/NamedEvent.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

struct NamedEvent::Block
{
    uint32_t signalled;
    uint32_t waiters;
};

namespace {

std::atomic_ref<uint32_t> Word(uint32_t& w)
{
    return std::atomic_ref<uint32_t>(w);
}

// Shared (not process-private) futex: the word lives in memory that other processes map.
void FutexWait(uint32_t* addr, uint32_t expected, long timeoutNs)
{
    timespec ts{timeoutNs / 1000000000L, timeoutNs % 1000000000L};
    syscall(SYS_futex, addr, FUTEX_WAIT, expected, &ts, nullptr, 0);
}

void FutexWakeOne(uint32_t* addr)
{
    syscall(SYS_futex, addr, FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

} // namespace

bool NamedEvent::Create(const std::string& name, bool initialState)
{
    if (!m_memory.Create(name, sizeof(Block)))
        return false;
    // Only the creator writes the initial state; a later Create must not wipe a signal already
    // pending.
    if (m_memory.CreatedNew())
        Word(block()->signalled).store(initialState ? 1 : 0);
    return true;
}

bool NamedEvent::Open(const std::string& name)
{
    if (!m_memory.Open(name))
        return false;
    if (m_memory.Size() < sizeof(Block)) {
        m_memory.Close();
        return false;
    }
    return true;
}

void NamedEvent::Set()
{
    if (!IsOpen())
        return;
    Block* b = block();
    if (Word(b->signalled).exchange(1) == 0 && Word(b->waiters).load() > 0)
        FutexWakeOne(&b->signalled);
}

void NamedEvent::Reset()
{
    if (IsOpen())
        Word(block()->signalled).store(0);
}

bool NamedEvent::Wait(int timeoutMs)
{
    if (!IsOpen())
        return false;
    Block* b = block();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint32_t expected = 1;
        // The swap lets just one waiter take a signal; the others loop and sleep for the time
        // left. With timeoutMs 0 this is a single try.
        if (Word(b->signalled).compare_exchange_strong(expected, 0))
            return true;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::nanoseconds::zero())
            return false;
        Word(b->waiters).fetch_add(1);
        // If Set ran since the swap failed, the word is no longer 0 and the kernel returns at
        // once, so the wake is not lost.
        FutexWait(&b->signalled, 0, static_cast<long>(std::chrono::nanoseconds(left).count()));
        Word(b->waiters).fetch_sub(1);
    }
}

} // namespace plat
