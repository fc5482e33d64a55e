// CNetStateSignal: the network flag that clients read (1 usable, 0 not) and the event that a client
// attaches to be told of every change of it. The tracker thread stores through it; the client's
// threads attach, detach and read.
//
// The event is shared: the signal keeps its own reference, so a client that detaches (and drops its
// own reference) while the tracker is setting the event never pulls it from under the tracker; the
// event goes away with whichever reference ends last. Each tracking run stores under the generation
// that Open gave it; Close ends that generation, so a run that is still finishing a check after a
// shut-down cannot overwrite the flag that the shut-down put back to 1.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace plat {
class Event;
}

class CNetStateSignal
{
public:
    // flag: the word clients read without a lock (IInetTracker::s_isNetWork for the service).
    explicit CNetStateSignal(std::atomic<long>& flag) : m_flag(flag) {}
    CNetStateSignal(const CNetStateSignal&) = delete;
    CNetStateSignal& operator=(const CNetStateSignal&) = delete;

    // Resets the event and attaches it in place of the one before; null only detaches. Returns 0.
    unsigned long Attach(std::shared_ptr<plat::Event> event);
    void DeAttach();

    // Starts a generation of stores (a tracking run) and returns it.
    uint64_t Open();
    // Ends the current generation and puts the flag back to 1 without telling the event.
    void Close();
    // Stores state when generation is the current one and state differs from the flag; the event is
    // set for the change. True when the flag changed.
    bool Store(long state, uint64_t generation);

    long Load() const { return m_flag.load(); }

private:
    std::atomic<long>& m_flag;
    mutable std::mutex m_lock; // the event slot, the generation and every change of the flag
    std::shared_ptr<plat::Event> m_event;
    uint64_t m_generation = 0;
};
