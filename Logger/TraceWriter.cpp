#include "Logger/TraceWriter.h"

#include "Logger/ErrorLog.h"
#include "Logger/LogRecord.h"
#include "platform/core/Folders.h"

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace XLOGGER {

namespace {

constexpr const char* kLogFormat = "LogFormat=%Y/%m/%d %H:%M:%S %03N %05P %05T";

} // namespace

CTraceWriter& CTraceWriter::Instance()
{
    // Never destroyed: functions traced from static destructors must still find it.
    static CTraceWriter* writer = new CTraceWriter;
    return *writer;
}

int CTraceWriter::Startup(const char* prefix)
{
    std::unique_lock lock(m_stateLock);
    if (m_refCount.fetch_add(1) + 1 != 1)
        return 1;
    if (const char* detail = std::getenv("TANSY_LOG_DEBUG"); detail && std::string(detail) == "1")
        m_detail.store(true, std::memory_order_relaxed);

    std::string options;
    if (prefix) {
        const std::string documents = plat::Folders::DocumentsDir();
        if (documents.empty()) {
            // The count stays at 1: later start-ups return 1 and the trace stays off.
            ReportError("查询日志存储路径失败:" + SystemErrorText(ENOENT), __FILE__, __LINE__, 1);
            return 0;
        }
        const std::string folder = plat::Folders::Join(documents, "Tansy/log/xlog/");
        // " <month><day><hour><minute>.txt", unpadded ("Trace 1216204.txt"), as date fields of the
        // name: the log writer dates the file when it opens it, and knows by them which older files
        // are its own when BackupDays removes them.
        options =
            "FileName=" + folder + prefix + " %1m%1d%1H%1M.txt," + kLogFormat + ",BackupDays=10,FileSize=40";
    } else {
        options = std::string("FileName=Log%m%d.txt,") + kLogFormat;
    }
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    m_processors = processors > 0 ? processors : 1;

    m_refCount.store(0);
    if (!m_writer.Connect(nullptr, nullptr, 0, options.c_str()))
        return 0; // the count stays 0, so the next start-up tries again
    m_refCount.store(1);
    m_on.store(true, std::memory_order_release);
    if (!m_atExitSet) {
        m_atExitSet = true;
        std::atexit(&CTraceWriter::AtExit);
    }
    return 1;
}

void CTraceWriter::Shutdown()
{
    std::unique_lock lock(m_stateLock);
    if (m_refCount.fetch_sub(1) - 1 != 0)
        return;
    {
        std::lock_guard handles(m_handleLock);
        if (m_on.load()) {
            for (const tagHandleRecord& h : m_handles) {
                char text[CLogRecord::kTraceTextMax + 1];
                snprintf(text, sizeof(text), "*!!! Handle: %ld [.%s %d]",
                         static_cast<long>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(h.handle))),
                         h.sourceFile.c_str(), h.line);
                WriteLocked(text);
            }
        }
        m_handles.clear();
    }
    m_on.store(false, std::memory_order_release);
    m_writer.Disconnect();
}

void CTraceWriter::AtExit()
{
    // The process ends: let the log writer go and drop the staging file. The view stays mapped for
    // threads still writing; a thread stuck in a write does not hold up the exit for long.
    CTraceWriter& self = Instance();
    std::unique_lock lock(self.m_stateLock, std::chrono::milliseconds(200));
    if (!lock.owns_lock() || !self.m_on.load())
        return;
    self.m_on.store(false, std::memory_order_release);
    self.m_writer.AbandonAtExit();
}

void CTraceWriter::WriteLocked(const char* text)
{
    CLogRecord record(1);
    record.SetText(text, nullptr, 0);
    PutRecord(m_writer, record.Data(), record.Size());
}

void CTraceWriter::Trace(const char* format, ...)
{
    if (!On())
        return;
    std::shared_lock lock(m_stateLock);
    if (!On())
        return;
    char text[CLogRecord::kTraceTextMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    WriteLocked(text);
}

void CTraceWriter::AddHandle(const void* handle, const char* sourceFile, int line)
{
    std::lock_guard lock(m_handleLock);
    if (On())
        m_handles.push_back({sourceFile ? sourceFile : "", line, handle});
}

void CTraceWriter::RemoveHandle(const void* handle)
{
    std::lock_guard lock(m_handleLock);
    for (auto it = m_handles.begin(); it != m_handles.end(); ++it) {
        if (it->handle == handle) {
            m_handles.erase(it);
            return;
        }
    }
}

} // namespace XLOGGER
