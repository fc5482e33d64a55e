/*
 * Writes the entry and exit records of a traced scope through the process's CTraceWriter. The
 * constructor copies the names and samples the clocks, and the destructor turns the differences
 * into elapsed time and processor load. The trace switch is asked again at exit, so either record
 * can appear without the other when it changes in between.
 */
#include "Logger/FuncTrace.h"

#include "Logger/TraceWriter.h"
#include "Logger/XLogSystem.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace XLOGGER {

namespace {

// The calling thread's processor time (user and system) in 100-ns units, -1 when unknown.
int64_t ThreadCpu100ns()
{
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0)
        return -1;
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

// Cuts to size - 1 bytes and terminates the result; size must be at least 1, and null gives an
// empty string.
void CopyBounded(char* to, size_t size, const char* from)
{
    const size_t n = from ? strnlen(from, size - 1) : 0;
    if (n)
        memcpy(to, from, n);
    to[n] = '\0';
}

} // namespace

CFuncTrace::CFuncTrace(const char* function, const char* sourceFile, int line)
    : CFuncTrace(function, sourceFile, line, false)
{
}

CFuncTrace::CFuncTrace(const char* function, const char* sourceFile, int line, bool detail)
    : m_tickAtEntry(0), m_cpuAtEntry(-1), m_line(line), m_sequence(0)
{
    CTraceWriter& trace = CTraceWriter::Instance();
    if (detail && !trace.DetailOn()) {
        m_skipped = true;
        m_sourceFile[0] = '\0';
        m_function[0] = '\0';
        return;
    }
    CopyBounded(m_sourceFile, sizeof(m_sourceFile), sourceFile);
    CopyBounded(m_function, sizeof(m_function), function);
    // Sampled even while the trace is off, so that an exit record has valid start values if
    // tracing begins during the call.
    m_sequence = trace.NextSequence();
    m_tickAtEntry = TickCount();
    m_cpuAtEntry = ThreadCpu100ns();
    if (trace.On())
        trace.Trace("1|%s|%s|%d|%ld", m_function, m_sourceFile, m_line, static_cast<long>(m_sequence));
}

CFuncTrace::~CFuncTrace()
{
    CTraceWriter& trace = CTraceWriter::Instance();
    if (m_skipped || !trace.On())
        return;
    // Unsigned subtraction stays right when the 32-bit tick wraps.
    const uint32_t elapsed = TickCount() - m_tickAtEntry;
    double cpu = 0.0;
    if (elapsed >= 101 && m_cpuAtEntry >= 0) {
        const int64_t now = ThreadCpu100ns();
        if (now >= 0) {
            // Percent of one processor used during the call, spread over all processors.
            const int64_t used = (now - m_cpuAtEntry) / 100 / trace.Processors();
            // 100 ms of processor time in a 200 ms call on 4 processors: 1000000 / 100 / 4 = 2500,
            // and 2500 / 200 = 12.5 percent.
            cpu = static_cast<double>(used) / static_cast<double>(elapsed);
        }
    }
    trace.Trace("0|%s|%s|%d|%ld|%ld|%.1lf", m_function, m_sourceFile, m_line, static_cast<long>(m_sequence),
                static_cast<long>(elapsed), cpu);
}

} // namespace XLOGGER
