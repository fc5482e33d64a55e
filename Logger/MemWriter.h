// The writer's side of the shared-memory ring (RingLayout.h): connects to the log writer program,
// which names and hosts the ring, and fills slots under the ring's cross-process mutex. Every record of
// XLogger and of the process trace goes through PutRecord, which adds the back-pressure pauses and
// the process-wide give-up rule. The log writer program uses the same class to host and drain a ring.
//
// Indices are 16-bit words shared with other processes: a writer stores the write index with release
// order only after the slot's bytes, and the reader loads it with acquire order (and the other way
// round for the read index), so neither side can see an index before the slot it guards.
#pragma once

#include "Logger/MemBuffer.h"
#include "Logger/ShmMutex.h"
#include "Logger/WriterClient.h"
#include "platform/core/NamedEvent.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace XLOGGER {

class CMemWriter : public CMemBuffer
{
public:
    // The mutex wait of a write: twice this long, then the process gives up writing.
    static constexpr int kMutexWaitMs = 1500;
    // How long a write waits for the reader to free the slot it needs: this many 1 ms pauses.
    static constexpr int kReaderWaitRounds = 749;
    // How long the reader waits on the read event when the ring is empty.
    static constexpr int kReadWaitMs = 25;

    CMemWriter() = default;
    // Closes the ring's handles and view without telling the log writer (the connection just closes).
    ~CMemWriter() override;

    // Asks the log writer for a ring and opens it. configFile, section and options may be null.
    // 1 connected, 0 failed (reported to the error log) or already connected.
    int Connect(const char* configFile, const char* section, int rawDump, const char* options);
    // Gives the ring back (the log writer writes out what it holds) and clears every field.
    void Disconnect();
    // 0 written; 1 dropped (ring full or record too long); -1 gave up waiting for the write mutex.
    // freeSlots, when given, receives the free slot count that PutRecord's pauses go by.
    int WriteRecord(const void* record, unsigned length, int* freeSlots);
    // The reader's half: 1 a record was copied into buffer (room for kRecordMax bytes), 0 none.
    int ReadRecord(void* buffer, unsigned* length);
    // After the log writer went away: connects again with the same settings. 1 done, 0 not.
    int Reconnect();

    // Opens the mapping, mutex and event of an existing ring (the second half of Connect). 1/0.
    int Attach(const std::string& ringName);
    // The log writer's side: creates the ring's objects when missing (a ring of ours left by a log
    // writer that died is taken over with its indices); a new ring gets the empty header. 0 when a
    // name is taken by something that is not a ring of ours; what this call created is then removed.
    int Host(const std::string& ringName);
    // Removes the ring's names; open views stay valid until closed.
    static void RemoveRing(const std::string& ringName);

    bool IsOpen() const { return m_open.load(std::memory_order_relaxed) != 0; }
    int RawDump() const { return m_rawDump; }
    int MinLevel() const { return m_minLevel.load(std::memory_order_relaxed); }
    void SetMinLevel(int level) { m_minLevel.store(level, std::memory_order_relaxed); }
    const std::string& RingName() const { return m_ringName; }
    // The ring's indices as they stand (kNoIndex before the first read or write).
    uint16_t ReadIndexNow() const { return ReadIndex().load(std::memory_order_acquire); }
    uint16_t WriteIndexNow() const { return WriteIndex().load(std::memory_order_acquire); }
    const std::string& StagingFile() const { return m_stagingFile; }
    // For the process's exit: lets the log writer go and removes the staging file, keeping the view
    // mapped for threads that may still be inside a write.
    void AbandonAtExit();

private:
    // Connect; heldRing, when not empty, is the ring this writer wrote into before the log writer went
    // away, which a new log writer takes over so that what waits in it still reaches the file.
    int ConnectHolding(const char* configFile, const char* section, int rawDump, const char* options,
                       const std::string& heldRing);
    int FillSlot(const void* record, unsigned length, int& freeCount);
    void CloseRing();
    void ClearFields();

    std::atomic_ref<uint16_t> ReadIndex() const;
    std::atomic_ref<uint16_t> WriteIndex() const;

    plat::NamedEvent m_readEvent;
    CShmMutex m_writeMutex;
    CWriterClient m_client;
    std::string m_ringName;
    std::string m_configFile;
    std::string m_section;
    std::string m_stagingFile;
    std::string m_options;
    std::string m_writerProgram;
    std::atomic<int> m_open{0};
    int m_rawDump = 0;
    std::atomic<int> m_minLevel{0};
};

// Writes one record: drops it at once after the process gave up; else WriteRecord, then a pause that
// grows as the ring fills (1, 15 or 80 ms below 400, 200 and 100 free slots). A write that gives up on
// the mutex makes every later record of the process be dropped. 1 handed over, 0 given up.
int PutRecord(CMemWriter& writer, const void* record, unsigned length);
// True once the process has given up writing.
bool WritingGivenUp();

} // namespace XLOGGER
