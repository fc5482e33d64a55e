// The localcloud program: a stand-in for the service's servers on this machine (see README.md).
#include "localcloud/app/LocalCloud.h"
#include "localcloud/app/Options.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>

int main(int argc, char** argv)
{
    localcloud::COptions options;
    std::string error;
    const int parsed = localcloud::COptionsParser::Parse(argc, argv, options, error);
    if (parsed != 0) {
        std::fputs(error.c_str(), parsed == 1 ? stdout : stderr);
        if (parsed < 0)
            std::fputs("\n", stderr);
        return parsed == 1 ? 0 : 2;
    }

    // Every thread inherits the blocked signals; only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    localcloud::CLocalCloud cloud(options);
    if (cloud.Start(error) != 0) {
        std::fprintf(stderr, "localcloud: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", cloud.StartupLine().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    cloud.Stop();
    return 0;
}
