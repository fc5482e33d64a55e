// The sync folders' "Desktop.ini" markers (SyncFileHolder.h).
#include "app/SyncFileHolder.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// Keeps one open descriptor per folder in a map, from Open until Close, CloseAll or the
// destructor. Open records whether it made the marker itself, and Release goes by that when it
// decides whether to delete the file. Each public method takes the mutex, which is not recursive,
// so none may call another while holding it; Release takes no lock and relies on its caller's.
bool CSyncFileHolder::Open(const std::string& folder, bool removeIfCreated)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_held.count(folder))
        return true;
    const std::string path = folder + "/" + kMarkerName;
    // Exclusive creation first, so that only a marker this open made counts as ours.
    Held held;
    held.fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (held.fd >= 0)
        held.removeOnClose = removeIfCreated;
    else if (errno == EEXIST)
        held.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (held.fd < 0)
        return false;
    m_held.emplace(folder, held);
    return true;
}

bool CSyncFileHolder::Close(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_held.find(folder);
    if (it == m_held.end())
        return false;
    // Comes before the erase, since both arguments refer into the map entry.
    Release(it->first, it->second);
    m_held.erase(it);
    return true;
}

bool CSyncFileHolder::IsHeld(const std::string& folder) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held.count(folder) != 0;
}

void CSyncFileHolder::CloseAll()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& [folder, held] : m_held)
        Release(folder, held);
    m_held.clear();
}

void CSyncFileHolder::Release(const std::string& folder, const Held& held)
{
    // The name is removed while the descriptor is still open, which POSIX allows; the file itself
    // goes with the last close.
    if (held.removeOnClose)
        unlink((folder + "/" + kMarkerName).c_str());
    close(held.fd);
}
