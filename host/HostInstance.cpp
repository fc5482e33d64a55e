/*
 * Decides whether this process becomes the single shell host: Claim takes the lock and opens the
 * endpoint, and HandOver sends a place to the host already running.
 */
#include "HostInstance.h"

#include "app/ShellViews.h"
#include "platform/endpoint/EndpointClient.h"

bool CHostInstance::Claim(OpenHandler onOpen)
{
    auto lock = std::make_unique<plat::NamedMutex>(SHELL_HOST_MUTEX);
    if (!lock->TryLock())
        return false;
    // The lock is taken before the endpoint opens and moves into m_lock only if that works, so
    // after a failure this object holds no lock.
    const int rc = m_endpoint.Open(plat::kTopLevelWindowClass, SHELL_HOST_TITLE,
                                   [onOpen = std::move(onOpen)](const plat::CopyData& message) {
                                       std::string place, item;
                                       // The sender gets 0 for a foreign message or one that
                                       // cannot be decoded, and 1 only when onOpen returned 0.
                                       if (message.dwData != CShellViews::kOpenPlace ||
                                           !CShellViews::DecodeOpenPlace(message.bytes, place, item))
                                           return 0;
                                       return onOpen(place, item) == 0 ? 1 : 0;
                                   });
    if (rc != 0)
        return false;
    m_lock = std::move(lock);
    return true;
}

int CHostInstance::HandOver(const std::string& place, const std::string& item)
{
    return CShellViews::OpenPlace(place, item);
}
