// The process-wide trace log: started (reference counted) by each module that traces, written by
// CFuncTrace and the handle trace, closed by the last XLogShutdown.
#pragma once

namespace XLOGGER {

// Starts the trace on the first call; later calls only count. The trace file is
// "<Documents>/Tansy/log/xlog/<prefix> <month><day><hour><minute>.txt". Returns 1 when the trace runs
// (or was started before), 0 when the start failed (the next call tries again).
int XLogStartup(const char* prefix);
int XLogStartup(const char16_t* prefix);
// Counts one user less; the last one closes the trace.
void XLogShutdown();

// True while the trace writer is open.
bool XLogTraceOn();

// The detail trace: the entry and exit records of functions called per file or per request
// (XLOG_FUNC_TRACE_DETAIL). Off by default; TANSY_LOG_DEBUG=1 in the environment switches it on at
// the first start-up.
void XLogSetDetailTrace(bool on);
bool XLogDetailTraceOn();

} // namespace XLOGGER
