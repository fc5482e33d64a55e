// The module's application object (TansyShellExApp.h).
#include "TansyShellExApp.h"

#include "ShellStateClient.h"

#include <atomic>

namespace {

std::atomic<CShellStateClient*> g_client{nullptr};

} // namespace

void CTansyShellExApp::InitInstance()
{
    if (IsExplorerHost() && !g_client.load())
        g_client.store(new CShellStateClient);
}

void CTansyShellExApp::ExitInstance()
{
    // The pointer is cleared before the delete, so Client() gives null from then on and a second
    // call deletes nothing.
    delete g_client.exchange(nullptr);
}

CShellStateClient* CTansyShellExApp::Client()
{
    return g_client.load();
}
