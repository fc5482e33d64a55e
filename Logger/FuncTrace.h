// Entry and exit trace of a function: a scope object placed first in a function body. Construction
// writes "1|function|file|line|sequence", destruction "0|function|file|line|sequence|ms|cpu%" into the
// process trace (XLogTrace.h); both do nothing while the trace is off.
//
// Usage, first statement of the function:
//     XLOG_FUNC_TRACE("CIConfig::InitConfigParam");
// A function called once per file or per request (a getter of every request's headers, a task's step)
// uses XLOG_FUNC_TRACE_DETAIL: its records are written only while the detail trace is on
// (XLogSetDetailTrace, or TANSY_LOG_DEBUG=1 in the environment), which it is not by default.
// or, where a caller names its own source (a name without extension, say):
//     XLOGGER::CFuncTrace trace("CSyncInfoDlg::OnTimer", "SyncInfoDlg", __LINE__);
#pragma once

#include <cstdint>

namespace XLOGGER {

class CFuncTrace
{
public:
    CFuncTrace(const char* function, const char* sourceFile, int line);
    // detail: a per-item function, traced only while the detail trace is on.
    CFuncTrace(const char* function, const char* sourceFile, int line, bool detail);
    ~CFuncTrace();
    CFuncTrace(const CFuncTrace&) = delete;
    CFuncTrace& operator=(const CFuncTrace&) = delete;

private:
    uint32_t m_tickAtEntry;
    int64_t m_cpuAtEntry; // the thread's processor time in 100-ns units, -1 when unknown
    int m_line;
    char m_sourceFile[260];
    char m_function[520];
    int m_sequence;
    bool m_skipped = false; // a detail trace while the detail trace was off: no records
};

} // namespace XLOGGER

#define XLOG_TRACE_CONCAT2(a, b) a##b
#define XLOG_TRACE_CONCAT(a, b) XLOG_TRACE_CONCAT2(a, b)
#if defined(__FILE_NAME__)
#define XLOG_TRACE_FILE __FILE_NAME__
#else
#define XLOG_TRACE_FILE __FILE__
#endif
// Traces the enclosing function under `name` ("Class::Method") with this source file and line.
#define XLOG_FUNC_TRACE(name)                                                                                \
    ::XLOGGER::CFuncTrace XLOG_TRACE_CONCAT(xlogFuncTrace_, __COUNTER__)((name), XLOG_TRACE_FILE, __LINE__)
// The same for a function called per file or per request: off unless the detail trace is on.
#define XLOG_FUNC_TRACE_DETAIL(name)                                                                         \
    ::XLOGGER::CFuncTrace XLOG_TRACE_CONCAT(xlogFuncTrace_, __COUNTER__)((name), XLOG_TRACE_FILE, __LINE__,  \
                                                                         true)
