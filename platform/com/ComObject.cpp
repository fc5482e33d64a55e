// The module's lock count.
#include "platform/com/ComObject.h"

namespace plat {

namespace {

std::atomic<long> g_moduleLocks{0};

} // namespace

void CModuleLock::Lock()
{
    ++g_moduleLocks;
}

void CModuleLock::Unlock()
{
    --g_moduleLocks;
}

long CModuleLock::Count()
{
    return g_moduleLocks.load();
}

} // namespace plat
