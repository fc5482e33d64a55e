#include "HostInstance.h"

#include "app/ShellViews.h"
#include "platform/endpoint/EndpointClient.h"

bool CHostInstance::Claim(OpenHandler onOpen)
{
    auto lock = std::make_unique<plat::NamedMutex>(SHELL_HOST_MUTEX);
    if (!lock->TryLock())
        return false;
    const int rc = m_endpoint.Open(plat::kTopLevelWindowClass, SHELL_HOST_TITLE,
                                   [onOpen = std::move(onOpen)](const plat::CopyData& message) {
                                       std::string place, item;
                                       if (message.dwData != CShellViews::kOpenPlace ||
                                           !Decode(message.bytes, place, item))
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
    int reply = 0;
    const int rc = plat::EndpointClient::SendToTitle(plat::kTopLevelWindowClass, SHELL_HOST_TITLE,
                                                     {CShellViews::kOpenPlace, 0, Encode(place, item)}, &reply,
                                                     5000);
    return rc != 0 ? rc : (reply == 1 ? 0 : -1);
}

std::string CHostInstance::Encode(const std::string& place, const std::string& item)
{
    return item.empty() ? place : place + '\0' + item;
}

bool CHostInstance::Decode(const std::string& bytes, std::string& place, std::string& item)
{
    const size_t zero = bytes.find('\0');
    place = bytes.substr(0, zero);
    item = zero == std::string::npos ? std::string() : bytes.substr(zero + 1);
    // One zero at most, and no place of nothing.
    return !place.empty() && item.find('\0') == std::string::npos;
}
