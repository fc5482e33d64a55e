// For fuzz targets whose code fetches the addresses a reply names (advert images, MMS parts): every
// request of the transport goes to a loopback proxy port that is bound but never listens, so each
// connection is refused at once, nothing leaves the machine and no fetch waits.
#pragma once

#include "inc/http/HttpX.h"
#include "inc/http/HttpXSettings.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>

namespace fuzzhome {

inline void RefuseConnections()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
        std::abort();
    // fd stays open for the life of the process: the port is ours and nobody listens on it.
    tagHttpXProxy proxy;
    proxy.uAccessType = HTTPX_ACCESS_PROXY;
    proxy.strProxyIP = "127.0.0.1";
    proxy.strProxyPort = std::to_string(ntohs(addr.sin_port));
    CHttpXSettings::SetProxy(proxy);
}

} // namespace fuzzhome
