// tansy-synchost: the sync engine without the desktop program, for trying it out and for tests.
#include "synchost/HostOptions.h"
#include "synchost/SyncHost.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    HostOptions options;
    if (const std::string problem = ParseHostOptions(args, options); !problem.empty()) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], problem.c_str(), HostUsage(argv[0]).c_str());
        return 2;
    }
    if (options.help) {
        std::printf("%s", HostUsage(argv[0]).c_str());
        return 0;
    }
    CSyncHost::BlockStopSignals();
    return CSyncHost(std::move(options)).Run();
}
