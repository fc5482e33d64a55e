// A host for the trace test: it starts its own copy of the logging library under "TraceHost" and
// exports it (the program is linked with -rdynamic, as a host that exports everything would), loads the
// engine, the service library and the SDK together with RTLD_GLOBAL (the widest sharing), starts the
// SDK and registers a callback through it, which traces through the SDK and the service library.
// Each library must trace into its own file ("SDKNew ..."), never into the host's.
//   sdk_trace_host <engine.so> <service.so> <sdk.so> <log folder> <config folder>
#include "Logger/FuncTrace.h"
#include "Logger/XLogTrace.h"
#include "sdk/KestrelSdk.h"

#include <cstdio>
#include <dlfcn.h>

namespace {

void HostCallback(int) {}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6)
        return 1;
    if (XLOGGER::XLogStartup("TraceHost") != 1)
        return 2;
    {
        XLOG_FUNC_TRACE("TraceHost::Main");
    }
    void* sdk = nullptr;
    for (int i = 1; i <= 3; ++i) {
        sdk = ::dlopen(argv[i], RTLD_NOW | RTLD_GLOBAL);
        if (!sdk) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            return 3;
        }
    }
    // The exports' own types, so that a call through the looked-up address is a well-typed call.
    const auto start = reinterpret_cast<decltype(&init)>(::dlsym(sdk, "init"));
    const auto addCallBack = reinterpret_cast<decltype(&AddCallBack)>(::dlsym(sdk, "AddCallBack"));
    if (!start || !addCallBack)
        return 4;
    if (!start(argv[4], 0, argv[5], 0))
        return 5;
    addCallBack(reinterpret_cast<void*>(&HostCallback), static_cast<EN_CALLBACK>(5001));
    XLOGGER::XLogShutdown();
    return 0;
}
