// The host's top-level window (HostWindow.h).
#include "HostWindow.h"

#include <atomic>
#include <dlfcn.h>

namespace mossel {

namespace {

std::atomic<int32_t> g_window{0};

TansyHostWindowSendFn HostSend()
{
    // Looked up at each send: a test or host may define it in the executable the module is loaded into.
    return reinterpret_cast<TansyHostWindowSendFn>(dlsym(RTLD_DEFAULT, kHostWindowSendSymbol));
}

} // namespace

int32_t HostWindow()
{
    return g_window.load();
}

void SetHostWindow(int32_t window)
{
    g_window.store(window);
}

void SendToHostWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const int32_t window = g_window.load();
    if (window == 0)
        return;
    if (const TansyHostWindowSendFn send = HostSend())
        send(window, message, wParam, lParam);
}

} // namespace mossel
