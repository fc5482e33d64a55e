// The stamp a window gives each of its asynchronous SDK requests (the request's user value), echoed
// in the result so that a result of an older request can be told apart and dropped.
#pragma once

#include <cstdint>

// The tick count of the moment in milliseconds, never 0 and never the last stamp given (moved on when
// two requests start within the same millisecond). Any thread.
uint32_t NextRequestStamp();
