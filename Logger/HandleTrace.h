// The handle trace: creating and closing events and threads, and waiting on them, with a trace line
// for each while the process trace is on. Handles still open at the last XLogShutdown are listed
// ("*!!! Handle: ..."), which is how leaks show in the trace. A handle is printed by its low 32 bits.
#pragma once

#include <thread>

namespace plat {
class Event;
}

namespace XLOGGER {

// Creates an event (plat::Event) and traces "*Add Handle: %ld [.%s %d]".
plat::Event* TraceCreateEvent(bool manualReset, bool initialState, const char* sourceFile, int line);
// Starts a thread running start(parameter) and traces it like an event.
std::thread* TraceCreateThread(void (*start)(void*), void* parameter, const char* sourceFile, int line);
// Closes the handle (an event is deleted; a thread is let run on its own, as closing its handle does)
// and traces "*Delete Handle: %ld [.%s %d]".
void TraceCloseHandle(plat::Event* handle, const char* sourceFile, int line);
void TraceCloseHandle(std::thread* handle, const char* sourceFile, int line);
// Waits on the event with the two wait lines around it; true when it was signalled.
bool TraceWaitForSingleObject(plat::Event* handle, int milliseconds, const char* sourceFile, int line);

// Traces "WaitForSingleObject -> Handle: ..." now and "... <- Handle: %ld Time: %ld ..." with the
// milliseconds waited when the scope ends.
class CWaitTrace
{
public:
    CWaitTrace(const void* handle, const char* sourceFile, int line);
    ~CWaitTrace();
    CWaitTrace(const CWaitTrace&) = delete;
    CWaitTrace& operator=(const CWaitTrace&) = delete;

private:
    const void* m_handle;
    const char* m_sourceFile;
    int m_line;
    unsigned m_tickAtStart;
};

} // namespace XLOGGER
