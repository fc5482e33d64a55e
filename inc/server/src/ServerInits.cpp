// CServerInits: the slot-ordered list of server-class inits (see ServerInits.h).
#include "inc/server/src/ServerInits.h"

#include "service/Log.h"

#include <algorithm>
#include <mutex>

namespace {

// Keeps one list of init functions sorted by slot and runs them in that order. Register inserts
// under the lock, while InitAll and Names work on a copy taken by Snapshot. The name is held as a
// bare pointer, so the text passed to Register must outlive the list, as a string literal does.
struct tagServerInitEntry
{
    EN_SERVER_INIT_SLOT slot;
    const char* name;
    CServerInits::InitFunction init;
};

// Function-local, so registrations from other files' static initialisers find it constructed.
std::vector<tagServerInitEntry>& Entries()
{
    static std::vector<tagServerInitEntry> entries;
    return entries;
}

std::mutex& EntriesLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<tagServerInitEntry> Snapshot()
{
    std::lock_guard<std::mutex> lock(EntriesLock());
    return Entries();
}

} // namespace

bool CServerInits::Register(EN_SERVER_INIT_SLOT slot, const char* name, InitFunction init)
{
    std::lock_guard<std::mutex> lock(EntriesLock());
    auto& entries = Entries();
    // Finds the first entry whose slot is not below the new one. With slots 1 and 3 present, slot
    // 2 gets the position of 3 and is inserted before it, so no later sort is needed.
    const auto at =
        std::lower_bound(entries.begin(), entries.end(), slot,
                         [](const tagServerInitEntry& e, EN_SERVER_INIT_SLOT s) { return e.slot < s; });
    if (at != entries.end() && at->slot == slot) {
        CLog::Instance()->Log(CLOG_ERROR, __FILE__, __LINE__, "CServerInits::Register",
                              "slot %d of %s is taken by %s", slot, name, at->name);
        return false;
    }
    entries.insert(at, {slot, name, init});
    return true;
}

void CServerInits::InitAll(const tagServerInitArgs& args)
{
    // The copy lets an init call Register or Names without deadlocking on the non-recursive mutex;
    // an entry added meanwhile runs from the next InitAll on.
    for (const tagServerInitEntry& entry : Snapshot())
        entry.init(args);
}

std::vector<std::string> CServerInits::Names()
{
    std::vector<std::string> names;
    for (const tagServerInitEntry& entry : Snapshot())
        names.emplace_back(entry.name);
    return names;
}
