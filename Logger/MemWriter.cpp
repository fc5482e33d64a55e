/*
 * Moves log records between processes through a ring of fixed slots in shared memory, guarded by a
 * named mutex for writers and a named event for the reader. A writing program calls Connect, which
 * asks the log writer for a ring name and attaches to it, then sends records through PutRecord;
 * the log writer's side calls Host and then ReadRecord. The write index names the last slot filled
 * and the read index the last slot taken, so equal indices mean an empty ring. Reconnect repeats a
 * connect with the stored parameters after the log writer has died.
 */
#include "Logger/MemWriter.h"

#include "Logger/ErrorLog.h"
#include "Logger/RingLayout.h"
#include "Logger/StagingConfig.h"
#include "Logger/XLogSystem.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace XLOGGER {

namespace {

// Shared by all CMemWriter objects of the process and never cleared: one fatal write stops
// PutRecord for every ring.
std::atomic<bool> g_givenUp{false};

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

CMemWriter::~CMemWriter()
{
    CloseRing();
}

// The index lies in memory shared with other processes, so it is accessed atomically in place. The
// ring must be mapped.
std::atomic_ref<uint16_t> CMemWriter::ReadIndex() const
{
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(View() + kReadIndexOffset));
}

std::atomic_ref<uint16_t> CMemWriter::WriteIndex() const
{
    return std::atomic_ref<uint16_t>(*reinterpret_cast<uint16_t*>(View() + kWriteIndexOffset));
}

// Lets go of this process's handles only; the ring's names remain until RemoveRing.
void CMemWriter::CloseRing()
{
    m_readEvent.Close();
    m_writeMutex.Close();
    Release();
}

// Resets the stored parameters but not the client connection or the mapping, which callers close
// themselves.
void CMemWriter::ClearFields()
{
    m_ringName.clear();
    m_configFile.clear();
    m_section.clear();
    m_stagingFile.clear();
    m_options.clear();
    m_writerProgram.clear();
    m_open = 0;
    m_rawDump = 0;
    m_minLevel.store(0, std::memory_order_relaxed);
}

int CMemWriter::Connect(const char* configFile, const char* section, int rawDump, const char* options)
{
    return ConnectHolding(configFile, section, rawDump, options, std::string());
}

// Works in the order staging file, log writer, ring. The fields are filled in only after all of it
// succeeded, and m_open is set last; a failure at any step goes through fail and leaves the object
// ready for another try.
int CMemWriter::ConnectHolding(const char* configFile, const char* section, int rawDump, const char* options,
                               const std::string& heldRing)
{
    if (m_open)
        return 0;
    ClearFields();
    std::string config = configFile ? configFile : "";
    const auto fail = [this] {
        // Unlike a writer that dies, a failed connect has no use for its staging file any more.
        m_client.Drop();
        CloseRing();
        // Must come before ClearFields, which empties the path.
        if (!m_stagingFile.empty())
            unlink(m_stagingFile.c_str());
        ClearFields();
        return 0;
    };
    if (options) {
        if (!CStagingConfig::Make(configFile, section, options, m_stagingFile))
            return fail();
        // The log writer is given the staging file in place of the caller's configuration.
        config = m_stagingFile;
    }

    std::string ring;
    std::string writerProgram;
    int error = 0;
    const int rc = m_client.OpenLog(rawDump, HostProgramPath(), config, section ? section : "", heldRing,
                                    ring, writerProgram, error);
    if (rc == CWriterClient::kUnreachable) {
        ReportError("创建日志组件失败:" + SystemErrorText(error), __FILE__, __LINE__, 1);
        return fail();
    }
    if (rc != 0) {
        ReportError("从日志组件查询日志名称失败.", __FILE__, __LINE__, 0);
        return fail();
    }
    if (!Attach(ring))
        return fail();

    m_writerProgram = writerProgram;
    m_options = options ? std::string(options).substr(0, 1023) : std::string();
    m_configFile = config;
    m_section = section ? section : "";
    m_rawDump = rawDump;
    m_minLevel.store(0, std::memory_order_relaxed);
    m_open = 1;
    return 1;
}

// Opens the block, the mutex and the event that share the ring's name. A failure closes what was
// already opened, so the ring is attached whole or not at all.
int CMemWriter::Attach(const std::string& ringName)
{
    if (!CMemBuffer::Open(ringName.c_str(), kRingSize)) {
        ReportError("Call CreateFileMapping FALSE! Mapping Object Name: " + ringName + ". " +
                        SystemErrorText(errno),
                    __FILE__, __LINE__, 1);
        return 0;
    }
    if (!m_writeMutex.Open(ringName + kWriteMutexSuffix)) {
        ReportError("Call CreateMutex FALSE! Object Name: " + ringName + ". " + SystemErrorText(errno),
                    __FILE__, __LINE__, 1);
        CloseRing();
        return 0;
    }
    if (!m_readEvent.Open(ringName + kReadEventSuffix)) {
        ReportError("Call CreateEvent FALSE! Object Name: " + ringName + ". " + SystemErrorText(errno),
                    __FILE__, __LINE__, 1);
        CloseRing();
        return 0;
    }
    m_readEvent.Reset();
    m_ringName = ringName;
    return 1;
}

// Sets up the reading side, creating the ring or taking over an existing one. It opens no client
// connection.
int CMemWriter::Host(const std::string& ringName)
{
    if (!CMemBuffer::Create(ringName.c_str(), kRingSize))
        return 0;
    if (CreatedNew()) {
        // A ring left by a log writer that died keeps its indices, so nothing in it is lost.
        uint32_t spare = 0;
        memcpy(View() + kSpareOffset, &spare, sizeof(spare));
        // Both indices start at the same "none" value, which reads as an empty ring.
        ReadIndex().store(kNoIndex, std::memory_order_release);
        WriteIndex().store(kNoIndex, std::memory_order_release);
    }
    if (!m_writeMutex.Create(ringName + kWriteMutexSuffix) ||
        !m_readEvent.Create(ringName + kReadEventSuffix, true)) {
        // Asked before CloseRing closes the mapping that gives the answer.
        const bool made = CreatedNew();
        CloseRing();
        if (made)
            RemoveRing(ringName); // names of others stay: unlinking them is refused
        return 0;
    }
    m_ringName = ringName;
    m_open = 1;
    return 1;
}

void CMemWriter::RemoveRing(const std::string& ringName)
{
    plat::SharedMemory::Unlink(ringName);
    CShmMutex::Unlink(ringName + kWriteMutexSuffix);
    plat::NamedEvent::Unlink(ringName + kReadEventSuffix);
}

void CMemWriter::Disconnect()
{
    if (!m_open)
        return;
    // The ring name is still needed here, so the fields are cleared last.
    m_client.CloseLog(HostProgramPath(), m_ringName);
    CloseRing();
    if (!m_stagingFile.empty())
        unlink(m_stagingFile.c_str());
    ClearFields();
}

// Unlike Disconnect this sends no CloseLog and keeps the ring mapped. WriteRecord tests the view
// and not m_open, so a thread still logging finds its slots in place.
void CMemWriter::AbandonAtExit()
{
    m_client.Drop();
    if (!m_stagingFile.empty())
        unlink(m_stagingFile.c_str());
    m_open = 0;
}

int CMemWriter::Reconnect()
{
    if (CWriterClient::WriterRunning()) {
        ReportError("日志存储失败, 但是日志组件正在运行. ?????????", __FILE__, __LINE__, 1);
        return 0;
    }
    ReportError("日志组件意外退出, 正在重新启动...", __FILE__, __LINE__, 1);
    // Copies are needed because ConnectHolding clears the fields before it uses its arguments.
    const std::string config = m_configFile;
    const std::string section = m_section;
    const std::string options = m_options;
    const int rawDump = m_rawDump;
    const std::string held = m_ringName;
    m_client.Drop();
    CloseRing();
    // ConnectHolding refuses to run while the object counts as open.
    m_open = 0;
    // Empty strings go back to null, since any non-null options would make a staging file.
    if (ConnectHolding(config.empty() ? nullptr : config.c_str(), section.empty() ? nullptr : section.c_str(),
                       rawDump, options.empty() ? nullptr : options.c_str(), held) == 1)
        return 1;
    ReportError("日志组件重新启动失败.", __FILE__, __LINE__, 1);
    return 0;
}

// Stores one record in the slot after the write index; returns 0 when stored and 1 when the ring
// is full. The caller holds the write mutex, so no other writer moves the index meanwhile.
int CMemWriter::FillSlot(const void* record, unsigned length, int& freeCount)
{
    // The sum is cut to 16 bits, so a write index of 65535 leads to slot 0.
    uint16_t next = static_cast<uint16_t>(WriteIndex().load(std::memory_order_acquire) + 1);
    uint16_t read = ReadIndex().load(std::memory_order_acquire);
    if (next >= kRingSlots) {
        if (read == kNoIndex)
            return 1; // nothing was ever read and every slot is used
        next = 0;
    }
    if (next == read) {
        // The slot at the read index may still be being copied out: give the reader a moment.
        bool moved = false;
        for (int i = 0; i < kReaderWaitRounds && !moved; ++i) {
            SleepMs(1);
            moved = ReadIndex().load(std::memory_order_acquire) != read;
        }
        if (!moved)
            return 1;
        // The reader may have moved on by several slots, and the free count below needs its latest
        // position.
        read = ReadIndex().load(std::memory_order_acquire);
    }
    unsigned char* slot = View() + SlotOffset(next);
    const uint32_t count = length;
    memcpy(slot, &count, sizeof(count));
    memcpy(slot + sizeof(count), record, length);
    // Published after the bytes are in place: the release store pairs with the reader's acquire
    // load, so a reader that sees the index sees the whole record.
    WriteIndex().store(next, std::memory_order_release);

    if (read == kNoIndex) {
        freeCount = static_cast<int>(kRingSlots) - 1 - next;
    } else {
        // Distance to the read index, counting that slot itself: read 10 and next 7 give 3, while
        // read 5 and next 9 give kRingSlots - 4.
        const int d = static_cast<int>(read) - static_cast<int>(next);
        freeCount = d > 0 ? d : (d == 0 ? static_cast<int>(kRingSlots) : d + static_cast<int>(kRingSlots));
    }
    return 0;
}

// Returns 0 when written, 1 when the arguments are refused or the ring is full, and -1 when the
// mutex could not be had. In the last two cases freeSlots receives 0.
int CMemWriter::WriteRecord(const void* record, unsigned length, int* freeSlots)
{
    int freeCount = 0;
    if (freeSlots)
        *freeSlots = 0;
    if (!View() || !record || length > kRecordMax)
        return 1;
    const uint32_t start = TickCount();
    CShmMutex::Wait wait = m_writeMutex.Lock(kMutexWaitMs);
    if (wait == CShmMutex::Wait::Timeout) {
        char line[160];
        const uint32_t now = TickCount();
        snprintf(line, sizeof(line), "Write: WAIT_TIMEOUT!!! Wait:%u Time:%u ThreadId:%u", now - start, now,
                 CurrentThreadId());
        ReportError(line, __FILE__, __LINE__, 1);
        // Only a timeout earns a second wait; other failures go straight to the check below.
        wait = m_writeMutex.Lock(kMutexWaitMs);
    }
    // Only a wait that got the mutex (or took it over from a dead holder) may touch the slots.
    if (wait != CShmMutex::Wait::Acquired && wait != CShmMutex::Wait::Abandoned) {
        ReportError("写数据遇到致命错误!!!", __FILE__, __LINE__, 1);
        return -1;
    }
    const int rc = FillSlot(record, length, freeCount);
    if (rc == 0)
        m_readEvent.Set();
    m_writeMutex.Unlock();
    // Reported after the unlock, so that writing the error file does not hold up other writers.
    if (rc != 0)
        ReportError("Buffer is full!!!", __FILE__, __LINE__, 0);
    if (freeSlots)
        *freeSlots = freeCount;
    return rc;
}

// Takes no mutex, so a ring may have only one reader at a time. The buffer must hold kRecordMax
// bytes; 0 means that no record came within the wait.
int CMemWriter::ReadRecord(void* buffer, unsigned* length)
{
    if (length)
        *length = 0;
    if (!View() || !buffer)
        return 0;
    // A write index past the last slot (65535 among them) names no record: the ring reads as empty
    // until a writer's next record puts the index back in range. Reading on would go round for ever.
    const auto empty = [this] {
        const uint16_t written = WriteIndex().load(std::memory_order_acquire);
        return written >= kRingSlots || written == ReadIndex().load(std::memory_order_relaxed);
    };
    if (empty()) {
        m_readEvent.Wait(kReadWaitMs);
        // The event may time out or be set without a new record, so the indices decide.
        if (empty())
            return 0;
    }
    uint16_t next = static_cast<uint16_t>(ReadIndex().load(std::memory_order_relaxed) + 1);
    if (next >= kRingSlots)
        next = 0;
    // Publishing the new read index hands the previous slot back to the writers; this one stays ours
    // because writers never fill the slot at the read index.
    ReadIndex().store(next, std::memory_order_release);
    const unsigned char* slot = View() + SlotOffset(next);
    uint32_t count = 0;
    memcpy(&count, slot, sizeof(count));
    // The count comes from shared memory, and the limit keeps the copy within the slot and the
    // caller's buffer.
    if (count > kRecordMax)
        count = kRecordMax;
    memcpy(buffer, slot + sizeof(count), count);
    if (length)
        *length = count;
    return 1;
}

// Returns 0 only once writing has been given up; 1 does not promise that the record was stored, as
// a full ring also returns 1.
int PutRecord(CMemWriter& writer, const void* record, unsigned length)
{
    if (g_givenUp.load(std::memory_order_relaxed))
        return 0;
    // Stays 0 for a record that was not stored, which leads to the longest pause. With 150 slots
    // free the thread sleeps 15 ms, and from 400 on it does not pause.
    int freeCount = 0;
    if (writer.WriteRecord(record, length, &freeCount) == -1)
        g_givenUp.store(true, std::memory_order_relaxed);
    // A reader that falls behind slows the writing threads down instead of losing their records.
    if (freeCount < 100)
        SleepMs(80);
    else if (freeCount < 200)
        SleepMs(15);
    else if (freeCount < 400)
        SleepMs(1);
    return 1;
}

bool WritingGivenUp()
{
    // Relaxed order is enough, as no other data is published through the flag.
    return g_givenUp.load(std::memory_order_relaxed);
}

} // namespace XLOGGER
