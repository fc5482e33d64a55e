// CHostInstance: the shell host runs once per user. The first start holds the lock SHELL_HOST_MUTEX and
// serves a hand-over endpoint (plat::kTopLevelWindowClass, SHELL_HOST_TITLE), as the program does with
// its login window; a later start hands its place over (HandOver) and ends.
#pragma once

#include "platform/core/NamedMutex.h"
#include "skin/WndEndpoint.h"

#include <functional>
#include <memory>
#include <string>

class CHostInstance
{
public:
    using OpenHandler = std::function<int(const std::string& place, const std::string& item)>;

    // True when this process is the host of the user (it holds the lock and serves the endpoint).
    bool Claim(OpenHandler onOpen);
    // Hands a place (and the item to select) to the running host: 0, or the endpoint's error.
    static int HandOver(const std::string& place, const std::string& item = {});

private:
    std::unique_ptr<plat::NamedMutex> m_lock;
    CWndEndpoint m_endpoint;
};
