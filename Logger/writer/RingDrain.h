// One ring of the log writer and the thread that drains it into its trace file. The ring is made when
// the first library writer asks for its file and removed when the last one lets it go, after the
// thread has written out everything the ring still holds. Its name is drawn at random (see
// WriterProtocol.h); a name found taken is drawn again, so nobody can keep a file from being logged.
#pragma once

#include "Logger/MemWriter.h"
#include "Logger/writer/TraceFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace XLOGGER {

class CRingDrain
{
public:
    // How many names a ring tries before it gives up (each one is free but for a 2^-128 chance, or
    // for a held ring that someone took meanwhile).
    static constexpr int kNameAttempts = 8;

    CRingDrain(std::string path, tagTraceOptions options);
    ~CRingDrain() { Stop(); }
    CRingDrain(const CRingDrain&) = delete;
    CRingDrain& operator=(const CRingDrain&) = delete;

    // Makes the ring, opens the file and starts draining. False when either fails. heldRing, when it
    // is a ring name, is tried first: a ring of ours under it is taken over with what it holds.
    bool Start(const std::string& heldRing);
    // Returns once every record written before the call is in the file (or after timeoutMs).
    bool Flush(int timeoutMs);
    // Drains what is left, closes the file and removes the ring's names.
    void Stop();

    const std::string& RingName() const { return m_ring.RingName(); }
    // The library writers using the ring; the counts after the change.
    int AddClient() { return ++m_clients; }
    int RemoveClient() { return --m_clients; }

    // kRingNamePrefix and 32 random hex digits; "" when the system gives no random bytes.
    static std::string NewRingName();
    static bool IsRingName(const std::string& name);

private:
    void Run();

    const std::string m_path;
    const tagTraceOptions m_options;
    CMemWriter m_ring;
    CTraceFile m_file;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_clients = 0;

    std::mutex m_lock;
    std::condition_variable m_flushed;
    uint64_t m_flushWanted = 0;        // generation of the latest request
    uint16_t m_flushTarget = kNoIndex; // write index when it was made
    uint64_t m_flushDone = 0;
};

} // namespace XLOGGER
