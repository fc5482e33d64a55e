// What the logging library asks of the system: the tick count that elapsed times are taken from, the
// local time stamped into every record, process and thread ids, the running program's path.
#pragma once

#include "Logger/RingLayout.h"

#include <cstdint>
#include <string>

namespace XLOGGER {

// Milliseconds of a monotonic clock, wrapping at 2^32 like the tick count callers subtract.
uint32_t TickCount();
void LocalNow(tagXLogTime& out);
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();
// The full path of the running program's executable.
std::string HostProgramPath();

} // namespace XLOGGER
