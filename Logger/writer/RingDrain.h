// One ring of the log writer and the thread that drains it into its trace file. The ring is made when
// the first library writer asks for its file and removed when the last one lets it go, after the
// thread has written out everything the ring still holds.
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
    CRingDrain(std::string ringName, std::string path, tagTraceOptions options);
    ~CRingDrain() { Stop(); }
    CRingDrain(const CRingDrain&) = delete;
    CRingDrain& operator=(const CRingDrain&) = delete;

    // Makes (or takes over) the ring, opens the file and starts draining. False when either fails.
    bool Start();
    // Returns once every record written before the call is in the file (or after timeoutMs).
    bool Flush(int timeoutMs);
    // Drains what is left, closes the file and removes the ring's names.
    void Stop();

    const std::string& RingName() const { return m_ringName; }
    // The library writers using the ring; the counts after the change.
    int AddClient() { return ++m_clients; }
    int RemoveClient() { return --m_clients; }

private:
    void Run();

    const std::string m_ringName;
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
