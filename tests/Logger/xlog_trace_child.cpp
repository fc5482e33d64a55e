// A traced program for the logging tests, run as a separate writer process:
//   xlog_trace_child trace <prefix> <threads> <calls>  starts the trace with the prefix and has each
//                                                      thread make <calls> traced calls
//   xlog_trace_child hold <mutex name>                 takes a ring's write mutex and ends holding it
#include "Logger/FuncTrace.h"
#include "Logger/ShmMutex.h"
#include "Logger/XLogTrace.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> g_sink{0};

void TracedCall(int i)
{
    XLOG_FUNC_TRACE("CTraceChild::TracedCall");
    g_sink.fetch_add(i, std::memory_order_relaxed);
}

int Trace(const char* prefix, int threads, int calls)
{
    if (XLOGGER::XLogStartup(prefix) != 1)
        return 2;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([calls] {
            for (int i = 0; i < calls; ++i)
                TracedCall(i);
        });
    }
    for (std::thread& w : workers)
        w.join();
    XLOGGER::XLogShutdown();
    return 0;
}

int Hold(const char* name)
{
    XLOGGER::CShmMutex mutex;
    if (!mutex.Open(name) || mutex.Lock(1000) != XLOGGER::CShmMutex::Wait::Acquired)
        return 2;
    _exit(0); // ends holding it, its mapping still in place, as a crashed holder would
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && strcmp(argv[1], "trace") == 0)
        return Trace(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 3 && strcmp(argv[1], "hold") == 0)
        return Hold(argv[2]);
    return 1;
}
