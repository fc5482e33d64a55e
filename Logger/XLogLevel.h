// Message levels of the logging library (XLOGGER). A record carries its level in its header; values
// outside 0..4 are recorded as 1.
#pragma once

namespace XLOGGER {

enum XLogLevel
{
    XLOG_TRACE = 0,
    XLOG_INFO = 1,
    XLOG_WARNING = 2,
    XLOG_ERROR = 3,
    XLOG_FATAL = 4,
};

} // namespace XLOGGER
