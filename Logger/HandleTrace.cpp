/*
 * Wraps the creation, closing and waiting of events and threads so that each step leaves a trace
 * line. Added and Removed also keep the trace writer's table of open handles in step, keyed by the
 * object's address. The create functions return heap objects that the caller owns and hands back
 * to TraceCloseHandle.
 */
#include "Logger/HandleTrace.h"

#include "Logger/TraceWriter.h"
#include "Logger/XLogSystem.h"
#include "platform/core/Event.h"

#include <cstdint>

namespace XLOGGER {

namespace {

long Low32(const void* handle)
{
    // The low half is taken as signed: an address ending in FFFFFFFF prints as -1.
    return static_cast<long>(static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)));
}

const char* Name(const char* sourceFile)
{
    return sourceFile ? sourceFile : "";
}

void Added(const void* handle, const char* sourceFile, int line)
{
    CTraceWriter& trace = CTraceWriter::Instance();
    trace.Trace("*Add Handle: %ld [.%s %d]", Low32(handle), Name(sourceFile), line);
    trace.AddHandle(handle, Name(sourceFile), line);
}

void Removed(const void* handle, const char* sourceFile, int line)
{
    CTraceWriter& trace = CTraceWriter::Instance();
    trace.RemoveHandle(handle);
    trace.Trace("*Delete Handle: %ld [.%s %d]", Low32(handle), Name(sourceFile), line);
}

} // namespace

plat::Event* TraceCreateEvent(bool manualReset, bool initialState, const char* sourceFile, int line)
{
    auto* event = new plat::Event(manualReset, initialState);
    Added(event, sourceFile, line);
    return event;
}

std::thread* TraceCreateThread(void (*start)(void*), void* parameter, const char* sourceFile, int line)
{
    if (!start)
        return nullptr;
    auto* thread = new std::thread(start, parameter);
    Added(thread, sourceFile, line);
    return thread;
}

void TraceCloseHandle(plat::Event* handle, const char* sourceFile, int line)
{
    // The entry goes before the object does: once freed, the address could be given to a new
    // handle, whose entry would then be removed instead.
    Removed(handle, sourceFile, line);
    delete handle;
}

void TraceCloseHandle(std::thread* handle, const char* sourceFile, int line)
{
    Removed(handle, sourceFile, line);
    // Destroying a std::thread that is still joinable ends the process, so it is detached first
    // and runs on without its object.
    if (handle && handle->joinable())
        handle->detach();
    delete handle;
}

bool TraceWaitForSingleObject(plat::Event* handle, int milliseconds, const char* sourceFile, int line)
{
    // The closing line is traced when this scope ends, after the wait. A null handle gets both
    // lines and returns false at once.
    CWaitTrace wait(handle, sourceFile, line);
    return handle && handle->Wait(milliseconds);
}

// Keeps the source name by pointer, so the string must outlive this object.
CWaitTrace::CWaitTrace(const void* handle, const char* sourceFile, int line)
    : m_handle(handle), m_sourceFile(Name(sourceFile)), m_line(line), m_tickAtStart(TickCount())
{
    CTraceWriter::Instance().Trace("WaitForSingleObject -> Handle: %ld [.%s %d]", Low32(m_handle),
                                   m_sourceFile, m_line);
}

CWaitTrace::~CWaitTrace()
{
    CTraceWriter::Instance().Trace("WaitForSingleObject <- Handle: %ld Time: %ld [.%s %d]", Low32(m_handle),
                                   static_cast<long>(TickCount() - m_tickAtStart), m_sourceFile, m_line);
}

} // namespace XLOGGER
