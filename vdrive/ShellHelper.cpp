// The views' started and quitting flags (ShellHelper.h).
#include "ShellHelper.h"

#include "Logger/FuncTrace.h"

#include <atomic>

namespace shellhelper {
namespace {

std::atomic<int> g_helperStarted{0};
std::atomic<int> g_helperQuitting{0};

} // namespace
} // namespace shellhelper

using namespace shellhelper;

void ShellHelper::InitShellHelper()
{
    // The exchange lets just one of several concurrent callers go on to reset the quitting flag.
    if (g_helperStarted.exchange(1) == 1)
        return;
    g_helperQuitting.store(0);
}

int ShellHelper::IsCanceling()
{
    XLOG_FUNC_TRACE("ShellHelper::IsCanceling");
    return g_helperQuitting.load();
}

bool ShellHelper::ExitShellHelper()
{
    XLOG_FUNC_TRACE("ShellHelper::ExitShellHelper");
    if (g_helperStarted.load() == 0)
        return true;
    // Set before started is cleared: in the other order, a start in between could have its reset
    // to 0 overwritten by this 1.
    g_helperQuitting.store(1);
    g_helperStarted.store(0);
    return true;
}

bool ShellHelper::IsStarted()
{
    return g_helperStarted.load() != 0;
}
