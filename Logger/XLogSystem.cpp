/*
 * Thin wrappers over the system calls for time, ids and the program path.
 */
#include "Logger/XLogSystem.h"

#include <ctime>
#include <unistd.h>

namespace XLOGGER {

// The cast keeps the low 32 bits. Unsigned subtraction still works across the wrap: a start of
// 4294967290 and an end of 5 give 11 ms.
uint32_t TickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void LocalNow(tagXLogTime& out)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    out.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    out.wDay = static_cast<uint16_t>(local.tm_mday);
    out.wHour = static_cast<uint16_t>(local.tm_hour);
    out.wMinute = static_cast<uint16_t>(local.tm_min);
    out.wSecond = static_cast<uint16_t>(local.tm_sec);
    out.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

uint32_t CurrentProcessId()
{
    return static_cast<uint32_t>(getpid());
}

} // namespace XLOGGER

namespace XLOGGER {

std::string HostProgramPath()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    // readlink adds no closing zero, so the length comes from n; a longer path is cut at 4095
    // bytes, and a failure gives "".
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace XLOGGER
