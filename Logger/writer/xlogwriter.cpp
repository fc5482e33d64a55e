// xlogwriter: the log writer program. The logging library starts it on demand (one per user); it
// makes the shared-memory rings the library writes into and drains them into the trace files, so that
// records keep reaching their files while a writing process is busy or stuck, and several processes
// can share one ring. It ends a few seconds after its last client.
#include "Logger/WriterProtocol.h"
#include "Logger/writer/LogWriterServer.h"
#include "platform/core/NamedMutex.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop.store(true);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--detach") == 0) {
        // Started by a library writer: leave its process group and let it reap only this parent.
        const pid_t pid = fork();
        if (pid < 0)
            return 1;
        if (pid > 0)
            _exit(0);
        setsid();
        close_range(3, ~0U, 0); // nothing of the starting process's files stays open here
    }
    // Every path the log writer uses is absolute; it must not keep a caller's folder busy.
    if (chdir("/") != 0)
        return 1;
    struct sigaction sa
    {
    };
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // One log writer per user: a second one started at the same moment waits for the first to go
    // (it may be ending) and otherwise leaves.
    plat::NamedMutex instance(XLOGGER::kWriterLockName);
    if (instance.Lock(3000) != plat::WaitResult::Acquired)
        return 0;
    XLOGGER::CLogWriterServer server;
    const int rc = server.Run(g_stop);
    return rc;
}
