/*
 * Finds a hive's folder by trying a process-wide override, then an environment variable, then a
 * default, and appends the hive's file name. The lock guards the overrides alone.
 */
#include "platform/registry/RegHives.h"

#include "platform/core/Folders.h"

#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

std::mutex g_lock;
std::string g_folder[2];

int Index(RegHive hive)
{
    // Any hive other than CurrentUser, ClassesRoot included, shares slot 1.
    return hive == RegHive::CurrentUser ? 0 : 1;
}

} // namespace

void RegHives::SetFolder(RegHive hive, const std::string& folder)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_folder[Index(hive)] = folder;
}

std::string RegHives::Folder(RegHive hive)
{
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (!g_folder[Index(hive)].empty())
            return g_folder[Index(hive)];
    }
    const bool user = hive == RegHive::CurrentUser;
    // Only an absolute path counts; a relative one falls through to the default.
    if (const char* v = std::getenv(user ? kUserEnv : kMachineEnv); v && *v == '/')
        return v;
    return Folders::Join(user ? Folders::ConfigDir() : Folders::DataDir(), "Tansy/registry");
}

std::string RegHives::FilePath(RegHive hive)
{
    return Folders::Join(Folder(hive), hive == RegHive::CurrentUser ? "hkcu.db" : "hklm.db");
}

} // namespace plat
