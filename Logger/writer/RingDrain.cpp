#include "Logger/writer/RingDrain.h"

#include "Logger/ErrorLog.h"
#include "Logger/WriterProtocol.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sys/random.h>
#include <vector>

namespace XLOGGER {

CRingDrain::CRingDrain(std::string path, tagTraceOptions options)
    : m_path(std::move(path)), m_options(std::move(options))
{
}

std::string CRingDrain::NewRingName()
{
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes)))
        return {};
    std::string name = kRingNamePrefix;
    for (const unsigned char b : bytes) {
        char hex[3];
        snprintf(hex, sizeof(hex), "%02x", b);
        name += hex;
    }
    return name;
}

bool CRingDrain::IsRingName(const std::string& name)
{
    const std::string prefix = kRingNamePrefix;
    if (name.size() != prefix.size() + 32 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool CRingDrain::Start(const std::string& heldRing)
{
    bool hosted = false;
    for (int attempt = 0; attempt < kNameAttempts && !hosted; ++attempt) {
        const std::string name = attempt == 0 && IsRingName(heldRing) ? heldRing : NewRingName();
        hosted = !name.empty() && m_ring.Host(name) == 1;
        if (!hosted)
            ReportError("Cannot create the ring " + name + ": " + SystemErrorText(errno), __FILE__, __LINE__,
                        1);
    }
    if (!hosted)
        return false;
    if (!m_file.Open(m_path, m_options)) {
        ReportError("Cannot open the trace file " + m_path + ": " + SystemErrorText(errno), __FILE__,
                    __LINE__, 1);
        return false; // Stop removes the ring
    }
    m_thread = std::thread(&CRingDrain::Run, this);
    return true;
}

void CRingDrain::Run()
{
    std::vector<unsigned char> buffer(kRecordMax);
    for (;;) {
        uint64_t wanted;
        uint16_t target;
        {
            std::lock_guard lock(m_lock);
            wanted = m_flushWanted;
            target = m_flushTarget;
        }
        // Read before the ring is looked at: records written before the stop was asked for are then
        // seen by this read, while an empty read that began earlier would end the drain without them.
        const bool stopping = m_stop.load();
        unsigned length = 0;
        const bool got = m_ring.ReadRecord(buffer.data(), &length) == 1;
        if (got && length >= sizeof(tagXLogRecordHead)) {
            tagXLogRecordHead head;
            memcpy(&head, buffer.data(), sizeof(head));
            m_file.Write(head, std::string_view(reinterpret_cast<const char*>(buffer.data()) + sizeof(head),
                                                length - sizeof(head)));
        }
        // A flush is done once the ring is empty or the reader has reached the slot that was last
        // written when the flush was asked for (writers that keep writing do not hold it up).
        const bool reached = got && target != kNoIndex && m_ring.ReadIndexNow() == target;
        if (!got || reached) {
            m_file.Flush();
            std::lock_guard lock(m_lock);
            if (m_flushDone < wanted) {
                m_flushDone = wanted;
                m_flushed.notify_all();
            }
        }
        if (!got && stopping)
            break;
    }
}

bool CRingDrain::Flush(int timeoutMs)
{
    std::unique_lock lock(m_lock);
    const uint64_t generation = ++m_flushWanted;
    m_flushTarget = m_ring.WriteIndexNow();
    return m_flushed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_flushDone >= generation; });
}

void CRingDrain::Stop()
{
    if (m_thread.joinable()) {
        m_stop.store(true);
        m_thread.join();
    }
    m_file.Close();
    if (m_ring.IsOpen()) {
        CMemWriter::RemoveRing(m_ring.RingName());
        m_ring.Release();
    }
}

} // namespace XLOGGER
